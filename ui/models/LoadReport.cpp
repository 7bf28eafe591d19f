#include "ui/models/LoadReport.h"

#include <algorithm>
#include <vector>

namespace velmora::ui::load_report
{
Weight weightOf (const juce::String& warning)
{
    const auto line = warning.trim();
    // The sample loader names each path with why it was skipped; the importers say "sample not found".
    if (line.startsWith ("Some samples could not be loaded") || line.contains ("(not found)")
        || line.contains ("(could not be read)") || line.containsIgnoreCase ("sample not found")
        || line.startsWith ("Samples not found") || line.startsWith ("The samples could not be read"))
        return Weight::missingSamples;
    if (line.startsWith ("Keyswitches: "))
        return Weight::keyswitchMap;
    if (line.startsWith ("Not played by Velmora: "))
        return Weight::notPlayed;
    if (line.contains ("; split into ") || line.startsWith ("Imported mixed seq_position")
        || line.startsWith ("Some regions use multiple simultaneous CC conditions"))
        return Weight::internalNote;
    return Weight::other;
}

juce::StringArray orderedWarnings (const juce::StringArray& warnings)
{
    std::vector<std::pair<Weight, juce::String>> weighed;
    weighed.reserve ((size_t) warnings.size());
    for (const auto& warning : warnings)
        if (warning.trim().isNotEmpty())
            weighed.emplace_back (weightOf (warning), warning.trim());
    std::stable_sort (weighed.begin(), weighed.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });

    juce::StringArray ordered;
    ordered.ensureStorageAllocated ((int) weighed.size());
    for (const auto& entry : weighed)
        ordered.add (entry.second);
    return ordered;
}

juce::String toastText (const juce::String& summary, const juce::StringArray& warnings)
{
    const auto ordered = orderedWarnings (warnings);
    return ordered.isEmpty() ? juce::String() : summary + "\n" + ordered[0];
}

juce::String plainText (const juce::String& summary, const juce::StringArray& ordered)
{
    juce::StringArray lines;
    lines.add (summary);
    lines.addArray (ordered);
    return lines.joinIntoString ("\n") + "\n";
}
} // namespace velmora::ui::load_report

#include "sfz/compiler/SampleResolutions.h"

#include "sfz/document/SfzValueParsers.h"

namespace velmora::sfz::compiler_detail
{
const SampleResolutions::Resolved& SampleResolutions::resolve (const juce::String& sampleValue,
                                                               const juce::String& defaultPath)
{
    // A later control header may change the default path; the answers before it no longer hold.
    if (! search || defaultPath != resolvedDefaultPath)
    {
        byValue.clear();
        resolvedDefaultPath = defaultPath;
        search.emplace (sourceFile, defaultPath);
    }

    auto [entry, isNew] = byValue.try_emplace (sampleValue);
    if (isNew)
    {
        auto& resolved = entry->second;
        resolved.samplePath = normaliseSfzPath (sampleValue);
        resolved.sampleFile = search->find (resolved.samplePath, &caseMatcher, &resolved.sampleFileStatus, &statusReader);
        resolved.fileNameWithoutExtension = resolved.sampleFile.getFileNameWithoutExtension();
    }

    return entry->second;
}
} // namespace velmora::sfz::compiler_detail

#include "engine/sampler/SfzLoadFixups.h"

#include "library/LibraryFileAccess.h"

namespace velmora::engine::sfz_load_fixups
{
namespace
{
constexpr int linesToScan = 8;
} // namespace

bool usesModeDefaults (const juce::File& file, const juce::String& documentText)
{
    return documentText.isEmpty() && ! markedPlaybackMode (file).has_value();
}

std::optional<InstrumentPlaybackMode> markedPlaybackMode (const juce::File& file)
{
    if (! library::LibraryFileAccess::exists (file))
        return {};

    const auto stream = library::LibraryFileAccess::openStream (file);

    if (stream == nullptr)
        return {};

    for (int lineIndex = 0; lineIndex < linesToScan && ! stream->isExhausted(); ++lineIndex)
    {
        const auto line = stream->readNextLine().trim();

        if (line.containsIgnoreCase ("Velmora: Drums"))
            return InstrumentPlaybackMode::drums;

        if (line.containsIgnoreCase ("Velmora: Tone"))
            return InstrumentPlaybackMode::tone;

        // The comment block at the top has ended.
        if (line.isNotEmpty() && ! line.startsWith ("//") && ! line.startsWith (";"))
            return {};
    }

    return {};
}

void insertGroupBeforeLeadingRegion (sfz::SfzDocument& document)
{
    for (size_t i = 0; i < document.blocks.size(); ++i)
    {
        const auto type = document.blocks[i].type;

        if (type == sfz::SfzHeaderType::group)
            return;

        if (type == sfz::SfzHeaderType::region)
        {
            const auto lineNumber = document.blocks[i].lineNumber;
            document.insertBlock (i, sfz::SfzHeaderType::group, lineNumber);
            return;
        }
    }
}

void appendWarningLines (juce::String& warnings, const juce::String& more)
{
    if (more.isEmpty())
        return;

    if (warnings.isNotEmpty() && ! warnings.endsWithChar ('\n'))
        warnings << "\n";

    warnings << more;

    if (! warnings.endsWithChar ('\n'))
        warnings << "\n";
}
} // namespace velmora::engine::sfz_load_fixups

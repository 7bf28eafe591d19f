#include "engine/sampler/SfzLoadFixups.h"

#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "library/LibraryFileAccess.h"

#include <set>

namespace velmora::engine::sfz_load_fixups
{
namespace
{
constexpr int linesToScan = 8;
constexpr int bufferedBytes = 4096;
constexpr int maxNamesListed = 20;

bool isKeptBySave (std::string_view name)
{
    if (name == SfzSaveDocumentBuilder::releaseEnvelopeVersionOpcode
        || name == SfzSaveDocumentBuilder::instrumentLabelOpcode)
        return true;

    for (const auto* kept : SfzSaveDocumentBuilder::roundRobinIdentityOpcodes)
        if (name == kept)
            return true;

    return false;
}

// A header this program does not play keeps its own word; "master" is read with the groups after it and
// "curve" with the regions' controller routes.
bool isUnplayedHeader (const sfz::SfzBlock& block)
{
    return block.type == sfz::SfzHeaderType::unknown && block.headerWord.isNotEmpty() && block.headerWord != "master" &&
           block.headerWord != "curve";
}
} // namespace

bool usesModeDefaults (const juce::File& file, const juce::String& documentText)
{
    return documentText.isEmpty() && ! markedPlaybackMode (file).has_value();
}

std::optional<InstrumentPlaybackMode> markedPlaybackMode (const juce::File& file)
{
    if (! library::LibraryFileAccess::exists (file))
        return {};

    const auto opened = library::LibraryFileAccess::openStream (file);

    if (opened == nullptr)
        return {};

    // The lines are read a byte at a time: from a buffer, not one read of the file each.
    juce::BufferedInputStream stream (*opened, bufferedBytes);

    for (int lineIndex = 0; lineIndex < linesToScan && ! stream.isExhausted(); ++lineIndex)
    {
        const auto line = stream.readNextLine().trim();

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

juce::String describeUnplayed (const sfz::SfzDocument& document, const juce::StringArray& directives,
                               const sfz::SfzOpcodeReads::Recording& reads)
{
    // A parse shares one text among the blocks that spell a name alike, so most names repeat by address.
    std::set<const void*> checked;
    std::set<juce::String> opcodes, headers;

    for (const auto& block : document.blocks)
    {
        if (isUnplayedHeader (block))
        {
            headers.insert ("<" + block.headerWord + ">");
            continue;
        }

        for (const auto& opcode : block.opcodes)
        {
            if (! checked.insert (opcode.name.getCharPointer().getAddress()).second)
                continue;

            const auto name = sfz::utf8BytesOf (opcode.name);
            if (! reads.wasRead (name) && ! isKeptBySave (name))
                opcodes.insert (opcode.name);
        }
    }

    juce::StringArray names;
    for (const auto& name : opcodes)
        names.add (name);
    for (const auto& name : headers)
        names.add (name);

    auto sortedDirectives = directives;
    sortedDirectives.sort (false);
    names.addArray (sortedDirectives);
    names.removeDuplicates (false);

    if (names.isEmpty())
        return {};

    const auto listed = std::min (names.size(), maxNamesListed);
    auto text = "Not played by Velmora: " + names.joinIntoString (", ", 0, listed);
    if (names.size() > listed)
        text << " and " << juce::String (names.size() - listed) << " more";

    return text + ".";
}
} // namespace velmora::engine::sfz_load_fixups

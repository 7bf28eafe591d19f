/*
 * Digs plug-in states out of a host program through several nested encodings: JSON, an XML slot
 * record, Base64 and, for some slots, a wrapper holding a second encoded block. readStates walks
 * the slots and passes each unwrapped block to readResolvedState, which first rewrites the stored
 * paths inside the block and then lets PluginStateSerializer read it. A slot that fails at any
 * layer is skipped, while a path that does not resolve still yields a state, with an error text
 * beside it.
 */
#include "engine/instrument/QuillonProgramReader.h"

#include "library/SafeJson.h"
#include "library/SafeXml.h"

namespace velmora::engine
{
namespace
{
constexpr const char* vst3WrapperTag = "VST3PluginState";
// Ten digits reach at most 9,999,999,999, which fits easily in the 64-bit integer the count is
// parsed into.
constexpr int maxDeclaredDigits = 10;

juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

juce::XmlElement* firstChildNamedExactly (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName() == tag)
            return child;

    return nullptr;
}

bool decodeStandardBase64 (const juce::String& text, juce::MemoryBlock& result)
{
    result.reset();
    // The stream writes straight into result and, when it is destroyed on return, trims the block
    // to the bytes written.
    juce::MemoryOutputStream out (result, false);
    return juce::Base64::convertFromBase64 (out, text.trim());
}

bool isTrue (const juce::String& value)
{
    // Indexing an empty string gives the null character, so a missing or blank attribute counts as
    // false.
    const auto first = value.trimStart()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

/** The program's XML record of its plug-in slots, or null. */
std::unique_ptr<juce::XmlElement> readSlotRecord (const juce::String& programText)
{
    juce::var json;

    if (! library::SafeJson::parse (programText.toRawUTF8(), programText.getNumBytesAsUTF8(), json))
        return nullptr;

    const auto* object = json.getDynamicObject();

    if (object == nullptr || ! object->getProperty ("pluginState").isString())
        return nullptr;

    return library::SafeXml::parse (object->getProperty ("pluginState").toString());
}

/** The slot's state block with the host's VST3 wrapper taken off; false when the slot gives none. */
bool readSlotBlock (const juce::XmlElement& slot, juce::MemoryBlock& block)
{
    if (! decodeStandardBase64 (slot.getStringAttribute ("state"), block))
        return false;

    const auto outer = PluginStateSerializer::readBinaryXml (block.getData(), (int) block.getSize());

    // Anything but the wrapper, including a block that is not binary XML at all, is passed on as
    // it is; the later reading decides whether it is a state.
    if (outer == nullptr || ! outer->getTagName().equalsIgnoreCase (vst3WrapperTag))
        return true;

    const auto* component = firstChildIgnoringCase (*outer, "IComponent");
    juce::MemoryBlock inner;

    // The inner block uses the framework's own encoding with a leading byte count, not the
    // standard Base64 of the outer one.
    if (component == nullptr || ! QuillonProgramReader::decodeMemoryBlock (component->getAllSubText(), inner))
        return false;

    block = std::move (inner);
    return true;
}

/** What resolving the stored paths of one state did. */
struct PathResolution
{
    juce::String unresolvedSfzPath; // the stored "sfzPath" that resolves under no root (now ""); else empty
    juce::String samplePathError;   // "Invalid stored SFZ sample path: " and the value; else empty
};

/** Resolves the state's stored paths in place; the block is encoded again only when something changed. */
PathResolution resolveStoredPaths (juce::MemoryBlock& block, const QuillonSamplePathRewriter::Roots& roots)
{
    PathResolution resolution;
    const auto state = PluginStateSerializer::unwrapDocument (block.getData(), (int) block.getSize());

    // A block that does not unwrap is left untouched, and the caller's readFromData then decides
    // what it is.
    if (state == nullptr)
        return resolution;

    auto changed = false;
    const auto sfzPath = state->getStringAttribute ("sfzPath");

    // A "quillon-factory://" path is left for the state reader, which resolves it inside the settings folder.
    if (sfzPath.isNotEmpty() && ! juce::File::isAbsolutePath (sfzPath) &&
        ! sfzPath.startsWithIgnoreCase (PluginStateSerializer::factoryScheme))
    {
        const auto resolved = brevont::resources::resolveStoredPath (
            sfzPath, roots.userResourceRoot, roots.factoryResourceRoot, roots.libraryRoot, roots.userLibraryRoot);

        // The original text is remembered here because the attribute is about to be overwritten
        // with an empty string.
        if (resolved.getFullPathName().isEmpty())
            resolution.unresolvedSfzPath = sfzPath;

        state->setAttribute ("sfzPath", resolved.getFullPathName());
        changed = true;
    }

    auto* document = firstChildIgnoringCase (*state, "SfzDocument");

    if (isTrue (state->getStringAttribute ("quillonSamplePaths")) && document != nullptr)
    {
        const auto rewritten = QuillonSamplePathRewriter::rewrite (document->getAllSubText(), roots);

        if (rewritten.success)
        {
            // The old text has to go first, or the element would hold both versions. The flag goes
            // as well, so that paths which are now full are not taken for stored ones at the next
            // reading.
            document->deleteAllChildElements();
            document->addTextElement (rewritten.text);
            state->removeAttribute ("quillonSamplePaths");
            changed = true;
        }
        else
        {
            // Text and flag both stay as they were, though a resolved sfzPath is still written
            // back below.
            resolution.samplePathError = rewritten.error;
        }
    }

    if (changed)
        PluginStateSerializer::wrapDocument (*state, block);

    return resolution;
}
} // namespace

QuillonProgramReader::ResolvedState
QuillonProgramReader::readResolvedState (juce::MemoryBlock block, const QuillonSamplePathRewriter::Roots& roots)
{
    ResolvedState result;
    // Must run before readFromData, which reads the block as changed here.
    const auto resolution = resolveStoredPaths (block, roots);
    result.snapshot = PluginStateSerializer::readFromData (block.getData(), (int) block.getSize());
    result.samplePathError = resolution.samplePathError;

    // The snapshot was read from a state whose sfzPath is now empty, so the path that failed is
    // put back for the caller to report.
    if (result.snapshot.has_value() && resolution.unresolvedSfzPath.isNotEmpty())
        result.snapshot->refusedSfzPath = resolution.unresolvedSfzPath;

    return result;
}

bool QuillonProgramReader::decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& result)
{
    const auto trimmed = text.trim();
    const auto dot = trimmed.indexOfChar ('.');

    // The position of the dot is also the number of count digits: no dot gives -1 and a leading
    // dot gives 0, and both are refused.
    if (dot <= 0 || dot > maxDeclaredDigits || ! trimmed.substring (0, dot).containsOnly ("0123456789"))
        return false;

    // The declared count sizes the block before any digit is read: never more than the digits can fill.
    const auto declared = trimmed.substring (0, dot).getLargeIntValue();
    const auto digits = (juce::int64) trimmed.length() - dot - 1;

    // Each digit carries 6 bits, and the sum rounds up to whole bytes: 4 digits give (24 + 7) / 8
    // = 3, so "3." with 4 digits passes and "4." with 4 digits is refused.
    if (declared > (digits * 6 + 7) / 8)
        return false;

    result.reset();
    return result.fromBase64Encoding (trimmed);
}

std::vector<QuillonProgramReader::State>
QuillonProgramReader::readStates (const juce::String& programText, const juce::File& programFile,
                                  const QuillonSamplePathRewriter::Roots& roots)
{
    std::vector<State> states;
    const auto record = readSlotRecord (programText);

    if (record == nullptr)
        return states;

    const auto* slots = firstChildNamedExactly (*record, "PluginSlotsState");

    if (slots == nullptr)
        return states;

    for (auto* slot : slots->getChildIterator())
    {
        if (slot->getTagName() != "Slot")
            continue;

        juce::MemoryBlock block;

        if (! readSlotBlock (*slot, block))
            continue;

        auto read = readResolvedState (std::move (block), roots);

        if (! read.snapshot.has_value())
            continue;

        auto error = read.samplePathError;

        // A sample path error takes precedence. The refused path may come from the resolving step
        // or from the serializer's own reading.
        if (error.isEmpty() && read.snapshot->refusedSfzPath.isNotEmpty())
            error =
                "Could not resolve SFZ path in " + programFile.getFullPathName() + ": " + read.snapshot->refusedSfzPath;

        // The snapshot is moved only now, after the error text has been built from it.
        states.push_back ({ std::move (*read.snapshot), error });
    }

    return states;
}
} // namespace velmora::engine

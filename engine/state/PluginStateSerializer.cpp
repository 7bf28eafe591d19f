#include "engine/state/PluginStateSerializer.h"
#include "library/Utf8Text.h"

#include "fx/FxCoreParameters.h"
#include "fx/FxParameterTables.h"
#include "importers/common/ImportedValues.h"
#include "library/PlatformPaths.h"
#include "library/SafeXml.h"
#include "library/StoredPaths.h"
#include "settings/store/SettingsPaths.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora::engine
{
namespace
{
constexpr const char* rootTag = "VelmoraPluginState";
constexpr int formatVersion = 3;

// JUCE's binary XML block: this number, then the text's length in bytes, both 32-bit little-endian.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
constexpr int binaryXmlHeaderBytes = 8;

constexpr int numRacks = 3;
constexpr int maxEffectType = static_cast<int> (fx::EffectType::amplifier);

const juce::String& parameterAttributeName (size_t index)
{
    static const auto names = []
    {
        std::array<juce::String, fx::numFxParameters> result;
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = "p" + juce::String ((int) i);
        return result;
    }();

    return names[index];
}

juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// Integers read as C's atoi does (blanks, a sign, digits up to the first other character), saturating
// instead of overflowing on long digit runs.
int readInteger (const juce::XmlElement& element, const char* name, int fallback)
{
    return element.hasAttribute (name) ? importers::readLeadingInteger (element.getStringAttribute (name)) : fallback;
}

// Decimals read as C's atof does (blanks, a sign, digits, a point, an exponent), an exponent too long
// to read safely giving 0: JUCE's own reading overflows on one.
double readDecimal (const juce::XmlElement& element, juce::StringRef name, double fallback)
{
    if (! element.hasAttribute (name))
        return fallback;
    return sfz::parseDoubleValue (element.getStringAttribute (name).trimStart()).value_or (0.0);
}

double finiteOr (double value, double fallback)
{
    return std::isfinite (value) ? value : fallback;
}

void writeSlotFields (juce::XmlElement& element, const fx::FxSlotState& slot)
{
    element.setAttribute ("effect", static_cast<int> (slot.type));
    element.setAttribute ("enabled", slot.enabled ? 1 : 0);
    element.setAttribute ("amount", static_cast<double> (slot.amount));

    for (size_t i = 0; i < slot.params.size(); ++i)
        element.setAttribute (parameterAttributeName (i), static_cast<double> (slot.params[i]));
}

// Fills every field of the slot, as the state's writer sets them all. A parameter inside the effect's
// table is kept within its row's range (a non-finite one takes the row's default); one past the table
// is unused by the effect and only made finite.
fx::FxSlotState readSlotFields (const juce::XmlElement& element)
{
    fx::FxSlotState slot;
    slot.type = static_cast<fx::EffectType> (std::clamp (readInteger (element, "effect", 0), 0, maxEffectType));
    slot.enabled = element.getBoolAttribute ("enabled", true);
    slot.amount =
        static_cast<float> (std::clamp (finiteOr (readDecimal (element, "amount", 0.0), 0.0), 0.0, 1.0));

    const auto rows = fx::getParameterDefinitions (slot.type);

    for (size_t i = 0; i < slot.params.size(); ++i)
    {
        const auto stored = readDecimal (element, parameterAttributeName (i), 0.0);

        if (i < rows.size())
            slot.params[i] =
                std::isfinite (stored)
                    ? static_cast<float> (std::clamp (stored, (double) rows[i].minimum, (double) rows[i].maximum))
                    : rows[i].defaultValue;
        else
            slot.params[i] = fx::finiteOrZero (static_cast<float> (stored));
    }

    return slot;
}

void writeFxState (juce::XmlElement& root, const fx::FxState& state)
{
    auto* element = root.createNewChildElement ("FxState");

    for (int rack = 0; rack < numRacks; ++rack)
    {
        for (int index = 0; index < fx::FxState::numSlotsPerRack; ++index)
        {
            auto* slot = element->createNewChildElement ("Slot");
            slot->setAttribute ("rack", rack);
            slot->setAttribute ("index", index);
            writeSlotFields (*slot, state.slots[(size_t) (rack * fx::FxState::numSlotsPerRack + index)]);
        }
    }
}

void writeGroupFxStates (juce::XmlElement& root, const fx::GroupFxStateMap& states)
{
    auto* element = root.createNewChildElement ("GroupFxStates");

    for (const auto& [name, state] : states)
    {
        const auto trimmed = name.trim();

        if (trimmed.isEmpty())
            continue;

        auto* group = element->createNewChildElement ("GroupFx");
        group->setAttribute ("name", trimmed);

        for (int index = 0; index < fx::FxState::numSlotsPerRack; ++index)
        {
            auto* slot = group->createNewChildElement ("Slot");
            slot->setAttribute ("index", index);
            writeSlotFields (*slot, state.slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, index)]);
        }
    }
}

fx::FxState readFxState (const juce::XmlElement& element)
{
    fx::FxState state;

    for (auto* slot : element.getChildIterator())
    {
        if (! slot->getTagName().equalsIgnoreCase ("Slot") || ! slot->hasAttribute ("index"))
            continue;

        const auto rack = readInteger (*slot, "rack", -1);
        const auto index = readInteger (*slot, "index", -1);

        if (rack < 0 || rack >= numRacks || index < 0 || index >= fx::FxState::numSlotsPerRack)
            continue;

        state.slots[(size_t) (rack * fx::FxState::numSlotsPerRack + index)] = readSlotFields (*slot);
    }

    return state;
}

fx::GroupFxStateMap readGroupFxStates (const juce::XmlElement& element)
{
    fx::GroupFxStateMap states;

    for (auto* group : element.getChildIterator())
    {
        if (! group->getTagName().equalsIgnoreCase ("GroupFx"))
            continue;

        const auto name = group->getStringAttribute ("name").trim();

        if (name.isEmpty())
            continue;

        fx::FxState state;

        for (auto* slot : group->getChildIterator())
        {
            if (! slot->getTagName().equalsIgnoreCase ("Slot") || ! slot->hasAttribute ("index"))
                continue;

            const auto index = readInteger (*slot, "index", -1);

            if (index >= 0 && index < fx::FxState::numSlotsPerRack)
                state.slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, index)] = readSlotFields (*slot);
        }

        states[name] = state;
    }

    return states;
}

// A factory path is taken only when it resolves strictly inside the settings file's folder, links
// included: a state from someone else's project must not reach other files through "../" or a link.
// Any other path must be absolute; a relative one would depend on the host's working folder.
void readSfzPath (const juce::String& stored, PluginStateSerializer::Snapshot& snapshot)
{
    if (stored.startsWithIgnoreCase (PluginStateSerializer::factoryScheme))
    {
        const auto folder = settings_paths::getApplicationSettingsFile().getParentDirectory();
        const auto candidate = library::platform_paths::childFile (
            folder, stored.substring ((int) std::strlen (PluginStateSerializer::factoryScheme)));
        juce::File canonical;

        if (candidate.isAChildOf (folder) && brevont::resources::canonicalChildOf (candidate, folder, &canonical))
            snapshot.sfzFile = canonical;
        else
            snapshot.refusedSfzPath = stored;

        return;
    }

    snapshot.sfzFile = library::platform_paths::fileOfFullPath (stored);
}

bool hasElementChild (const juce::XmlElement& element)
{
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            return true;

    return false;
}

/** Whether some element holds text beside elements. JUCE's single-line writer indents an element that
    follows text, and then writes its null line end (a crash) for that element's children or long
    attribute list. */
bool hasMixedContent (const juce::XmlElement& element)
{
    if (! hasElementChild (element))
        return false;

    for (const auto* child : element.getChildIterator())
        if (child->isTextElement() || hasMixedContent (*child))
            return true;

    return false;
}

/** Removes the text beside elements, everywhere below: the states' formats keep text only in elements
    without children ("SfzDocument"), so it never carries anything. */
void removeTextBesideElements (juce::XmlElement& element)
{
    if (! hasElementChild (element))
        return;

    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->isTextElement())
            element.removeChildElement (child, true);
        else
            removeTextBesideElements (*child);

        child = next;
    }
}
} // namespace

void PluginStateSerializer::wrapDocument (const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    destination.reset();

    {
        juce::MemoryOutputStream out (destination, false);
        out.writeInt ((int) binaryXmlMagic);
        out.writeInt (0);
        if (hasMixedContent (document))
        {
            auto copy = document;
            removeTextBesideElements (copy);
            copy.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        }
        else
        {
            document.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        }
        out.writeByte (0);
    }

    const auto textBytes = (juce::uint32) (destination.getSize() - binaryXmlHeaderBytes - 1);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (textBytes);
    std::memcpy (static_cast<char*> (destination.getData()) + 4, &littleEndian, sizeof (littleEndian));
}

std::unique_ptr<juce::XmlElement> PluginStateSerializer::unwrapDocument (const void* data, int sizeInBytes)
{
    auto root = readBinaryXml (data, sizeInBytes);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
        return nullptr;

    return root;
}

std::unique_ptr<juce::XmlElement> PluginStateSerializer::readBinaryXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderBytes ||
        juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return nullptr;

    const auto storedLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);

    if (storedLength == 0 || storedLength > (juce::uint32) std::numeric_limits<int>::max())
        return nullptr;

    // The text ends at the stored length, the end of the data or the closing zero byte, whichever comes
    // first. Outside bytes become a string only once they are known to be valid UTF-8.
    const auto* text = static_cast<const char*> (data) + binaryXmlHeaderBytes;
    auto length = std::min (sizeInBytes - binaryXmlHeaderBytes, (int) storedLength);

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) length)))
        length = (int) (zero - text);

    if (length == 0 || ! library::isWellFormedUtf8 (text, (size_t) length))
        return nullptr;

    // The bounds are bytes: juce::String's (start, count) form counts characters and would read past
    // the end of a text holding multi-byte characters.
    return library::SafeXml::parse (
        juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length)));
}

void PluginStateSerializer::writeToMemoryBlock (const Snapshot& snapshot, juce::MemoryBlock& destination)
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", juce::String (formatVersion));
    root.setAttribute ("sfzPath", snapshot.sfzFile.getFullPathName());
    root.setAttribute ("playbackMode", snapshot.playbackMode == InstrumentPlaybackMode::drums ? "drums" : "tone");
    root.setAttribute ("outputTrimVolumeDb", snapshot.outputTrimVolumeDb);
    root.setAttribute ("outputTrimPan", snapshot.outputTrimPan);

    if (snapshot.sfzDocumentText.isNotEmpty())
        root.createNewChildElement ("SfzDocument")->addTextElement (snapshot.sfzDocumentText);

    if (snapshot.fxState.has_value())
        writeFxState (root, *snapshot.fxState);

    if (! snapshot.groupFxStates.empty())
        writeGroupFxStates (root, snapshot.groupFxStates);

    wrapDocument (root, destination);
}

std::optional<PluginStateSerializer::Snapshot> PluginStateSerializer::readFromData (const void* data, int sizeInBytes)
{
    const auto root = unwrapDocument (data, sizeInBytes);

    if (root == nullptr)
        return std::nullopt;

    Snapshot snapshot;
    readSfzPath (root->getStringAttribute ("sfzPath"), snapshot);

    if (const auto* document = firstChildNamed (*root, "SfzDocument"))
        snapshot.sfzDocumentText = document->getAllSubText();

    snapshot.playbackMode = root->getStringAttribute ("playbackMode").equalsIgnoreCase ("drums")
                                ? InstrumentPlaybackMode::drums
                                : InstrumentPlaybackMode::tone;
    snapshot.outputTrimVolumeDb = finiteOr (readDecimal (*root, "outputTrimVolumeDb", 0.0), 0.0);
    snapshot.outputTrimPan =
        std::clamp (finiteOr (readDecimal (*root, "outputTrimPan", 0.0), 0.0), -100.0, 100.0);

    if (const auto* fxState = firstChildNamed (*root, "FxState"))
        snapshot.fxState = readFxState (*fxState);

    if (const auto* groupStates = firstChildNamed (*root, "GroupFxStates"))
        snapshot.groupFxStates = readGroupFxStates (*groupStates);

    return snapshot;
}
} // namespace velmora::engine

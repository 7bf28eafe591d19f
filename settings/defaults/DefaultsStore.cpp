#include "settings/defaults/DefaultsStore.h"

#include "fx/FxParameterTables.h"
#include "settings/defaults/RuntimeSettingsElement.h"
#include "settings/store/SettingsFile.h"
#include "settings/store/SettingsPaths.h"
#include "sfz/document/SfzValueParsers.h"

#include <cmath>

namespace velmora::defaults_store
{
namespace
{
using hardcoded_defaults::ModeDefaults;

constexpr const char* rootTag = "DefaultSettings";
constexpr const char* rackNames[] = { "send", "group", "master" };

juce::File defaultsFile()
{
    return settings_paths::getSettingsFile ("defaults.xml");
}

const char* modeName (InstrumentPlaybackMode mode)
{
    return mode == InstrumentPlaybackMode::drums ? "drums" : "tone";
}

const juce::XmlElement* firstChild (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

juce::XmlElement* findModeElement (juce::XmlElement& root, InstrumentPlaybackMode mode)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Mode") &&
            child->getStringAttribute ("name").equalsIgnoreCase (modeName (mode)))
            return child;

    return nullptr;
}

// Decimals read as C's atof does, an exponent too long to read safely giving 0: JUCE's own reading
// overflows on one.
double readDecimal (const juce::XmlElement& element, juce::StringRef name, double fallback)
{
    if (! element.hasAttribute (name))
        return fallback;
    return sfz::parseDoubleValue (element.getStringAttribute (name).trimStart()).value_or (0.0);
}

float clampedUnit (double value, float inForce)
{
    return std::isfinite (value) ? (float) std::clamp (value, 0.0, 1.0) : inForce;
}

void readSlot (const juce::XmlElement& element, fx::FxState& state)
{
    if (! element.hasAttribute ("index"))
        return;

    const auto index = element.getIntAttribute ("index");

    if (index < 0 || index >= fx::FxState::numSlotsPerRack)
        return;

    const auto rackText = element.getStringAttribute ("rack");
    const auto rack = rackText.equalsIgnoreCase ("send")    ? fx::RackType::send
                      : rackText.equalsIgnoreCase ("group") ? fx::RackType::group
                                                            : fx::RackType::master;
    auto& slot = state.slots[(size_t) fx::FxState::slotIndex (rack, index)];

    slot.type = fx::parseEffectTypeName (element.getStringAttribute ("effect"));
    slot.enabled = element.getBoolAttribute ("enabled", slot.enabled);
    slot.amount = clampedUnit (readDecimal (element, "amount", slot.amount), slot.amount);
    slot.params.fill (0.0f);

    const auto rows = fx::getParameterDefinitions (slot.type);

    for (size_t row = 0; row < rows.size() && row < slot.params.size(); ++row)
    {
        const auto& definition = rows[row];
        const auto stored =
            readDecimal (element, juce::String ("param_") + definition.id, definition.defaultValue);

        // A value outside the row's range never reaches an effect; a non-finite one takes the default.
        slot.params[row] = std::isfinite (stored)
                               ? (float) std::clamp (stored, (double) definition.minimum, (double) definition.maximum)
                               : definition.defaultValue;
    }
}

void writeSlots (juce::XmlElement& parent, const fx::FxState& state)
{
    auto* fxElement = parent.createNewChildElement ("Fx");

    for (int rack = 0; rack < 3; ++rack)
    {
        for (int index = 0; index < fx::FxState::numSlotsPerRack; ++index)
        {
            const auto& slot = state.slots[(size_t) fx::FxState::slotIndex (static_cast<fx::RackType> (rack), index)];
            auto* element = fxElement->createNewChildElement ("Slot");
            element->setAttribute ("rack", rackNames[rack]);
            element->setAttribute ("index", index);
            element->setAttribute ("effect", fx::getEffectTypeName (slot.type));
            element->setAttribute ("enabled", slot.enabled ? "1" : "0");
            element->setAttribute ("amount", (double) clampedUnit (slot.amount, 0.0f));

            const auto rows = fx::getParameterDefinitions (slot.type);

            for (size_t row = 0; row < rows.size() && row < slot.params.size(); ++row)
                element->setAttribute (juce::String ("param_") + rows[row].id, (double) slot.params[row]);
        }
    }
}
} // namespace

ModeDefaults makeHardcodedDefaults (InstrumentPlaybackMode mode)
{
    return hardcoded_defaults::makeForMode (mode);
}

std::optional<ModeDefaults> readDefaultsFromElement (const juce::XmlElement& element, InstrumentPlaybackMode mode)
{
    auto defaults = hardcoded_defaults::makeForMode (mode);
    defaults.global = readGroupSettings (firstChild (element, "Global"), defaults.global);
    defaults.group = readGroupSettings (firstChild (element, "Group"), defaults.group);

    // Stored slots start from empty ones: no effect, enabled, amount 0, every parameter 0.
    defaults.fx = {};

    if (const auto* fxElement = firstChild (element, "Fx"))
        for (auto* child : fxElement->getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("Slot"))
                readSlot (*child, defaults.fx);

    defaults.drumNoteSends.clear();

    if (const auto* sends = firstChild (element, "DrumNoteSends"))
    {
        for (auto* note : sends->getChildIterator())
        {
            if (! note->getTagName().equalsIgnoreCase ("Note") || ! note->hasAttribute ("midi"))
                continue;

            const auto midi = note->getIntAttribute ("midi");

            if (midi < 0 || midi > 127)
                continue;

            auto& levels = defaults.drumNoteSends[midi];
            for (int i = 0; i < GroupRuntimeSettings::numSends; ++i)
                levels[(size_t) i] = clampedUnit (readDecimal (*note, "send" + juce::String (i + 1), 0.0), 0.0f);
        }
    }

    return defaults;
}

std::optional<ModeDefaults> loadForMode (InstrumentPlaybackMode mode)
{
    auto contents = settings_file::read (defaultsFile(), rootTag);

    if (contents.root == nullptr)
        return makeHardcodedDefaults (mode);

    if (const auto* element = findModeElement (*contents.root, mode))
        return readDefaultsFromElement (*element, mode);

    // Older files held one set of settings directly under the root: the tone mode's.
    if (mode != InstrumentPlaybackMode::drums &&
        (firstChild (*contents.root, "Global") != nullptr || firstChild (*contents.root, "Group") != nullptr))
        return readDefaultsFromElement (*contents.root, mode);

    return makeHardcodedDefaults (mode);
}

juce::String setDamagedFileAside()
{
    return settings_file::setAsideIfDamaged (defaultsFile(), rootTag, "the saved defaults of new Tone and Drums instruments");
}

bool saveForMode (InstrumentPlaybackMode mode, const ModeDefaults& defaults)
{
    const auto file = defaultsFile();
    const settings_file::ScopedLock lock (file);
    auto contents = settings_file::read (file, rootTag);

    if (contents.state == settings_file::Contents::State::damaged && ! settings_file::moveAside (file))
        return false;

    auto root = contents.root != nullptr ? std::move (contents.root) : std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("version", "2");

    if (auto* old = findModeElement (*root, mode))
        root->removeChildElement (old, true);

    auto* element = root->createNewChildElement ("Mode");
    element->setAttribute ("name", modeName (mode));
    writeGroupSettings (*element, "Global", defaults.global);
    writeGroupSettings (*element, "Group", defaults.group);

    if (! defaults.drumNoteSends.empty())
    {
        auto* sends = element->createNewChildElement ("DrumNoteSends");

        for (const auto& [midi, levels] : defaults.drumNoteSends)
        {
            if (midi < 0 || midi > 127)
                continue;

            auto* note = sends->createNewChildElement ("Note");
            note->setAttribute ("midi", midi);

            for (int i = 0; i < GroupRuntimeSettings::numSends; ++i)
                note->setAttribute ("send" + juce::String (i + 1), (double) clampedUnit (levels[(size_t) i], 0.0f));
        }
    }

    writeSlots (*element, defaults.fx);
    return settings_file::write (file, *root);
}
} // namespace velmora::defaults_store

#include "sfz/editing/SfzDocumentEditor.h"

#include "sfz/document/SfzValueParsers.h"
#include "sfz/editing/SfzGroupMembership.h"
#include "sfz/opcodes/RuntimeSettingsScopes.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzMicrotuningOpcodeCodec.h"
#include "sfz/document/SfzNumberText.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace velmora::sfz
{
namespace
{
bool hasGroupHeader (const SfzDocument& document)
{
    return std::any_of (document.blocks.begin(), document.blocks.end(),
                        [] (const SfzBlock& block) { return block.type == SfzHeaderType::group; });
}

SfzBlock* findTargetGroupHeader (SfzDocument& document, const juce::String& name, int position)
{
    int count = 0;
    for (auto& block : document.blocks)
    {
        if (block.type != SfzHeaderType::group)
            continue;

        ++count;
        if ((position >= 1 && count == position) || SfzGroupMembership::labelOf (block).equalsIgnoreCase (name))
            return &block;
    }

    return nullptr;
}

// A label no group header carries gets its own header, before the first region that names it.
SfzBlock& addGroupHeaderForLabel (SfzDocument& document, const juce::String& name)
{
    for (std::size_t i = 0; i < document.blocks.size(); ++i)
    {
        const auto& block = document.blocks[i];
        if (block.type == SfzHeaderType::region && SfzGroupMembership::labelOf (block).equalsIgnoreCase (name))
        {
            auto& header = document.insertBlock (i, SfzHeaderType::group, block.lineNumber);
            header.setOpcode ("group_label", name);
            return header;
        }
    }

    auto& header = document.addBlock (SfzHeaderType::group, 0);
    header.setOpcode ("group_label", name);
    return header;
}

// A region's own range counts as full when "lovel" is absent, unreadable or at most 1 and "hivel" is
// absent or at least 127; an unreadable "hivel" is a range the user wrote and stays.
bool hasFullOwnVelocityRange (const SfzBlock& region)
{
    const auto low = region.hasOpcode ("lovel") ? parseInteger (region.getLastOpcodeValue ("lovel")) : std::nullopt;
    const auto lowIsFull = ! low || *low <= 1;

    if (! region.hasOpcode ("hivel"))
        return lowIsFull;

    const auto high = parseInteger (region.getLastOpcodeValue ("hivel"));
    return lowIsFull && high && *high >= 127;
}

void clearOverriddenRegionOpcodes (SfzBlock& region, const GroupRuntimeSettings& settings)
{
    if (settings.ampEnvelopeOverride)
        SfzFlexEnvelopeOpcodeCodec::clear (region, 1);
    if (settings.filterEnvelopeOverride)
        SfzRuntimeOpcodeWriter::clearFilterEnvelopeOpcodes (region);

    // "off_mode=time" is the region's own way of being stopped: the group settings read "off_mode" only
    // as "normal" beside "note_selfmask", so this value stays on the region.
    const auto* stopMode = region.findLastOpcode ("off_mode");
    const auto keptStopMode = stopMode != nullptr && stopMode->value.text().trim().equalsIgnoreCase ("time")
                                  ? std::optional<juce::String> (stopMode->value.text())
                                  : std::nullopt;

    // A block of registered names alone whose bits hold none of these names' numbers holds none of them:
    // most regions are left without a lookup.
    static constexpr std::initializer_list<const char*> groupOwned{ "note_selfmask", "off_mode", "polyphony",
                                                                    "amp_veltrack" };
    static const auto groupOwnedBits = []
    {
        SfzOpcodeIndex::RegisteredBits bits;
        for (const auto* name : groupOwned)
            if (const auto id = SfzOpcodeIndex::registerName (name); id != SfzOpcodeIndex::RegisteredName::none)
                bits.add (id);
            else
                return std::optional<SfzOpcodeIndex::RegisteredBits>();
        return std::optional (bits);
    }();
    if (! groupOwnedBits || ! region.lastIndexByName.scansByNumber() ||
        region.lastIndexByName.mayHoldAnyRegistered (*groupOwnedBits))
        region.removeOpcodes (groupOwned);

    // The group block now holds the group's settings: ones another program wrote on its regions would
    // otherwise be taken again wherever the block leaves a setting out. The envelopes and filters go with
    // the overrides above, and a region's pitch tracking stays, as it is also the region's own.
    // The question depends on the name alone, so its answers are kept per registered name.
    thread_local SfzBlock::RegisteredNameAnswers lifted;
    region.removeOpcodesIf (
        [] (std::string_view name)
        {
            static constexpr std::string_view kept[]{ "pitch_keytrack", "fil_type",  "cutoff",    "resonance",
                                                      "fil2_type",      "cutoff2",   "resonance2" };
            return name.substr (0, 3) != "eg0" && std::find (std::begin (kept), std::end (kept), name) == std::end (kept) &&
                   engine::RuntimeSettingsScopes::isRegionLiftedOpcode (name);
        },
        lifted);

    if (keptStopMode.has_value() && ! region.hasOpcode ("off_mode"))
        region.setOpcode ("off_mode", *keptStopMode);

    const auto narrowVelocity = settings.velocityLow > 1 || settings.velocityHigh < 127;
    if (narrowVelocity && (region.hasOpcode ("lovel") || region.hasOpcode ("hivel")) &&
        hasFullOwnVelocityRange (region))
        region.removeOpcodes ({ "lovel", "hivel" });
}

// Whole cents of a bend range in semitones, 0..1200, halves away from zero; NaN counts as no bend.
int bendCents (double semitones)
{
    if (std::isnan (semitones))
        return 0;

    return static_cast<int> (std::round (std::clamp (semitones, 0.0, 12.0) * 100.0));
}

void setOrRemoveLevel (SfzBlock& block, const char* name, double value)
{
    const auto text = std::isfinite (value) ? SfzRuntimeOpcodeWriter::formatDouble (value, 3) : integerText (0);
    if (text == "0")
        block.removeOpcode (name);
    else
        block.setOpcode (name, text);
}

// Where a missing global header goes: after the last control header before the first group or region.
std::size_t globalInsertPosition (const SfzDocument& document)
{
    std::size_t position = 0;
    for (std::size_t i = 0; i < document.blocks.size(); ++i)
    {
        const auto type = document.blocks[i].type;
        if (type == SfzHeaderType::group || type == SfzHeaderType::region)
            break;
        if (type == SfzHeaderType::control)
            position = i + 1;
    }
    return position;
}
} // namespace

void SfzDocumentEditor::normaliseRegionLabelGroups (SfzDocument& document)
{
    if (hasGroupHeader (document))
        return;

    juce::StringArray labels;
    for (const auto& block : document.blocks)
        if (block.type == SfzHeaderType::region)
            if (const auto label = SfzGroupMembership::labelOf (block); label.isNotEmpty())
                labels.addIfNotAlreadyThere (label, true);

    if (labels.isEmpty())
        return;

    std::vector<SfzBlock> blocks;
    blocks.reserve (document.blocks.size() + static_cast<std::size_t> (labels.size()));
    for (const auto& block : document.blocks)
        if (block.type != SfzHeaderType::region)
            blocks.push_back (block);

    for (const auto& label : labels)
    {
        auto& header = blocks.emplace_back();
        header.type = SfzHeaderType::group;
        header.setOpcode ("group_label", label);

        for (const auto& block : document.blocks)
            if (block.type == SfzHeaderType::region && SfzGroupMembership::labelOf (block).equalsIgnoreCase (label))
                blocks.push_back (block);
    }

    for (const auto& block : document.blocks)
        if (block.type == SfzHeaderType::region && SfzGroupMembership::labelOf (block).isEmpty())
            blocks.push_back (block);

    document.replaceBlocks (std::move (blocks));
}

SfzBlock* SfzDocumentEditor::findGroupHeader (SfzDocument& document, const juce::String& groupName)
{
    const auto name = groupName.trim();
    if (name.isEmpty())
        return nullptr;

    return findTargetGroupHeader (document, name, sfz_group_identity::getGroupIndex (name));
}

void SfzDocumentEditor::setGroupRuntimeSettings (SfzDocument& document, const juce::String& groupName,
                                                 const GroupRuntimeSettings& settings) const
{
    setGroupRuntimeSettings (document, groupName, settings,
                             [&settings] (SfzBlock& header)
                             { SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (header, settings); });
}

void SfzDocumentEditor::setGroupRuntimeSettings (SfzDocument& document, const juce::String& groupName,
                                                 const GroupRuntimeSettings& settings,
                                                 const std::function<void (SfzBlock&)>& writeGroupHeader) const
{
    const auto name = groupName.trim();
    if (name.isEmpty() || document.blocks.empty())
        return;

    normaliseRegionLabelGroups (document);

    SfzGroupMembership membership (name);
    auto* target = findTargetGroupHeader (document, name, membership.getPosition());
    if (target == nullptr)
    {
        if (membership.getPosition() >= 1)
            return;

        target = &addGroupHeaderForLabel (document, name);
    }

    writeGroupHeader (*target);

    // The region passes touch different opcodes, so one walk does them all.
    for (auto& block : document.blocks)
    {
        if (block.type == SfzHeaderType::group)
            membership.enterGroup (block);
        else if (block.type == SfzHeaderType::region && membership.contains (block))
            clearOverriddenRegionOpcodes (block, settings);
    }
}

bool SfzDocumentEditor::setGlobalRuntimeSettings (SfzDocument& document, const GroupRuntimeSettings& settings) const
{
    if (document.blocks.empty())
        return false;

    auto found = std::find_if (document.blocks.begin(), document.blocks.end(),
                               [] (const SfzBlock& block) { return block.type == SfzHeaderType::global; });
    auto& global = found != document.blocks.end()
                       ? *found
                       : document.insertBlock (globalInsertPosition (document), SfzHeaderType::global, 0);

    // The global level and pan are the instrument's own (a file from another tool may set them), so they
    // are written back rather than dropped.
    setOrRemoveLevel (global, "volume", settings.volumeDb);
    setOrRemoveLevel (global, "pan", settings.pan);
    global.setOpcode ("bend_up", juce::String (bendCents (settings.bendUp)));
    global.setOpcode ("bend_down", juce::String (-bendCents (settings.bendDown)));
    return true;
}

bool SfzDocumentEditor::setMicrotuningScale (SfzDocument& document, const MicrotuningScale& scale) const
{
    return SfzMicrotuningOpcodeCodec::write (document, scale);
}

void SfzDocumentEditor::setRegionSamplePath (SfzDocument& document, int regionIndex, const juce::String& path) const
{
    if (regionIndex < 0 || document.blocks.empty() || path.trim().isEmpty())
        return;

    int count = 0;
    for (auto& block : document.blocks)
    {
        if (block.type != SfzHeaderType::region)
            continue;

        if (count++ == regionIndex)
        {
            block.setOpcode ("sample", path);
            return;
        }
    }
}
} // namespace velmora::sfz

/*
 * Decides which sources may drive which destinations and turns the answer into menus. Constant
 * tables list each section's destinations with a kind, and mayDrive judges a source against that
 * kind. The menu functions build plain lists from this, translating engine destinations into panel
 * ids, and the populate functions copy the lists into combo boxes. No state is kept between calls
 * except the box's own selection, which populateDestinationBox reads before it clears the box. The
 * destination list depends on source and filter slot, so the box has to be filled again when
 * either changes.
 */
#include "ui/modulation/ModulationMatrixRoutingModel.h"

#include "sfz/opcodes/SfzModulationOpcodeNames.h"
#include "sfz/settings/ModulationMatrix.h"
#include "ui/models/RuntimeSettingsTables.h"

#include <algorithm>
#include <span>

namespace velmora::ui
{
namespace
{
namespace src = velmora::modulation_source;
using Dest = velmora::ModulationDestination;

/** What a destination is, which decides the sources that may drive it. */
enum class DestinationKind
{
    // Volume, cutoff or pitch: LFOs, velocity, controllers and keytrack may drive it.
    mainLevel,
    pan,
    resonance,
    portamentoTime,
    // Covers the filter and pitch envelope depths as well as the envelope stages; LFOs and
    // keytrack are refused.
    envelope,
    // Depth or rate of LFO 1, 2 or 3, whichever belongs to the section.
    ownLfo,
    lfo4,
    lfo5
};

/** One menu row of a section: the engine destination it stands for in filter slot 1 and slot 2 (the
    same for every row outside the filter section's cutoff, resonance and depth), its name, its kind,
    and whether the filter section prefixes it with the slot ("F1 ", "F2 "). */
struct DestinationRow
{
    // Engine values, not menu ids: destinationItems picks one by slot and looks up its panel id.
    Dest slot1, slot2;
    const char* name;
    DestinationKind kind;
    bool slotPrefix = false;
};

using K = DestinationKind;

// Row order is menu order, here and in the two tables below. Both slot columns match because the
// filter slot does not affect this section.
constexpr DestinationRow ampRows[] = {
    { Dest::volume, Dest::volume, "Volume", K::mainLevel },
    { Dest::pan, Dest::pan, "Pan", K::pan },
    { Dest::ampEnvelopeAttack, Dest::ampEnvelopeAttack, "Attack", K::envelope },
    { Dest::ampEnvelopeHold, Dest::ampEnvelopeHold, "Hold", K::envelope },
    { Dest::ampEnvelopeDecay1, Dest::ampEnvelopeDecay1, "D1", K::envelope },
    { Dest::ampEnvelopeSustain1, Dest::ampEnvelopeSustain1, "S1", K::envelope },
    { Dest::ampEnvelopeDecay2, Dest::ampEnvelopeDecay2, "D2", K::envelope },
    { Dest::ampEnvelopeSustain2, Dest::ampEnvelopeSustain2, "S2", K::envelope },
    { Dest::ampEnvelopeRelease, Dest::ampEnvelopeRelease, "Release", K::envelope },
    { Dest::lfo1Depth, Dest::lfo1Depth, "LFO 1 Depth", K::ownLfo },
    { Dest::lfo1Rate, Dest::lfo1Rate, "LFO 1 Rate", K::ownLfo },
    { Dest::lfo4Depth, Dest::lfo4Depth, "LFO 4 Depth", K::lfo4 },
    { Dest::lfo4Rate, Dest::lfo4Rate, "LFO 4 Rate", K::lfo4 },
    { Dest::lfo5Depth, Dest::lfo5Depth, "LFO 5 Depth", K::lfo5 },
    { Dest::lfo5Rate, Dest::lfo5Rate, "LFO 5 Rate", K::lfo5 },
};

// The envelope stages name the same destination in both columns yet carry the prefix, so "F1
// Attack" and "F2 Attack" are one engine destination. Cutoff, resonance and depth differ by slot.
constexpr DestinationRow filterRows[] = {
    { Dest::filter1Cutoff, Dest::filter2Cutoff, "Cutoff", K::mainLevel, true },
    { Dest::filter1Resonance, Dest::filter2Resonance, "Reso", K::resonance, true },
    { Dest::filter1EnvelopeDepth, Dest::filter2EnvelopeDepth, "Depth", K::envelope, true },
    { Dest::filterEnvelopeAttack, Dest::filterEnvelopeAttack, "Attack", K::envelope, true },
    { Dest::filterEnvelopeHold, Dest::filterEnvelopeHold, "Hold", K::envelope, true },
    { Dest::filterEnvelopeDecay1, Dest::filterEnvelopeDecay1, "D1", K::envelope, true },
    { Dest::filterEnvelopeSustain1, Dest::filterEnvelopeSustain1, "S1", K::envelope, true },
    { Dest::filterEnvelopeDecay2, Dest::filterEnvelopeDecay2, "D2", K::envelope, true },
    { Dest::filterEnvelopeSustain2, Dest::filterEnvelopeSustain2, "S2", K::envelope, true },
    { Dest::filterEnvelopeRelease, Dest::filterEnvelopeRelease, "Release", K::envelope, true },
    { Dest::lfo2Depth, Dest::lfo2Depth, "LFO 2 Depth", K::ownLfo },
    { Dest::lfo2Rate, Dest::lfo2Rate, "LFO 2 Rate", K::ownLfo },
    { Dest::lfo4Depth, Dest::lfo4Depth, "LFO 4 Depth", K::lfo4 },
    { Dest::lfo4Rate, Dest::lfo4Rate, "LFO 4 Rate", K::lfo4 },
    { Dest::lfo5Depth, Dest::lfo5Depth, "LFO 5 Depth", K::lfo5 },
    { Dest::lfo5Rate, Dest::lfo5Rate, "LFO 5 Rate", K::lfo5 },
};

// The one table with a portamentoTime row, which destinationItems leaves out for velocity.
constexpr DestinationRow pitchRows[] = {
    { Dest::pitch, Dest::pitch, "Pitch", K::mainLevel },
    { Dest::portamentoTime, Dest::portamentoTime, "Portamento Time", K::portamentoTime },
    { Dest::pitchEnvelopeDepth, Dest::pitchEnvelopeDepth, "EG Depth", K::envelope },
    { Dest::pitchEnvelopeAttack, Dest::pitchEnvelopeAttack, "Attack", K::envelope },
    { Dest::pitchEnvelopeHold, Dest::pitchEnvelopeHold, "Hold", K::envelope },
    { Dest::pitchEnvelopeDecay1, Dest::pitchEnvelopeDecay1, "D1", K::envelope },
    { Dest::pitchEnvelopeSustain1, Dest::pitchEnvelopeSustain1, "S1", K::envelope },
    { Dest::pitchEnvelopeDecay2, Dest::pitchEnvelopeDecay2, "D2", K::envelope },
    { Dest::pitchEnvelopeSustain2, Dest::pitchEnvelopeSustain2, "S2", K::envelope },
    { Dest::pitchEnvelopeRelease, Dest::pitchEnvelopeRelease, "Release", K::envelope },
    { Dest::lfo3Depth, Dest::lfo3Depth, "LFO 3 Depth", K::ownLfo },
    { Dest::lfo3Rate, Dest::lfo3Rate, "LFO 3 Rate", K::ownLfo },
    { Dest::lfo4Depth, Dest::lfo4Depth, "LFO 4 Depth", K::lfo4 },
    { Dest::lfo4Rate, Dest::lfo4Rate, "LFO 4 Rate", K::lfo4 },
    { Dest::lfo5Depth, Dest::lfo5Depth, "LFO 5 Depth", K::lfo5 },
    { Dest::lfo5Rate, Dest::lfo5Rate, "LFO 5 Rate", K::lfo5 },
};

/** The LFO index (0 ... 4) of an LFO source, else -1. */
int lfoIndexOf (int sourceId) noexcept
{
    const auto& lfos = velmora::sfz::modulation_opcodes::lfoSources;
    const auto it = std::find (lfos.begin(), lfos.end(), sourceId);
    // The index is the position in lfoSources, so the 3 and 4 that mayDrive passes for LFO 4 and
    // LFO 5 depend on that table's order.
    return it == lfos.end() ? -1 : (int) (it - lfos.begin());
}

bool isController (int id) noexcept
{
    // The lower bound is exclusive: controller 0 is not accepted as a controller, so with it as
    // the source every destination except "None" is disabled.
    return id == src::modulationWheel || id == src::channelAftertouch || id == src::pitchBend
           || id == src::sustainPedal || id == src::polyAftertouch
           || (id > src::controllerBase && id <= src::lastController);
}

bool isKeytrack (int id) noexcept
{
    return id == src::keytrack1 || id == src::keytrack2 || id == src::keytrack3;
}

// Controllers and LFOs may modulate LFO 4 and LFO 5, but an LFO may not modulate itself. LFO 4 has
// index 3, so it is refused for lfoIndex 3 and accepted for 4.
bool canTargetAssignableLfo (int sourceId, int lfoIndex) noexcept
{
    if (isController (sourceId))
        return true;
    const auto index = lfoIndexOf (sourceId);
    return index >= 0 && index != lfoIndex;
}

bool mayDrive (int sourceId, DestinationKind kind) noexcept
{
    const bool lfo = lfoIndexOf (sourceId) >= 0, velocity = sourceId == src::velocity;
    const bool controller = isController (sourceId), keytrack = isKeytrack (sourceId);
    switch (kind)
    {
        case K::mainLevel: return lfo || velocity || controller || keytrack;
        case K::pan: return lfo || controller || keytrack;
        case K::resonance:
        case K::portamentoTime: return lfo || controller;
        case K::envelope: return velocity || controller;
        // LFO 1 to 3 are refused here, which also keeps a section's own LFO from modulating
        // itself.
        case K::ownLfo: return controller || sourceId == src::lfo4 || sourceId == src::lfo5;
        case K::lfo4: return canTargetAssignableLfo (sourceId, 3);
        case K::lfo5: return canTargetAssignableLfo (sourceId, 4);
    }
    return false;
}

// The spans point at constants with static lifetime, so they stay valid after the call. An unknown
// group gets an empty span, which leaves its menu with "None" alone.
std::span<const DestinationRow> rowsOf (int group) noexcept
{
    switch (group)
    {
        case amplitudeDestinations: return ampRows;
        case filterDestinations: return filterRows;
        case pitchDestinations: return pitchRows;
        default: return {};
    }
}

// An unknown group gets the amplitude table, but destinationItems then has no rows to look up in
// it.
std::span<const int> panelIdsOf (int group) noexcept
{
    namespace t = runtime_tables;
    switch (group)
    {
        case filterDestinations: return t::filterDestinations;
        case pitchDestinations: return t::pitchDestinations;
        default: return t::ampDestinations;
    }
}

/** The section digit of its own LFO and keytrack: 1 amplitude (and any unknown group), 2 filter, 3 pitch. */
int sectionDigit (int group) noexcept
{
    return group == filterDestinations ? 2 : (group == pitchDestinations ? 3 : 1);
}
} // namespace

std::vector<RouteMenuItem> ModulationMatrixRoutingModel::sourceItems (int group, bool includeLfoAndKeytrack)
{
    std::vector<RouteMenuItem> items{ { "None", src::none }, { "Velocity", src::velocity },
                                      { "ModWheel", src::modulationWheel }, { "AT Channel", src::channelAftertouch },
                                      { "AT Poly", src::polyAftertouch } };
    if (includeLfoAndKeytrack)
    {
        const auto d = sectionDigit (group);
        // Relies on consecutive ids: the filter section has digit 2, so lfo1 + 1 must be LFO 2.
        // The keytrack item below relies on the same order.
        items.push_back ({ "LFO " + juce::String (d), src::lfo1 + d - 1 });
        items.push_back ({ "LFO 4", src::lfo4 });
        items.push_back ({ "LFO 5", src::lfo5 });
        items.push_back ({ "Key " + juce::String (d), src::keytrack1 + d - 1 });
    }
    items.push_back ({ "Pitch Bend", src::pitchBend });
    items.push_back ({ "Sustain", src::sustainPedal });
    return items;
}

std::vector<RouteSubMenu> ModulationMatrixRoutingModel::controllerSubMenus()
{
    std::vector<RouteSubMenu> menus;
    for (int k = 0; k < 13; ++k)
    {
        // Capping the start at 118 shortens just the last range: k = 11 gives 111 to 120, and k =
        // 12 gives 121 to 127. Controller 0 is in no submenu.
        const int s = 1 + 10 * k, e = std::min (s, 118) + 9;
        RouteSubMenu menu{ juce::String (s) + "-" + juce::String (e), {} };
        for (int n = s; n <= e; ++n)
            menu.items.push_back ({ "CC " + juce::String (n), src::controllerBase + n });
        menus.push_back (std::move (menu));
    }
    return menus;
}

std::vector<RouteMenuItem> ModulationMatrixRoutingModel::destinationItems (int group, int sourceId, int filterIndex)
{
    // A JUCE combo box reports id 0 when nothing is selected, so 0 is treated as the "None"
    // source.
    if (sourceId == 0)
        sourceId = noSource;
    std::vector<RouteMenuItem> items{ { "None", noDestination } };
    const bool slot2 = filterIndex > 0;
    const juce::String prefix = slot2 ? "F2 " : "F1 ";
    for (const auto& row : rowsOf (group))
    {
        // mayDrive would only disable this row; for velocity it is omitted entirely, while other
        // unsuitable sources still show it disabled.
        if (row.kind == K::portamentoTime && sourceId == src::velocity)
            continue;
        // Engine destinations become ids local to the section, so an id has meaning only together
        // with its group.
        const auto id = runtime_tables::panelDestination (panelIdsOf (group), slot2 ? row.slot2 : row.slot1);
        items.push_back ({ row.slotPrefix ? prefix + row.name : juce::String (row.name), id,
                           mayDrive (sourceId, row.kind) });
    }
    return items;
}

// Takes no group, so a true result does not prove that one section's box holds the id: another
// section's LFO may be listed too.
bool ModulationMatrixRoutingModel::isListedSource (int sourceId) noexcept
{
    return (sourceId >= src::none && sourceId <= src::polyAftertouch)
           || (sourceId > src::controllerBase && sourceId <= src::lastController);
}

juce::String ModulationMatrixRoutingModel::sourceText (int sourceId)
{
    // The lower bound is inclusive, unlike in isListedSource, so that controller 0 also gets a
    // text; id 103 gives "CC 3".
    if (sourceId >= src::controllerBase && sourceId <= src::lastController)
        return "CC " + juce::String (sourceId - src::controllerBase);
    // All three sections are searched because each lists only its own LFO and keytrack; sources
    // common to them match in the first.
    for (const auto group : { amplitudeDestinations, filterDestinations, pitchDestinations })
        for (const auto& item : sourceItems (group, true))
            if (item.id == sourceId)
                return item.text;
    return "Source " + juce::String (sourceId);
}

void ModulationMatrixRoutingModel::populateSourceBox (juce::ComboBox& box, int group, bool includeLfoAndKeytrack)
{
    box.clear (juce::dontSendNotification);
    for (const auto& item : sourceItems (group, includeLfoAndKeytrack))
        box.addItem (item.text, item.id);
    juce::PopupMenu controllers;
    for (const auto& sub : controllerSubMenus())
    {
        juce::PopupMenu menu;
        for (const auto& item : sub.items)
            menu.addItem (item.id, item.text);
        controllers.addSubMenu (sub.title, menu);
    }
    // ComboBox::addItem adds flat entries only, so the submenu goes in through the root menu.
    // setSelectedId still finds the controller ids inside it.
    box.getRootMenu()->addSubMenu ("CC", controllers);
    box.setSelectedId (src::none, juce::dontSendNotification);
}

void ModulationMatrixRoutingModel::populateDestinationBox (juce::ComboBox& box, int group, int sourceId,
                                                           int filterIndex)
{
    // Must be read before clear, which drops the selection. An empty selection counts as "None".
    const auto previous = box.getSelectedId() == 0 ? noDestination : box.getSelectedId();
    box.clear (juce::dontSendNotification);
    bool keep = false;
    for (const auto& item : destinationItems (group, sourceId, filterIndex))
    {
        // ComboBox::addItem takes no enabled flag, so disabled destinations are added through the
        // root menu.
        if (item.enabled)
            box.addItem (item.text, item.id);
        else
            box.getRootMenu()->addItem (item.id, item.text, false, false);
        // A disabled match does not count: with Pan selected, changing the source from an LFO to
        // velocity loses the route.
        keep = keep || (item.enabled && item.id == previous);
    }
    // Nothing is notified, so a caller that must know whether the route fell back has to compare
    // the selected id before and after.
    box.setSelectedId (keep ? previous : noDestination, juce::dontSendNotification);
}
} // namespace velmora::ui

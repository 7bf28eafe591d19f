/*
 * Turns one edited table row into the smallest set of opcode changes on its region block. The
 * region's effective values are read once, before any write, and numeric fields are compared with
 * that reading, so each step decides from the same starting point. Keys, velocities and trims come
 * first, then the round-robin position, which in a linked family rewrites several group headers,
 * and last the controller condition. The crossfade step must follow the condition step, because it
 * may replace the limits just written there.
 */
#include "sfz/editing/SfzDocumentRegionEditor.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/editing/SfzRegionEditContext.h"
#include "sfz/opcodes/SfzCcCrossfadeOpcodeCodec.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"
#include "sfz/structure/MidiNoteName.h"

#include <algorithm>
#include <cmath>

namespace velmora::sfz
{
namespace
{
// A decibel, pan or cent value that writeTrim handles alike; both limits are inclusive.
struct TrimParameter
{
    const char* opcode;
    double minimum, maximum;
};

constexpr TrimParameter volumeTrim{ "volume", -96.0, 24.0 };
constexpr TrimParameter panTrim{ "pan", -100.0, 100.0 };
constexpr TrimParameter tuneTrim{ "tune", -1200.0, 1200.0 };

// Any number outside 0 to 127 stands for "no controller" throughout these functions.
bool isController (int controller)
{
    return controller >= 0 && controller <= 127;
}

juce::String loccName (int controller)
{
    return "locc" + juce::String (controller);
}

juce::String hiccName (int controller)
{
    return "hicc" + juce::String (controller);
}

// Writes a trim only when it really moved; differences up to 0.0001 count as rounding noise.
void writeTrim (SfzBlock& region, const TrimParameter& trim, double requested, double current)
{
    // The negated test also catches NaN: a NaN difference is not greater than 0.0001, so the
    // function returns and nothing is written.
    if (! (std::abs (requested - current) > 0.0001))
        return;

    // Removing first means a trim that ends at zero leaves no opcode behind. A requested volume of
    // 30 is clamped to 24 and written; a requested 0 only removes the old one.
    region.removeOpcode (trim.opcode);
    const auto clamped = std::clamp (requested, trim.minimum, trim.maximum);
    if (std::abs (clamped) >= 0.0001)
        region.setOpcode (trim.opcode, SfzRuntimeOpcodeWriter::formatDouble (clamped, 3));
}

// "key" sets both ends and the centre where it stands, so a key opcode written before it would not count:
// such a one is moved to the end of the block.
void setKeyOpcode (SfzBlock& region, const char* name, const juce::String& value)
{
    // With "lokey=40 key=60" the index of lokey is below that of key, so lokey is removed and then
    // set anew behind key, where it counts.
    const auto key = region.lastIndexByName.find ("key");
    const auto own = region.lastIndexByName.find (name);
    if (key != region.lastIndexByName.end() && own != region.lastIndexByName.end() && own->second < key->second)
        region.removeOpcode (name);

    region.setOpcode (name, value);
}

// The bounds may come in either order and out of range: 200 and 10 give locc 10 and hicc 127.
void writeCcCondition (SfzBlock& region, int controller, int low, int high)
{
    region.setOpcode (loccName (controller), juce::String (std::clamp (std::min (low, high), 0, 127)));
    region.setOpcode (hiccName (controller), juce::String (std::clamp (std::max (low, high), 0, 127)));
}

// Members of a linked family: each group header with the region blocks that follow it.
struct Member
{
    SfzBlock* group = nullptr;
    std::vector<SfzBlock*> regions;
};

// A header with no readable lorand sorts as 0, at the front of the family.
double readLowerBound (const SfzBlock& group)
{
    const auto value = parseFiniteDouble (group.getLastOpcodeValue ("lorand"));
    return value.value_or (0.0);
}

int readSequencePosition (const SfzBlock& group)
{
    return leadingInteger (group.getLastOpcodeValue ("seq_position")).value_or (0);
}

// A region of a linked family moves its whole group to the position within the family; false when the
// group is not in one, so the caller writes the position on the region itself.
bool setLinkedRoundRobinPosition (SfzDocument& document, SfzBlock* groupBlock, int position)
{
    if (groupBlock == nullptr)
        return false;

    const auto family = groupBlock->getLastOpcodeValue ("brevont_rr_group");
    if (family.isEmpty())
        return false;

    std::vector<Member> members;
    // Points into members, which may move its storage when it grows; that is harmless because each
    // new member reassigns this pointer at once.
    Member* current = nullptr;
    for (auto& block : document.blocks)
    {
        if (block.type == SfzHeaderType::group)
        {
            // Every group header ends the previous member, so regions under a header of another
            // family are not collected.
            current = nullptr;
            if (block.getLastOpcodeValue ("brevont_rr_group") == family)
                current = &members.emplace_back (Member{ &block, {} });
        }
        else if (block.type == SfzHeaderType::region && current != nullptr)
        {
            current->regions.push_back (&block);
        }
    }

    // A group without regions cannot play, so it must not take up a position or a share of the
    // random range.
    members.erase (std::remove_if (members.begin(), members.end(), [] (const Member& m) { return m.regions.empty(); }),
                   members.end());

    // The edited group's header decides for the whole family whether positions are random ranges
    // or sequence steps.
    const auto random = groupBlock->hasOpcode ("lorand") || groupBlock->hasOpcode ("hirand");
    // The sort is stable so that groups with equal or missing values keep their document order.
    std::stable_sort (members.begin(), members.end(),
                      [random] (const Member& a, const Member& b)
                      {
                          return random ? readLowerBound (*a.group) < readLowerBound (*b.group)
                                        : readSequencePosition (*a.group) < readSequencePosition (*b.group);
                      });

    const auto given =
        std::find_if (members.begin(), members.end(), [groupBlock] (const Member& m) { return m.group == groupBlock; });
    if (given == members.end())
        return false;

    const auto count = static_cast<int> (members.size());
    // Positions count from 1 and are held within the family: among three groups, 0 gives index 0
    // and 5 gives index 2.
    const auto target = position < 1 ? 0 : std::min (count, position) - 1;
    // The two groups trade places and the rest stay put: moving C to position 1 in A, B, C gives
    // C, B, A.
    std::iter_swap (given, members.begin() + target);

    // Every member is renumbered, which also closes gaps and duplicates. Three random groups get 0
    // to 0.333333333, then to 0.666666667, then to 1; neighbours share a boundary because both
    // compute it from the same fraction.
    for (int i = 0; i < count; ++i)
    {
        auto& member = members[static_cast<std::size_t> (i)];
        if (random)
        {
            member.group->setOpcode ("lorand", formatFixed (static_cast<double> (i) / count, 9));
            member.group->setOpcode ("hirand", formatFixed (static_cast<double> (i + 1) / count, 9));
        }
        else
        {
            member.group->setOpcode ("seq_position", juce::String (i + 1));
            member.group->setOpcode ("seq_length", juce::String (count));
        }

        // A region's own opcode overrides its group header, so leftovers here would defeat the
        // positions just written.
        for (auto* region : member.regions)
            region->removeOpcodes ({ "seq_position", "seq_length", "lorand", "hirand" });
    }

    return true;
}

// A row holding exactly these values counts as carrying no crossfade edit; setRegionEditState then
// leaves the fades alone unless the condition changed.
bool isDefaultCrossfade (const RegionEditState& row)
{
    const auto& xf = row.ccCrossfade;
    return std::abs (xf.percent - 30.0f) <= 0.0001f && xf.curve == CcCrossfadeCurve::power && ! xf.hasFadeIn &&
           xf.fadeInLow == 0 && xf.fadeInHigh == 0 && ! xf.hasFadeOut && xf.fadeOutLow == 127 && xf.fadeOutHigh == 127;
}

// Halves go away from zero, 63.5 to 64 and -0.5 to -1. The clamp comes first because converting a
// float beyond the int range is undefined.
int roundHalfAway (float value)
{
    return static_cast<int> (std::round (std::clamp (value, -1.0e6f, 1.0e6f)));
}
} // namespace

std::optional<RegionEditState> SfzDocumentRegionEditor::getEffectiveRegionEditState (const SfzDocument& document,
                                                                                     int regionBlockIndex)
{
    const auto context = SfzRegionEditContext::locate (document, regionBlockIndex);
    if (! context)
        return std::nullopt;
    return context->currentState();
}

bool SfzDocumentRegionEditor::setRegionEditState (SfzDocument& document, const RegionEditState& row)
{
    auto context = SfzRegionEditContext::locate (document, row.regionBlockIndex);
    if (! context)
        return false;

    const auto current = context->currentState();
    // This reference and the group pointer stay valid because no step below adds or removes
    // blocks.
    auto& region = document.blocks[context->regionBlock];
    auto* group = context->groupBlock >= 0 ? &document.blocks[static_cast<std::size_t> (context->groupBlock)] : nullptr;

    // Reversed ends are put in order before clamping. The comparisons below use these results, so
    // a low key of -5 on a region already at 0 writes nothing.
    const auto centre = std::clamp (row.keyCenter, 0, 127);
    const auto keyLow = std::clamp (std::min (row.keyLow, row.keyHigh), 0, 127);
    const auto keyHigh = std::clamp (std::max (row.keyLow, row.keyHigh), 0, 127);
    // Velocity starts at 1 because a MIDI note-on with velocity 0 means note-off.
    const auto velocityLow = std::clamp (std::min (row.velocityLow, row.velocityHigh), 1, 127);
    const auto velocityHigh = std::clamp (std::max (row.velocityLow, row.velocityHigh), 1, 127);

    if (const auto label = row.name.trim(); label.isNotEmpty())
        region.setOpcode ("region_label", label);
    else
        region.removeOpcode ("region_label");

    if (centre != current.keyCenter)
        setKeyOpcode (region, "pitch_keycenter", MidiNoteName::format (centre));
    if (keyLow != current.keyLow)
        setKeyOpcode (region, "lokey", MidiNoteName::format (keyLow));
    if (keyHigh != current.keyHigh)
        setKeyOpcode (region, "hikey", MidiNoteName::format (keyHigh));
    if (velocityLow != current.velocityLow)
        region.setOpcode ("lovel", juce::String (velocityLow));
    if (velocityHigh != current.velocityHigh)
        region.setOpcode ("hivel", juce::String (velocityHigh));

    writeTrim (region, volumeTrim, row.volumeDb, current.volumeDb);
    writeTrim (region, panTrim, row.pan, current.pan);
    writeTrim (region, tuneTrim, row.tuneCents, current.tuneCents);

    if (row.offset != current.offset)
    {
        if (row.offset > 0)
            region.setOpcode ("offset", juce::String (row.offset));
        else
            region.removeOpcode ("offset");
    }

    // The call both does the work and reports it: only when it returns false does the region get
    // opcodes of its own.
    if (row.roundRobinPosition != current.roundRobinPosition &&
        ! setLinkedRoundRobinPosition (document, group, row.roundRobinPosition))
    {
        // Outside a family the region's own cycle is as long as its position; the canonical round-robin
        // rewrite of a tone instrument evens the lengths out afterwards.
        if (row.roundRobinPosition > 0)
        {
            region.setOpcode ("seq_position", juce::String (row.roundRobinPosition));
            region.setOpcode ("seq_length", juce::String (row.roundRobinPosition));
        }
        else
        {
            region.removeOpcodes ({ "seq_position", "seq_length" });
        }
    }

    // The row's raw bounds are compared here; ordering and clamping happen when they are written.
    const auto requested = row.ccController;
    const auto sameCondition =
        requested == current.ccController && row.ccLow == current.ccLow && row.ccHigh == current.ccHigh;

    if (! sameCondition)
    {
        if (const auto c = current.ccController; isController (c))
        {
            // What the headers above would still impose once the region's own pair is gone.
            const auto inheritedLow = context->inheritedOnly (loccName (c)).value_or (juce::String());
            const auto inheritedHigh = context->inheritedOnly (hiccName (c)).value_or (juce::String());
            // If the group has locc1=64 and the row moves to controller 11, removing the region's
            // own pair would leave the group's limit in force, so the full range is written over
            // it.
            if ((inheritedLow.isNotEmpty() || inheritedHigh.isNotEmpty()) &&
                ! readCcRange (inheritedLow, inheritedHigh).isFull() && requested != c)
            {
                // Leaving an inherited condition means opening it on the region.
                region.setOpcode (loccName (c), "0");
                region.setOpcode (hiccName (c), "127");
            }
            else
            {
                // Nothing restrictive is inherited, or the controller stays the same, in which
                // case the new pair is written just below.
                region.removeOpcodes ({ loccName (c), hiccName (c) });
            }
        }

        if (isController (requested))
            writeCcCondition (region, requested, row.ccLow, row.ccHigh);
    }

    if (! (isDefaultCrossfade (row) && sameCondition))
    {
        const auto& xf = row.ccCrossfade;
        // Old fades sit under the previous controller, so they are cleared by that number before
        // any are written for the new one.
        SfzCcCrossfadeOpcodeCodec::clearPrimaryCrossfade (region, current.ccController);

        if (isController (requested) && xf.percent > 0.0001f)
        {
            // The fades now shape the range, and they reach beyond low and high; hard limits there
            // would cut off the outer half of each fade.
            region.setOpcode (loccName (requested), "0");
            region.setOpcode (hiccName (requested), "127");
            SfzCcCrossfadeOpcodeCodec::writeCurve (region, xf.curve);

            const auto unclampedLow = std::min (row.ccLow, row.ccHigh);
            const auto unclampedHigh = std::max (row.ccLow, row.ccHigh);
            const auto low = std::clamp (unclampedLow, 0, 127);
            const auto high = std::clamp (unclampedHigh, 0, 127);
            // Both ends count. For 64 to 95 the width is 32, and 25 percent gives a fade of 8: in
            // from 56 to 72, out from 87 to 103.
            const auto width = static_cast<float> (high - low + 1);
            const auto fade = std::clamp (xf.percent * 0.01f, 0.0f, 1.0f) * width;

            // A range that starts at 0 or ends at 127 has nothing beyond that end to blend with,
            // so that side gets no fade.
            if (unclampedLow > 0)
                SfzCcCrossfadeOpcodeCodec::writeFadeIn (region, requested, roundHalfAway ((float) low - fade),
                                                        roundHalfAway ((float) low + fade));
            if (unclampedHigh < 127)
                SfzCcCrossfadeOpcodeCodec::writeFadeOut (region, requested, roundHalfAway ((float) high - fade),
                                                         roundHalfAway ((float) high + fade));
        }
        else if (isController (requested))
        {
            // Zero percent asks for a hard switch, so the row's range becomes the limits again,
            // even when the condition itself did not change.
            writeCcCondition (region, requested, row.ccLow, row.ccHigh);
        }
    }

    return true;
}
} // namespace velmora::sfz

/*
 * Turns the XML of a Decent Sampler preset into plain group and sample records. The read method
 * loads and parses the text, checks the root and its groups element, then walks the groups in
 * document order. Each group is completed first, including the envelope stages it takes from the
 * groups element, because readSample fills a sample's gaps from the finished group. Trigger, key
 * tracking, sequence and envelope are settled per sample here, while level, pan and tuning stay
 * separate on group and sample. A structural problem sets the error; a sample without a path only
 * adds a warning.
 */
#include "importers/decent/DecentSamplerReader.h"

#include "importers/common/ImportedValues.h"
#include "library/SafeXml.h"

#include <cmath>

namespace velmora::decent
{
namespace
{
using importers::readLeadingDecimal;
using importers::readLeadingInteger;
using importers::roundToInt32;

// Stands in for a linear gain of zero or less, whose logarithm would be minus infinity or NaN.
constexpr double silenceDb = -96.0;

// Element names ignore case; attribute names are exact.
juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* tag)
{
    // Searches direct children only and returns the first match; the pointer belongs to the
    // parent's tree and is valid only as long as that tree.
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// Keeps "not given" apart from a written 0, so that callers can fall back to an outer level only
// when the attribute is absent.
std::optional<double> readOptionalDecimal (const juce::XmlElement& element, const char* name)
{
    if (! element.hasAttribute (name))
        return std::nullopt;

    return readLeadingDecimal (element.getStringAttribute (name));
}

int readInteger (const juce::XmlElement& element, const char* name, int absent)
{
    return element.hasAttribute (name) ? readLeadingInteger (element.getStringAttribute (name)) : absent;
}

int readRounded (const juce::XmlElement& element, const char* name)
{
    return roundToInt32 (readLeadingDecimal (element.getStringAttribute (name)));
}

bool readBoolean (const juce::XmlElement& element, const char* name)
{
    // Only the first character after leading blanks decides, so "true", "Yes" and "1" are on and
    // "on" is off. An absent attribute gives an empty string, whose character 0 is the terminator,
    // and so reads as false.
    const auto c = element.getStringAttribute (name).trimStart()[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

std::optional<bool> readKeyTracking (const juce::XmlElement& element)
{
    if (! element.hasAttribute ("pitchKeyTrack"))
        return std::nullopt;

    // Any amount above zero counts as full tracking: "0.5" gives true and "0" gives false.
    return readLeadingDecimal (element.getStringAttribute ("pitchKeyTrack")) > 0.0;
}

// A text ending in "dB" (any case) is a level as written; anything else is a linear gain.
std::optional<double> readDecibels (const juce::XmlElement& element, const char* name)
{
    if (! element.hasAttribute (name))
        return std::nullopt;

    const auto text = element.getStringAttribute (name).trim();

    // "-6 dB" loses its last two characters and the blank before them, and is read as -6.
    if (text.endsWithIgnoreCase ("db"))
        return readLeadingDecimal (text.dropLastCharacters (2).trim());

    const auto gain = readLeadingDecimal (text);
    // A gain of 0.5 becomes about -6.02 dB, 1 becomes 0 dB, and 0 becomes the silence level.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : silenceDb;
}

// Only a round-robin or random mode reads the turn; "always" plays the sample every time; any other
// mode, or none, leaves all as it was.
void readSequence (const juce::XmlElement& element, SequenceMode& sequenceMode, int& length, int& position)
{
    const auto mode = element.getStringAttribute ("seqMode").trim().toLowerCase();

    if (mode == "round_robin" || mode == "roundrobin")
        sequenceMode = SequenceMode::roundRobin;
    else if (mode == "random" || mode == "true_random")
        sequenceMode = SequenceMode::random;
    else
    {
        // Length and position stay untouched here, so a caller that passed zeros can still tell
        // that no turn was read.
        if (mode == "always")
            sequenceMode = SequenceMode::always;
        return;
    }

    // Zero means "not given" for both numbers, here and in readSample; negative values are folded
    // into it.
    length = std::max (0, readInteger (element, "seqLength", 0));
    position = std::max (0, readInteger (element, "seqPosition", 0));
}

// The choice goes by presence, not by value: a sample's attack of 0 wins over a group's 0.5.
std::optional<double> eitherOf (const juce::XmlElement& element, const char* name, std::optional<double> outer)
{
    const auto own = readOptionalDecimal (element, name);
    return own ? own : outer;
}

// The parts of a preset beyond its sample map, as its import warning names them.
void collectUnreadParts (const juce::XmlElement& root, const juce::XmlElement& groups, juce::StringArray& parts)
{
    const auto has = [] (const juce::XmlElement& parent, const char* tag) { return firstChildNamed (parent, tag) != nullptr; };
    // Effects may sit at the root, in the groups element or in one of its children; wherever and
    // however often they occur, the list gets a single entry.
    auto effects = has (root, "effects") || has (groups, "effects");
    for (const auto* group : groups.getChildIterator())
        effects = effects || has (*group, "effects");

    if (effects)
        parts.add ("effects");
    if (has (root, "modulators"))
        parts.add ("modulators");
    if (has (root, "midi"))
        parts.add ("MIDI mappings");
    if (has (root, "ui"))
        parts.add ("UI");
}

// Needs a group whose own attributes are already complete, since later changes to it would not
// reach the sample. Volume, pan and tuning are the sample's own values only; the group's must not
// be mixed in here, because the importer adds them when it writes the region.
SampleMapping readSample (const juce::XmlElement& element, const GroupMapping& group, const juce::String& path)
{
    SampleMapping sample;
    sample.path = path;
    sample.rootNote = readInteger (element, "rootNote", 60);
    sample.lowNote = readInteger (element, "loNote", 0);
    sample.highNote = readInteger (element, "hiNote", 127);
    sample.lowVelocity = readInteger (element, "loVel", 0);
    sample.highVelocity = readInteger (element, "hiVel", 127);
    sample.startFrame = readRounded (element, "start");

    // Left unset when absent, so that "no end given" differs from an end at frame 0.
    if (element.hasAttribute ("end"))
        sample.endFrame = readRounded (element, "end");

    sample.isLoopEnabled = readBoolean (element, "loopEnabled");
    sample.loopStartFrame = readRounded (element, "loopStart");
    sample.loopEndFrame = readRounded (element, "loopEnd");
    sample.tuningSemitones = readLeadingDecimal (element.getStringAttribute ("tuning"));
    sample.volumeDb = readDecibels (element, "volume").value_or (0.0);
    sample.pan = readLeadingDecimal (element.getStringAttribute ("pan"));
    // Three levels: the sample's attribute, then the group's, then tracking on.
    sample.isPitchKeyTracked = readKeyTracking (element).value_or (group.isPitchKeyTracked.value_or (true));

    // A trigger attribute that is present wins over the group's even when its text is empty.
    if (element.hasAttribute ("trigger"))
        sample.trigger = element.getStringAttribute ("trigger").trim().toLowerCase();
    else if (group.trigger)
        sample.trigger = *group.trigger;

    // The group's mode goes in first because readSequence overwrites it only for a mode it knows;
    // an unknown seqMode on the sample therefore keeps the group's.
    sample.sequenceMode = group.sequenceMode;
    readSequence (element, sample.sequenceMode, sample.sequenceLength, sample.sequencePosition);

    // A sample without a mode of its own takes its turn in the group's sequence: its own position and
    // length, the group's where it gives none.
    if (! element.hasAttribute ("seqMode") && group.sequenceMode != SequenceMode::always)
    {
        // In a round-robin group with seqLength 4, a sample that gives only seqPosition 3 ends up
        // with position 3 of 4.
        sample.sequencePosition = std::max (0, readInteger (element, "seqPosition", group.sequencePosition));
        sample.sequenceLength = std::max (0, readInteger (element, "seqLength", group.sequenceLength));
    }

    // Reached with zeros when the sample names a mode but no turn; it then takes the group's pair
    // as a whole. A sample with just one of the two numbers keeps what it has.
    if (sample.sequenceLength == 0 && sample.sequencePosition == 0)
    {
        sample.sequenceLength = group.sequenceLength;
        sample.sequencePosition = group.sequencePosition;
    }

    // Each stage falls back by itself, so a sample that gives only a release still gets the
    // group's attack, decay and sustain.
    sample.envelope.attack = eitherOf (element, "attack", group.attack);
    sample.envelope.decay = eitherOf (element, "decay", group.decay);
    sample.envelope.sustain = eitherOf (element, "sustain", group.sustain);
    sample.envelope.release = eitherOf (element, "release", group.release);

    return sample;
}
} // namespace

DecentSamplerReader::Result DecentSamplerReader::read (const juce::File& presetFile) const
{
    Result result;

    if (presetFile == juce::File() || ! presetFile.existsAsFile())
    {
        result.error = "Decent Sampler preset was not found.";
        return result;
    }

    juce::String text;
    std::unique_ptr<juce::XmlElement> root;

    // A file that can't be read leaves root null and so ends in the same error as text that is not
    // a valid preset.
    if (library::SafeXml::readFileText (presetFile, text))
        root = library::SafeXml::parse (text);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("DecentSampler"))
    {
        result.error = "The selected file is not a valid Decent Sampler preset.";
        return result;
    }

    const auto* groupsElement = firstChildNamed (*root, "groups");
    if (groupsElement == nullptr)
    {
        result.error = "The Decent Sampler preset does not contain sample groups.";
        return result;
    }

    result.name = presetFile.getFileNameWithoutExtension();

    // The outermost level of the envelope: these fill a stage the group leaves out, and through
    // the group they reach its samples.
    const auto sharedAttack = readOptionalDecimal (*groupsElement, "attack");
    const auto sharedDecay = readOptionalDecimal (*groupsElement, "decay");
    const auto sharedSustain = readOptionalDecimal (*groupsElement, "sustain");
    const auto sharedRelease = readOptionalDecimal (*groupsElement, "release");

    int groupCount = 0;

    for (const auto* groupElement : groupsElement->getChildIterator())
    {
        if (! groupElement->getTagName().equalsIgnoreCase ("group"))
            continue;

        // Counts named groups too, so an unnamed group after two named ones is called "Group 3".
        // Other elements between the groups don't count.
        ++groupCount;

        GroupMapping group;
        group.name = groupElement->getStringAttribute ("name").trim();
        if (group.name.isEmpty())
            group.name = "Group " + juce::String (groupCount);

        group.volumeDb = readDecibels (*groupElement, "volume");
        group.pan = readOptionalDecimal (*groupElement, "pan");
        group.tuningSemitones = readOptionalDecimal (*groupElement, "groupTuning");
        group.isPitchKeyTracked = readKeyTracking (*groupElement);

        group.attack = readOptionalDecimal (*groupElement, "attack");
        group.decay = readOptionalDecimal (*groupElement, "decay");
        group.sustain = readOptionalDecimal (*groupElement, "sustain");
        group.release = readOptionalDecimal (*groupElement, "release");
        // Must happen before the sample loop, because readSample looks only at the group and knows
        // nothing of the shared values.
        if (! group.attack)
            group.attack = sharedAttack;
        if (! group.decay)
            group.decay = sharedDecay;
        if (! group.sustain)
            group.sustain = sharedSustain;
        if (! group.release)
            group.release = sharedRelease;

        if (groupElement->hasAttribute ("trigger"))
            group.trigger = groupElement->getStringAttribute ("trigger").trim().toLowerCase();

        readSequence (*groupElement, group.sequenceMode, group.sequenceLength, group.sequencePosition);

        for (const auto* sampleElement : groupElement->getChildIterator())
        {
            if (! sampleElement->getTagName().equalsIgnoreCase ("sample"))
                continue;

            // Skipping a blank path keeps the rule that a stored sample path is never empty; the
            // rest of the group is still read.
            const auto path = sampleElement->getStringAttribute ("path").trim();
            if (path.isEmpty())
            {
                result.warnings << group.name << ": sample without a path was skipped.\n";
                continue;
            }

            group.samples.push_back (readSample (*sampleElement, group, path));
        }

        // A group is kept even when it ended up without samples, so the check below fails only for
        // a preset without a single group element.
        result.groups.push_back (std::move (group));
    }

    if (result.groups.empty())
        result.error = "The Decent Sampler preset does not contain groups.";
    else
        collectUnreadParts (*root, *groupsElement, result.unreadParts);

    return result;
}
} // namespace velmora::decent

#include "sfz/compiler/play/RegionPlayReader.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/structure/MidiNoteName.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::sfz
{
namespace
{
using Target = ControllerTarget;

// The plain fields, in the order of fieldNames.
enum Field : std::uint8_t
{
    swLoKey,
    swHiKey,
    swLast,
    swLoLast,
    swHiLast,
    swDown,
    swUp,
    swPrevious,
    swDefault,
    swLabel,
    xfinLoVel,
    xfinHiVel,
    xfoutLoVel,
    xfoutHiVel,
    xfinLoKey,
    xfinHiKey,
    xfoutLoKey,
    xfoutHiKey,
    xfVelCurve,
    xfKeyCurve,
    notePolyphony,
    polyphony,
    group,
    offBy,
    offMode,
    offTime,
    offShape,
    rtDecay,
    delay,
    delayRandom,
    offsetRandom,
    ampRandom,
    pitchRandom,
    width,
    position,
    ampegStart,
    filegStart,
    pitchegStart,
    eq1Freq,
    eq1Bw,
    eq1Gain,
    eq1VelToFreq,
    eq1VelToGain,
    eq2Freq,
    eq2Bw,
    eq2Gain,
    eq2VelToFreq,
    eq2VelToGain,
    eq3Freq,
    eq3Bw,
    eq3Gain,
    eq3VelToFreq,
    eq3VelToGain,
    sustainCc,
    sustainLo,
    sostenutoCc,
    sostenutoLo,
    sustainSw,
    sostenutoSw,
    ampegDynamic,
    numFields
};

constexpr int eqFieldsPerBand = eq2Freq - eq1Freq;

constexpr std::array<std::string_view, numFields> fieldNames{
    "sw_lokey",    "sw_hikey",     "sw_last",     "sw_lolast",   "sw_hilast",      "sw_down",   "sw_up",
    "sw_previous", "sw_default",   "sw_label",    "xfin_lovel",  "xfin_hivel",     "xfout_lovel", "xfout_hivel",
    "xfin_lokey",  "xfin_hikey",   "xfout_lokey", "xfout_hikey", "xf_velcurve",    "xf_keycurve", "note_polyphony",
    "polyphony",   "group",        "off_by",      "off_mode",    "off_time",       "off_shape", "rt_decay",
    "delay",       "delay_random", "offset_random", "amp_random", "pitch_random", "width", "position", "ampeg_start", "fileg_start",
    "pitcheg_start", "eq1_freq", "eq1_bw", "eq1_gain", "eq1_vel2freq", "eq1_vel2gain", "eq2_freq", "eq2_bw",
    "eq2_gain", "eq2_vel2freq", "eq2_vel2gain", "eq3_freq", "eq3_bw", "eq3_gain", "eq3_vel2freq", "eq3_vel2gain",
    "sustain_cc", "sustain_lo", "sostenuto_cc", "sostenuto_lo", "sustain_sw", "sostenuto_sw", "ampeg_dynamic"
};

bool isRegionOnlyField (int field)
{
    return field == polyphony || field == group || field == offBy || field == offMode || field == offTime ||
           field == offShape;
}

struct TargetName
{
    std::string_view name;
    Target target;
    bool envelopeStage; // has the SFZ v1 form without an underscore ("ampeg_attackcc1")
};

constexpr TargetName targetNames[]{
    { "amplitude", Target::amplitude, false },     { "volume", Target::volume, false },
    { "gain", Target::volume, false },             { "pan", Target::pan, false },
    { "width", Target::width, false },             { "position", Target::position, false },
    { "pitch", Target::pitch, false },             { "tune", Target::pitch, false },
    { "cutoff", Target::cutoff, false },           { "cutoff2", Target::cutoff2, false },
    { "resonance", Target::resonance, false },     { "resonance2", Target::resonance2, false },
    { "amp_veltrack", Target::ampVeltrack, false },
    { "ampeg_delay", Target::ampegDelay, true },   { "ampeg_attack", Target::ampegAttack, true },
    { "ampeg_hold", Target::ampegHold, true },     { "ampeg_decay", Target::ampegDecay, true },
    { "ampeg_sustain", Target::ampegSustain, true }, { "ampeg_release", Target::ampegRelease, true },
    { "fileg_delay", Target::filegDelay, true },   { "fileg_attack", Target::filegAttack, true },
    { "fileg_hold", Target::filegHold, true },     { "fileg_decay", Target::filegDecay, true },
    { "fileg_sustain", Target::filegSustain, true }, { "fileg_release", Target::filegRelease, true },
    { "pitcheg_delay", Target::pitchegDelay, true }, { "pitcheg_attack", Target::pitchegAttack, true },
    { "pitcheg_hold", Target::pitchegHold, true }, { "pitcheg_decay", Target::pitchegDecay, true },
    { "pitcheg_sustain", Target::pitchegSustain, true }, { "pitcheg_release", Target::pitchegRelease, true },
    { "offset", Target::offset, false },           { "delay", Target::delay, false },
    { "ampeg_start", Target::ampegStart, true },   { "fileg_start", Target::filegStart, true },
    { "pitcheg_start", Target::pitchegStart, true },
    { "pitcheg_depth", Target::pitchegDepth, false },
    { "brevont_volume_envelope_depth", Target::volumeEnvelopeDepth, false },
    { "fileg_depth", Target::filegDepth, false },
    { "eq1_freq", Target::eq1Frequency, true },    { "eq1_bw", Target::eq1Bandwidth, true },
    { "eq1_gain", Target::eq1Gain, true },         { "eq2_freq", Target::eq2Frequency, true },
    { "eq2_bw", Target::eq2Bandwidth, true },      { "eq2_gain", Target::eq2Gain, true },
    { "eq3_freq", Target::eq3Frequency, true },    { "eq3_bw", Target::eq3Bandwidth, true },
    { "eq3_gain", Target::eq3Gain, true },
};

constexpr int highestController = extended_controller::highest;
// The lowest controller a "loccN" / "hiccN" of the regions' own reading takes: those of MIDI's
// controllers are the condition translator's.
constexpr int lowestConditionController = extended_controller::channelAftertouch;

const TargetName* findTarget (std::string_view base)
{
    for (const auto& entry : targetNames)
        if (entry.name == base)
            return &entry;
    return nullptr;
}

// The controller forms the group's modulation matrix reads, which stay the group's.
bool isGroupMatrixForm (Target target, std::string_view base, std::string_view suffix, int controller)
{
    // The group's matrix knows no controller past polyphonic aftertouch.
    if (controller > extended_controller::polyAftertouch)
        return false;
    const auto low = controller < 128;
    switch (target)
    {
        case Target::volume:
            return base == "gain" ? suffix == "_cc" && low : base == "volume" && suffix == "_oncc" && ! low;
        case Target::pan:
        case Target::cutoff:
        case Target::cutoff2:
        case Target::resonance:
        case Target::resonance2:
            return low ? suffix == "_cc" : suffix == "_oncc";
        case Target::pitch:
            return base == "pitch" && suffix == "_oncc";
        default:
            return false;
    }
}

std::optional<int> noteOf (const juce::String& value)
{
    return parseMidiNote (value);
}

CcCrossfadeCurve curveWord (const juce::String& value, CcCrossfadeCurve fallback)
{
    const auto word = value.trim().toLowerCase();
    if (word == "gain")
        return CcCrossfadeCurve::gain;
    if (word == "power")
        return CcCrossfadeCurve::power;
    return fallback;
}

void setRange (CcCrossfadeSettings& crossfade, bool fadeIn, bool low, int value)
{
    auto& target = fadeIn ? (low ? crossfade.fadeInLow : crossfade.fadeInHigh)
                          : (low ? crossfade.fadeOutLow : crossfade.fadeOutHigh);
    target = std::clamp (value, 0, 127);
    crossfade.hasFadeIn = std::max (crossfade.fadeInLow, crossfade.fadeInHigh) > 0;
    crossfade.hasFadeOut = std::min (crossfade.fadeOutLow, crossfade.fadeOutHigh) < 127;
}

SfzOpcodeText numberText (double value)
{
    return formatFixedTrimmed (value, 9);
}
} // namespace

//==============================================================================
RegionPlayReader::RegionPlayReader (const SfzDocument& document)
    : controllerCurves (document), writtenForOtherPlayers (document.isWrittenForOtherPlayers())
{
}

RegionPlayReader::Name RegionPlayReader::classify (const juce::String& text)
{
    const std::string_view name = utf8BytesOf (text);
    Name result;

    for (int f = 0; f < numFields; ++f)
        if (name == fieldNames[(size_t) f])
        {
            result.kind = Name::scalar;
            result.field = (std::uint8_t) f;
            result.regionOnly = isRegionOnlyField (f);
            result.stopControl = f == offMode || f == offTime || f == offShape;
            return result;
        }

    // A controller route: a target, a form and a controller number.
    const auto digits = name.find_last_not_of ("0123456789");
    if (digits == std::string_view::npos || digits + 1 >= name.size() || name.size() - digits > 5)
        return result;

    const auto head = name.substr (0, digits + 1);
    int controller = 0;
    for (const auto c : name.substr (digits + 1))
        controller = controller * 10 + (c - '0');
    if (controller > highestController)
        return result;

    if ((head == "locc" || head == "hicc") && controller >= lowestConditionController)
    {
        result.kind = head == "locc" ? Name::conditionLow : Name::conditionHigh;
        result.controller = controller;
        return result;
    }

    struct Form
    {
        std::string_view suffix;
        Name::Kind kind;
    };
    static constexpr Form forms[]{ { "_oncc", Name::routeDepth },
                                   { "_curvecc", Name::routeCurve },
                                   { "_smoothcc", Name::routeSmooth },
                                   { "_cc", Name::routeDepth },
                                   { "cc", Name::routeDepth } };

    for (const auto& form : forms)
    {
        if (head.size() <= form.suffix.size() || head.substr (head.size() - form.suffix.size()) != form.suffix)
            continue;

        const auto base = head.substr (0, head.size() - form.suffix.size());
        const auto* target = findTarget (base);
        if (target == nullptr)
            return result;
        // "ampeg_attackcc1" is SFZ v1's; without the underscore nothing else has a controller form.
        if (form.suffix == "cc" && ! target->envelopeStage)
            return result;

        result.kind = form.kind;
        result.target = (int) target->target;
        result.controller = controller;
        result.groupMatrixForm =
            form.kind == Name::routeDepth && isGroupMatrixForm (target->target, base, form.suffix, controller);
        return result;
    }

    return result;
}

bool RegionPlayReader::isPlayOpcode (const juce::String& name)
{
    const auto kind = classify (name);
    return kind.kind != Name::other && ! kind.groupMatrixForm;
}

void RegionPlayReader::apply (const juce::String& nameText, const juce::String& value, bool fromRegion, Draft& draft)
{
    const auto name = names.get (nameText, [] (const juce::String& t) { return classify (t); });
    if (name.kind == Name::other || name.groupMatrixForm ||
        (name.regionOnly && ! fromRegion && ! (name.stopControl && writtenForOtherPlayers)))
        return;

    if (name.kind == Name::routeDepth || name.kind == Name::scalar)
        SfzOpcodeReads::note (nameText);
    auto& play = draft.play;

    if (name.kind == Name::conditionLow || name.kind == Name::conditionHigh)
    {
        const auto number = parseFiniteDouble (value);
        if (! number)
            return;
        SfzOpcodeReads::note (nameText);
        auto& condition = draft.conditions.try_emplace (name.controller, ExtendedCondition{ name.controller }).first->second;
        // The key deltas and the bipolar random reach below 0.
        const auto bound = (int) std::clamp (std::round (*number), -127.0, 127.0);
        (name.kind == Name::conditionLow ? condition.low : condition.high) = bound;
        return;
    }

    if (name.kind != Name::scalar)
    {
        auto& parts = draft.routes[{ name.target, name.controller }];
        if (name.kind != Name::routeDepth)
            parts.shapingNames.addIfNotAlreadyThere (nameText);
        const auto number = parseFiniteDouble (value);
        if (name.kind == Name::routeDepth)
            parts.depth = number;
        else if (name.kind == Name::routeCurve)
        {
            // An index no curve can have (below 0, or past what an int holds) takes curve 0.
            const auto usable = number && *number >= 0.0 && *number <= (double) std::numeric_limits<int>::max();
            parts.curveIndex = usable ? (int) *number : 0;
        }
        else
            parts.smoothMs = number ? std::clamp (*number, 0.0, 100000.0) : 0.0;
        return;
    }

    const auto note = [&] { return noteOf (value).value_or (RegionPlay::none); };
    const auto integer = [&] (int low, int high, int fallback)
    {
        const auto parsed = parseFiniteDouble (value);
        return parsed ? (int) std::clamp (std::round (*parsed), (double) low, (double) high) : fallback;
    };
    const auto real = [&] (double low, double high, double fallback)
    {
        const auto parsed = parseFiniteDouble (value);
        return parsed ? std::clamp (*parsed, low, high) : fallback;
    };
    const auto keyOrVelocity = [&] (bool isKey, int fallback)
    { return isKey ? noteOf (value).value_or (fallback) : integer (0, 127, fallback); };

    switch (name.field)
    {
        case swLoKey: play.swLoKey = note(); break;
        case swHiKey: play.swHiKey = note(); break;
        case swLast: play.swLast = note(); break;
        case swLoLast: play.swLoLast = note(); break;
        case swHiLast: play.swHiLast = note(); break;
        case swDown: play.swDown = note(); break;
        case swUp: play.swUp = note(); break;
        case swPrevious: play.swPrevious = note(); break;
        case swDefault: play.swDefault = note(); break;
        case swLabel: play.swLabel = value.trim(); break;
        case xfinLoVel: setRange (play.velocityCrossfade, true, true, keyOrVelocity (false, 0)); break;
        case xfinHiVel: setRange (play.velocityCrossfade, true, false, keyOrVelocity (false, 0)); break;
        case xfoutLoVel: setRange (play.velocityCrossfade, false, true, keyOrVelocity (false, 127)); break;
        case xfoutHiVel: setRange (play.velocityCrossfade, false, false, keyOrVelocity (false, 127)); break;
        case xfinLoKey: setRange (play.keyCrossfade, true, true, keyOrVelocity (true, 0)); break;
        case xfinHiKey: setRange (play.keyCrossfade, true, false, keyOrVelocity (true, 0)); break;
        case xfoutLoKey: setRange (play.keyCrossfade, false, true, keyOrVelocity (true, 127)); break;
        case xfoutHiKey: setRange (play.keyCrossfade, false, false, keyOrVelocity (true, 127)); break;
        case xfVelCurve: play.velocityCrossfade.curve = curveWord (value, CcCrossfadeCurve::power); break;
        case xfKeyCurve: play.keyCrossfade.curve = curveWord (value, CcCrossfadeCurve::power); break;
        case notePolyphony: play.notePolyphony = integer (0, 128, 0); break;
        case polyphony: play.polyphony = integer (0, 128, 0); break;
        case group: play.group = integer (-2147483647, 2147483647, 0); break;
        case offBy: play.offBy = integer (-2147483647, 2147483647, 0); break;
        case offMode:
        {
            draft.offModeStated = true;
            const auto word = value.trim().toLowerCase();
            play.offMode = word == "normal" ? RegionPlay::offNormal
                           : word == "time" ? RegionPlay::offTime
                                            : RegionPlay::offFast;
            break;
        }
        case offTime:
            draft.offTimeStated = true;
            play.offTimeSeconds = real (0.0, 100.0, 0.006);
            break;
        case offShape: play.offShape = real (-100.0, 100.0, -10.0); break;
        case rtDecay: play.rtDecayDbPerSecond = real (0.0, 200.0, 0.0); break;
        case delay: play.delaySeconds = real (0.0, 100.0, 0.0); break;
        case delayRandom: play.delayRandomSeconds = real (0.0, 100.0, 0.0); break;
        case offsetRandom: play.offsetRandomFrames = (std::int64_t) real (0.0, 4294967296.0, 0.0); break;
        case ampRandom: play.ampRandomDb = real (0.0, 24.0, 0.0); break;
        case pitchRandom: play.pitchRandomCents = real (0.0, 9600.0, 0.0); break;
        case width: play.widthPercent = real (-100.0, 100.0, 100.0); break;
        case position: play.position = real (-100.0, 100.0, 0.0); break;
        case ampegStart: play.ampegStartPercent = real (0.0, 100.0, 0.0); break;
        case filegStart: play.filegStartPercent = real (0.0, 100.0, 0.0); break;
        case pitchegStart: play.pitchegStartPercent = real (0.0, 100.0, 0.0); break;
        case eq1Freq: case eq2Freq: case eq3Freq:
        case eq1Bw: case eq2Bw: case eq3Bw:
        case eq1Gain: case eq2Gain: case eq3Gain:
        case eq1VelToFreq: case eq2VelToFreq: case eq3VelToFreq:
        case eq1VelToGain: case eq2VelToGain: case eq3VelToGain:
        {
            auto& band = play.eqBands[(size_t) ((name.field - eq1Freq) / eqFieldsPerBand)];
            switch ((name.field - eq1Freq) % eqFieldsPerBand)
            {
                case 0: band.frequencyHz = real (0.0, 30000.0, band.frequencyHz); break;
                case 1: band.bandwidthOctaves = real (0.001, 4.0, 1.0); break;
                case 2: band.gainDb = real (-96.0, 24.0, 0.0); break;
                case 3: band.velocityToFrequencyHz = real (-30000.0, 30000.0, 0.0); break;
                default: band.velocityToGainDb = real (-96.0, 24.0, 0.0); break;
            }
            break;
        }
        case sustainCc: play.sustainController = integer (0, 127, 64); break;
        case sustainLo: play.sustainLow = real (0.0, 127.0, RegionPlay::pedalDownValue); break;
        case sostenutoCc: play.sostenutoController = integer (0, 127, 66); break;
        case sostenutoLo: play.sostenutoLow = real (0.0, 127.0, RegionPlay::pedalDownValue); break;
        case sustainSw: play.sustainSwitch = ! value.trim().equalsIgnoreCase ("off"); break;
        case sostenutoSw: play.sostenutoSwitch = ! value.trim().equalsIgnoreCase ("off"); break;
        case ampegDynamic: play.ampegDynamic = integer (0, 1, 0) != 0; break;
        default: break;
    }
}

RegionPlay RegionPlayReader::finish (Draft draft, const SfzBlock& region)
{
    for (const auto& opcode : region.opcodes)
        apply (opcode.name, opcode.value.text(), true, draft);

    // Other players fade a stopped voice over a stated "off_time" as if "off_mode=time" came with it.
    if (writtenForOtherPlayers && draft.offTimeStated && ! draft.offModeStated)
        draft.play.offMode = RegionPlay::offTime;

    auto play = std::move (draft.play);
    play.extendedConditions.clear();
    for (const auto& [controller, condition] : draft.conditions)
        play.extendedConditions.push_back (condition);
    play.routes.clear();
    for (const auto& [key, parts] : draft.routes)
    {
        if (! parts.depth || *parts.depth == 0.0)
            continue;
        for (const auto& shaping : parts.shapingNames)
            SfzOpcodeReads::note (shaping);

        auto& route = play.routes.emplace_back();
        route.target = (ControllerTarget) key.first;
        route.controller = key.second;
        route.depth = *parts.depth;
        route.curveIndex = parts.curveIndex;
        route.curve = controllerCurves.get (parts.curveIndex);
        route.smoothMs = parts.smoothMs;
    }
    return play;
}

int RegionPlayReader::keyswitchOf (const RegionPlay& play) noexcept
{
    for (const auto key : { play.swLast, play.swLoLast, play.swDown, play.swUp, play.swPrevious })
        if (key != RegionPlay::none)
            return key;
    return RegionPlay::none;
}

juce::String RegionPlayReader::describeKeyswitchLabels (const std::map<int, juce::String>& labels)
{
    if (labels.empty())
        return {};

    juce::StringArray named;
    for (const auto& [key, label] : labels)
        named.add ((key >= 0 ? MidiNoteName::format (key) + " " : juce::String()) + label);
    return "Keyswitches: " + named.joinIntoString (", ") + ".\n";
}

//==============================================================================
namespace
{
// The spelling a route is saved under: never one the group's matrix reads where a group states it.
juce::String routeStem (Target target, int controller, const char* form)
{
    const auto extended = controller >= 128;
    const char* suffix = form;
    std::string_view word;
    for (const auto& entry : targetNames)
        if (entry.target == target)
        {
            word = entry.name;
            break;
        }

    switch (target)
    {
        case Target::volume:
            word = extended ? "gain" : "volume";
            break;
        case Target::pitch:
            word = "tune";
            break;
        case Target::pan:
        case Target::cutoff:
        case Target::cutoff2:
        case Target::resonance:
        case Target::resonance2:
            if (extended && std::string_view (form) == "_oncc")
                suffix = "_cc";
            break;
        default:
            break;
    }
    return juce::String (word.data(), word.size()) + suffix;
}

void setNote (SfzBlock& block, Field field, int value)
{
    if (value != RegionPlay::none)
        block.setOpcode (juce::String (fieldNames[(size_t) field].data(), fieldNames[(size_t) field].size()),
                         SfzOpcodeText (juce::String (value)));
}

void setNumber (SfzBlock& block, Field field, double value, double neutral)
{
    if (value != neutral)
        block.setOpcode (juce::String (fieldNames[(size_t) field].data(), fieldNames[(size_t) field].size()),
                         numberText (value));
}

void writeCrossfade (SfzBlock& block, const CcCrossfadeSettings& crossfade, Field first, Field curve)
{
    if (crossfade.hasFadeIn)
    {
        setNumber (block, (Field) first, crossfade.fadeInLow, -1);
        setNumber (block, (Field) (first + 1), crossfade.fadeInHigh, -1);
    }
    if (crossfade.hasFadeOut)
    {
        setNumber (block, (Field) (first + 2), crossfade.fadeOutLow, -1);
        setNumber (block, (Field) (first + 3), crossfade.fadeOutHigh, -1);
    }
    if ((crossfade.hasFadeIn || crossfade.hasFadeOut) && crossfade.curve == CcCrossfadeCurve::gain)
        block.setOpcode (juce::String (fieldNames[(size_t) curve].data()), "gain");
}
} // namespace

void RegionPlayReader::write (const RegionPlay& play, SfzBlock& block)
{
    setNote (block, swLoKey, play.swLoKey);
    setNote (block, swHiKey, play.swHiKey);
    setNote (block, swLast, play.swLast);
    setNote (block, swLoLast, play.swLoLast);
    setNote (block, swHiLast, play.swHiLast);
    setNote (block, swDown, play.swDown);
    setNote (block, swUp, play.swUp);
    setNote (block, swPrevious, play.swPrevious);
    setNote (block, swDefault, play.swDefault);
    if (play.swLabel.isNotEmpty())
        block.setOpcode ("sw_label", play.swLabel);

    writeCrossfade (block, play.velocityCrossfade, xfinLoVel, xfVelCurve);
    writeCrossfade (block, play.keyCrossfade, xfinLoKey, xfKeyCurve);

    setNumber (block, notePolyphony, play.notePolyphony, 0);
    setNumber (block, polyphony, play.polyphony, 0);
    setNumber (block, group, play.group, 0);
    setNumber (block, offBy, play.offBy, 0);
    if (play.offMode != RegionPlay::offFast)
        block.setOpcode ("off_mode", play.offMode == RegionPlay::offNormal ? "normal" : "time");
    setNumber (block, offTime, play.offTimeSeconds, 0.006);
    setNumber (block, offShape, play.offShape, -10.0);
    setNumber (block, rtDecay, play.rtDecayDbPerSecond, 0.0);
    setNumber (block, delay, play.delaySeconds, 0.0);
    setNumber (block, delayRandom, play.delayRandomSeconds, 0.0);
    setNumber (block, offsetRandom, (double) play.offsetRandomFrames, 0.0);
    setNumber (block, ampRandom, play.ampRandomDb, 0.0);
    setNumber (block, pitchRandom, play.pitchRandomCents, 0.0);
    setNumber (block, width, play.widthPercent, 100.0);
    setNumber (block, position, play.position, 0.0);
    setNumber (block, ampegStart, play.ampegStartPercent, 0.0);
    setNumber (block, filegStart, play.filegStartPercent, 0.0);
    setNumber (block, pitchegStart, play.pitchegStartPercent, 0.0);
    const RegionPlay neutral;
    for (size_t b = 0; b < play.eqBands.size(); ++b)
    {
        const auto& band = play.eqBands[b];
        const auto& plain = neutral.eqBands[b];
        const auto first = (Field) (eq1Freq + (int) b * eqFieldsPerBand);
        setNumber (block, first, band.frequencyHz, plain.frequencyHz);
        setNumber (block, (Field) (first + 1), band.bandwidthOctaves, plain.bandwidthOctaves);
        setNumber (block, (Field) (first + 2), band.gainDb, plain.gainDb);
        setNumber (block, (Field) (first + 3), band.velocityToFrequencyHz, plain.velocityToFrequencyHz);
        setNumber (block, (Field) (first + 4), band.velocityToGainDb, plain.velocityToGainDb);
    }
    setNumber (block, sustainCc, play.sustainController, 64);
    setNumber (block, sustainLo, play.sustainLow, RegionPlay::pedalDownValue);
    setNumber (block, sostenutoCc, play.sostenutoController, 66);
    setNumber (block, sostenutoLo, play.sostenutoLow, RegionPlay::pedalDownValue);
    if (! play.sustainSwitch)
        block.setOpcode ("sustain_sw", "off");
    if (! play.sostenutoSwitch)
        block.setOpcode ("sostenuto_sw", "off");
    setNumber (block, ampegDynamic, play.ampegDynamic ? 1 : 0, 0);
    for (const auto& condition : play.extendedConditions)
    {
        block.setOpcode ("locc" + juce::String (condition.controller), juce::String (condition.low));
        block.setOpcode ("hicc" + juce::String (condition.controller), juce::String (condition.high));
    }

    for (const auto& route : play.routes)
    {
        const auto number = juce::String (route.controller);
        block.setOpcode (routeStem (route.target, route.controller, "_oncc") + number, numberText (route.depth));
        if (route.curveIndex != 0)
            block.setOpcode (routeStem (route.target, route.controller, "_curvecc") + number,
                             juce::String (route.curveIndex));
        if (route.smoothMs > 0.0)
            block.setOpcode (routeStem (route.target, route.controller, "_smoothcc") + number,
                             numberText (route.smoothMs));
    }
}
} // namespace velmora::sfz

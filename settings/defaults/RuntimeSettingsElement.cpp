#include "settings/defaults/RuntimeSettingsElement.h"

#include "settings/store/SettingsFile.h"

#include <algorithm>
#include <cmath>

namespace velmora::defaults_store
{
namespace
{
// Ranges the program's own editors keep; a hostile file may not push a value past them.
constexpr double maxVolumeDb = 24.0;
constexpr double minVolumeDb = -144.0;
constexpr double maxTuneCents = 12800.0;

double readDouble (const juce::XmlElement& element, const char* name, double inForce)
{
    return settings_file::readNumber (element, name, inForce);
}

double readDouble (const juce::XmlElement& element, const char* name, double inForce, double low, double high)
{
    return std::clamp (readDouble (element, name, inForce), low, high);
}

float readFloat (const juce::XmlElement& element, const char* name, float inForce, float low, float high)
{
    return (float) readDouble (element, name, (double) inForce, (double) low, (double) high);
}

int readInt (const juce::XmlElement& element, const char* name, int inForce, int low, int high)
{
    return std::clamp (settings_file::readInteger (element, name, inForce), low, high);
}

bool isKnownSource (int source)
{
    return (source >= modulation_source::none && source <= modulation_source::polyAftertouch) ||
           (source >= modulation_source::firstController && source <= modulation_source::lastController);
}

bool isKnownDestination (int destination)
{
    return destination >= 0 && destination <= static_cast<int> (ModulationDestination::portamentoTime) &&
           destination != 8;
}

const juce::XmlElement* firstChild (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

/** Calls read (child, index) for every child of the tag under the first container of its tag whose
    "index" is present and below count. */
template <typename Read>
void forEachIndexed (const juce::XmlElement& element, const char* container, const char* tag, int count, Read read)
{
    const auto* parent = firstChild (element, container);

    if (parent == nullptr)
        return;

    for (auto* child : parent->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (tag) || ! child->hasAttribute ("index"))
            continue;

        const auto index = child->getIntAttribute ("index");

        if (index >= 0 && index < count)
            read (*child, index);
    }
}

void setDouble (juce::XmlElement& element, const char* name, double value)
{
    element.setAttribute (name, value);
}

void setBool (juce::XmlElement& element, const char* name, bool value)
{
    element.setAttribute (name, value ? "1" : "0");
}
} // namespace

void writeEnvelope (juce::XmlElement& parent, const juce::String& tag, const FlexEnvelopeSettings& e)
{
    auto* element = parent.createNewChildElement (tag);
    setDouble (*element, "delay", e.delay);
    setDouble (*element, "attack", e.attack);
    setDouble (*element, "attackShape", e.attackShape);
    setDouble (*element, "hold", e.hold);
    setDouble (*element, "decay1", e.decay1);
    setDouble (*element, "decay1Shape", e.decay1Shape);
    setDouble (*element, "sustain1", e.sustain1);
    setDouble (*element, "decay2", e.decay2);
    setDouble (*element, "decay2Shape", e.decay2Shape);
    setDouble (*element, "sustain2", e.sustain2);
    setDouble (*element, "release", e.release);
    setDouble (*element, "releaseShape", e.releaseShape);
}

void writeMatrix (juce::XmlElement& parent, const juce::String& name, const ModulationMatrix& matrix)
{
    auto* element = parent.createNewChildElement ("Matrix");
    element->setAttribute ("name", name);

    for (int i = 0; i < ModulationMatrix::numRoutes; ++i)
    {
        const auto& route = matrix.routes[(size_t) i];
        auto* child = element->createNewChildElement ("Route");
        child->setAttribute ("index", i);
        child->setAttribute ("source", route.source);
        child->setAttribute ("destination", static_cast<int> (route.destination));
        setDouble (*child, "depth", route.depth);
    }
}

void writeGroupSettings (juce::XmlElement& parent, const juce::String& tag, const GroupRuntimeSettings& s)
{
    auto* e = parent.createNewChildElement (tag);
    e->setAttribute ("trigger", s.trigger);
    e->setAttribute ("keyLow", s.keyLow);
    e->setAttribute ("keyHigh", s.keyHigh);
    e->setAttribute ("velocityLow", s.velocityLow);
    e->setAttribute ("velocityHigh", s.velocityHigh);
    setDouble (*e, "ccCrossfadePercent", (double) s.ccCrossfade.percent);
    e->setAttribute ("ccCrossfadeCurve", static_cast<int> (s.ccCrossfade.curve));
    e->setAttribute ("transpose", s.transpose);
    setDouble (*e, "portamentoMs", s.portamentoMs);
    e->setAttribute ("portamentoType", s.portamentoType);
    e->setAttribute ("portamentoVelocityMode", s.portamentoVelocityMode);
    setBool (*e, "portamentoReferenceManual", s.portamentoReferenceManual);
    setDouble (*e, "portamentoReferenceMs", s.portamentoReferenceMs);
    e->setAttribute ("portamentoMode", s.portamentoMode);
    setDouble (*e, "portamentoCurve", (double) s.portamentoCurve);
    setDouble (*e, "portamentoVelocityTimeDepth", s.portamentoVelocityTimeDepth);
    e->setAttribute ("portamentoLimit", s.portamentoLimit);
    e->setAttribute ("repeat", s.repeat);
    e->setAttribute ("polyphony", s.polyphony);
    e->setAttribute ("exclusiveGroup", s.exclusiveGroup);
    setDouble (*e, "volumeDb", s.volumeDb);
    setDouble (*e, "pan", s.pan);
    setDouble (*e, "tuneCents", s.tuneCents);
    e->setAttribute ("pitchKeytrackCentsPerKey", s.pitchKeytrackCentsPerKey);
    setBool (*e, "sustainPedalEnabled", s.sustainPedalEnabled);
    setDouble (*e, "pitchEnvelopeDepthCents", s.pitchEnvelopeDepthCents);
    setDouble (*e, "bendUp", s.bendUp);
    setDouble (*e, "bendDown", s.bendDown);

    for (int i = 0; i < GroupRuntimeSettings::numSends; ++i)
    {
        const auto send = s.sends[(size_t) i];
        setDouble (*e, ("send" + std::to_string (i + 1)).c_str(),
                   std::isfinite (send) ? std::clamp (send, 0.0f, 1.0f) : 0.0);
    }

    setBool (*e, "ampEnvelopeOverride", s.ampEnvelopeOverride);
    setBool (*e, "filterEnvelopeOverride", s.filterEnvelopeOverride);

    writeEnvelope (*e, "AmpEnvelope", s.ampEnvelope);
    writeEnvelope (*e, "PitchEnvelope", s.pitchEnvelope);

    for (int i = 0; i < GroupRuntimeSettings::numFilters; ++i)
    {
        auto* filterEnvelope = e->createNewChildElement ("FilterEnvelope");
        filterEnvelope->setAttribute ("index", i);
        writeEnvelope (*filterEnvelope, "Shape", s.filterEnvelopes[(size_t) i]);
    }

    auto* filters = e->createNewChildElement ("Filters");
    for (int i = 0; i < GroupRuntimeSettings::numFilters; ++i)
    {
        const auto& f = s.filters[(size_t) i];
        auto* filter = filters->createNewChildElement ("Filter");
        filter->setAttribute ("index", i);
        filter->setAttribute ("type", f.type);
        setDouble (*filter, "cutoff", f.cutoff);
        setDouble (*filter, "resonance", f.resonance);
        setDouble (*filter, "depth", f.depth);
    }

    auto* lfos = e->createNewChildElement ("Lfos");
    for (int i = 0; i < GroupRuntimeSettings::numLfos; ++i)
    {
        const auto& l = s.lfos[(size_t) i];
        auto* lfo = lfos->createNewChildElement ("Lfo");
        lfo->setAttribute ("index", i);
        lfo->setAttribute ("waveform", l.waveform);
        setBool (*lfo, "bipolar", l.bipolar);
        setBool (*lfo, "freeRunning", l.freeRunning);
        setDouble (*lfo, "frequency", (double) l.frequency);
        setDouble (*lfo, "delay", (double) l.delay);
        setDouble (*lfo, "attack", (double) l.attack);
    }

    auto* keytracks = e->createNewChildElement ("Keytracks");
    for (int i = 0; i < GroupRuntimeSettings::numKeytracks; ++i)
    {
        auto* keytrack = keytracks->createNewChildElement ("Keytrack");
        keytrack->setAttribute ("index", i);
        keytrack->setAttribute ("root", s.keytracks[(size_t) i].root);
    }

    writeMatrix (*e, "amp", s.ampMatrix);
    writeMatrix (*e, "filter1", s.filterMatrices[0]);
    writeMatrix (*e, "filter2", s.filterMatrices[1]);
    writeMatrix (*e, "pitch", s.pitchMatrix);
}

FlexEnvelopeSettings readEnvelope (const juce::XmlElement* element, FlexEnvelopeSettings e)
{
    if (element == nullptr)
        return e;

    // Times are seconds, never negative; sustain levels fractions; shapes -9..9.
    constexpr double maxSeconds = 1.0e6;
    e.delay = readDouble (*element, "delay", e.delay, 0.0, 10.0);
    e.attack = readDouble (*element, "attack", e.attack, 0.0, maxSeconds);
    e.attackShape = readDouble (*element, "attackShape", e.attackShape, -9.0, 9.0);
    e.hold = readDouble (*element, "hold", e.hold, 0.0, maxSeconds);
    e.decay1 = readDouble (*element, "decay1", e.decay1, 0.0, maxSeconds);
    e.decay1Shape = readDouble (*element, "decay1Shape", e.decay1Shape, -9.0, 9.0);
    e.sustain1 = readDouble (*element, "sustain1", e.sustain1, 0.0, 1.0);
    e.decay2 = readDouble (*element, "decay2", e.decay2, 0.0, maxSeconds);
    e.decay2Shape = readDouble (*element, "decay2Shape", e.decay2Shape, -9.0, 9.0);
    e.sustain2 = readDouble (*element, "sustain2", e.sustain2, 0.0, 1.0);
    e.release = readDouble (*element, "release", e.release, 0.0, maxSeconds);
    e.releaseShape = readDouble (*element, "releaseShape", e.releaseShape, -9.0, 9.0);
    return e;
}

ModulationMatrix readMatrix (const juce::XmlElement& group, const juce::String& name)
{
    ModulationMatrix matrix;

    for (auto* element : group.getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("Matrix") || element->getStringAttribute ("name") != name)
            continue;

        for (auto* child : element->getChildIterator())
        {
            if (! child->getTagName().equalsIgnoreCase ("Route") || ! child->hasAttribute ("index"))
                continue;

            const auto index = child->getIntAttribute ("index");

            if (index < 0 || index >= ModulationMatrix::numRoutes)
                continue;

            auto& route = matrix.routes[(size_t) index];
            const auto source = child->getIntAttribute ("source", route.source);
            const auto destination = child->getIntAttribute ("destination", static_cast<int> (route.destination));

            // An id this program does not know would reach the voice engine as an index: the route is empty.
            if (! isKnownSource (source) || ! isKnownDestination (destination))
            {
                route = {};
                continue;
            }

            route.source = source;
            route.destination = static_cast<ModulationDestination> (destination);
            route.depth = readDouble (*child, "depth", route.depth);
        }
    }

    return matrix;
}

GroupRuntimeSettings readGroupSettings (const juce::XmlElement* element, GroupRuntimeSettings s)
{
    if (element == nullptr)
        return s;

    const auto& e = *element;
    const auto base = s;

    if (const auto trigger = e.getIntAttribute ("trigger", s.trigger); trigger >= 0 && trigger <= 4)
        s.trigger = trigger;

    s.keyLow = readInt (e, "keyLow", s.keyLow, 0, 127);
    s.keyHigh = readInt (e, "keyHigh", s.keyHigh, s.keyLow, 127);
    s.velocityLow = readInt (e, "velocityLow", s.velocityLow, 1, 127);
    s.velocityHigh = readInt (e, "velocityHigh", s.velocityHigh, s.velocityLow, 127);
    s.ccCrossfade.percent = readFloat (e, "ccCrossfadePercent", s.ccCrossfade.percent, 0.0f, 100.0f);
    s.ccCrossfade.curve = e.getIntAttribute ("ccCrossfadeCurve", static_cast<int> (s.ccCrossfade.curve)) != 0
                              ? CcCrossfadeCurve::power
                              : CcCrossfadeCurve::gain;
    s.transpose = readInt (e, "transpose", s.transpose, -24, 24);
    s.portamentoMs = std::clamp ((double) (float) readDouble (e, "portamentoMs", s.portamentoMs), 0.0, 500.0);

    if (e.hasAttribute ("portamentoType"))
    {
        s.portamentoType = e.getIntAttribute ("portamentoType") == 1 ? 1 : 0;
        s.portamentoMode = e.getIntAttribute ("portamentoMode", base.portamentoMode) == 1 ? 1 : 0;
    }
    else
    {
        // Older files kept the type under "portamentoMode".
        s.portamentoType = e.getIntAttribute ("portamentoMode", base.portamentoType) == 1 ? 1 : 0;
    }

    s.portamentoVelocityMode = std::clamp (e.getIntAttribute ("portamentoVelocityMode", 0), 0, 2);
    s.portamentoReferenceManual = e.getBoolAttribute ("portamentoReferenceManual", false);
    s.portamentoReferenceMs = readDouble (e, "portamentoReferenceMs", 0.0, 0.0, 60000.0);
    s.portamentoCurve = readFloat (e, "portamentoCurve", s.portamentoCurve, -100.0f, 100.0f);

    const auto limit = e.getIntAttribute ("portamentoLimit", s.portamentoLimit);
    s.portamentoLimit = limit < 2 ? 1 : limit >= 24 ? 127 : limit;

    if (const auto repeat = e.getIntAttribute ("repeat", s.repeat); repeat >= 0 && repeat <= 2)
        s.repeat = repeat;

    s.polyphony = readInt (e, "polyphony", s.polyphony, 1, 128);
    s.exclusiveGroup = readInt (e, "exclusiveGroup", s.exclusiveGroup, 0, 1024);
    s.volumeDb = readDouble (e, "volumeDb", s.volumeDb, minVolumeDb, maxVolumeDb);
    s.pan = readDouble (e, "pan", s.pan, -100.0, 100.0);
    s.tuneCents = readDouble (e, "tuneCents", s.tuneCents, -maxTuneCents, maxTuneCents);
    s.pitchKeytrackCentsPerKey = readInt (e, "pitchKeytrackCentsPerKey", s.pitchKeytrackCentsPerKey, 0, 200);
    s.sustainPedalEnabled = e.getBoolAttribute ("sustainPedalEnabled", s.sustainPedalEnabled);
    s.pitchEnvelopeDepthCents = readDouble (e, "pitchEnvelopeDepthCents", s.pitchEnvelopeDepthCents, -12000.0, 12000.0);
    s.bendUp = readDouble (e, "bendUp", s.bendUp, 0.0, 12.0);
    s.bendDown = readDouble (e, "bendDown", s.bendDown, 0.0, 12.0);

    for (int i = 0; i < GroupRuntimeSettings::numSends; ++i)
    {
        auto& send = s.sends[(size_t) i];
        send = readFloat (e, ("send" + std::to_string (i + 1)).c_str(), send, 0.0f, 1.0f);
    }

    s.ampEnvelopeOverride = e.getBoolAttribute ("ampEnvelopeOverride", s.ampEnvelopeOverride);
    s.filterEnvelopeOverride = e.getBoolAttribute ("filterEnvelopeOverride", s.filterEnvelopeOverride);

    s.ampEnvelope = readEnvelope (firstChild (e, "AmpEnvelope"), s.ampEnvelope);
    s.pitchEnvelope = readEnvelope (firstChild (e, "PitchEnvelope"), s.pitchEnvelope);

    if (const auto* filterEnvelope = firstChild (e, "FilterEnvelope"))
    {
        if (! filterEnvelope->hasAttribute ("index"))
        {
            // Older files kept one envelope for both filters.
            const auto shared = readEnvelope (filterEnvelope, s.filterEnvelopes[0]);
            s.filterEnvelopes = { shared, shared };
        }
        else
        {
            for (auto* child : e.getChildIterator())
            {
                if (! child->getTagName().equalsIgnoreCase ("FilterEnvelope") || ! child->hasAttribute ("index"))
                    continue;

                const auto index = child->getIntAttribute ("index");

                if (index == 0 || index == 1)
                    s.filterEnvelopes[(size_t) index] =
                        readEnvelope (firstChild (*child, "Shape"), s.filterEnvelopes[(size_t) index]);
            }
        }
    }

    forEachIndexed (e, "Filters", "Filter", GroupRuntimeSettings::numFilters,
                    [&s] (const juce::XmlElement& child, int index)
                    {
                        auto& f = s.filters[(size_t) index];

                        if (const auto type = child.getIntAttribute ("type", f.type); type >= 0 && type <= 6)
                            f.type = type;

                        f.cutoff = readDouble (child, "cutoff", f.cutoff, 20.0, 20000.0);
                        f.resonance = readDouble (child, "resonance", f.resonance, 0.0, 40.0);
                        f.depth = readDouble (child, "depth", f.depth, -12000.0, 12000.0);
                    });

    forEachIndexed (e, "Lfos", "Lfo", GroupRuntimeSettings::numLfos,
                    [&s] (const juce::XmlElement& child, int index)
                    {
                        auto& l = s.lfos[(size_t) index];
                        const auto waveform = child.getIntAttribute ("waveform", l.waveform);

                        if (waveform == 3)
                            l.waveform = 2;
                        else if (waveform >= 0 && waveform <= 8)
                            l.waveform = waveform;

                        l.bipolar = child.getBoolAttribute ("bipolar", l.bipolar);
                        l.freeRunning = child.getBoolAttribute ("freeRunning", l.freeRunning);
                        l.frequency = readFloat (child, "frequency", l.frequency, 0.01f, 20.0f);
                        l.delay = readFloat (child, "delay", l.delay, 0.0f, 10.0f);
                        l.attack = readFloat (child, "attack", l.attack, 0.0f, 10.0f);
                    });

    forEachIndexed (e, "Keytracks", "Keytrack", GroupRuntimeSettings::numKeytracks,
                    [&s] (const juce::XmlElement& child, int index)
                    {
                        auto& k = s.keytracks[(size_t) index];
                        k.root = readInt (child, "root", k.root, 0, 127);
                    });

    s.ampMatrix = readMatrix (e, "amp");
    s.filterMatrices[0] = readMatrix (e, "filter1");
    s.filterMatrices[1] = readMatrix (e, "filter2");

    if (s.filterMatrices[0].routes[0].source == modulation_source::none &&
        s.filterMatrices[1].routes[0].source == modulation_source::none)
        s.filterMatrices[0] = readMatrix (e, "filter"); // older files kept one filter matrix

    s.pitchMatrix = readMatrix (e, "pitch");
    s.portamentoVelocityTimeDepth =
        readDouble (e, "portamentoVelocityTimeDepth", s.portamentoVelocityTimeDepth, -1.0, 1.0);

    // Older files routed velocity to the portamento time in the pitch matrix.
    const auto hasDepthAttribute = e.hasAttribute ("portamentoVelocityTimeDepth");

    for (auto& route : s.pitchMatrix.routes)
    {
        if (route.source != modulation_source::velocity || route.destination != ModulationDestination::portamentoTime)
            continue;

        if (! hasDepthAttribute && std::isfinite (route.depth))
            s.portamentoVelocityTimeDepth = std::clamp (route.depth, -1.0, 1.0);

        route = {};
    }

    return s;
}
} // namespace velmora::defaults_store

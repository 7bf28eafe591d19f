#include "sfz/opcodes/SfzModulationOpcodeNames.h"

#include <algorithm>
#include <array>

namespace velmora::sfz::modulation_opcodes
{
namespace
{
struct NamedController
{
    int source;
    int controller;
};

// The sources with a name of their own; every other controller source is controllerBase + n.
constexpr std::array<NamedController, 5> namedControllers{ {
    { modulation_source::modulationWheel, 1 },
    { modulation_source::sustainPedal, 64 },
    { modulation_source::pitchBend, pitchBendController },
    { modulation_source::channelAftertouch, channelAftertouchController },
    { modulation_source::polyAftertouch, polyAftertouchController },
} };

template <typename Array, typename Value>
int indexOf (const Array& array, Value value)
{
    const auto found = std::find (array.begin(), array.end(), value);
    return found == array.end() ? -1 : static_cast<int> (found - array.begin());
}
} // namespace

bool isControllerSource (int source)
{
    return controllerNumberForSource (source) >= 0;
}

int controllerNumberForSource (int source)
{
    for (const auto& named : namedControllers)
        if (named.source == source)
            return named.controller;

    if (source >= modulation_source::firstController && source <= modulation_source::lastController)
        return source - modulation_source::controllerBase;

    return -1;
}

int sourceForControllerNumber (int controller)
{
    for (const auto& named : namedControllers)
        if (named.controller == controller)
            return named.source;

    if (controller >= 0 && controller <= 127)
        return modulation_source::controllerBase + controller;

    return -1;
}

int lfoIndexForSource (int source)
{
    return indexOf (lfoSources, source);
}

int lfoIndexForDepthDestination (ModulationDestination destination)
{
    return indexOf (lfoDepthDestinations, destination);
}

int lfoIndexForRateDestination (ModulationDestination destination)
{
    return indexOf (lfoRateDestinations, destination);
}

juce::String lfoNumber (int lfoIndex)
{
    return juce::String (lfoIndex + 1).paddedLeft ('0', 2);
}

namespace
{
using LfoNames = std::array<juce::String, numLfos>;

// Every group a save writes asks for these, so the LFOs' own are made once per process.
template <typename MakeName>
juce::String sharedLfoName (int lfoIndex, MakeName&& makeName)
{
    static const auto names = [&makeName]
    {
        LfoNames made;
        for (int i = 0; i < numLfos; ++i)
            made[(size_t) i] = makeName (i);
        return made;
    }();

    return lfoIndex >= 0 && lfoIndex < numLfos ? names[(size_t) lfoIndex] : makeName (lfoIndex);
}
} // namespace

juce::String lfoPrefix (int lfoIndex)
{
    return sharedLfoName (lfoIndex, [] (int i) { return "lfo" + lfoNumber (i); });
}

juce::String lfoTriggerOpcode (int lfoIndex)
{
    return sharedLfoName (lfoIndex, [] (int i) { return "brevont_" + lfoPrefix (i) + "_trigger"; });
}

namespace
{
using LfoPairNames = std::array<std::array<juce::String, numLfos>, numLfos>;

juce::String makeLfoPairName (int sourceLfoIndex, const char* infix, int targetLfoIndex)
{
    return lfoPrefix (sourceLfoIndex) + infix + lfoNumber (targetLfoIndex);
}

// Every group a load reads asks for all of these, so they are made once per process.
LfoPairNames makeLfoPairNames (const char* infix)
{
    LfoPairNames names;
    for (int from = 0; from < numLfos; ++from)
        for (int to = 0; to < numLfos; ++to)
            names[(size_t) from][(size_t) to] = makeLfoPairName (from, infix, to);

    return names;
}

juce::String lfoPairName (const LfoPairNames& names, int sourceLfoIndex, const char* infix, int targetLfoIndex)
{
    if (sourceLfoIndex >= 0 && sourceLfoIndex < numLfos && targetLfoIndex >= 0 && targetLfoIndex < numLfos)
        return names[(size_t) sourceLfoIndex][(size_t) targetLfoIndex];

    return makeLfoPairName (sourceLfoIndex, infix, targetLfoIndex);
}
} // namespace

juce::String lfoRateModulationOpcode (int sourceLfoIndex, int targetLfoIndex)
{
    static const auto names = makeLfoPairNames ("_freq_lfo");
    return lfoPairName (names, sourceLfoIndex, "_freq_lfo", targetLfoIndex);
}

juce::String lfoDepthModulationOpcode (int sourceLfoIndex, int targetLfoIndex)
{
    static const auto names = makeLfoPairNames ("_depth_lfo");
    return lfoPairName (names, sourceLfoIndex, "_depth_lfo", targetLfoIndex);
}

juce::String lfoRateSwingHzOpcode (int sourceLfoIndex, int targetLfoIndex)
{
    const auto make = [] (int from, int to) { return "brevont_" + lfoRateModulationOpcode (from, to) + "_hz"; };
    static const auto names = [&make]
    {
        LfoPairNames made;
        for (int from = 0; from < numLfos; ++from)
            for (int to = 0; to < numLfos; ++to)
                made[(size_t) from][(size_t) to] = make (from, to);
        return made;
    }();

    if (sourceLfoIndex >= 0 && sourceLfoIndex < numLfos && targetLfoIndex >= 0 && targetLfoIndex < numLfos)
        return names[(size_t) sourceLfoIndex][(size_t) targetLfoIndex];
    return make (sourceLfoIndex, targetLfoIndex);
}

namespace
{
// The swings of another's rate have no name here: they follow the rate-swing opcode of their pair.
constexpr std::array<const char*, (size_t) LfoControlledParameter::rateSwing> lfoControlledParameterNames{
    "pitch",   "volume",  "amplitude", "pan",     "cutoff",  "cutoff2", "resonance", "resonance2", "width", "eq1gain",
    "eq1freq", "eq1bw",   "eq2gain",   "eq2freq", "eq2bw",   "eq3gain", "eq3freq",   "eq3bw",      "freq",  "delay",
    "fade"
};
} // namespace

const char* lfoControlledParameterName (LfoControlledParameter parameter)
{
    const auto i = (size_t) parameter;
    return i < lfoControlledParameterNames.size() ? lfoControlledParameterNames[i] : nullptr;
}

LfoControlledParameter lfoControlledParameterNamed (const juce::String& name)
{
    for (size_t i = 0; i < lfoControlledParameterNames.size(); ++i)
        if (name == lfoControlledParameterNames[i])
            return (LfoControlledParameter) i;
    return LfoControlledParameter::numParameters;
}

juce::String controllerSuffix (int controller)
{
    return "_oncc" + juce::String (controller);
}

const RouteOpcodeNames* findRouteOpcodeNames (ModulationDestination destination)
{
    for (const auto& names : routeOpcodeNames)
        if (names.destination == destination)
            return &names;

    return nullptr;
}

const char* controllerSectionFor (const RouteOpcodeNames& names, int controller)
{
    return controller < 128 ? names.controllerSection : names.extendedControllerSection;
}

juce::String lfoTargetOpcode (int lfoIndex, const char* target)
{
    return lfoPrefix (lfoIndex) + "_" + target;
}

const char* filterLfoDepthControllerPrefix (int filterIndex)
{
    return filterIndex > 0 ? "lfo02_cutoff2_oncc" : "lfo02_cutoff_oncc";
}

const char* filterLfoOwnDepthControllerPrefix (int filterIndex)
{
    return filterIndex > 0 ? "brevont_lfo02_cutoff2_depth_oncc" : "brevont_lfo02_cutoff_depth_oncc";
}

juce::String portamentoTimeSourceSuffix (int source)
{
    if (const auto lfoIndex = lfoIndexForSource (source); lfoIndex >= 0)
        return "lfo" + lfoNumber (lfoIndex);

    if (source == modulation_source::velocity)
        return portamentoTimeVelocitySuffix;

    if (const auto controller = controllerNumberForSource (source); controller >= 0)
        return "oncc" + juce::String (controller);

    return {};
}
juce::String lfoEqSuffix (int band, const char* parameter)
{
    return "_eq" + juce::String (band + 1) + parameter;
}
} // namespace velmora::sfz::modulation_opcodes

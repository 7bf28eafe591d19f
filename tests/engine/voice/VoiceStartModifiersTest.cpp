#include "engine/voice/VoiceStartModifiers.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
TEST (VoiceStartModifiers, DefaultIsANeutralGroup)
{
    const VoiceStartModifiers modifiers;

    EXPECT_EQ (modifiers.bendUp, 2.0);
    EXPECT_EQ (modifiers.bendDown, 2.0);
    EXPECT_EQ (modifiers.pitchKeytrackCentsPerKey, 100);
    EXPECT_TRUE (modifiers.sustainPedalEnabled);
    EXPECT_EQ (modifiers.noteHeldSeconds, -1.0);
    EXPECT_EQ (modifiers.midiState.expression, 1.0f);
    EXPECT_EQ (modifiers.midiState.revision, 1u);

    // Flat envelopes: instant attack, full sustain, instant release, decays and release shaped -5.
    const FlexEnvelopeSettings flat{ 0, 0, 0, 0, 0, -5, 1, 0, -5, 1, 0, -5 };
    EXPECT_EQ (modifiers.ampEnvelope, flat);
    EXPECT_EQ (modifiers.pitchEnvelope, flat);
    EXPECT_EQ (modifiers.filterEnvelopes[0], flat);
    EXPECT_EQ (modifiers.filterEnvelopes[1], flat);

    const ModulationRoute empty{ modulation_source::none, ModulationDestination::none, 0.0 };

    for (const auto* matrix :
         { &modifiers.ampMatrix, &modifiers.pitchMatrix, &modifiers.filterMatrices[0], &modifiers.filterMatrices[1] })
        for (const auto& route : matrix->routes)
            EXPECT_EQ (route, empty);

    for (const auto& filter : modifiers.filters)
        EXPECT_EQ (filter, (FilterSettings{ 0, 20000.0, 0.0, 0.0 }));

    for (const auto& lfo : modifiers.lfos)
        EXPECT_EQ (lfo, (LfoSettings{ 0, true, false, 5.0f, 0.0f, 0.0f }));
}
} // namespace
} // namespace velmora::engine

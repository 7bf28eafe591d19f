#include "engine/voice/SamplerVoice.h"

#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace velmora::engine
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 256;
constexpr int numBlocks = 40;
using D = ModulationDestination;
namespace source = modulation_source;

void addRoute (ModulationMatrix& matrix, int from, D to, double depth)
{
    for (auto& route : matrix.routes)
        if (route.destination == D::none)
        {
            route = { from, to, depth };
            return;
        }
}

/** The vibrato a tone group starts with: the mod wheel and aftertouch each route into LFO 3's depth. */
void addVibratoRoutes (VoiceStartModifiers& m)
{
    addRoute (m.pitchMatrix, source::modulationWheel, D::lfo3Depth, 0.0467);
    addRoute (m.pitchMatrix, source::channelAftertouch, D::lfo3Depth, 0.0467);
}

/** A looped sine through a resonant low-pass with a decaying envelope: the general path. */
struct ReuseVoice
{
    explicit ReuseVoice (const VoiceStartModifiers& modifiers, int velocity = 100,
                         const std::function<void (sfz::EffectiveRegion&)>& setUp = {})
    {
        auto region = test::makePlaybackRegion (test::makeSineSample (220.0, 48000));
        if (setUp)
            setUp (region.region);
        region.region.loopEnabled = true;
        region.region.loopStart = 0;
        region.region.loopEnd = 48000;
        region.region.filters[0].type = 1;
        region.region.filters[0].cutoff = 1500.0;
        region.region.filters[0].resonance = 6.0;
        region.region.ampEnvelope.attack = 0.002;
        region.region.ampEnvelope.decay1 = 0.5;
        region.region.ampEnvelope.sustain1 = 0.5;
        region.region.ampEnvelope.sustain2 = 0.5;
        instrument = test::makeInstrument ({ region });
        voice.prepare (sampleRate);
        voice.start (instrument, 0, 64, velocity, 1, modifiers, false, 1.0f, false);
    }

    /** Renders count blocks with the MIDI state into output from block first on. */
    void render (juce::AudioBuffer<float>& output, int first, int count, const MidiModulationState& midi)
    {
        for (int b = first; b < first + count; ++b)
            voice.render (output, nullptr, b * blockFrames, blockFrames, {}, midi, SampleInterpolationMode::normal);
    }

    std::shared_ptr<const PlaybackInstrument> instrument;
    SamplerVoice voice;
};

/** Modifiers of the reuse cases, with the control preparations each takes over numBlocks at rest. */
struct PreparationCase
{
    const char* name;
    std::function<void (VoiceStartModifiers&)> setUp;
    std::uint64_t expectPreparations;
    /** An LFO's rate follows an LFO held still: while reused, it runs at the rate of the held value, so
        its clock parts from the full preparation's (nothing hears it, and the sound is the same). */
    int lfoRateFollowsStill = -1;
    /** The calls that only took new LFO values into the last results. */
    std::uint64_t expectLfoFollows = 0;
};

/** A low-pass on the group's first filter, for the LFO cutoff amounts to be heard. */
void addGroupLowpass (VoiceStartModifiers& m)
{
    m.filters[0].type = 1;
    m.filters[0].cutoff = 900.0;
    m.filters[0].resonance = 3.0;
}

std::vector<PreparationCase> preparationCases()
{
    return {
        { "no modulation", [] (VoiceStartModifiers&) {}, 1 },
        { "vibrato routes with the wheel and aftertouch at rest", addVibratoRoutes, 1 },
        { "velocity on the volume and the filter envelope depth",
          [] (VoiceStartModifiers& m)
          {
              addRoute (m.ampMatrix, source::velocity, D::volume, 0.5);
              addRoute (m.filterMatrices[0], source::velocity, D::filter1EnvelopeDepth, 1.0);
          },
          1 },
        { "LFO 1 on the volume at a wheel depth of 0",
          [] (VoiceStartModifiers& m) { addRoute (m.ampMatrix, source::modulationWheel, D::lfo1Depth, 0.5); }, 1 },
        { "LFO 4 into the rate of LFO 5, which nothing reads",
          [] (VoiceStartModifiers& m) { addRoute (m.pitchMatrix, source::lfo4, D::lfo5Rate, 0.5); }, 1, 4 },
        { "LFO 2 on the cutoff", [] (VoiceStartModifiers& m)
          { addRoute (m.filterMatrices[0], source::lfo2, D::filter1Cutoff, 0.5); }, 1, -1, numBlocks - 1 },
        { "LFO 4 moving the depth of LFO 1 on the volume",
          [] (VoiceStartModifiers& m)
          {
              addRoute (m.ampMatrix, source::lfo4, D::lfo1Depth, 0.5);
              addRoute (m.ampMatrix, source::modulationWheel, D::lfo1Depth, 0.5);
          },
          numBlocks },
        { "vibrato routes with LFO 5 into the depth",
          [] (VoiceStartModifiers& m)
          {
              addVibratoRoutes (m);
              addRoute (m.pitchMatrix, source::lfo5, D::lfo3Depth, 0.5);
          },
          numBlocks },
        // Only LFO values move below: the first call prepares, the others take the values through the plan.
        { "LFO 3 on the pitch, and velocity pushing the pitch after it",
          [] (VoiceStartModifiers& m)
          {
              addRoute (m.pitchMatrix, source::lfo3, D::pitch, 0.05);
              addRoute (m.pitchMatrix, source::velocity, D::pitch, 0.1);
          },
          1, -1, numBlocks - 1 },
        { "LFO 3 through a velocity-routed depth, LFO 4 pushing the pitch",
          [] (VoiceStartModifiers& m)
          {
              m.tuneCents = -30.0;
              addRoute (m.pitchMatrix, source::velocity, D::lfo3Depth, 0.08);
              addRoute (m.pitchMatrix, source::lfo4, D::pitch, 0.02);
              m.lfos[3].frequency = 3.5f;
          },
          1, -1, numBlocks - 1 },
        { "LFO 1 on the volume in decibels after velocity, LFO 4 on the pan",
          [] (VoiceStartModifiers& m)
          {
              m.lfo1VolumeInDecibels = true;
              m.volumeDb = -3.0;
              addRoute (m.ampMatrix, source::velocity, D::volume, 0.5);
              addRoute (m.ampMatrix, source::lfo1, D::volume, 0.06);
              addRoute (m.ampMatrix, source::lfo4, D::pan, 0.4);
              m.lfos[3].frequency = 2.0f;
          },
          1, -1, numBlocks - 1 },
        { "LFO 1 pushing the volume through a velocity-routed depth",
          [] (VoiceStartModifiers& m) { addRoute (m.ampMatrix, source::velocity, D::lfo1Depth, 0.3); }, 1, -1,
          numBlocks - 1 },
        { "LFO 2 on both group filters, one through a routed depth",
          [] (VoiceStartModifiers& m)
          {
              addGroupLowpass (m);
              m.filters[1] = m.filters[0];
              addRoute (m.filterMatrices[0], source::velocity, D::lfo2Depth, 0.6);
              addRoute (m.filterMatrices[1], source::lfo2, D::filter2Cutoff, -0.4);
              addRoute (m.filterMatrices[1], source::lfo2, D::filter1Cutoff, 0.3);
          },
          1, -1, numBlocks - 1 },
        { "LFOs on the pitch, volume, pan and a cutoff at once",
          [] (VoiceStartModifiers& m)
          {
              addGroupLowpass (m);
              addRoute (m.pitchMatrix, source::lfo3, D::pitch, 0.03);
              addRoute (m.ampMatrix, source::lfo1, D::volume, 0.2);
              addRoute (m.ampMatrix, source::lfo5, D::pan, -0.5);
              addRoute (m.filterMatrices[0], source::lfo2, D::filter1Cutoff, 0.5);
              m.lfos[1].frequency = 7.0f;
              m.lfos[4].frequency = 1.5f;
          },
          1, -1, numBlocks - 1 },
        { "LFO 4 on the amplitude attack, which the plan leaves to the full preparation",
          [] (VoiceStartModifiers& m)
          {
              m.ampEnvelopeOverride = true;
              m.ampEnvelope.attack = 0.2;
              addRoute (m.ampMatrix, source::lfo4, D::ampEnvelopeAttack, 0.5);
              addRoute (m.pitchMatrix, source::lfo3, D::pitch, 0.05);
          },
          numBlocks },
    };
}

// A voice works its control part out again only when something it reads moved: routes that hold
// still (a controller that has not changed, velocity), LFOs at no depth and LFOs nothing reads leave
// the last results in place; an LFO that is read makes every block new.
TEST (SamplerVoiceControlReuse, PreparationsPerRouteTable)
{
    const auto cases = preparationCases();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceStartModifiers modifiers;
        c.setUp (modifiers);
        ReuseVoice fixture (modifiers);
        juce::AudioBuffer<float> output (2, numBlocks * blockFrames);
        output.clear();
        fixture.render (output, 0, numBlocks, {});

        const auto counts = fixture.voice.getRenderCounts();
        EXPECT_EQ (counts.renderCalls, (std::uint64_t) numBlocks);
        EXPECT_EQ (counts.controlPreparations, c.expectPreparations);
        EXPECT_EQ (counts.lfoFollows, c.expectLfoFollows);
    }
}

// Reused controls sound as controls worked out afresh in every block (a MIDI state with a new revision
// and the same values each block), sample for sample, and leave every LFO's clock where the full
// preparation leaves it (but for the case that says otherwise): still LFOs, heard ones and a mix.
TEST (SamplerVoiceControlReuse, ReusedControlsRenderAsPreparedOnesTable)
{
    for (const auto& c : preparationCases())
    {
        SCOPED_TRACE (c.name);
        VoiceStartModifiers modifiers;
        c.setUp (modifiers);
        ReuseVoice reused (modifiers), prepared (modifiers);
        juce::AudioBuffer<float> reusedOutput (2, numBlocks * blockFrames), preparedOutput (2, numBlocks * blockFrames);
        reusedOutput.clear();
        preparedOutput.clear();

        MidiModulationState midi;
        reused.render (reusedOutput, 0, numBlocks, midi);
        for (int b = 0; b < numBlocks; ++b)
        {
            midi.advanceRevision();
            prepared.render (preparedOutput, b, 1, midi);
        }

        EXPECT_EQ (prepared.voice.getRenderCounts().controlPreparations, (std::uint64_t) numBlocks);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (reusedOutput.getReadPointer (ch), preparedOutput.getReadPointer (ch),
                                    sizeof (float) * numBlocks * blockFrames),
                       0);
        for (int k = 0; k < SamplerVoice::numLfos; ++k)
        {
            if (k != c.lfoRateFollowsStill)
                EXPECT_EQ (reused.voice.lfos[(size_t) k].getPhase(), prepared.voice.lfos[(size_t) k].getPhase()) << k;
            EXPECT_EQ (reused.voice.lfos[(size_t) k].getSampleCounter(),
                       prepared.voice.lfos[(size_t) k].getSampleCounter())
                << k;
        }
        EXPECT_GT (reusedOutput.getMagnitude (0, numBlocks * blockFrames), 0.01f);
    }
}

// Routes that hold still leave the sound as a voice without them makes it, sample for sample, and an
// LFO kept still keeps its clock: moving the wheel brings the vibrato in at the phase it would have had.
TEST (SamplerVoiceControlReuse, StillLfoSoundsAndKeepsItsPhase)
{
    VoiceStartModifiers vibrato;
    addVibratoRoutes (vibrato);
    ReuseVoice still (vibrato), plain ({});
    juce::AudioBuffer<float> stillOutput (2, 2 * numBlocks * blockFrames), plainOutput (2, 2 * numBlocks * blockFrames);
    stillOutput.clear();
    plainOutput.clear();

    MidiModulationState midi;
    still.render (stillOutput, 0, numBlocks, midi);
    plain.render (plainOutput, 0, numBlocks, midi);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (stillOutput.getReadPointer (ch), plainOutput.getReadPointer (ch),
                                sizeof (float) * numBlocks * blockFrames),
                   0);

    // An LFO run every block from the same start, for the phase and value the still one must have.
    LfoProcessor reference;
    reference.prepare (sampleRate);
    reference.start (vibrato.lfos[2], 0.0);
    for (int b = 0; b < numBlocks; ++b)
        reference.processBlock (blockFrames);
    EXPECT_EQ (still.voice.lfos[2].getPhase(), reference.getPhase());
    EXPECT_EQ (still.voice.lfos[2].getSampleCounter(), reference.getSampleCounter());

    midi.controllers[1] = 1.0f;
    midi.advanceRevision();
    still.render (stillOutput, numBlocks, 1, midi);
    EXPECT_EQ (still.voice.lfoValues[2], reference.processBlock (blockFrames));
    EXPECT_EQ (still.voice.getRenderCounts().controlPreparations, 2u);

    // With the vibrato in, every block moves the pitch again, through the LFO plan.
    still.render (stillOutput, numBlocks + 1, 4, midi);
    EXPECT_EQ (still.voice.getRenderCounts().controlPreparations, 2u);
    EXPECT_EQ (still.voice.getRenderCounts().lfoFollows, 4u);
}

// A region's controller routes leave the controls in place while their controllers rest, and work
// them out again once one moves.
TEST (SamplerVoiceControlReuse, ControllerRoutesAtRestReuseTheControls)
{
    ReuseVoice fixture ({}, 100,
                        [] (sfz::EffectiveRegion& r)
                        {
                            sfz::ControllerRoute route;
                            route.target = sfz::ControllerTarget::volume;
                            route.controller = 20;
                            route.depth = -12.0;
                            for (int i = 0; i < sfz::ControllerRoute::numCurvePoints; ++i)
                                route.curve[(size_t) i] = (float) i / (sfz::ControllerRoute::numCurvePoints - 1);
                            r.play.routes.push_back (route);
                        });
    juce::AudioBuffer<float> output (2, (numBlocks + 4) * blockFrames);
    output.clear();
    MidiModulationState midi;
    fixture.render (output, 0, numBlocks, midi);
    EXPECT_EQ (fixture.voice.getRenderCounts().controlPreparations, 1u);

    midi.controllers[20] = 1.0f;
    midi.advanceRevision();
    fixture.render (output, numBlocks, 4, midi);
    EXPECT_GT (fixture.voice.getRenderCounts().controlPreparations, 1u);
}

TEST (SamplerVoiceControlReuse, LfoReadersTable)
{
    struct Case
    {
        const char* name;
        std::function<void (VoiceStartModifiers&)> setUp;
        std::array<bool, 5> expectRead;
        std::array<bool, 5> expectFixed;
        bool expectLfo3DepthRouted;
    };

    constexpr std::array<bool, 5> none{}, all{ true, true, true, true, true };
    const Case cases[]{
        { "no routes", [] (VoiceStartModifiers&) {}, none, all, false },
        { "vibrato routes", addVibratoRoutes, none, all, true },
        { "LFO 1 depth with no LFO 1 source moves the volume",
          [] (VoiceStartModifiers& m) { addRoute (m.ampMatrix, source::modulationWheel, D::lfo1Depth, 0.5); },
          { true, false, false, false, false }, all, false },
        { "LFO 2 depth on a filter matrix", [] (VoiceStartModifiers& m)
          { addRoute (m.filterMatrices[1], source::velocity, D::lfo2Depth, 0.5); },
          { false, true, false, false, false }, all, false },
        { "LFO 4 into LFO 5 into the pitch",
          [] (VoiceStartModifiers& m)
          {
              addRoute (m.ampMatrix, source::lfo4, D::lfo5Rate, 0.5);
              addRoute (m.pitchMatrix, source::lfo5, D::pitch, 0.5);
          },
          { false, false, false, true, true }, { true, true, true, true, false }, false },
        { "LFO 4 into LFO 5, which nothing reads", [] (VoiceStartModifiers& m)
          { addRoute (m.ampMatrix, source::lfo4, D::lfo5Depth, 0.5); },
          none, { true, true, true, true, false }, false },
        { "LFO 5 into the rate of LFO 3 routed by depth",
          [] (VoiceStartModifiers& m)
          {
              addVibratoRoutes (m);
              addRoute (m.pitchMatrix, source::lfo5, D::lfo3Rate, 0.5);
          },
          { false, false, false, false, true }, { true, true, false, true, true }, true },
        { "a route with no destination reads nothing", [] (VoiceStartModifiers& m)
          { addRoute (m.ampMatrix, source::lfo2, D::none, 0.5); },
          none, all, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceStartModifiers modifiers;
        c.setUp (modifiers);
        const auto activity = SamplerVoice::inspectModulationActivity (modifiers);
        EXPECT_EQ (activity.lfoRead, c.expectRead);
        EXPECT_EQ (activity.lfoControlsFixed, c.expectFixed);
        EXPECT_EQ (activity.lfo3DepthRouted, c.expectLfo3DepthRouted);
    }
}
} // namespace
} // namespace velmora::engine

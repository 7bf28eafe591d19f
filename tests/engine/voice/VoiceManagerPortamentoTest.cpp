#include "tests/support/VoiceManagerRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::engine;
using test::VoiceManagerRig;

namespace
{
juce::String portamentoGroup (const char* opcodes)
{
    return juce::String ("<group> group_label=Lead ampeg_release=0.2 brevont_portamento_time=100 ") + opcodes +
           "\n<region> sample=a.wav";
}

SamplerVoice& voiceOf (VoiceManagerRig& rig, int note)
{
    auto* voice = rig.findVoice (0, note);
    EXPECT_NE (voice, nullptr) << "no voice of note " << note;
    static SamplerVoice none;
    return voice != nullptr ? *voice : none;
}
} // namespace

TEST (VoiceManagerPortamento, RepitchHandsTheSoundingVoiceOverToTheNewNote)
{
    VoiceManagerRig rig (portamentoGroup ("brevont_portamento_type=rpi"));
    rig.noteOn (60);
    rig.render (4800);
    rig.noteOn (64);

    auto& from = voiceOf (rig, 60);
    auto& to = voiceOf (rig, 64);
    EXPECT_EQ (to.portamento.mode, PortamentoVoiceState::modeGlideIn);
    EXPECT_TRUE (to.portamento.fadeEnabled);
    EXPECT_EQ (to.portamento.fromPitch, 60.0f);
    EXPECT_EQ (to.portamento.toPitch, 64.0f);
    EXPECT_EQ (to.portamento.totalSamples, 4800);
    EXPECT_TRUE (to.portamento.linearFade); // the same sample data
    EXPECT_DOUBLE_EQ (to.position, from.position);
    EXPECT_EQ (to.envelopes[SamplerVoice::ampEnvelope].getStage(),
               from.envelopes[SamplerVoice::ampEnvelope].getStage());
    EXPECT_EQ (from.portamento.mode, PortamentoVoiceState::modeRepitch);
    EXPECT_NE (to.phraseId, 0);
    EXPECT_EQ (to.phraseId, from.phraseId);

    // After the glide the outgoing voice has ended and the new one sounds a major third up.
    rig.render (4800 + 480);
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 1);
    const auto out = rig.render (9600);
    EXPECT_NEAR (test::estimateHz (out.getReadPointer (0), out.getNumSamples(), 48000.0),
                 440.0 * std::pow (2.0, 4.0 / 12.0), 1.0);
}

TEST (VoiceManagerPortamento, RetriggerStartsAFreshVoiceAndFadesTheOldOne)
{
    VoiceManagerRig rig (portamentoGroup ("brevont_portamento_type=rtr"));
    rig.noteOn (60);
    rig.render (4800);
    const auto ownRelease = voiceOf (rig, 60).envelopes[SamplerVoice::ampEnvelope].getClampedSettings().release;
    rig.noteOn (64);

    auto& from = voiceOf (rig, 60);
    auto& to = voiceOf (rig, 64);
    EXPECT_TRUE (to.retriggerHandover);
    EXPECT_NEAR (to.envelopes[SamplerVoice::ampEnvelope].getClampedSettings().attack, 0.005, 1.0e-12);
    EXPECT_NEAR (to.portamento.toneCutoff, 2000.0f, 0.5f);
    EXPECT_FALSE (to.portamento.fadeEnabled);
    EXPECT_EQ (to.position, 0.0);

    EXPECT_TRUE (from.portamentoSource);
    EXPECT_TRUE (from.envelopes[SamplerVoice::ampEnvelope].isReleasing());
    EXPECT_NEAR (from.envelopes[SamplerVoice::ampEnvelope].getClampedSettings().release, 3.0 * ownRelease, 1.0e-9);
}

TEST (VoiceManagerPortamento, GlideTimeAndIntervalLimit)
{
    struct Case
    {
        const char* name;
        const char* opcodes;
        int from, to;
        int expectedSamples; // 0: no glide, a cold start
    };

    const Case cases[] = {
        { "fixed time", "", 60, 67, 4800 },
        { "scaled: 24 semitones take two octaves' time", "brevont_portamento_mode=scaled", 36, 60, 9600 },
        { "scaled: an interval of 0 counts as one semitone", "brevont_portamento_mode=scaled", 60, 60, 400 },
        { "limit 5 and an interval of 7: cold start", "brevont_portamento_limit=5", 60, 67, 0 },
        { "limit 5 and an interval of 5", "brevont_portamento_limit=5", 60, 65, 4800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceManagerRig rig (portamentoGroup (c.opcodes));
        rig.noteOn (c.from);
        rig.render (480);
        rig.noteOn (c.to);

        const auto* started = rig.findVoice (0, c.to);
        for (int i = 0; i < VoiceManager::numVoices; ++i)
            if (rig.voice (i).active && rig.voice (i).startOrder > started->startOrder)
                started = &rig.voice (i);

        if (c.expectedSamples == 0)
        {
            EXPECT_EQ (started->portamento.mode, PortamentoVoiceState::modeNone);
            EXPECT_EQ (rig.soundingRegions().size(), 2u);
        }
        else
        {
            EXPECT_EQ (started->portamento.mode, PortamentoVoiceState::modeGlideIn);
            EXPECT_EQ (started->portamento.totalSamples, c.expectedSamples);
        }
    }
}

TEST (VoiceManagerPortamento, VelocityModesAcrossAPhrase)
{
    {
        SCOPED_TRACE ("first: the phrase plays with its first note's velocity");
        VoiceManagerRig rig (portamentoGroup ("brevont_portamento_type=rpi brevont_portamento_velocity=first"));
        rig.noteOn (60, 50);
        rig.noteOn (64, 100);
        rig.noteOn (67, 120);
        EXPECT_EQ (voiceOf (rig, 64).velocity, 50);
        EXPECT_EQ (voiceOf (rig, 67).velocity, 50);
    }
    {
        SCOPED_TRACE ("note: each note its own");
        VoiceManagerRig rig (portamentoGroup ("brevont_portamento_type=rpi brevont_portamento_velocity=note"));
        rig.noteOn (60, 50);
        rig.noteOn (64, 100);
        EXPECT_EQ (voiceOf (rig, 64).velocity, 100);
    }
    {
        SCOPED_TRACE ("latest: releasing the top note returns to the held one with the latest velocity");
        VoiceManagerRig rig (portamentoGroup ("brevont_portamento_type=rpi"));
        rig.noteOn (60, 50);
        rig.render (480);
        rig.noteOn (64, 100);
        rig.render (4800 + 480); // past the glide: 64 sounds alone
        const auto phrase = voiceOf (rig, 64).phraseId;
        rig.noteOff (64);

        const SamplerVoice* returned = nullptr;
        for (int i = 0; i < VoiceManager::numVoices; ++i)
            if (rig.voice (i).active && rig.voice (i).note == 60 &&
                rig.voice (i).portamento.mode == PortamentoVoiceState::modeGlideIn)
                returned = &rig.voice (i);

        ASSERT_NE (returned, nullptr);
        EXPECT_EQ (returned->velocity, 100);
        EXPECT_EQ (returned->phraseId, phrase);
        EXPECT_NEAR (returned->portamento.fromPitch, 64.0f, 0.5f);
    }
}

TEST (VoiceManagerPortamento, AStoredLimitOf24GlidesButKeepsTheEventVelocity)
{
    // The start path reads 24 as "no limit"; the velocity choice compares with the stored 24.
    auto playback =
        test::makeSfzPlayback (portamentoGroup ("brevont_portamento_type=rpi brevont_portamento_velocity=first"));
    const auto group = playback.instrument->regions[0].region.groupId;
    auto settings = playback.state->getSettingsForGroup (group);
    settings.portamentoLimit = 24;
    playback.state = GroupPlaybackStateEditor::withGroupSettings (playback.state, group, settings);
    VoiceManagerRig rig (playback);

    rig.noteOn (30, 50);
    rig.noteOn (60, 100);
    EXPECT_EQ (voiceOf (rig, 60).portamento.mode, PortamentoVoiceState::modeGlideIn);
    EXPECT_EQ (voiceOf (rig, 60).velocity, 100);
}

TEST (VoiceManagerPortamento, ARepitchVoiceLivesWhileItsPhraseIsHeld)
{
    VoiceManagerRig rig (portamentoGroup ("brevont_portamento_type=rpi brevont_portamento_time=500"));
    rig.noteOn (60);
    rig.render (480);
    rig.noteOn (64); // 60's voice glides out, 64's in
    rig.render (480);
    rig.noteOn (67); // 64's voice glides out in the same phrase
    rig.render (480);

    rig.noteOff (60); // the phrase is still held by 64 and 67
    EXPECT_FALSE (voiceOf (rig, 67).envelopes[SamplerVoice::ampEnvelope].isReleasing());

    rig.noteOff (64);
    rig.noteOff (67); // nothing holds the phrase: every glide voice lets go
    for (int i = 0; i < VoiceManager::numVoices; ++i)
        if (rig.voice (i).active && ! rig.voice (i).shortFading)
            EXPECT_TRUE (rig.voice (i).envelopes[SamplerVoice::ampEnvelope].isReleasing()) << "voice " << i;
}

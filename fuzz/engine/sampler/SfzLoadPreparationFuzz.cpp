// Writes arbitrary bytes as an SFZ file beside one real sample and loads it through the engine as the
// file loader does, in tone and in drum mode, then activates what was prepared. Traps on a failure
// without an error text, a prepared load without instrument or state, a state of the other mode or with
// entries that do not match the instrument, warnings whose last line lacks its line end, or an
// instrument whose regions and structure rows differ in number.
#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "engine/sampler/SamplerEngine.h"
#include "fuzz/FuzzText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
using namespace velmora;
using velmora::fuzz::check;

/** A folder with one short WAV the inputs may name ("a.wav"), made once per process and deleted at its
    end. */
struct Fixture
{
    Fixture()
    {
        folder.createDirectory();
        juce::AudioBuffer<float> audio (1, 256);

        for (int frame = 0; frame < 256; ++frame)
            audio.setSample (0, frame, (float) frame / 256.0f);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (folder.getChildFile ("a.wav")), 48000.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, 256);
    }

    ~Fixture() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("velmora-load-fuzz-" + juce::Uuid().toString());
};

const juce::File& fixtureFolder()
{
    static const Fixture fixture;
    return fixture.folder;
}

engine::SamplerEngine::Options engineOptions()
{
    static engine::SharedSamplePool pool (engine::SharedSamplePool::ThreadMode::steppedByCaller);
    engine::SamplerEngine::Options options;
    options.pool = &pool;
    options.temporaryRoot = fixtureFolder().getChildFile ("Temp");
    return options;
}

engine::SamplerEngine& sharedEngine()
{
    static auto* engine = new engine::SamplerEngine (engineOptions()); // lives to the end of the process
    return *engine;
}

void checkPrepared (const engine::PreparedSfzLoad& prepared, InstrumentPlaybackMode mode)
{
    check (prepared.instrument != nullptr && prepared.playbackState != nullptr);
    const auto& instrument = *prepared.instrument;
    const auto& state = *prepared.playbackState;
    check (state.mode == mode);
    check (instrument.regions.size() == instrument.structure.regions.size());

    if (mode == InstrumentPlaybackMode::drums)
        check (state.noteSettings.size() == instrument.structure.drumNotes.size() && state.groupSettings.empty());
    else
        check ((int) state.groupSettings.size() ==
                   engine::PlaybackInstrumentQueries::getRuntimeGroupNames (instrument).size() &&
               state.noteSettings.empty());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto file = fixtureFolder().getChildFile ("input.sfz");
    file.replaceWithData (data, size);
    auto& engine = sharedEngine();

    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        juce::String error, warnings;
        auto prepared = engine.prepareSfzLoad (file, mode, &error, &warnings, {}, {}, {});

        check (warnings.isEmpty() || warnings.endsWithChar ('\n'));

        if (prepared == nullptr)
        {
            check (error.isNotEmpty());
            continue;
        }

        check (error.isEmpty());
        checkPrepared (*prepared, mode);
        engine.activatePreparedSfzLoad (prepared, true);
        check (engine.getPlaybackMode() == mode && engine.getInstrument() != nullptr);
    }

    engine.clearInstrument();
    return 0;
}

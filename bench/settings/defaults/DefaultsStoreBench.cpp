#include "settings/defaults/DefaultsStore.h"
#include "settings/store/SettingsPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
using Clock = std::chrono::steady_clock;
using velmora::InstrumentPlaybackMode;

constexpr int referenceRepetitions = 20;

/** A defaults file holding both modes with every FX slot in use, in a configuration folder of its own.
    Made once, outside every timed part. */
struct Fixture
{
    Fixture()
    {
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);

        for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
        {
            auto defaults = velmora::defaults_store::makeHardcodedDefaults (mode);
            for (size_t i = 0; i < defaults.fx.slots.size(); ++i)
                defaults.fx.slots[i].type = static_cast<velmora::fx::EffectType> (1 + i % 7);
            for (int note = 36; note < 84; ++note)
                defaults.drumNoteSends[note] = { 0.1f, 0.2f, 0.3f, 0.4f };
            velmora::defaults_store::saveForMode (mode, defaults);
        }

        text = velmora::settings_paths::getSettingsFile ("defaults.xml").loadFileAsString();
    }

    ~Fixture() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("velmora-defaults-bench-" + juce::Uuid().toString());
    juce::String text;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Loading one mode's defaults from a full two-mode file (read, guarded parse, read and clamp every
// value), against JUCE's parse of the same text alone, measured in the same run with the same
// repetitions; timesParse is load time / parse time.
void BM_DefaultsStoreLoadForMode (benchmark::State& state)
{
    const auto& text = fixture().text;
    double loadSeconds = 0.0, parseSeconds = 0.0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        for (int i = 0; i < referenceRepetitions; ++i)
            benchmark::DoNotOptimize (velmora::defaults_store::loadForMode (InstrumentPlaybackMode::drums));
        loadSeconds += std::chrono::duration<double> (Clock::now() - start).count();

        start = Clock::now();
        for (int i = 0; i < referenceRepetitions; ++i)
            benchmark::DoNotOptimize (juce::XmlDocument::parse (text));
        parseSeconds += std::chrono::duration<double> (Clock::now() - start).count();
    }

    state.counters["timesParse"] = benchmark::Counter (parseSeconds > 0.0 ? loadSeconds / parseSeconds : 0.0);
    state.counters["fileBytes"] = benchmark::Counter ((double) text.getNumBytesAsUTF8());
}
BENCHMARK (BM_DefaultsStoreLoadForMode)->Unit (benchmark::kMillisecond);
} // namespace

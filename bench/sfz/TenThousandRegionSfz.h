#pragma once

#include <juce_core/juce_core.h>

// Header-only: the benchmarks are one executable, and each that needs the big instrument includes it.
namespace velmora::bench
{
constexpr int tenThousandRegionCount = 10000;

/** A synthetic instrument of 100 groups of 100 regions (about 1 MB), shaped like the big library
    files the parser meets: a header and all of its opcodes on one line. */
inline juce::String makeTenThousandRegionSfz()
{
    const char* samples[] = { "k048_v2.wav", "k060_v2.wav", "k072_v2.wav", "k084_v2.wav" };
    const int lowVelocity[] = { 1, 33, 65, 97 };
    const int highVelocity[] = { 32, 64, 96, 127 };

    juce::MemoryOutputStream out;
    out << "// synthetic 10,000-region instrument for parse/load timing\n"
        << "<control>\ndefault_path=samples/\n\n"
        << "<global>\nvolume=-6 ampeg_release=0.3\n\n";

    for (int g = 0; g < 100; ++g)
    {
        out << "<group> ampeg_attack=" << juce::String (0.001 * (1 + g % 10), 3)
            << " ampeg_decay=1 ampeg_sustain=50 fil_type=lpf_2p cutoff=" << (1000 + 50 * g) << " resonance=1\n";

        for (int j = 0; j < 100; ++j)
        {
            const auto i = 100 * g + j;
            const auto key = 21 + i % 88;
            const auto layer = (i / 88) % 4;
            const auto randomLane = (i / 352) % 4;

            out << "<region> sample=" << samples[i % 4] << " lokey=" << key << " hikey=" << key
                << " pitch_keycenter=" << (48 + 12 * (i % 4)) << " lovel=" << lowVelocity[layer]
                << " hivel=" << highVelocity[layer] << " lorand=" << juce::String (randomLane * 0.25, 2)
                << " hirand=" << juce::String ((randomLane + 1) * 0.25, 2) << " pan=" << ((i % 21) * 10 - 100)
                << " tune=" << (i % 11 - 5) << " volume=" << juce::String (-(i % 7) * 0.5, 1) << "\n";
        }
    }

    return out.toUTF8();
}

/** The text above, made once per process. */
inline const juce::String& tenThousandRegionSfz()
{
    static const auto text = makeTenThousandRegionSfz();
    return text;
}
} // namespace velmora::bench

#pragma once

#include "tests/plugin/render/ForeignSfzRenderFixture.h"
#include "tests/support/VoiceFixtures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::plugin::test
{
/** Other players' LFOs rendered through the processor: the swings of the pitch, the level and the
    spectral centroid over short windows of a render. */
class SfzLfoRender : public ForeignSfzRenderTest
{
protected:
    static constexpr int windowFrames = 480; // 10 ms: short against an LFO cycle of 200 ms

    struct Swing
    {
        double lowest = 1.0e9, highest = -1.0e9;
    };

    /** The lowest and highest of a measure taken over windows of a length, a quarter window apart,
        from a frame on up to the end. */
    template <typename Measure>
    static Swing swingOf (int from, int end, int window, Measure&& measure)
    {
        Swing swing;
        for (int start = from; start + window <= end; start += window / 4)
        {
            const auto value = measure (start);
            swing.lowest = std::min (swing.lowest, value);
            swing.highest = std::max (swing.highest, value);
        }
        return swing;
    }

    static Swing pitchSwing (const std::vector<float>& samples, int from)
    {
        return swingOf (from, (int) samples.size(), windowFrames, [&] (int start)
                        { return velmora::test::estimateHz (samples.data() + start, windowFrames, rate); });
    }

    static Swing levelSwingDb (const Rendered& rendered, int from)
    {
        return swingOf (from, (int) rendered.left.size(), windowFrames,
                        [&] (int start) { return decibels (rendered.levelAt (start)); });
    }

    static Swing centroidSwing (const std::vector<float>& samples, int from)
    {
        return swingOf (from, (int) samples.size(), 8192, [&] (int start)
                        { return velmora::test::spectralCentroidHz (samples.data() + start, rate); });
    }

    /** A note on the key centre of a 440 Hz sine, after the mod wheel was set (or left alone at -1). */
    Rendered sine (const juce::String& opcodes, int modWheel = -1, double seconds = 1.0, int velocity = 127)
    {
        const auto file = writeSfz ("lfo.sfz", "<region> sample=*sine pitch_keycenter=69 " + opcodes);
        std::vector<Event> events;
        if (modWheel >= 0)
            events.push_back ({ 0, controller (1, modWheel) });
        events.push_back ({ 1, noteOn (69, velocity) });
        return render (file, events, seconds);
    }

    /** The level over windows from a frame on, against the level of the same note without the LFO. */
    static Swing levelShare (const Rendered& rendered, const Rendered& plain, int from)
    {
        return swingOf (from, (int) rendered.left.size(), windowFrames,
                        [&] (int start) { return rendered.levelAt (start) / plain.levelAt (start); });
    }
};
} // namespace velmora::plugin::test

#pragma once

#include "bench/support/PairedTiming.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace velmora::bench
{
/** Paints component into an image of its size in every iteration, paired with filling the same image
    with one colour, and reports the paint's time over the fill's as the counter timesFill; with a frame
    time in seconds, also the paint's share of one frame as frameFraction. Returns the painted image, for
    a check that the component drew what it should. */
inline juce::Image paintAgainstFill (benchmark::State& state, juce::Component& component, double frameSeconds = 0.0)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    PairedTiming timing (state);
    for (auto _ : state)
    {
        timing.reference (
            [&]
            {
                juce::Graphics g (image);
                g.fillAll (juce::Colour (0xFF141414));
            });
        timing.measure (
            [&]
            {
                juce::Graphics g (image);
                component.paintEntireComponent (g, false);
            });
    }
    state.counters["timesFill"] = timing.ratio();
    if (frameSeconds > 0.0 && state.iterations() > 0)
        state.counters["frameFraction"] = timing.getMeasuredSeconds() / (double) state.iterations() / frameSeconds;
    return image;
}
} // namespace velmora::bench

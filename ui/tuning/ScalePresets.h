#pragma once

#include <array>
#include <vector>

namespace velmora::ui
{
/** One built-in scale of the microtuning editor's preset box. */
struct ScalePreset
{
    int id = 0;                  // 1..20; also the preset box item id
    const char* name = "";       // shown in the preset box and used as the scale's name
    std::array<double, 12> cents {}; // pitch-class offsets from the root, index 0 the root
    std::vector<double> degrees; // the scale's degrees in cents, from 0 up to the period
};

/** The twenty presets in box order, built on the first call and never changed. Any thread. */
const std::vector<ScalePreset>& getScalePresets();

/** 0, then k * period / n for k = 1..n: n + 1 values whose last is exactly the period. */
std::vector<double> makeEqualDivisions (double period, int steps);

/** A twelve-note preset: degrees 0, 100i + cents[i] for i = 1..11, then 1200. */
ScalePreset make12NotePreset (int id, const char* name, const std::array<double, 12>& cents);
} // namespace velmora::ui

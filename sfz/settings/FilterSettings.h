#pragma once

namespace velmora
{
/** One of a scope's two filters. Plain, trivially copyable value. */
struct FilterSettings
{
    /** 0 off, 1 low-pass 2-pole, 2 low-pass 4-pole, 3 high-pass 2-pole, 4 high-pass 4-pole,
        5 band-pass 2-pole, 6 band-pass 4-pole (SFZ "lpf_2p", "lpf_4p", "hpf_2p", "hpf_4p", "bpf_2p",
        "bpf_4p"). */
    int type = 0;
    double cutoff = 20000.0; // Hz, 20..20000
    double resonance = 0.0;  // dB, 0..40
    double depth = 0.0;      // cents of the filter's envelope on the cutoff, -12000..12000

    bool operator== (const FilterSettings&) const = default;
};
} // namespace velmora

#pragma once

#include <juce_core/juce_core.h>

namespace velmora::bench
{
/** The shared benchmark workloads (../shared/bench-workloads), generated once into a folder beside the
    benchmark program and reused by later runs: synth352.sfz and big10k.sfz with their samples, and the
    MIDI files dense60.mid, light60.mid and empty.mid. An empty File when the generators or python3 are
    absent or a generator failed (said on stderr). Generated into a scratch folder first, so an
    interrupted run never leaves half a workload. */
juce::File benchWorkloadFolder();

/** A file of the shared test data (../shared/testdata/<relativePath>); it may not exist. */
juce::File sharedTestDataFile (const juce::String& relativePath);
} // namespace velmora::bench

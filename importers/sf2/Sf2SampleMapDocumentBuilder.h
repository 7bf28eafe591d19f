#pragma once

#include "importers/sf2/Sf2File.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::sf2
{
/** The decoded audio of one sample a preset's regions play, held in memory under a made-up WAV name
    below "Samples/". */
struct ImportedSample
{
    juce::String sampleName; // the sample header's name
    juce::String fileName;   // "<clean name>.wav", "<clean name>_2.wav" ...: what the regions' "sample" says
    int sampleRate = 0;
    int rootKey = 60;               // the header's recorded key, or 60 when it is 128 or more
    int pitchCorrection = 0;        // cents
    juce::AudioBuffer<float> audio; // one channel, or left then right for a stereo pair
};

/** One SoundFont preset as an SFZ sample map: document, structure and decoded samples. */
struct ImportedInstrument
{
    juce::String name; // the preset's name, or "Imported SF2"
    sfz::SfzDocument document;
    InstrumentStructure structure;
    std::vector<ImportedSample> samples;                        // in the order the regions first needed them
    juce::String description;                                   // left empty here; the callers give it a meaning
    InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone; // drums for bank 128
};

/** Turns one preset of a File read with its samples into an ImportedInstrument. Maps key and velocity
    ranges, fixed key and velocity, root key, tuning, address offsets and the loop flag, and on each
    region its level, pan (a left or right sample played alone sits hard on its side) and volume
    envelope; what else the preset uses is named in one warning. Stateless; runs on the import thread; allocates the document and the decoded
    audio, which is bounded by twice the pool's length. */
class SampleMapDocumentBuilder
{
public:
    struct Result
    {
        ImportedInstrument instrument;
        juce::String error;    // empty on success
        juce::String warnings; // the one line of what was not imported, or empty
    };

    Result buildPreset (const File& file, int presetIndex) const;
};
} // namespace velmora::sf2

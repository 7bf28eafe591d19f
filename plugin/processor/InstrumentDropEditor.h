#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::plugin
{
class VelmoraAudioProcessor;

/** The processor's editor until the instrument's own window exists: JUCE's generic editor that opens
    the instrument files dropped on it through the processor's file opener, printing the result as the
    standalone's command line does. Message thread. */
class InstrumentDropEditor final : public juce::GenericAudioProcessorEditor, public juce::FileDragAndDropTarget
{
public:
    explicit InstrumentDropEditor (VelmoraAudioProcessor& velmora);

    /** True when any of the files is of a kind the program opens. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Opens the dropped files (the first that loads) in the order given. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    VelmoraAudioProcessor& owner;
};
} // namespace velmora::plugin

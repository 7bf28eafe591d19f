#include "plugin/processor/InstrumentDropEditor.h"

#include "engine/sampler/InstrumentFileFormat.h"
#include "plugin/processor/InstrumentFileOpener.h"
#include "plugin/processor/VelmoraAudioProcessor.h"


namespace velmora::plugin
{
InstrumentDropEditor::InstrumentDropEditor (VelmoraAudioProcessor& velmora)
    : juce::GenericAudioProcessorEditor (velmora), owner (velmora)
{
}

bool InstrumentDropEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return InstrumentFileOpener::isAnyOpenable (files);
}

void InstrumentDropEditor::filesDropped (const juce::StringArray& files, int, int)
{
    juce::Array<juce::File> dropped;

    for (const auto& path : files)
        dropped.add (juce::File (path));

    // The open reporter (the standalone's) tells how it ended.
    owner.getInstrumentFileOpener().openFiles (dropped, {});
}
} // namespace velmora::plugin

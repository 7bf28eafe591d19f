#include "plugin/processor/InstrumentDropEditor.h"

#include "engine/sampler/InstrumentFileFormat.h"
#include "plugin/processor/InstrumentFileOpener.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

#include <iostream>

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

    owner.getInstrumentFileOpener().openFiles (dropped, [] (const InstrumentFileOpener::Result& result)
                                               { result.print (std::cout, std::cerr); });
}
} // namespace velmora::plugin

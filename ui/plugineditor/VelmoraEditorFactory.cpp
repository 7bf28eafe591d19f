#include "ui/plugineditor/VelmoraEditorFactory.h"

#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

namespace velmora::ui
{
juce::AudioProcessorEditor* createVelmoraEditor (plugin::VelmoraAudioProcessor& processor)
{
    return new VelmoraAudioProcessorEditor (processor);
}
} // namespace velmora::ui

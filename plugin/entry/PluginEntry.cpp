#include "plugin/processor/VelmoraAudioProcessor.h"
#include "ui/plugineditor/VelmoraEditorFactory.h"

// The wrappers' entry point: every Standalone window and VST3 instance gets a processor of its own,
// with the program's editor. It lives outside the plug-in layer, which cannot see the interface above it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    velmora::plugin::VelmoraAudioProcessor::Options options;
    options.editorFactory = &velmora::ui::createVelmoraEditor;
    return new velmora::plugin::VelmoraAudioProcessor (std::move (options));
}

#include "ui/plugineditor/VelmoraEditorFactory.h"

#include "plugin/processor/InstrumentDropEditor.h"

namespace velmora::ui
{
juce::AudioProcessorEditor* createVelmoraEditor (plugin::VelmoraAudioProcessor& processor)
{
    // The stand-in until the instrument's own editor window takes its place here: JUCE's generic
    // editor, opening the instrument files dropped on it. Its window carries the standalone wrapper's
    // Options button for the audio and MIDI settings.
    return new plugin::InstrumentDropEditor (processor);
}
} // namespace velmora::ui

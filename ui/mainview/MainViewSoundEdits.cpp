#include "ui/mainview/MainView.h"

// The sound editor's content switching. Its edits and the round-robin position control go to the edit
// state (MainViewSetup.cpp), which merges them into every selected group or note.

namespace velmora::ui
{
void MainView::handleEditorContentVisibilityChanged()
{
    // The settings panel's glide controls stand beside the portamento page: shown only with it.
    const auto pageShown = contentView == ContentView::Editor && editorPanel.getPortamentoPanel().isVisible();
    groupSettingsPanel.setPortamentoEditorVisible (pageShown);
    resized();
}
} // namespace velmora::ui

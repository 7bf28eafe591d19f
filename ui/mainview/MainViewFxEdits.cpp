#include "ui/mainview/MainView.h"

// The group settings panel's and the portamento page's glide settings, the portamento page toggle and
// the scales editor's edits. The FX rack's slot edits, the settings edits and the drum-layer CC edits go
// straight to the edit state (MainViewSetup.cpp).

namespace velmora::ui
{
void MainView::handlePortamentoStateChanged (const PortamentoControlState& state)
{
    // The group settings panel shows new glide settings (on every setState, or after an edit of the
    // page): the page shows them too, without reporting back.
    editorPanel.getPortamentoPanel().setState (state);
}

void MainView::handleEditorPortamentoChanged (const PortamentoControlState& state)
{
    // The settings panel keeps the limited form and hands it back to the page, which re-shows it.
    groupSettingsPanel.setPortamentoState (state);
    if (! ports.reportsHeld)
        editState.handleGroupSettingsStateChanged (false);
}

void MainView::handlePortamentoEditorToggled (bool show)
{
    if (show)
    {
        setContentView (ContentView::Editor);
        setEditorFxViewMode (FxViewMode::main);
    }
    // The panel sets or clears its page request (showing it closes the region table and unticks the
    // gear silently), updates what it shows and which clicks it takes, and repaints.
    editorPanel.setPortamentoEditorVisible (show);
}

void MainView::handleMicrotuningScaleChanged (const MicrotuningScale& scale)
{
    auto& state = editState;
    state.instrumentStructure.microtuning = scale;
    if (! state.publishingBlocked && onMicrotuningScaleChanged)
        onMicrotuningScaleChanged (state.instrumentStructure.microtuning);
}
} // namespace velmora::ui

#include "ui/kit/QuietTextEditor.h"

namespace velmora::ui
{
namespace
{
// The text editor's desktop listener is a private member of it. An explicit instantiation may name
// private members, so the member's pointer is handed out through a friend function defined in one.
struct TextEditorDesktopListener
{
    friend constexpr auto desktopListenerMember (TextEditorDesktopListener);
};
template <auto member>
struct TextEditorDesktopListenerAccess
{
    friend constexpr auto desktopListenerMember (TextEditorDesktopListener) { return member; }
};
template struct TextEditorDesktopListenerAccess<&juce::TextEditor::globalMouseListener>;

juce::MouseListener* desktopListenerOf (juce::TextEditor& editor)
{
    // The member derives privately from MouseListener, a conversion only a C-style cast may make.
    return (juce::MouseListener*) &(editor.*desktopListenerMember (TextEditorDesktopListener{}));
}
} // namespace

QuietTextEditor::QuietTextEditor()
{
    // The field's own destructor takes the listener off again, which the desktop lets pass.
    juce::Desktop::getInstance().removeGlobalMouseListener (desktopListenerOf (*this));
    setCaretVisible (false);
}

void QuietTextEditor::focusGained (FocusChangeType cause)
{
    setCaretVisible (true);
    juce::TextEditor::focusGained (cause);
}

void QuietTextEditor::focusLost (FocusChangeType cause)
{
    setCaretVisible (false);
    juce::TextEditor::focusLost (cause);
}
} // namespace velmora::ui

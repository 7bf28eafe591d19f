#include "ui/mainview/MainView.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

// The header's Volume, Pan and Pitch Bend controls: typed entry, what a change publishes and the
// processor's trim shown without publishing.

namespace velmora::ui
{
float MainView::normalisedIn (double x, double minimum, double maximum)
{
    if (x < minimum)
        return 0.0f;
    return std::clamp ((float) ((std::min (x, maximum) - minimum) / (maximum - minimum)), 0.0f, 1.0f);
}

//==================================================================================================
// Parsers and the pitch-bend editor text

std::optional<float> MainView::parseVolumeNormalised (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.toLowerCase().contains ("inf"))
        return 0.0f;
    // A typo without a number keeps the volume where it is.
    const auto gain = readLeadingNumber (trimmed.removeCharacters ("dDBb "));
    if (! gain)
        return {};
    return normalisedIn (*gain, -96.0, 6.0);
}

std::optional<float> MainView::parsePanNormalised (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return {};
    const auto t = trimmed.removeCharacters (" %").toUpperCase();
    if (t == "C" || t == "CENTER" || t == "CENTRE")
        return 0.5f;
    const auto left = t.endsWith ("L") || t.startsWith ("L");
    const auto right = t.endsWith ("R") || t.startsWith ("R");
    const auto x = readLeadingNumber (t.removeCharacters ("LR"));
    if (! x)
        return {};
    const auto pan = left ? -std::abs (*x) : (right ? std::abs (*x) : *x);
    return normalisedIn (pan, -100.0, 100.0);
}

std::optional<float> MainView::parsePitchBendNormalised (const juce::String& text)
{
    // The leading whole number, its sign dropped: "-7", "7" and "7st" are all seven semitones.
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (! juce::CharacterFunctions::isDigit (*p))
        return {};
    int semitones = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        semitones = std::min (12, semitones * 10 + (int) (*p - '0'));
    return (float) semitones / 12.0f;
}

juce::String MainView::pitchBendEditorText (float value, bool down)
{
    const auto n = MainViewEditState::bendSemitonesForValue (value);
    return (down && n > 0 ? "-" : "") + juce::String (n);
}

//==================================================================================================
// Changes

void MainView::bindGlobalControls()
{
    volumeControl.setValueTextEditor ([] (float v) { return volumeText (v); }, &MainView::parseVolumeNormalised);
    panControl.setValueTextEditor ([] (float v) { return panText (v); }, &MainView::parsePanNormalised);
    volumeControl.onValueChange = [this] (float) { handleOutputControlChanged(); };
    panControl.onValueChange = [this] (float) { handleOutputControlChanged(); };

    // The bend controls start on two semitones; a double-click sets none.
    for (auto* control : { &pitchBendDownControl, &pitchBendUpControl })
    {
        const auto down = control == &pitchBendDownControl;
        control->setValue (1.0f / 6.0f);
        control->setDefaultValue (0.0f);
        control->setValueTextEditor ([down] (float v) { return pitchBendEditorText (v, down); },
                                     &MainView::parsePitchBendNormalised);
        control->onValueChange = [this, down] (float)
        {
            editState.forgetOpenedBendRange (down ? MainViewControlsPort::GlobalControl::bendDown
                                                  : MainViewControlsPort::GlobalControl::bendUp);
            handlePitchBendControlChanged();
        };
    }
}

void MainView::handleOutputControlChanged()
{
    updateGlobalControlDisplays();
    if (editState.publishingBlocked || ! onOutputTrimChanged)
        return;
    // Both values go out whichever control moved.
    onOutputTrimChanged (MainViewEditState::outputVolumeDbForValue (volumeControl.getValue()),
                         MainViewEditState::outputPanForValue (panControl.getValue()));
}

void MainView::handlePitchBendControlChanged()
{
    updatePitchBendControlDisplays();
    publishPitchBendRanges();
}

void MainView::publishPitchBendRanges()
{
    if (editState.publishingBlocked || ! onGlobalRuntimeSettingsChanged)
        return;
    // Only the two ranges carry meaning in the global record; everything else keeps its default.
    onGlobalRuntimeSettingsChanged (editState.makePitchBendRecord());
}

void MainView::setOutputTrimSettings (double gainDb, double pan, bool)
{
    editState.setOutputTrimSettings (gainDb, pan);
}
} // namespace velmora::ui

#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/kit/Theme.h"
#include "ui/plugineditor/EditorSizeRules.h"

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using VelmoraAudioProcessorEditor = EditorTest;
using VelmoraAudioProcessorEditorDisplay = EditorTest;

juce::String eightGroups()
{
    juce::String text = "// Velmora: Tone\n";
    for (int g = 0; g < 8; ++g)
        text << "<group> group_label=\"Group " << juce::String::charToString ((juce::juce_wchar) ('A' + g)) << "\"\n"
             << "<region> sample=sine.wav lokey=" << 36 + 6 * g << " hikey=" << 41 + 6 * g << "\n";
    return text;
}

bool isFrame (juce::uint32 argb)
{
    return nearlyEqual (juce::Colour (argb), juce::Colour (0xFF050505), 1);
}
} // namespace

/** The whole window at 100 and 70 %, with an instrument of eight groups: its size, the canvas, the
    header's gradient and frame and the content frame at the layout's rectangles. */
TEST_F (VelmoraAudioProcessorEditor, WindowAtOneHundredAndSeventyPercent)
{
    writeSine ("sine.wav", 440.0);
    auto processor = makePrepared (sampleRate, blockSize);
    loadSfz (*processor, eightGroups());

    for (const auto& [percent, w, h] : { std::tuple{ 100, 1500, 1006 }, std::tuple{ 70, 1050, 704 } })
    {
        SCOPED_TRACE (percent);
        ui_settings::Settings settings;
        settings.interfaceSizePreferenceSet = true;
        settings.interfaceSizePercent = percent;
        ui_settings::save (settings);

        auto editor = makeEditor (*processor);
        pumpMessages();
        ASSERT_EQ (editor->getWidth(), w);
        ASSERT_EQ (editor->getHeight(), h);
        const auto image = paintSnapshot (*editor);
        EXPECT_TRUE (saveSnapshotAs (image, "VelmoraAudioProcessorEditor", "window-" + juce::String (percent) + ".png")
                         .existsAsFile());

        auto& view = editor->getMainView();
        const auto layout = MainViewLayout::calculate (view.getLocalBounds(), view.getUiScale());
        EXPECT_EQ (hexArgb (argbAt (image, 2, h / 2)), hexArgb (Theme::mainCanvasBg.getARGB()));

        for (auto r : { layout.header, layout.content })
        {
            EXPECT_TRUE (isFrame (argbAt (image, r.getX(), r.getCentreY()))) << r.toString();
            EXPECT_TRUE (isFrame (argbAt (image, r.getRight() - 1, r.getCentreY()))) << r.toString();
            EXPECT_TRUE (isFrame (argbAt (image, r.getCentreX(), r.getBottom() - 1))) << r.toString();
            EXPECT_EQ (hexArgb (argbAt (image, r.getX() - 1, r.getCentreY())), hexArgb (Theme::mainCanvasBg.getARGB()))
                << "one pixel outside " << r.toString();
        }
        const auto x = layout.header.getX() + layout.pitchBendLabel.getRight() + 4;
        const auto top = juce::Colour (argbAt (image, x, layout.header.getY() + 3));
        const auto low = juce::Colour (argbAt (image, x, layout.header.getBottom() - 3));
        EXPECT_TRUE (nearlyEqual (top, Theme::topPanelGradientTop, 1)) << hexArgb (top.getARGB());
        EXPECT_TRUE (nearlyEqual (low, Theme::topPanelBg, 1)) << hexArgb (low.getARGB());

        if (percent == 100)
        {
            EXPECT_EQ (layout.header, juce::Rectangle<int> (8, 8, 738, 149));
            EXPECT_EQ (layout.content, juce::Rectangle<int> (8, 165, 1253, 833));
        }
    }
}

/** On a real display with no stored size: the largest of 100, 90, 80 and 70 % that fits it. */
TEST_F (VelmoraAudioProcessorEditorDisplay, TheFirstSizeFitsTheDisplay)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto processor = makePrepared (sampleRate, blockSize);
    ui::VelmoraAudioProcessorEditor::Options options;
    options.startTimer = false;
    auto editor = std::make_unique<ui::VelmoraAudioProcessorEditor> (*processor, options);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto expected = editor_size::initialPercentForDisplay (display->userArea);
    EXPECT_EQ (editor->getInterfaceSizePercent(), expected);
    EXPECT_EQ (editor->getWidth(), editor_size::sizeForPercent (expected).x);

    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    pumpMessages (100);
    EXPECT_TRUE (editor->isShowing());
    editor->removeFromDesktop();
    editor.reset();
    EXPECT_TRUE (ui_settings::load().interfaceSizePreferenceSet) << "the choice is stored";
    EXPECT_EQ (ui_settings::load().interfaceSizePercent, expected);
}
} // namespace velmora::ui::test

namespace velmora::ui::test
{
/** A drum kit whose notes cycle: the note settings show each note's round robin as the file has it
    from the first look, before the note is clicked or played. */
TEST_F (VelmoraAudioProcessorEditor, ADrumNoteShowsItsRoundRobinAsLoaded)
{
    writeSine ("sine.wav", 440.0);
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    // Loaded while the editor is open, as a host's state or the file commands load: the timer takes it over.
    const auto file = files.writeText (
        "kit.sfz", "// Velmora: Drums\n<group> seq_length=2\n<region> sample=sine.wav key=36 seq_position=1\n"
                   "<region> sample=sine.wav key=36 seq_position=2\n<group>\n<region> sample=sine.wav key=38\n");
    juce::String loadError, loadWarnings;
    ASSERT_TRUE (processor->prepareSfzFileForDeferredActivation (file, InstrumentPlaybackMode::drums, &loadError,
                                                                 &loadWarnings, {}, {}, {}))
        << loadError;
    render (*processor, blockSize); // the audio thread swaps it in
    editor->runTimerTick();
    pumpMessages();
    auto& view = editor->getMainView();
    auto& state = view.getEditState();
    auto& panel = view.getGroupSettingsPanel();
    ASSERT_TRUE (state.drumModeActive);
    ASSERT_EQ (state.focusedDrumNote, 36);
    EXPECT_EQ (panel.roundRobinField.comboBox.getText(), "Sequential");
    EXPECT_TRUE (saveSnapshotAs (paintSnapshot (panel), "VelmoraAudioProcessorEditor", "drum-note-round-robin.png")
                     .existsAsFile());

    // Another note and back: each shows its own.
    state.handleDrumNotesSelected (38, { 38 });
    EXPECT_EQ (panel.roundRobinField.comboBox.getText(), "Off");
    state.handleDrumNotesSelected (36, { 36 });
    EXPECT_EQ (panel.roundRobinField.comboBox.getText(), "Sequential");
}
} // namespace velmora::ui::test

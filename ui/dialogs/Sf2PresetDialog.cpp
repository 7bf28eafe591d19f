#include "ui/dialogs/Sf2PresetDialog.h"

#include "ui/dialogs/DialogStyle.h"
#include "ui/kit/SFZLookAndFeel.h"
#include "ui/kit/TableStyle.h"
#include "ui/kit/Theme.h"

#include <algorithm>
#include <tuple>

namespace velmora::ui
{
using brevont::ui::Theme;

namespace
{
constexpr int nameColumn = 2, bankColumn = 3, presetColumn = 4;

/** The chooser's own touches: its buttons' text grows with the dialog's scale (14 x scale, bold), and the
    table header uses the tables' font and sort badge in the header's highlight hue, so the sort direction
    reads on the dark header. */
class PresetDialogLookAndFeel : public SFZLookAndFeel
{
public:
    juce::Font getTextButtonFont (juce::TextButton& button, int) override
    {
        const auto* top = button.getTopLevelComponent();
        return dialogFont (14.0f * dialogScaleFor (top != nullptr ? top->getWidth() : 1500), true);
    }

    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name, int,
                                int width, int height, bool over, bool down, int flags) override
    {
        const auto highlight = header.findColour (juce::TableHeaderComponent::highlightColourId);
        if (down)
            g.fillAll (highlight);
        else if (over)
            g.fillAll (highlight.withMultipliedAlpha (0.625f));
        const auto* top = header.getTopLevelComponent();
        const auto scale = dialogScaleFor (top != nullptr ? top->getWidth() : width);
        juce::Rectangle<int> area (width, height);
        const auto sorted = (flags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0;
        if (sorted)
        {
            const auto badge = brevont::ui::TableStyle::sortMarkerBadge (area, scale);
            brevont::ui::TableStyle::paintSortMarker (g, area, highlight.withAlpha (1.0f),
                                                      (flags & juce::TableHeaderComponent::sortedForwards) != 0, scale);
            area.setRight (std::max (area.getX(), badge.getX()));
        }
        g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
        g.setFont (brevont::ui::TableStyle::font (scale, true));
        g.drawFittedText (name, area.reduced (designLength (8.0f, scale), 0), juce::Justification::centredLeft, 1);
    }
};
} // namespace

void sortPresetChoices (std::vector<sf2::PresetChoice>& presets, int columnId, bool ascending)
{
    if (columnId != bankColumn && columnId != presetColumn)
        return;
    const auto key = [columnId] (const sf2::PresetChoice& p) {
        const auto first = columnId == bankColumn ? p.bank : p.presetNumber;
        const auto second = columnId == bankColumn ? p.presetNumber : p.bank;
        return std::make_tuple (first, second);
    };
    std::stable_sort (presets.begin(), presets.end(), [&] (const auto& a, const auto& b) {
        const auto ka = key (a), kb = key (b);
        if (ka != kb)
            return ascending ? ka < kb : kb < ka;
        const auto names = a.name.compareIgnoreCase (b.name);
        return ascending ? names < 0 : names > 0;
    });
}

Sf2PresetDialog::Sf2PresetDialog()
{
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setColour (juce::ListBox::outlineColourId, Theme::popupPanelOutline);
    table.setColour (juce::ListBox::textColourId, Theme::interfaceText);
    addPresetColumns();
    auto& header = table.getHeader();
    dialogLook = std::make_unique<PresetDialogLookAndFeel>();
    header.setLookAndFeel (dialogLook.get());
    header.setStretchToFitActive (true);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xFF181818));
    header.setColour (juce::TableHeaderComponent::textColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0xE0));
    header.setColour (juce::TableHeaderComponent::outlineColourId, Theme::popupPanelOutline.withAlpha ((juce::uint8) 0xCC));
    header.setColour (juce::TableHeaderComponent::highlightColourId, Theme::accentPrimary.withAlpha ((juce::uint8) 0x42));
    table.setRowHeight (29);
    table.setHeaderHeight (30);

    noteKeyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xFFE6E6E0));
    noteKeyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colours::black);
    noteKeyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, juce::Colour (0xFF121212));
    noteKeyboard.setHighlightColour (Theme::accentGroup);

    for (auto* b : { &loadButton, &cancelButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->setLookAndFeel (dialogLook.get());
        b->setColour (juce::TextButton::buttonColourId, Theme::dialogButtonBg);
        b->setColour (juce::TextButton::buttonOnColourId, Theme::accentPrimary.withAlpha ((juce::uint8) 0x7A));
        b->setColour (juce::TextButton::textColourOffId, Theme::interfaceText);
        b->setColour (juce::TextButton::textColourOnId, Theme::interfaceText);
    }
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    addAndMakeVisible (table);
    addAndMakeVisible (loadButton);
    addAndMakeVisible (cancelButton);
    addChildComponent (noteKeyboard);
    loadButton.onClick = [this] { confirmSelection(); };
    cancelButton.onClick = [this] { hide(); };
    setVisible (false);
}

Sf2PresetDialog::~Sf2PresetDialog()
{
    table.getHeader().setLookAndFeel (nullptr);
    loadButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void Sf2PresetDialog::addPresetColumns()
{
    using H = juce::TableHeaderComponent;
    auto& header = table.getHeader();
    header.addColumn ("Preset Name", nameColumn, 430, 160, 2000, H::visible);
    header.addColumn ("Bank", bankColumn, 110, 80, 160, H::visible | H::sortable);
    header.addColumn ("Preset", presetColumn, 110, 80, 160, H::visible | H::sortable);
}

Sf2PresetDialog::Mode Sf2PresetDialog::getMode() const noexcept
{
    if (onPresetChosen)
        return Mode::preset;
    if (onGroupChosen)
        return Mode::group;
    if (onNotesChosen)
        return Mode::note;
    return Mode::none;
}

float Sf2PresetDialog::getScale() const noexcept
{
    return dialogScaleFor (getWidth());
}

int Sf2PresetDialog::r (float v) const
{
    return designLength (v, getScale());
}

void Sf2PresetDialog::setAccent (juce::Colour accent, bool tableMode)
{
    table.setVisible (tableMode);
    noteKeyboard.setVisible (! tableMode);
    loadButton.setColour (juce::TextButton::buttonOnColourId, accent.withAlpha ((juce::uint8) 0x7A));
    if (tableMode)
        table.getHeader().setColour (juce::TableHeaderComponent::highlightColourId, accent.withAlpha ((juce::uint8) 0x42));
}

void Sf2PresetDialog::selectFirstRow()
{
    if (getNumRows() > 0)
        table.selectRow (0);
    else
        table.deselectAllRows();
    loadButton.setEnabled (table.getNumSelectedRows() > 0);
}

void Sf2PresetDialog::present()
{
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
    resized();
    repaint();
}

void Sf2PresetDialog::dropPendingPresetChoice()
{
    auto cancelled = std::exchange (onPresetCancelled, nullptr);
    if (std::exchange (onPresetChosen, nullptr) != nullptr && cancelled != nullptr)
        cancelled();
}

void Sf2PresetDialog::showPresetChoices (const juce::File& soundFont, std::vector<sf2::PresetChoice> choices,
                                         std::function<void (int)> action, std::function<void()> cancelled)
{
    dropPendingPresetChoice();
    onPresetCancelled = std::move (cancelled);
    subtitle = soundFont.getFileName();
    title = "Select SoundFont Preset";
    presets = std::move (choices);
    groupNames.clear();
    onPresetChosen = std::move (action);
    onGroupChosen = nullptr;
    onNotesChosen = nullptr;
    setAccent (Theme::accentPrimary, true);
    loadButton.setButtonText ("Load");
    auto& header = table.getHeader();
    header.removeAllColumns();
    addPresetColumns();
    header.setSortColumnId (bankColumn, true);
    // The header tells the model about the new sort order asynchronously; the rows are sorted now, so the
    // list is in order as soon as it shows (the later notification sorts them again, to the same order).
    sortOrderChanged (bankColumn, true);
    present();
}

void Sf2PresetDialog::showGroupChoices (const juce::File& sfzFile, const juce::StringArray& names,
                                        std::function<void (const juce::String&)> action)
{
    dropPendingPresetChoice();
    subtitle = sfzFile.getFileNameWithoutExtension();
    title = "Select Group to Import";
    presets.clear();
    groupNames = names;
    onGroupChosen = std::move (action);
    onPresetChosen = nullptr;
    onNotesChosen = nullptr;
    setAccent (Theme::accentGroup, true);
    loadButton.setButtonText ("Import");
    auto& header = table.getHeader();
    header.removeAllColumns();
    header.addColumn ("Available Groups", nameColumn, 650, 180, 2000, juce::TableHeaderComponent::visible);
    table.updateContent();
    selectFirstRow();
    present();
}

void Sf2PresetDialog::showNoteChoices (const juce::File& sfzFile, const std::vector<int>& availableNotes,
                                       std::function<void (const std::vector<int>&)> action)
{
    dropPendingPresetChoice();
    subtitle = sfzFile.getFileNameWithoutExtension();
    title = "Select Notes to Import";
    presets.clear();
    groupNames.clear();
    onNotesChosen = std::move (action);
    onPresetChosen = nullptr;
    onGroupChosen = nullptr;
    setAccent (Theme::accentGroup, false);
    loadButton.setButtonText ("Import");
    table.updateContent();
    noteKeyboard.setAvailableNotes (availableNotes);
    if (! availableNotes.empty())
        noteKeyboard.setSelectedNote (juce::jlimit (0, 127, availableNotes.front()));
    loadButton.setEnabled (! availableNotes.empty());
    present();
}

void Sf2PresetDialog::hide()
{
    auto cancelled = std::exchange (onPresetCancelled, nullptr);
    const auto presetWasPending = std::exchange (onPresetChosen, nullptr) != nullptr;
    onGroupChosen = nullptr;
    onNotesChosen = nullptr;
    presets.clear();
    groupNames.clear();
    noteKeyboard.setVisible (false);
    table.updateContent();
    table.deselectAllRows();
    setVisible (false);

    if (presetWasPending && cancelled != nullptr)
        cancelled();
}

void Sf2PresetDialog::confirmSelection()
{
    const auto row = table.getSelectedRow();
    switch (getMode())
    {
        case Mode::group:
            if (juce::isPositiveAndBelow (row, groupNames.size()))
            {
                const auto name = groupNames[row];
                auto action = std::exchange (onGroupChosen, nullptr);
                hide();
                action (name);
            }
            break;
        case Mode::note:
            if (! noteKeyboard.getSelectedNotes().empty())
            {
                const auto notes = noteKeyboard.getSelectedNotes();
                auto action = std::exchange (onNotesChosen, nullptr);
                hide();
                action (notes);
            }
            break;
        case Mode::preset:
            if (juce::isPositiveAndBelow (row, (int) presets.size()))
            {
                const auto index = presets[(size_t) row].presetIndex;
                auto action = std::exchange (onPresetChosen, nullptr);
                onPresetCancelled = nullptr;
                hide();
                action (index);
            }
            break;
        case Mode::none: break;
    }
}

bool Sf2PresetDialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        confirmSelection();
        return true;
    }
    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        hide();
        return true;
    }
    return false;
}

bool Sf2PresetDialog::hitTest (int x, int y)
{
    return getMode() == Mode::preset || panelBounds.contains (x, y);
}

void Sf2PresetDialog::resized()
{
    const auto mode = getMode();
    const auto w = getWidth(), h = getHeight();
    const auto groups = std::min (groupNames.size(), 6);
    const auto wantedW = r (mode == Mode::group ? 560.0f : mode == Mode::note ? 1100.0f : 1040.0f);
    const auto wantedH = r (mode == Mode::group ? 190.0f + 29.0f * (float) groups : mode == Mode::note ? 260.0f : 680.0f);
    const auto minW = r (mode == Mode::group ? 400.0f : mode == Mode::note ? 760.0f : 420.0f);
    const auto minH = r (mode == Mode::group ? 220.0f : mode == Mode::note ? 252.0f : 300.0f);
    const auto panelW = std::max (std::min (wantedW, w - r (56)), minW);
    const auto panelH = std::max (std::min (wantedH, h - r (56)), minH);
    panelBounds = { w / 2 - panelW / 2, h / 2 - panelH / 2, panelW, panelH };

    auto inner = panelBounds.reduced (r (24), r (18));
    inner.removeFromTop (std::min (inner.getHeight(), r (mode == Mode::note ? 70.0f : 52.0f)));
    auto buttons = inner.removeFromBottom (std::min (inner.getHeight(), r (34)));
    loadButton.setBounds (buttons.removeFromRight (std::min (buttons.getWidth(), r (112))));
    buttons.removeFromRight (std::min (buttons.getWidth(), r (10)));
    cancelButton.setBounds (buttons.removeFromRight (std::min (buttons.getWidth(), r (112))));
    inner.removeFromBottom (std::min (inner.getHeight(), r (12)));
    const auto content = inner;

    if (mode == Mode::note)
    {
        const auto keyboardHeight = std::max (0, std::min (content.getHeight(), r (100)) - 2 * r (4));
        noteKeyboard.setBounds (content.getX(), content.getY() + r (4), content.getWidth(), keyboardHeight);
        noteKeyboard.setKeyWidth (std::max (7.0f, (float) content.getWidth() / 75.0f));
    }
    else
        table.setBounds (content);
    table.setRowHeight (r (29));
    table.setHeaderHeight (r (30));
}

void Sf2PresetDialog::paint (juce::Graphics& g)
{
    const auto s = getScale();
    const auto mode = getMode();
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x61));
    const auto shape = halfPixelInside (panelBounds);
    g.setColour (Theme::dialogPanelBg.withAlpha ((juce::uint8) 0xF7));
    g.fillRoundedRectangle (shape, 6.0f * s);
    g.setColour (mode == Mode::preset ? Theme::accentPrimary : Theme::accentGroup);
    g.drawRoundedRectangle (shape, 6.0f * s, std::max (1.5f * s, 1.5f));

    auto inner = panelBounds.reduced (r (24), r (18));
    g.setFont (dialogFont (16.0f * s, true));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xF5));
    g.drawText (title, inner.removeFromTop (std::min (inner.getHeight(), r (24))), juce::Justification::centredLeft, false);

    g.setFont (dialogFont (14.0f * s, false));
    if (mode == Mode::note)
    {
        inner.removeFromTop (std::min (inner.getHeight(), r (12)));
        g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0x94));
        g.drawText (noteHint, inner.removeFromTop (std::min (inner.getHeight(), r (20))),
                    juce::Justification::centredLeft, true);
    }
    else
    {
        inner.removeFromTop (std::min (inner.getHeight(), r (4)));
        g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xAD));
        g.drawText (subtitle, inner.removeFromTop (std::min (inner.getHeight(), r (19))),
                    juce::Justification::centredLeft, true);
    }
}

int Sf2PresetDialog::getNumRows()
{
    switch (getMode())
    {
        case Mode::group: return groupNames.size();
        case Mode::preset: return (int) presets.size();
        case Mode::note:
        case Mode::none: break;
    }
    return 0;
}

void Sf2PresetDialog::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    if (selected)
        g.fillAll ((getMode() == Mode::preset ? Theme::accentPrimary : Theme::accentGroup).withAlpha ((juce::uint8) 0x52));
    else
        g.fillAll (juce::Colour (row % 2 == 1 ? 0xFF1A1A1A : 0xFF141414));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x57));
    g.fillRect (0, height - 1, width, 1);
}

void Sf2PresetDialog::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto mode = getMode();
    juce::String text;
    auto justification = juce::Justification::centredLeft;
    if (mode == Mode::preset && juce::isPositiveAndBelow (row, (int) presets.size()))
    {
        const auto& preset = presets[(size_t) row];
        if (columnId == nameColumn)
            text = preset.name;
        else
        {
            text = juce::String (columnId == bankColumn ? preset.bank : preset.presetNumber);
            justification = juce::Justification::centred;
        }
    }
    else if (mode == Mode::group && juce::isPositiveAndBelow (row, groupNames.size()) && columnId == nameColumn)
        text = groupNames[row];
    else
        return;
    g.setFont (dialogFont (14.0f * getScale(), false));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xEB));
    const auto x = r (9);
    g.drawText (text, x, 0, std::max (0, width - r (12) - x), height, justification, true);
}

void Sf2PresetDialog::selectedRowsChanged (int)
{
    loadButton.setEnabled (table.getNumSelectedRows() > 0);
}

void Sf2PresetDialog::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    table.selectRow (row);
    confirmSelection();
}

void Sf2PresetDialog::sortOrderChanged (int columnId, bool ascending)
{
    if ((columnId != bankColumn && columnId != presetColumn) || getMode() == Mode::group)
        return;
    sortPresetChoices (presets, columnId, ascending);
    table.updateContent();
    selectFirstRow();
}
} // namespace velmora::ui

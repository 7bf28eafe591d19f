#include "ui/tuning/MicrotuningScaleKeyCell.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"
#include "ui/kit/Theme.h"
#include "ui/widgets/ValueEditDialog.h"

#include <gtest/gtest.h>

namespace velmora::ui
{
using brevont::ui::Theme;
}

namespace velmora::ui
{
namespace
{
using test::SyntheticMouse;

struct CellFixture
{
    CellFixture (const char* name = "C#", bool black = true)
        : cell (name, black)
    {
        window.setSize (300, 500);
        cell.setBounds (20, 30, 73, 281);
        window.addAndMakeVisible (cell);
        cell.onCentsChanged = [this] { ++changes; };
    }

    juce::Component window;
    MicrotuningScaleKeyCell cell;
    SyntheticMouse mouse;
    int changes = 0;
};

TEST (MicrotuningScaleKeyCell, ValueText)
{
    // Scales give their offsets to the hundredth (Kirnberger III's E is -13.69): the cell shows them so.
    const std::pair<double, const char*> cases[] = { { 0.0, "0" },        { 0.004, "0" },      { -0.004, "0" },
                                                     { 13.69, "+13.69" }, { 12.5, "+12.5" },   { -7.0, "-7" },
                                                     { -9.7795, "-9.78" }, { 0.49, "+0.49" }, { 1200.0, "+1200" },
                                                     { -3.9099999, "-3.91" } };
    for (const auto& [cents, text] : cases)
        EXPECT_EQ (MicrotuningScaleKeyCell::formatCents (cents), text) << cents;
}

TEST (MicrotuningScaleKeyCell, DragMeasuresFromThePressInWholeCents)
{
    struct Case
    {
        float dy;      // pointer movement, positive down
        double cents; // the value after the drag, from 0
        int changes;  // over two drag steps, the first halfway
    };
    const Case cases[] = { { -9.0f, 10.0, 2 }, { 90.0f, -100.0, 2 }, { -5000.0f, 1200.0, 1 }, { 5000.0f, -1200.0, 1 },
                           { 0.0f, 0.0, 0 },   { -0.4f, 0.0, 0 } };
    for (const auto& c : cases)
    {
        CellFixture f;
        f.mouse.press (f.cell, { 30, 100 });
        f.mouse.drag ({ 30, 100 + c.dy / 2 });
        f.mouse.drag ({ 30, 100 + c.dy });
        f.mouse.release ({ 30, 100 + c.dy });
        EXPECT_EQ (f.cell.centsValue, c.cents) << c.dy;
        EXPECT_EQ (f.changes, c.changes) << c.dy;
    }

    // A drag with the popup button, or one that started on a disabled cell, changes nothing.
    CellFixture f;
    f.cell.setEnabled (false);
    f.mouse.press (f.cell, { 30, 100 });
    f.mouse.drag ({ 30, 10 });
    f.mouse.release ({ 30, 10 });
    f.mouse.doubleClick (f.cell, { 30, 10 });
    EXPECT_EQ (f.cell.centsValue, 0.0);
    EXPECT_EQ (f.changes, 0);
    EXPECT_EQ (ValueEditDialog::getCurrent(), nullptr);
    f.mouse.press (f.cell, { 30, 100 }, SyntheticMouse::right);
    EXPECT_EQ (ValueEditDialog::getCurrent(), nullptr);
    f.mouse.release ({ 30, 100 });
}

TEST (MicrotuningScaleKeyCell, DoubleClickReturnsToZeroOnce)
{
    CellFixture f;
    f.mouse.doubleClick (f.cell, { 30, 100 });
    EXPECT_EQ (f.changes, 0);

    f.cell.centsValue = -37.0; // set by the editor: fires nothing
    f.mouse.doubleClick (f.cell, { 30, 100 });
    EXPECT_EQ (f.cell.centsValue, 0.0);
    EXPECT_EQ (f.changes, 1);
}

TEST (MicrotuningScaleKeyCell, TypedCents)
{
    struct Case
    {
        const char* typed;
        double cents; // from a value of 7
        int changes;
    };
    const Case cases[] = { { "12.5", 13.0, 1 }, { "+30", 30.0, 1 }, { "-2000", -1200.0, 1 }, { " 7 ", 7.0, 0 },
                           { "abc", 7.0, 0 },   { "   ", 7.0, 0 },   { "", 7.0, 0 } };
    for (const auto& c : cases)
    {
        CellFixture f;
        f.cell.centsValue = 7.0;
        f.mouse.press (f.cell, { 30, 100 }, SyntheticMouse::right);
        f.mouse.release ({ 30, 100 });
        auto* dialog = ValueEditDialog::getCurrent();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getTitleLabel().getText(), "C# Cents");
        EXPECT_EQ (dialog->getEditor().getText(), "+7");
        // The field lies over the value box it edits.
        const auto box = f.window.getLocalArea (&f.cell, f.cell.getValueBox().getSmallestIntegerContainer());
        EXPECT_TRUE (dialog->getBounds().contains (box.getCentre())) << dialog->getBounds().toString() << " over " << box.toString();
        dialog->getEditor().setText (c.typed, false);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        test::pumpMessages();
        EXPECT_EQ (f.cell.centsValue, c.cents) << c.typed;
        EXPECT_EQ (f.changes, c.changes) << c.typed;
    }
}

TEST (MicrotuningScaleKeyCell, ValueBoxAndPaintAtEveryScale)
{
    for (const auto scale : { 0.5f, 1.0f, 2.0f })
    {
        for (const bool black : { true, false })
        {
            MicrotuningScaleKeyCell cell (black ? "C#" : "C", black);
            cell.uiScale = scale;
            cell.setSize (black ? 73 : 118, black ? 281 : 401);
            const auto box = cell.getValueBox();
            EXPECT_GE (box.getWidth(), 13.0f);
            EXPECT_GE (box.getY(), 0.0f);
            EXPECT_LE (box.getBottom(), (float) cell.getHeight());
        }
    }

    // A narrow cell at half scale still keeps a 13-pixel value box.
    MicrotuningScaleKeyCell narrow ("D#", true);
    narrow.uiScale = 0.5f;
    narrow.setSize (10, 140);
    EXPECT_GE (narrow.getValueBox().getWidth(), 13.0f);

    MicrotuningScaleKeyCell white ("C", false);
    white.setSize (118, 401);
    white.centsValue = 14.0;
    const auto image = test::snapshot (white, "white");
    const auto box = white.getValueBox().toNearestInt();
    EXPECT_EQ (test::argbAt (image, box.getCentreX() - 20, box.getCentreY()), 0xff1e1e1eu);
    // The outline straddles the box edge in the accent at 0x8c: a warm tint, not the grey fill or body.
    const juce::Colour edge (test::argbAt (image, box.getX(), box.getCentreY()));
    EXPECT_GT ((int) edge.getRed() - (int) edge.getBlue(), 20) << test::hexArgb (edge.getARGB());

    MicrotuningScaleKeyCell black ("C#", true);
    black.setSize (73, 281);
    black.centsValue = -7.0;
    test::snapshot (black, "black");
    black.setEnabled (false);
    test::snapshot (black, "disabled");
}
} // namespace
} // namespace velmora::ui

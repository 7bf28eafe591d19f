#include "ui/widgets/EnvelopeParameterControl.h"

#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::ui::test
{
namespace
{
/** A box in a window-like parent (the typed-entry popup opens over the top-level component), with its
    callbacks recorded. */
struct BoxFixture
{
    juce::Component window;
    std::unique_ptr<EnvelopeParameterControl> box = std::make_unique<EnvelopeParameterControl> ("Cutoff");
    std::vector<float> changes;
    SyntheticMouse mouse;

    BoxFixture()
    {
        window.setSize (300, 200);
        box->setBounds (20, 20, 120, 26);
        window.addAndMakeVisible (*box);
        box->onValueChange = [this] (float v) { changes.push_back (v); };
    }

    ~BoxFixture()
    {
        if (auto* dialog = ValueEditDialog::getCurrent())
            dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages();
    }

    /** Right-click, type text, press Return. */
    void type (const juce::String& text)
    {
        mouse.click (*box, { 10, 10 }, SyntheticMouse::right);
        auto* dialog = ValueEditDialog::getCurrent();
        ASSERT_NE (dialog, nullptr);
        dialog->getEditor().setText (text, false);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
    }

    void dragBy (int dy)
    {
        mouse.press (*box, { 10, 10 });
        mouse.drag ({ 10, 10.0f + (float) dy });
        mouse.release ({ 10, 10.0f + (float) dy });
    }
};

TEST (EnvelopeParameterControl, DragFollowsTheTotalTravelAndReportsOnlyChanges)
{
    const struct
    {
        bool inverted;
        float pixelsPerRange;
        std::vector<int> path; // pointer y offsets from the press, in order
        std::vector<float> expectedChanges;
    } cases[] = {
        { false, 180, { -90 }, { 0.5f } },
        { false, 180, { -180, -250, -300 }, { 1.0f } }, // past the end: no more callbacks
        { true, 180, { 90 }, { 0.5f } },
        { true, 180, { -90 }, {} },                     // inverted: up lowers, already 0
        { false, 180, { -90, -45, -90 }, { 0.5f, 0.25f, 0.5f } },
        { false, 400, { -100 }, { 0.25f } },
    };
    for (const auto& c : cases)
    {
        BoxFixture f;
        f.box->setInvertedDrag (c.inverted);
        f.box->setDragPixelsPerRange (c.pixelsPerRange);
        f.mouse.press (*f.box, { 10, 10 });
        for (const auto dy : c.path)
            f.mouse.drag ({ 10, 10.0f + (float) dy });
        f.mouse.release ({ 10, 10.0f + (float) c.path.back() });
        ASSERT_EQ (f.changes.size(), c.expectedChanges.size()) << c.path.front();
        for (size_t i = 0; i < c.expectedChanges.size(); ++i)
            EXPECT_FLOAT_EQ (f.changes[i], c.expectedChanges[i]);
        if (! c.expectedChanges.empty())
            EXPECT_FLOAT_EQ (f.box->getValue(), c.expectedChanges.back());
    }
}

TEST (EnvelopeParameterControl, ReleaseWhereNoMotionWentIsTheDragsLastStep)
{
    // A flick to the bottom: the last motion event stops at 20 % and the release comes at the end of
    // the travel. The box keeps, and shows, the value where the pointer let go.
    BoxFixture f;
    f.box->setValue (0.5f);
    f.box->onValueChange = [&f] (float v)
    {
        f.changes.push_back (v);
        f.box->setValueText (juce::String (juce::roundToInt (v * 100.0f)) + " %");
    };
    f.mouse.press (*f.box, { 10, 10 });
    f.mouse.drag ({ 10, 10.0f + 54.0f });
    EXPECT_EQ (f.box->getValueText(), "20 %");
    f.mouse.release ({ 10, 10.0f + 400.0f });
    EXPECT_FLOAT_EQ (f.box->getValue(), 0.0f);
    EXPECT_EQ (f.box->getValueText(), "0 %");
    EXPECT_EQ (f.changes.size(), 2u);

    // A click without a drag changes nothing, wherever the toolkit reports the release.
    f.changes.clear();
    f.mouse.click (*f.box, { 10, 10 });
    EXPECT_TRUE (f.changes.empty());
}

TEST (EnvelopeParameterControl, PressClearsMixedAndDoubleClickRestoresTheDefault)
{
    BoxFixture f;
    f.box->setMixed (true);
    f.mouse.press (*f.box, { 10, 10 });
    EXPECT_FALSE (f.box->isMixed());
    f.mouse.release ({ 10, 10 });

    f.box->setValue (0.8f);
    f.box->setDefaultValue (1.7f); // applied limited to 0 ... 1
    f.mouse.doubleClick (*f.box, { 10, 10 });
    EXPECT_EQ (f.changes, std::vector<float> { 1.0f });
    f.mouse.doubleClick (*f.box, { 10, 10 }); // already there: no callback
    EXPECT_EQ (f.changes.size(), 1u);
}

TEST (EnvelopeParameterControl, TypedEntryGoesThroughParserReaderOrRawHandler)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    enum Mode
    {
        plainReader,
        halfParser,  // a parser that halves what it reads, refusing "no"
        nanParser,
    };
    const struct
    {
        Mode mode;
        const char* text;
        std::optional<float> expected; // none: no change and no callback
    } cases[] = {
        { plainReader, "   ", std::nullopt },  { plainReader, "0.25abc", 0.25f }, { plainReader, "abc", std::nullopt },
        { plainReader, "nan", std::nullopt },  { plainReader, "inf", std::nullopt }, { plainReader, "1e999", std::nullopt },
        { plainReader, "7", 1.0f },            { plainReader, "-3", std::nullopt }, // limited to 0, the value: no callback
        { halfParser, "no", std::nullopt },    { halfParser, "3", 1.0f },          // 1.5 is limited to 1
        { halfParser, "0.5", 0.25f },          { nanParser, "1", std::nullopt },
    };
    for (const auto& c : cases)
    {
        BoxFixture f;
        if (c.mode == halfParser)
            f.box->setValueTextEditor ({},
                                       [] (const juce::String& t) -> std::optional<float>
                                       {
                                           if (t == "no")
                                               return std::nullopt;
                                           return t.getFloatValue() / 2.0f;
                                       });
        if (c.mode == nanParser)
            f.box->setValueTextEditor ({}, [nan] (const juce::String&) { return std::optional<float> (nan); });
        f.type (c.text);
        EXPECT_FALSE (f.box->isEditing()) << c.text;
        if (c.expected)
        {
            EXPECT_EQ (f.changes, std::vector<float> { *c.expected }) << c.text;
            EXPECT_FLOAT_EQ (f.box->getValue(), *c.expected) << c.text;
        }
        else
        {
            EXPECT_TRUE (f.changes.empty()) << c.text;
            EXPECT_EQ (f.box->getValue(), 0.0f) << c.text;
        }
    }
}

TEST (EnvelopeParameterControl, RawHandlerTakesTheTextAndTheParserReplacesIt)
{
    BoxFixture f;
    std::vector<juce::String> raw;
    f.box->setRawValueTextEditor ([] (float v) { return juce::String (v * 10.0f) + " s"; },
                                  [&raw] (const juce::String& t) { raw.push_back (t); });
    f.box->setValue (0.5f);
    f.mouse.click (*f.box, { 10, 10 }, SyntheticMouse::right);
    auto* dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (f.box->isEditing());
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Cutoff");
    EXPECT_EQ (dialog->getEditor().getText(), "5 s"); // the formatter's text, not the shown one
    dialog->getEditor().setText ("0.9", false);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (raw, std::vector<juce::String> { "0.9" });
    EXPECT_EQ (f.box->getValue(), 0.5f);
    EXPECT_TRUE (f.changes.empty());

    // Installing a parser drops the raw handler.
    f.box->setValueTextEditor ({}, [] (const juce::String& t) { return std::optional<float> (t.getFloatValue()); });
    f.type ("0.9");
    EXPECT_EQ (raw.size(), 1u);
    EXPECT_EQ (f.changes, std::vector<float> { 0.9f });

    // No caption: the popup is titled "Value" and starts from the shown text.
    f.box->setLabel ({});
    f.box->setValueTextEditor ({}, {});
    f.box->setValueText ("12 ms");
    f.mouse.click (*f.box, { 10, 10 }, SyntheticMouse::right);
    dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Value");
    EXPECT_EQ (dialog->getEditor().getText(), "12 ms");

    // The box goes while its popup is open: the commit reaches nothing.
    dialog->getEditor().setText ("0.1", false);
    f.window.removeChildComponent (f.box.get());
    f.box.reset();
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (f.changes.size(), 1u);
}

TEST (EnvelopeParameterControl, LockedAndDisabledBoxesIgnoreTheMouse)
{
    for (const auto disabledParent : { false, true })
    {
        BoxFixture f;
        f.box->setValue (0.5f);
        f.box->setMixed (true);
        if (disabledParent)
            f.window.setEnabled (false);
        else
            f.box->setLocked (true);
        f.dragBy (-90);
        f.mouse.doubleClick (*f.box, { 10, 10 });
        f.mouse.click (*f.box, { 10, 10 }, SyntheticMouse::right);
        EXPECT_EQ (ValueEditDialog::getCurrent(), nullptr) << disabledParent;
        EXPECT_FALSE (f.box->isEditing());
        EXPECT_TRUE (f.box->isMixed());
        EXPECT_EQ (f.box->getValue(), 0.5f);
        EXPECT_TRUE (f.changes.empty());
    }
}

TEST (EnvelopeParameterControl, SetValueLimitsKeepsOnNaNAndNeverCallsBack)
{
    BoxFixture f;
    auto& repaints = RepaintCounter::install (*f.box);
    f.box->setValue (-0.2f);
    EXPECT_EQ (f.box->getValue(), 0.0f);
    EXPECT_EQ (repaints.count, 0); // already 0
    f.box->setValue (0.4f);
    EXPECT_EQ (repaints.count, 1);
    f.box->setValue (std::numeric_limits<float>::quiet_NaN());
    f.box->setValue (0.4f);
    EXPECT_EQ (f.box->getValue(), 0.4f);
    EXPECT_EQ (repaints.count, 1);
    f.box->setValue (7.0f);
    EXPECT_EQ (f.box->getValue(), 1.0f);
    f.box->setUiScale (1.0f);
    f.box->setMixed (false);
    f.box->setCornerStyle (0);
    f.box->setLabel ("Cutoff");
    EXPECT_EQ (repaints.count, 2); // nothing of those changed
    EXPECT_TRUE (f.changes.empty());
}

TEST (EnvelopeParameterControl, CaptionAndValueShareTheBoxShrinkingBeforeTheyShorten)
{
    // Every character half the font height wide (7 px at 14), so no font is needed.
    const auto width = [] (const juce::String& t, float h) { return 0.5f * h * (float) t.length(); };
    const struct
    {
        int boxWidth;
        float scale;
        int style;
        const char* caption;
        const char* shown;
        int pad, captionArea, valueWidth;
        float fontHeight;
        bool captionShown, valueFits;
        float cap = 0.0f;
    } cases[] = {
        // A short caption takes its own width and the gap, no more: the value keeps the rest.
        { 120, 1, 0, "A", "250ms", 6, 11, 35, 14, true, true },
        { 120, 1, 0, "Cutoff", "250ms", 6, 46, 35, 14, true, true },
        { 120, 2, 1, "D1", "10s", 8, 36, 42, 28, true, true },  // pad and gap scale; pad 4 x scale off style 0
        { 48, 1, 0, "S1", "50%", 6, 17, 19, 12.5f, true, true }, // both shrink until they fit
        { 30, 0.67f, 0, "A", "10ms", 4, 7, 15, 7.38f, true, true },
        { 40, 1, 0, "D1", "250ms", 2, 13, 23, 9, true, true },   // at the floor only with a tight padding
        { 30, 1, 0, "D1", "250ms", 2, 0, 25, 10, false, true },  // not even so: the caption goes
        { 20, 1, 0, "Resonance", "1000ms", 2, 0, 16, 9, false, false }, // the value alone too wide: squeezed
        { 120, 1, 0, "", "50%", 6, 0, 21, 14, false, true },
        { 120, 0.5f, 3, "AB", "", 2, 7, 0, 7, true, true },
        { 120, 1, 0, "A", "250ms", 6, 10, 28, 11, true, true, 11 }, // a row's shared size caps the font
        { 120, 1, 0, "A", "250ms", 6, 9, 23, 9, true, true, 4 },    // but never under the floor
    };
    for (const auto& c : cases)
    {
        const auto l = EnvelopeParameterControl::layout (c.boxWidth, c.scale, c.style, c.caption, c.shown, width, c.cap);
        const auto what = juce::String (c.caption) + " " + c.shown + " " + juce::String (c.boxWidth);
        EXPECT_EQ (l.pad, c.pad) << what;
        EXPECT_EQ (l.captionArea, c.captionArea) << what;
        EXPECT_EQ (l.valueWidth, c.valueWidth) << what;
        EXPECT_NEAR (l.fontHeight, c.fontHeight, 0.01f) << what;
        EXPECT_EQ (l.captionShown, c.captionShown) << what;
        EXPECT_EQ (l.valueFits, c.valueFits) << what;
        EXPECT_GE (l.fontHeight, EnvelopeParameterControl::minFontHeight (c.scale) - 0.001f) << what;
    }
}

TEST (EnvelopeParameterControl, PaintsCornerStylesAndTheMixedText)
{
    const auto accent = juce::Colour (0xFF3FA9F5);
    const auto render = [&accent] (int style, bool mixed, const juce::String& text)
    {
        EnvelopeParameterControl box ("D1");
        box.setSize (90, 26);
        box.setAccentColour (accent);
        box.setOutlineAlpha (1.0f);
        box.setCornerStyle (style);
        box.setValueText (text);
        box.setMixed (mixed);
        return paintSnapshot (box);
    };
    SnapshotSheet sheet (2, 4, 100, 32, juce::Colour (0xFF141414), 3.0f);
    // Top-left and top-right corner pixels: rounded corners leave them empty, square ones are outlined.
    const struct
    {
        int style;
        bool leftSquare, rightSquare;
    } styles[] = { { 0, false, false }, { 1, false, true }, { 2, true, false }, { 7, true, true } };
    int row = 0;
    for (const auto& s : styles)
    {
        const auto image = render (s.style, false, "250ms");
        sheet.add (image, 0, row++);
        const auto topLeft = juce::Colour (argbAt (image, 0, 1)), topRight = juce::Colour (argbAt (image, 89, 1));
        EXPECT_EQ (topLeft.getAlpha() > 0x80, s.leftSquare) << s.style << " " << hexArgb (topLeft.getARGB());
        EXPECT_EQ (topRight.getAlpha() > 0x80, s.rightSquare) << s.style << " " << hexArgb (topRight.getARGB());
        // The middle of the top edge is the outline in the accent; the inside is the box fill.
        EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (image, 45, 0)).withAlpha (1.0f), accent, 6))
            << hexArgb (argbAt (image, 45, 0));
        EXPECT_EQ (argbAt (image, 45, 4), EnvelopeParameterControl::boxFill);
    }
    // "MUL" replaces the value text while mixed, whatever that text is.
    const auto mixed = render (0, true, "250ms");
    sheet.add (mixed, 1, 0);
    sheet.add (render (1, true, "x"), 1, 1);
    const auto shownMul = render (0, false, "MUL");
    const auto plain = render (0, false, "250ms");
    int differentFromPlain = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 90; ++x)
        {
            EXPECT_EQ (argbAt (mixed, x, y), argbAt (shownMul, x, y));
            differentFromPlain += argbAt (mixed, x, y) != argbAt (plain, x, y) ? 1 : 0;
        }
    EXPECT_GT (differentFromPlain, 20);

    // A joined pair: style 1 beside style 2, at scale 2.
    juce::Component pair;
    pair.setSize (260, 52);
    EnvelopeParameterControl left ("S1"), right ("S2");
    for (auto* b : { &left, &right })
    {
        b->setUiScale (2.0f);
        b->setAccentColour (accent);
        b->setValueText ("75%");
        pair.addAndMakeVisible (*b);
    }
    left.setCornerStyle (1);
    right.setCornerStyle (2);
    left.setBounds (0, 0, 130, 52);
    right.setBounds (130, 0, 130, 52);
    const auto pairImage = paintSnapshot (pair);
    saveSnapshot (pairImage, "pair_x2");
    sheet.save ("states");
}
} // namespace
} // namespace velmora::ui::test

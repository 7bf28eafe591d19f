#include "ui/widgets/SfzProjectNameHeader.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/EmbeddedTypefaceCache.h"
#include "ui/kit/PanelFrame.h"
#include "ui/kit/UiMath.h"

#include <cmath>

namespace velmora::ui
{
namespace
{
// The pixel-grid face runs narrow at its nominal size; these factors make its advances and line height
// match the display the name was designed for. The editor's font is 1.3 times the display size and
// squeezed back horizontally, so its advances and line height equal those of the drawn text, whose
// glyphs are stretched 1.3 times vertically: caret and selection line up with the painted name.
constexpr float faceScale = 1.0384616f;
constexpr float editorSizeFactor = 1.3f;
constexpr float editorHorizontalScale = 0.7988166f;
constexpr float verticalStretch = 1.3f;
constexpr float kerning = 0.025f;

const juce::Colour digitalGreen { SfzProjectNameHeader::kDigitalGreen };
const juce::Colour loadingGreen { SfzProjectNameHeader::kLoadingGreen };
} // namespace

SfzProjectNameHeader::SfzProjectNameHeader()
{
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId })
        editorLookAndFeel.setColour (id, juce::Colours::transparentBlack);

    editor.setText ({}, false);
    editor.setMultiLine (false);
    editor.setLookAndFeel (&editorLookAndFeel);
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId,
                           juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                           juce::TextEditor::shadowColourId, juce::TextEditor::highlightedTextColourId })
        editor.setColour (id, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, digitalGreen.withAlpha ((juce::uint8) 0x52));
    editor.setColour (juce::CaretComponent::caretColourId, digitalGreen);
    editor.setTextToShowWhenEmpty ("Empty", digitalGreen.withAlpha ((juce::uint8) 0x40));
    editor.setJustification (juce::Justification::centred);
    editor.setFont (makeFont (24.0f));
    editor.setBorder ({});
    editor.setIndents (0, 0);
    editor.onTextChange = [this] { textChanged(); };
    editor.onReturnKey = [this] { dismissTextFocus(); };
    editor.onEscapeKey = [this] { dismissTextFocus(); };
    editor.onFocusLost = [this]
    {
        if (editor.isVisible())
            dismissTextFocus();
    };
    addAndMakeVisible (field);
    addChildComponent (editor);
    applyMarqueeTimerRule();
}

SfzProjectNameHeader::~SfzProjectNameHeader()
{
    // The view keeps a plain pointer to its mouse listeners: one left behind would be called after death.
    if (clickSource != nullptr)
        clickSource->removeMouseListener (this);
    stopTimer();
    editor.setLookAndFeel (nullptr);
}

void SfzProjectNameHeader::listenForClicksOn (juce::Component& view)
{
    if (clickSource != nullptr)
        clickSource->removeMouseListener (this);
    clickSource = &view;
    view.addMouseListener (this, true);
}

float SfzProjectNameHeader::displaySize (float editorHeight, float scale)
{
    if (editorHeight < 1.0f)
        return 24.0f;
    const auto h = editorHeight * 0.68f;
    return h < 11.0f * scale ? 11.0f * scale : juce::jmin (h, 24.0f * scale);
}

float SfzProjectNameHeader::getDisplaySize() const
{
    return displaySize ((float) editor.getHeight(), uiScale);
}

juce::Font SfzProjectNameHeader::makeFont (float size)
{
    const auto resource = fonts::bitcountGridSingleInk();
    if (auto typeface = EmbeddedTypefaceCache::get (resource.data, resource.size))
    {
        auto font = juce::Font (typeface).withHeight (size * faceScale);
        font.setHorizontalScale (faceScale);
        font.setExtraKerningFactor (kerning);
        return font;
    }
    auto font = juce::Font (juce::Font::getDefaultMonospacedFontName(), size, juce::Font::plain);
    font.setExtraKerningFactor (kerning);
    return font;
}

juce::String SfzProjectNameHeader::getDisplayText() const
{
    if (progressVisible && progressText.isNotEmpty())
        return progressText;
    const auto name = editor.getText().trim();
    return name.isEmpty() ? juce::String ("Empty") : name;
}

const SfzProjectNameHeader::Measured& SfzProjectNameHeader::measure (const juce::String& text, float size) const
{
    if (text != measured.text || size != measured.size)
    {
        const auto font = makeFont (size);
        const auto gap = juce::String::repeatedString (" ", MarqueeTicker::gapSpaces);
        measured.text = text;
        measured.size = size;
        measured.textWidth = (int) std::ceil (font.getStringWidthFloat (text));
        measured.gapWidth = juce::jmax (1, (int) std::ceil (font.getStringWidthFloat (gap)));
    }
    return measured;
}

int SfzProjectNameHeader::getDisplayTextWidth() const
{
    return measure (getDisplayText(), getDisplaySize()).textWidth + 2;
}

int SfzProjectNameHeader::getMarqueeGapWidth() const
{
    return measure (getDisplayText(), getDisplaySize()).gapWidth;
}

bool SfzProjectNameHeader::isEditing() const
{
    return editor.isVisible() && editor.hasKeyboardFocus (true);
}

void SfzProjectNameHeader::setProjectName (const juce::String& name, juce::NotificationType)
{
    editor.setText (name.trim(), false);
    updateEditorFont();
    dismissTextFocus();
}

void SfzProjectNameHeader::setUiScale (float scale)
{
    if (std::isnan (scale))
        return;
    const auto limited = juce::jmax (0.1f, scale);
    if (approxEqual (limited, uiScale))
        return;
    uiScale = limited;
    updateEditorFont();
    marquee.reset();
    applyMarqueeTimerRule();
}

void SfzProjectNameHeader::showProgress (const juce::String& text)
{
    progressText = text.trim();
    progress = 0.0;
    progressVisible = true;
    marquee.reset();
    runMarquee (false);
    repaint();
}

void SfzProjectNameHeader::setProgress (double newProgress, bool secondPhase)
{
    const auto limited = std::isnan (newProgress) ? 0.0 : juce::jlimit (0.0, 1.0, newProgress);
    if (limited == progress && secondPhase == progressSecondPhase)
        return;
    progress = limited;
    progressSecondPhase = secondPhase;
    repaint();
}

void SfzProjectNameHeader::hideProgress()
{
    progress = 0.0;
    progressVisible = false;
    progressSecondPhase = false;
    progressText.clear();
    marquee.reset();
    applyMarqueeTimerRule();
}

void SfzProjectNameHeader::updateEditorFont()
{
    const auto size = editor.getHeight() < 1 ? 24.0f * editorSizeFactor : getDisplaySize() * editorSizeFactor;
    auto font = makeFont (size);
    font.setHorizontalScale (editorHorizontalScale);
    editor.applyFontToAllText (font, true);
    // Scrolls the caret into view; done only without a selection, which setting the caret would drop.
    if (editor.getHighlightedRegion().isEmpty())
        editor.setCaretPosition (editor.getCaretPosition());
}

void SfzProjectNameHeader::applyMarqueeTimerRule()
{
    runMarquee (! progressVisible && ! isEditing()
                && MarqueeTicker::needsScrolling (getDisplayTextWidth(), editor.getWidth()));
    repaint();
}

void SfzProjectNameHeader::runMarquee (bool shouldRun)
{
    const auto starts = shouldRun && ! marqueeRunning;
    marqueeRunning = shouldRun;
    if (! shouldRun || pacedByOwner)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (MarqueeTicker::intervalMs);
    if (starts)
        nextMarqueeStepMs = juce::Time::getMillisecondCounter() + (juce::uint32) MarqueeTicker::intervalMs;
}

void SfzProjectNameHeader::paceMarqueeFromOwnerTick()
{
    pacedByOwner = true;
    nextMarqueeStepMs = juce::Time::getMillisecondCounter() + (juce::uint32) MarqueeTicker::intervalMs;
    runMarquee (marqueeRunning);
}

void SfzProjectNameHeader::advanceMarquee (juce::uint32 nowMs)
{
    if (! marqueeRunning)
        return;
    // A tick a few milliseconds early takes the step, as a frame tick seldom falls on the step's time.
    constexpr int earlyMs = 5;
    const auto untilDue = (int) (nextMarqueeStepMs - nowMs);
    if (untilDue > earlyMs)
        return;
    // One far behind (the window was busy) starts the count again instead of catching up in a burst.
    nextMarqueeStepMs = untilDue < -MarqueeTicker::intervalMs ? nowMs + (juce::uint32) MarqueeTicker::intervalMs
                                                             : nextMarqueeStepMs + (juce::uint32) MarqueeTicker::intervalMs;
    timerCallback();
}

void SfzProjectNameHeader::timerCallback()
{
    // A step moves the name inside its field and nothing else: only the field is painted again, and
    // not at all during the pauses.
    const auto before = marquee.offset;
    marquee.tick (getDisplayTextWidth() + getMarqueeGapWidth());
    if (marquee.offset != before)
        field.repaint();
}

void SfzProjectNameHeader::textChanged()
{
    if (onNameChanged)
        onNameChanged (editor.getText().trim());
    updateEditorFont();
    marquee.reset();
    applyMarqueeTimerRule();
}

void SfzProjectNameHeader::dismissTextFocus()
{
    const auto caret = editor.getCaretPosition();
    editor.setHighlightedRegion (juce::Range<int>::emptyRange (caret));
    if (editor.hasKeyboardFocus (true))
        editor.giveAwayKeyboardFocus();
    editor.setVisible (false);
    marquee.reset();
    applyMarqueeTimerRule();
}

void SfzProjectNameHeader::mouseDown (const juce::MouseEvent& e)
{
    if (progressVisible)
        return;
    if (e.eventComponent == &editor || editor.isParentOf (e.eventComponent))
        return;
    if (e.eventComponent != this && ! isParentOf (e.eventComponent))
    {
        dismissTextFocus();
        return;
    }

    const auto wasEditing = isEditing();
    runMarquee (false);
    updateEditorFont();
    editor.setVisible (true);
    editor.toFront (false);
    editor.grabKeyboardFocus();
    if (! wasEditing)
        editor.setCaretPosition (editor.getTotalNumChars());
    repaint();
}

void SfzProjectNameHeader::resized()
{
    editor.setTransform ({});
    editor.setBounds (12, 3, juce::jmax (0, getWidth() - 24), juce::jmax (0, getHeight() - 6));
    field.setBounds (editor.getBounds());
    const auto top = roundHalfAway (6.0f * uiScale);
    if (editor.getTopIndent() != top)
    {
        editor.setIndents (0, top);
        editor.repaint();
    }
    updateEditorFont();
    marquee.reset();
    applyMarqueeTimerRule();
}

const juce::Path& SfzProjectNameHeader::textOutline (const juce::String& text, float size) const
{
    if (text != outlineText || size != outlineSize)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText (makeFont (size), text, 0.0f, 0.0f, 1.0e10f, false);
        outline.clear();
        glyphs.createPath (outline);
        outlineText = text;
        outlineSize = size;
    }
    return outline;
}

const juce::Image& SfzProjectNameHeader::scrollingNameImage (const juce::String& text, float size, int width,
                                                             int height, float pixelScale) const
{
    const auto scale = pixelScale > 0.0f ? pixelScale : 1.0f;
    const auto pixelWidth = std::max (1, (int) std::ceil ((float) width * scale));
    const auto pixelHeight = std::max (1, (int) std::ceil ((float) height * scale));
    if (nameImage.isNull() || text != nameImageText || size != nameImageSize || scale != nameImageScale
        || nameImage.getWidth() != pixelWidth || nameImage.getHeight() != pixelHeight)
    {
        nameImage = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true);
        juce::Graphics ig (nameImage);
        ig.addTransform (juce::AffineTransform::scale (scale));
        drawGlowText (ig, { 0, 0, width, height }, text, juce::Justification::centredLeft, size, digitalGreen, 0.08f);
        nameImageText = text;
        nameImageSize = size;
        nameImageScale = scale;
    }
    return nameImage;
}

void SfzProjectNameHeader::drawGlowText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text,
                                         juce::Justification justification, float size, juce::Colour colour,
                                         float glow) const
{
    if (area.getWidth() < 1 || area.getHeight() < 1 || text.isEmpty() || g.isClipEmpty())
        return;

    const auto& path = textOutline (text, size);
    const auto b = path.getBounds();
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    auto x = (float) area.getX() - b.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x += ((float) area.getWidth() - b.getWidth()) / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        x += (float) area.getWidth() - b.getWidth();

    const auto y = (float) area.getY() + ((float) area.getHeight() - b.getHeight() * verticalStretch) / 2.0f
                   - b.getY() * verticalStretch;
    const auto glowAlpha = glow <= 0.0f ? 0 : glow >= 1.0f ? 255 : roundHalfAway (glow * 255.0f);

    g.setColour (colour.withAlpha ((juce::uint8) glowAlpha));
    g.fillPath (path, juce::AffineTransform (1.0f, 0.0f, x, 0.0f, verticalStretch, y + 1.0f));
    g.setColour (colour);
    g.fillPath (path, juce::AffineTransform (1.0f, 0.0f, x, 0.0f, verticalStretch, y));
}

void SfzProjectNameHeader::paint (juce::Graphics& g)
{
    brevont::ui::drawGreyGradientPanelFrame (g, getLocalBounds().toFloat(), juce::Colour (0xFF282828),
                                             juce::Colour (0xFF141414));

    const auto r = editor.getBounds();
    if (r.getWidth() < 1 || r.getHeight() < 1)
        return;
    const auto size = getDisplaySize();
    const auto text = getDisplayText();
    const auto tw = measure (text, size).textWidth;
    const auto scrolling = r.getWidth() < tw + 2;

    if (! progressVisible)
    {
        if (scrolling)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (r);
            const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
            const auto& image = scrollingNameImage (text, size, tw + 10, r.getHeight(), pixelScale);
            const auto place = [&] (int x)
            {
                g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pixelScale)
                                                   .translated ((float) x, (float) r.getY()));
            };
            const auto x = r.getX() - marquee.offset;
            place (x);
            const auto x2 = x + tw + 2 + getMarqueeGapWidth();
            if (x2 < r.getRight())
                place (x2);
        }
        else
        {
            const auto placeholder = editor.getText().trim().isEmpty();
            drawGlowText (g, r, text, juce::Justification::centred, size,
                          placeholder ? digitalGreen.withAlpha ((juce::uint8) 0x40) : digitalGreen, 0.08f);
        }
        return;
    }

    const auto w = tw + 10;
    const auto area = scrolling ? juce::Rectangle<int> (r.getX(), r.getY(), w, r.getHeight())
                                : juce::Rectangle<int> (r.getX() + r.getWidth() / 2 - w / 2, r.getY(), w, r.getHeight());
    const auto justification = scrolling ? juce::Justification::centredLeft : juce::Justification::centred;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (r);
    if (progressSecondPhase)
        drawGlowText (g, area, text, justification, size, digitalGreen.withAlpha ((juce::uint8) 0x2E), 0.025f);
    else if (progress < 1.0)
        drawGlowText (g, area, text, justification, size, juce::Colour (0xFF808080), 0.025f);

    const auto filled = roundHalfAway (progress * w);
    if (filled > 0)
    {
        g.reduceClipRegion (area.getX(), area.getY(), filled, r.getHeight());
        if (progressSecondPhase)
            drawGlowText (g, area, text, justification, size, loadingGreen, 0.11f);
        else
            drawGlowText (g, area, text, justification, size, digitalGreen, 0.08f);
    }
}
} // namespace velmora::ui

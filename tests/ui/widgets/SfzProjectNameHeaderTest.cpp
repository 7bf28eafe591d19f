#include "ui/widgets/SfzProjectNameHeader.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velmora::ui::test
{
namespace
{
TEST (SfzProjectNameHeader, DisplaySizeFollowsTheFieldHeight)
{
    struct Case
    {
        float height, scale, expected;
    };
    const Case cases[] = { { 20, 1, 13.6f }, { 10, 1, 11 }, { 50, 1, 24 }, { 50, 2, 34 }, { 10, 0.5f, 6.8f }, { 0.5f, 2, 24 } };
    for (const auto& c : cases)
        EXPECT_NEAR (SfzProjectNameHeader::displaySize (c.height, c.scale), c.expected, 1e-4) << c.height << " at " << c.scale;

    SfzProjectNameHeader header;
    header.setSize (300, 26); // a field 20 high
    EXPECT_NEAR (header.getDisplaySize(), 13.6f, 1e-4);
    header.setUiScale (0.01f);
    EXPECT_FLOAT_EQ (header.getUiScale(), 0.1f) << "the header's scale goes down to 0.1";
    EXPECT_NEAR (header.getDisplaySize(), 2.4f, 1e-4) << "at most 24 s";
}

TEST (SfzProjectNameHeader, MarqueeWaitsScrollsAndWaitsLongerAfterACycle)
{
    MarqueeTicker marquee;
    marquee.reset();
    std::vector<int> offsets;
    for (int i = 0; i < 8 + 4; ++i)
    {
        marquee.tick (10);
        offsets.push_back (marquee.offset);
    }
    // 8 ticks still, then 3, 6, 9, and 12 >= 10 wraps to 0 with a wait of 25.
    EXPECT_EQ (offsets, (std::vector<int> { 0, 0, 0, 0, 0, 0, 0, 0, 3, 6, 9, 0 }));
    EXPECT_EQ (marquee.pauseTicks, 25);
    for (int i = 0; i < 25; ++i)
        marquee.tick (10);
    EXPECT_EQ (marquee.offset, 0);
    marquee.tick (10);
    EXPECT_EQ (marquee.offset, 3);
}

struct SfzProjectNameHeaderFixture : ::testing::Test
{
    SfzProjectNameHeaderFixture()
    {
        header.setSize (300, 34);
        header.onNameChanged = [this] (const juce::String& n) { names.push_back (n); };
    }

    SfzProjectNameHeader header;
    std::vector<juce::String> names;
    SyntheticMouse mouse;
};

TEST_F (SfzProjectNameHeaderFixture, ScrollsOnlyANameWiderThanTheField)
{
    header.setProjectName ("Grand Piano");
    const auto width = header.getDisplayTextWidth();
    // The field is the header less 24: a name exactly 2 px narrower than it fits.
    header.setSize (width + 24, 34);
    EXPECT_FALSE (header.isMarqueeRunning());
    header.setSize (width + 23, 34);
    EXPECT_TRUE (header.isMarqueeRunning());
    EXPECT_EQ (header.getMarqueeIntervalMs(), 120);
    EXPECT_EQ (header.getMarquee().pauseTicks, 8);
    for (int i = 0; i < 9; ++i)
        header.timerCallback();
    EXPECT_EQ (header.getMarquee().offset, 3);
    snapshot (header, "marquee");
    EXPECT_TRUE (names.empty()) << "setting the name is no edit";
}

// Records the areas a component asks to have painted again (installed as its cached image).
struct RepaintAreas : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    juce::Component* owner = nullptr;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return areas.push_back (owner->getLocalBounds()), true; }
    bool invalidate (const juce::Rectangle<int>& area) override { return areas.push_back (area), true; }
    void releaseResources() override {}
};

// A scrolling name costs its field and no more: a step asks for the field alone to be painted again,
// a tick of the pause asks for nothing.
TEST_F (SfzProjectNameHeaderFixture, AMarqueeStepRepaintsOnlyTheNamesField)
{
    header.setProjectName ("Splendid Grand Piano with a long name");
    header.setSize (200, 34);
    header.setVisible (true);
    ASSERT_TRUE (header.isMarqueeRunning());
    auto* recorder = new RepaintAreas();
    recorder->owner = &header;
    header.setCachedComponentImage (recorder);
    recorder->areas.clear(); // installing it repaints
    for (int i = 0; i < MarqueeTicker::pauseAfterReset; ++i)
        header.timerCallback();
    EXPECT_TRUE (recorder->areas.empty()) << "the pause paints nothing";
    header.timerCallback();
    EXPECT_EQ (header.getMarquee().offset, MarqueeTicker::stepPixels);
    ASSERT_EQ (recorder->areas.size(), 1u);
    EXPECT_EQ (recorder->areas[0], header.getEditor().getBounds());
    header.setCachedComponentImage (nullptr);
    for (int i = 0; i < 12; ++i)
        header.timerCallback();
    snapshot (header, "marquee_scrolled");
}

// Counts its own paints: the panel the header lies on.
struct CountingBackdrop : juce::Component
{
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkred);
    }
};

// The field in front of the frame is opaque: painting it again paints nothing behind it, neither the
// header's frame nor the panel under the header, and gives the pixels a paint of everything gives there.
TEST_F (SfzProjectNameHeaderFixture, AMarqueeStepPaintsNothingBehindTheFieldAndWhatAWholePaintShowsThere)
{
    CountingBackdrop backdrop;
    backdrop.setSize (240, 54);
    backdrop.addAndMakeVisible (header);
    header.setProjectName ("Splendid Grand Piano with a long name");
    header.setBounds (20, 10, 200, 34);
    ASSERT_TRUE (header.isMarqueeRunning());
    for (int i = 0; i < MarqueeTicker::pauseAfterReset + 4; ++i)
        header.timerCallback();
    ASSERT_GT (header.getMarquee().offset, 0);

    const auto field = header.getEditor().getBounds() + header.getPosition();
    juce::Image whole (juce::Image::ARGB, 240, 54, true), step (juce::Image::ARGB, 240, 54, true);
    {
        juce::Graphics g (whole);
        backdrop.paintEntireComponent (g, false);
    }
    backdrop.paints = 0;
    {
        juce::Graphics g (step);
        g.reduceClipRegion (field);
        backdrop.paintEntireComponent (g, false);
    }
    EXPECT_EQ (backdrop.paints, 0) << "the panel behind the field was painted again";

    auto differing = 0;
    for (int y = field.getY(); y < field.getBottom(); ++y)
        for (int x = field.getX(); x < field.getRight(); ++x)
            differing += whole.getPixelAt (x, y) != step.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST_F (SfzProjectNameHeaderFixture, EmptyNameShowsThePlaceholderAndEditsReportTheTrimmedText)
{
    header.setProjectName ("   ");
    EXPECT_EQ (header.getDisplayText(), "Empty");
    snapshot (header, "empty");

    header.setProjectName ("Kit");
    mouse.click (header, { 150, 17 });
    EXPECT_TRUE (header.getEditor().isVisible());
    header.getEditor().setText (" Kit 2 ", true);
    pumpMessages(); // the editor reports changes through a posted message
    header.getEditor().setText ({}, true);
    pumpMessages();
    EXPECT_EQ (names, (std::vector<juce::String> { "Kit 2", "" }));

    // A click elsewhere in the view ends editing.
    juce::Component view, other;
    view.setSize (600, 200);
    view.addAndMakeVisible (other);
    header.listenForClicksOn (view);
    header.mouseDown (mouse.event (other, { 5, 5 }, SyntheticMouse::left));
    EXPECT_FALSE (header.getEditor().isVisible());
}

// Paced by its owner's tick (the editor's, which rides on the window's frames), the marquee keeps its
// 120 ms step on average however the ticks fall, starts no timer of its own (the message loop alone
// moves nothing), and stops and starts with the name's fit as before.
TEST_F (SfzProjectNameHeaderFixture, AMarqueePacedByItsOwnersTickStepsEvery120Milliseconds)
{
    header.paceMarqueeFromOwnerTick();
    header.setProjectName ("A name far too long to fit into this little header field");
    ASSERT_TRUE (header.isMarqueeRunning());
    EXPECT_EQ (header.getMarqueeIntervalMs(), MarqueeTicker::intervalMs);

    pumpMessages (400);
    EXPECT_EQ (header.getMarquee().pauseTicks, MarqueeTicker::pauseAfterReset) << "no timer of its own stepped it";

    struct Case
    {
        const char* name;
        int tickMs;
    };
    // The ticks' clock runs on from case to case, as the program's does.
    auto now = juce::Time::getMillisecondCounter();
    for (const auto& c : { Case{ "a 30 Hz tick", 33 }, Case{ "a 60 Hz tick", 17 }, Case{ "an uneven tick", 0 } })
    {
        SCOPED_TRACE (c.name);
        header.setProjectName (juce::String ("Another name far too long to fit into this header: ") + c.name);
        int steps = 0;
        const auto start = now;
        for (int call = 0; now - start < 12000; ++call)
        {
            now += (juce::uint32) (c.tickMs > 0 ? c.tickMs : 10 + (call * 37) % 60);
            const auto before = header.getMarquee();
            header.advanceMarquee (now);
            const auto after = header.getMarquee();
            steps += after.offset != before.offset || after.pauseTicks != before.pauseTicks ? 1 : 0;
        }
        // 12 s of 120 ms steps, within one tick's lateness.
        EXPECT_NEAR (steps, 12000 / MarqueeTicker::intervalMs, 2);
    }
    // Twelve steps into a cycle after a reset, as a user sees it.
    header.setProjectName ("Splendid Grand Piano with a long name");
    for (int call = 0; call < 60; ++call)
        header.advanceMarquee (now += 120);
    EXPECT_GT (header.getMarquee().offset, 0);
    snapshot (header, "paced_scrolled");

    header.setSize (2000, 34);
    EXPECT_FALSE (header.isMarqueeRunning()) << "the name fits";
    const auto still = header.getMarquee();
    header.advanceMarquee (now + 10000);
    EXPECT_EQ (header.getMarquee().offset, still.offset);
    EXPECT_EQ (header.getMarquee().pauseTicks, still.pauseTicks);
}

TEST_F (SfzProjectNameHeaderFixture, ProgressReplacesTheNameAndBlocksEditing)
{
    header.setProjectName ("A name far too long to fit into this little header field");
    ASSERT_TRUE (header.isMarqueeRunning());
    header.showProgress ("  Drums ");
    EXPECT_FALSE (header.isMarqueeRunning());
    EXPECT_EQ (header.getDisplayText(), "Drums");
    mouse.click (header, { 150, 17 });
    EXPECT_FALSE (header.getEditor().isVisible());

    header.setProgress (0.4, false);
    snapshot (header, "firstPhase");
    header.setProgress (0.7, true);
    snapshot (header, "secondPhase");

    header.hideProgress();
    EXPECT_TRUE (header.isMarqueeRunning());
    EXPECT_EQ (header.getMarquee().pauseTicks, 8);
    mouse.click (header, { 150, 17 });
    EXPECT_TRUE (header.getEditor().isVisible());
}

TEST (SfzProjectNameHeader, PaintsTheNameAtScale)
{
    SfzProjectNameHeader header;
    header.setSize (260, 40);
    header.setProjectName ("Velvet Keys");
    const auto image = snapshot (header, "name");
    // Somewhere in the text row the digital green shows.
    auto green = false;
    for (int x = 12; x < 248 && ! green; ++x)
        for (int y = 3; y < 37 && ! green; ++y)
            green = nearlyEqual (juce::Colour (argbAt (image, x, y)), juce::Colour (SfzProjectNameHeader::kDigitalGreen), 8);
    EXPECT_TRUE (green);
}
} // namespace
} // namespace velmora::ui::test

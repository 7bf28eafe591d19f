#pragma once

#include "ui/header/HeaderButton.h"

#include "tests/ui/support/HeaderMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::ui::test
{
/** Runs the mouse sequences every header button must answer alike on a fresh button each time: only a
    press followed by a release inside, with no exit between, clicks. makeButton returns a sized
    button. */
template <typename MakeButton>
void expectClicksOnlyOnCleanPressAndRelease (MakeButton makeButton)
{
    using S = MouseStep;
    struct Case
    {
        const char* name;
        std::vector<MouseStep> steps;
        int clicks;
        bool hoverAfter;
    };
    const Case cases[] = {
        { "clean click", { S::enter, S::downInside, S::upInside }, 1, true },
        { "press, drag out, release outside", { S::enter, S::downInside, S::dragOutside, S::upOutside }, 0, true },
        { "exit between press and release cancels", { S::enter, S::downInside, S::exit, S::enter, S::upInside }, 0,
          true },
        { "release without a press", { S::enter, S::upInside }, 0, true },
        { "second release after one click", { S::enter, S::downInside, S::upInside, S::upInside }, 1, true },
        { "two clean clicks", { S::enter, S::downInside, S::upInside, S::downInside, S::upInside }, 2, true },
        { "press and release after leaving", { S::enter, S::downInside, S::upInside, S::exit }, 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto button = makeButton();
        int clicks = 0;
        button->onClick = [&clicks] { ++clicks; };
        for (auto step : c.steps)
        {
            applyMouseStep (*button, step);
            if (step == S::downInside)
            {
                EXPECT_TRUE (button->isPressed());
            }
        }
        EXPECT_EQ (clicks, c.clicks);
        EXPECT_FALSE (button->isPressed()) << "every sequence ends released";
        EXPECT_EQ (button->isHovered(), c.hoverAfter);
    }

    // The toolkit still delivers the mouse to a disabled button, which must not click.
    auto disabled = makeButton();
    int clicks = 0;
    disabled->onClick = [&clicks] { ++clicks; };
    disabled->setEnabled (false);
    for (auto step : { S::enter, S::downInside, S::upInside })
        applyMouseStep (*disabled, step);
    EXPECT_EQ (clicks, 0) << "disabled";
}

/** The release position counts as the event's integer position: the last pixel column and row are
    inside, one past them is not, and a release just short of the edge rounds out of it. */
template <typename MakeButton>
void expectReleaseInsideTheIntegerBounds (MakeButton makeButton)
{
    struct Case
    {
        float x, y;
        int clicks;
    };
    auto probe = makeButton();
    const auto w = (float) probe->getWidth(), h = (float) probe->getHeight();
    const Case cases[] = {
        { 0.0f, 0.0f, 1 },       { w - 1.0f, h - 1.0f, 1 }, { w, 0.0f, 0 },  { 0.0f, h, 0 },
        { -1.0f, 5.0f, 0 },      { w - 0.4f, 5.0f, 0 },     { -0.4f, 5.0f, 1 }, // rounds to 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << ", " << c.y);
        auto button = makeButton();
        int clicks = 0;
        button->onClick = [&clicks] { ++clicks; };
        button->mouseDown (mouseEventAt (*button, { 2.0f, 2.0f }));
        button->mouseUp (mouseEventAt (*button, { c.x, c.y }, {}, juce::Point<float> (2.0f, 2.0f)));
        EXPECT_EQ (clicks, c.clicks);
    }
}
} // namespace velmora::ui::test

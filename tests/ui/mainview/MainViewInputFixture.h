#pragma once

#include "tests/ui/mainview/MainViewComponentFixture.h"

namespace velmora::ui::test
{
/** A press at a point of a component, as the component's own mouse-down sees it. */
inline juce::MouseEvent pressOn (juce::Component& c, juce::Point<float> at = { 3.0f, 3.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false };
}

/** A main view with three regions in its region table, the second one focused, its space key under
    the test's control and the recorder bound. */
struct MainViewInputTest : MainViewComponentTest
{
    bool spaceDown = false;
    std::unique_ptr<MainViewCallbackRecorder> recorder;

    ~MainViewInputTest() override
    {
        view.reset(); // its destructor may still stop an audition through the recorder
    }

    void SetUp() override
    {
        view->setSpaceKeyQuery ([this] { return spaceDown; });
        recorder = std::make_unique<MainViewCallbackRecorder> (*view);
        std::vector<RegionEditState> rows;
        for (int i = 0; i < 3; ++i)
        {
            RegionEditState r;
            r.regionIndex = 10 + i;
            r.name = "Snare " + juce::String (i + 1);
            r.samplePath = "/samples/snare" + juce::String (i + 1) + ".wav";
            rows.push_back (r);
        }
        auto& table = view->getEditorPanel().getRegionEditTable();
        table.setRows (rows);
        table.selectionState.primaryRegionIndex = 11;
        table.selectionState.selectedRegionIndices = { 11 };
    }

    /** The space bar goes down or up, and the view hears the key-state change. */
    bool space (bool down)
    {
        spaceDown = down;
        return view->keyStateChanged (down);
    }
};
} // namespace velmora::ui::test

#pragma once

#include "tests/ui/mainview/MainViewComponentFixture.h"
#include "tests/ui/mainview/MainViewDrumFixture.h"

namespace velmora::ui::test
{
/** A real main view with every public callback recorded. */
struct MainViewEditsTest : MainViewComponentTest
{
    std::unique_ptr<MainViewCallbackRecorder> recorder = std::make_unique<MainViewCallbackRecorder> (*view);

    void SetUp() override { MainView::clearSharedClipboards(); }
    void TearDown() override
    {
        MainView::clearSharedClipboards();
        numericKnobGestureState() = {};
    }

    GroupsPanel& groups() { return view->getGroupsPanel(); }

    /** The calls of one callback, in order. */
    std::vector<MainViewCallbackRecorder::Call> callsOf (const std::string& name) const
    {
        std::vector<MainViewCallbackRecorder::Call> found;
        for (const auto& call : recorder->getCalls())
            if (call.name == name)
                found.push_back (call);
        return found;
    }

    /** The distinct first arguments (targets) of a string-first callback, in first-call order. */
    std::vector<juce::String> targetsOf (const std::string& name) const
    {
        std::vector<juce::String> targets;
        for (const auto& call : callsOf (name))
        {
            const auto& target = call.argument<juce::String> (0);
            if (std::find (targets.begin(), targets.end(), target) == targets.end())
                targets.push_back (target);
        }
        return targets;
    }

    /** Takes a drum structure as an instrument load does. */
    void loadDrums (const InstrumentStructure& drums)
    {
        auto& edit = state();
        const juce::ScopedValueSetter<bool> blocked (edit.publishingBlocked, true);
        edit.setImportedInstrumentStructure (drums);
        view->resized();
    }

    /** Four layers on note 38 (rows 0..3, one each) and two on note 40 (rows 4, 5). */
    static InstrumentStructure fourLayerKit()
    {
        auto kit = velmora::test::withRows (InstrumentPlaybackMode::drums, 6);
        kit.drumNotes = { velmora::test::drumNote (38, { velmora::test::layer ({ 0 }), velmora::test::layer ({ 1 }),
                                                         velmora::test::layer ({ 2 }), velmora::test::layer ({ 3 }) }),
                          velmora::test::drumNote (40, { velmora::test::layer ({ 4 }), velmora::test::layer ({ 5 }) }) };
        for (int i = 0; i < 6; ++i)
            kit.regions[(size_t) i].samplePath = "/kit/r" + juce::String (i) + ".wav";
        // Each layer is its own document group, numbered by row.
        int group = 1;
        for (auto& note : kit.drumNotes)
            for (auto& l : note.layers)
            {
                l.sourceIndex = group;
                l.sourceIndices = { group++ };
            }
        return kit;
    }
};
} // namespace velmora::ui::test

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui::test
{
/** Counts the repaint requests of a component, with no window needed: installed as the component's
    cached image (which the component then owns), it is told of every repaint, since Component::repaint
    invalidates the cached image first. Only for counting: a component carrying it paints nothing. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    /** Makes the component visible (hidden ones ignore repaints) and starts counting from zero. */
    static RepaintCounter& install (juce::Component& component)
    {
        component.setVisible (true);
        auto* counter = new RepaintCounter();
        component.setCachedComponentImage (counter);
        counter->count = 0;
        return *counter;
    }

    int count = 0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++count, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}

private:
    RepaintCounter() = default;
};
} // namespace velmora::ui::test

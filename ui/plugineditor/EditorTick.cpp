#include "ui/plugineditor/EditorTick.h"

#include <utility>

namespace velmora::ui
{
namespace
{
/** Frames that stopped for this long hand the ticks back to the own timer. */
constexpr juce::uint32 framesGoneMs = 200;
} // namespace

EditorTick::EditorTick (juce::Component& c, int interval, std::function<void()> t)
    : component (c), intervalMs (interval), tick (std::move (t))
{
}

EditorTick::~EditorTick()
{
    stop();
}

void EditorTick::start()
{
    running = true;
    nextTickMs = juce::Time::getMillisecondCounter() + (juce::uint32) intervalMs;
    startTimer (intervalMs);
    followWindow();
}

void EditorTick::stop()
{
    running = false;
    stopTimer();
    if (peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
        peer->removeVBlankListener (this);
    peer = nullptr;
}

void EditorTick::followWindow()
{
    auto* now = running ? component.getPeer() : nullptr;
    if (now == peer)
        return;
    if (peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
        peer->removeVBlankListener (this);
    peer = now;
    if (peer != nullptr)
        peer->addVBlankListener (this);
}

bool EditorTick::framesCame() const noexcept
{
    return lastFrameMs != 0 && juce::Time::getMillisecondCounter() - lastFrameMs < framesGoneMs;
}

void EditorTick::onVBlank()
{
    if (! running)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    lastFrameMs = now;
    // The frames drive the ticks now: the own timer only looks after them.
    if (getTimerInterval() != watchMs)
        startTimer (watchMs);
    const auto untilDue = (int) (nextTickMs - now);
    if (untilDue > earlyMs)
        return;
    // Ticks keep their interval on average; one far behind (a long frame) starts the count again.
    nextTickMs = untilDue < -intervalMs ? now + (juce::uint32) intervalMs : nextTickMs + (juce::uint32) intervalMs;
    tick();
}

void EditorTick::timerCallback()
{
    followWindow();
    if (framesCame())
        return;
    if (getTimerInterval() != intervalMs)
        startTimer (intervalMs);
    nextTickMs = juce::Time::getMillisecondCounter() + (juce::uint32) intervalMs;
    tick();
}
} // namespace velmora::ui

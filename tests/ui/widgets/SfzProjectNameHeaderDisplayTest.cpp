#include "ui/widgets/SfzProjectNameHeader.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::ui::test
{
namespace
{
// The main view lets the header hear every click on it. Real clicks in a window: one on the header
// starts editing, one elsewhere in the view ends it, and once the header is gone a click on the view
// reaches no listener left behind (AddressSanitizer would report the use of the deleted header).
TEST (SfzProjectNameHeaderDisplay, HearsClicksOnTheViewUntilItIsDeleted)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display to open a window on";

    juce::Component view;
    view.setSize (500, 200);
    juce::Component elsewhere;
    elsewhere.setBounds (20, 100, 200, 60);
    view.addAndMakeVisible (elsewhere);
    auto header = std::make_unique<SfzProjectNameHeader>();
    header->setBounds (100, 10, 300, 34);
    header->setProjectName ("Kit");
    view.addAndMakeVisible (*header);
    header->listenForClicksOn (view);

    view.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    view.setVisible (true);
    view.toFront (true);
    pumpMessages (150);
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);

    SyntheticMouse::clickThroughPeer (*peer, header->getBounds().getCentre().toFloat());
    pumpMessages (50);
    EXPECT_TRUE (header->getEditor().isVisible());
    EXPECT_TRUE (header->isEditing());

    SyntheticMouse::clickThroughPeer (*peer, elsewhere.getBounds().getCentre().toFloat());
    pumpMessages (50);
    EXPECT_FALSE (header->getEditor().isVisible());

    view.removeChildComponent (header.get());
    header.reset();
    SyntheticMouse::clickThroughPeer (*peer, elsewhere.getBounds().getCentre().toFloat());
    pumpMessages (50);

    view.removeFromDesktop();
}
} // namespace
} // namespace velmora::ui::test

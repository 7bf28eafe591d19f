#include "ui/kit/SFZLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include <dlfcn.h>

namespace velmora::ui::test
{
namespace
{
/** JUCE leaves X errors to the application outside a standalone JUCE app, and Xlib's default handler
    ends the process on the first one (a bare virtual screen without a window manager answers some
    window hints with BadAtom). Installs a handler that ignores them, as a JUCE application does. The
    library is the one JUCE itself loads at run time; without it there is no display anyway. */
void ignoreXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return;
    if (auto* set = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
        set ([] (void*, void*) { return 0; });
}

/** Holds JUCE's GUI initialisation for the whole run of the interface tests (the shared TestMain stays
    GUI-free for the other layers) and installs the editor's look-and-feel as the default, as the editor
    does, so fonts named "Montserrat" resolve to the embedded faces. Without a display the components
    still paint into images. */
class UiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ignoreXErrors();
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        lookAndFeel = std::make_unique<SFZLookAndFeel>();
        installAsDefaultLookAndFeel (lookAndFeel.get());
    }

    void TearDown() override
    {
        installAsDefaultLookAndFeel (nullptr);
        lookAndFeel.reset();
        initialiser.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    std::unique_ptr<SFZLookAndFeel> lookAndFeel;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new UiTestEnvironment());
} // namespace
} // namespace velmora::ui::test

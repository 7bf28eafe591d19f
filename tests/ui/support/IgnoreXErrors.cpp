/*
 * Looks up Xlib's error-handler setter at run time and hands it a handler that returns 0, without
 * linking X11.
 */
#include "tests/ui/support/IgnoreXErrors.h"

#include <dlfcn.h>

namespace velmora::ui::test
{
void ignoreXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    // Never closed, so the library stays loaded.
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return;
    if (auto* set = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
        set ([] (void*, void*) { return 0; });
}
} // namespace velmora::ui::test

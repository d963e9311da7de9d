#pragma once

// JUCE installs an X error handler only inside a JUCE application; without one a
// harmless X error under Xvfb would end a test program that opens windows.
#include <dlfcn.h>

namespace x_errors
{
inline int ignore (void*, void*) { return 0; }

inline void installHandler()
{
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* set = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            set (ignore);
}
} // namespace x_errors

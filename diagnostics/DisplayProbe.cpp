#include "DisplayProbe.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
std::string missing (const std::string& reason)
{
    return "Pelmora needs a graphical display; none was found (" + reason + ").";
}
} // namespace

std::string describeMissingDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        return missing ("DISPLAY is not set");

    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return missing ("libX11.so.6 could not be loaded");

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    if (open == nullptr || close == nullptr)
    {
        dlclose (x11);
        return missing ("libX11.so.6 lacks XOpenDisplay");
    }

    void* display = open (name);
    if (display == nullptr)
    {
        dlclose (x11);
        return missing ("the display \"" + std::string (name) + "\" named by DISPLAY could not be opened");
    }
    close (display);
    // The library stays loaded: the framework loads it again at once.
    return {};
}

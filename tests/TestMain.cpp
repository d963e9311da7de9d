// Test entry point: each test process runs with a data root of its own, so tests
// never touch a real user's folders and parallel test processes never collide.
#include <JuceHeader.h>
#include <gtest/gtest.h>
#include "OwnDataRoot.h"

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
// JUCE installs an X error handler only inside a JUCE application; without one a
// harmless X error under Xvfb would end the test program.
int ignoreXErrors (void*, void*) { return 0; }

void installXErrorHandler()
{
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* set = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            set (ignoreXErrors);
}
} // namespace

int main (int argc, char** argv)
{
    if (! own_data_root::ensure (argv, "pelmora-test"))
        return 2;

    installXErrorHandler();
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    own_data_root::removeIfOwned();
    return result;
}

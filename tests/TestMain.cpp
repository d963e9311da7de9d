// Test entry point: each test process runs with a data root of its own, so tests
// never touch a real user's folders and parallel test processes never collide.
#include <JuceHeader.h>
#include <gtest/gtest.h>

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
    if (std::getenv ("PELMORA_DATA_ROOT") == nullptr)
    {
        // The data folders are fixed at static initialisation: set the root, then
        // start this program again so they see it.
        char root[] = "/tmp/pelmora-test-XXXXXX";
        if (mkdtemp (root) == nullptr)
            return 2;
        setenv ("PELMORA_DATA_ROOT", root, 1);
        setenv ("PELMORA_DATA_ROOT_OWNED", "1", 1);
        execv ("/proc/self/exe", argv);
        return 2;
    }

    installXErrorHandler();
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (std::getenv ("PELMORA_DATA_ROOT_OWNED") != nullptr)
        juce::File (std::getenv ("PELMORA_DATA_ROOT")).deleteRecursively();
    return result;
}

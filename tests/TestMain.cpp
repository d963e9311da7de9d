// Test entry point: each test process runs with a data root of its own, so tests
// never touch a real user's folders and parallel test processes never collide.
#include <JuceHeader.h>
#include <gtest/gtest.h>
#include "OwnDataRoot.h"
#include "XErrorHandler.h"

#include <cstdlib>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (! own_data_root::ensure (argv, "pelmora-test"))
        return 2;

    x_errors::installHandler();
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    own_data_root::removeIfOwned();
    return result;
}

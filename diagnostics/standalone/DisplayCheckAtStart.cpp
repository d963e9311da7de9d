// Part of the standalone program only. Without a display the framework's window
// creation would crash (and leave a crash report for a user who only lacked a
// screen), so before main runs the program says why it cannot start and ends.
#include "../DisplayProbe.h"

#include <cstdio>
#include <cstdlib>

namespace
{
struct DisplayCheckAtStart
{
    DisplayCheckAtStart()
    {
        const auto problem = describeMissingDisplay();
        if (problem.empty())
            return;
        std::fprintf (stderr, "%s\n", problem.c_str());
        std::fflush (stderr);
        // Nothing has started yet that would need to be wound down.
        std::_Exit (1);
    }
};

const DisplayCheckAtStart displayCheckAtStart;
} // namespace

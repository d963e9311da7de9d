#pragma once

// Every test, benchmark and soak program runs with a data root of its own, so it
// never reads or writes a real user's folders and parallel runs never collide.
// The data folders are fixed at static initialisation, so the root is set and the
// program started again.
#include <JuceHeader.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace own_data_root
{
// Returns only once PELMORA_DATA_ROOT is set (re-executing the program if it was
// not); false when no folder could be made.
inline bool ensure (char** argv, const char* prefix)
{
    if (std::getenv ("PELMORA_DATA_ROOT") != nullptr)
        return true;
    std::string pattern = std::string ("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        return false;
    setenv ("PELMORA_DATA_ROOT", pattern.c_str(), 1);
    setenv ("PELMORA_DATA_ROOT_OWNED", "1", 1);
    // Libraries that keep files in the user's cache folder keep them here too.
    setenv ("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
    execv ("/proc/self/exe", argv);
    return false;
}

// Removes the root when this program made it.
inline void removeIfOwned()
{
    if (std::getenv ("PELMORA_DATA_ROOT_OWNED") == nullptr)
        return;
    juce::File (std::getenv ("PELMORA_DATA_ROOT")).deleteRecursively();
}
} // namespace own_data_root

#include "PlatformFolders.h"

#include <cstdlib>

namespace
{
juce::File dataRoot()
{
    if (const char* root = std::getenv ("PELMORA_DATA_ROOT"))
        if (juce::File::isAbsolutePath (root))
            return juce::File (root);
    return {};
}

// An empty system folder resolves the two levels below it from the root of the
// current working directory's drive, as the system folder lookup would.
juce::File orDriveRoot (const juce::File& f)
{
    if (f.getFullPathName().isNotEmpty())
        return f;
    auto cwd = juce::File::getCurrentWorkingDirectory();
    while (cwd.getParentDirectory() != cwd)
        cwd = cwd.getParentDirectory();
    return cwd;
}
} // namespace

namespace PlatformFolders
{
juce::File userApplicationData()
{
    auto root = dataRoot();
    if (root != juce::File())
        return root.getChildFile ("user");
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
        if (juce::File::isAbsolutePath (xdg))
            return juce::File (xdg);
    return orDriveRoot (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

juce::File commonApplicationData()
{
    auto root = dataRoot();
    if (root != juce::File())
        return root.getChildFile ("common");
    return orDriveRoot (juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory));
}

juce::File settingsParent()
{
    // Settings are kept per user: a machine-wide file under /var is not writable
    // by users, and every setting would be lost.
    return userApplicationData();
}
} // namespace PlatformFolders

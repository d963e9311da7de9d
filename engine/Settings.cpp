/*
 * Opens the settings file once per process and mirrors its "bypass" value in an atomic, refreshed
 * whenever a property changes.
 */
#include "Settings.h"
#include "PlatformFolders.h"

juce::PropertiesFile::Options getSettingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Pelmora";
    o.filenameSuffix = "profile";
    o.folderName = "Quillmere";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = true;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    // Zero makes a change save at once instead of after a delay.
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    o.processLock = nullptr;
    return o;
}

juce::File getSettingsFile()
{
    return PlatformFolders::settingsParent().getChildFile ("Quillmere").getChildFile ("Pelmora.profile");
}

namespace
{
std::atomic<bool> bypassCopy { false };

// Keeps the lock-free copies current whichever writer changes the store.
class SettingsFile : public juce::PropertiesFile
{
public:
    // Loading happens in the base constructor, where this class's override cannot run, so the
    // first copy is taken here.
    SettingsFile() : juce::PropertiesFile (getSettingsFile(), getSettingsOptions()) { updateCopies(); }

protected:
    void propertyChanged() override
    {
        updateCopies();
        juce::PropertiesFile::propertyChanged();
    }

private:
    void updateCopies() { bypassCopy = getBoolValue ("bypass", false); }
};
} // namespace

juce::PropertiesFile& getSettings()
{
    static SettingsFile settings;
    return settings;
}

// Returns false until the first getSettings() call has loaded the store.
bool getBypassSetting()
{
    return bypassCopy.load (std::memory_order_relaxed);
}

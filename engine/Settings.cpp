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
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    o.processLock = nullptr;
    return o;
}

juce::File getSettingsFile()
{
    return PlatformFolders::settingsParent().getChildFile ("Quillmere").getChildFile ("Pelmora.profile");
}

juce::PropertiesFile& getSettings()
{
    static juce::PropertiesFile settings (getSettingsFile(), getSettingsOptions());
    return settings;
}

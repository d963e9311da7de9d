#pragma once

// Helpers for tests of the preset and sample libraries: a clean data root per
// test, small preset files, and a folder that refuses writes.
#include <JuceHeader.h>
#include <gtest/gtest.h>
#include "DataFolders.h"
#include "PluginProcessor.h"
#include "Alerts.h"

#include <cstdlib>
#include <unistd.h>

namespace library_helpers
{
// Empties the user and machine-wide data folders, so each test starts fresh.
inline void wipeDataFolders()
{
    UserDataFolder.deleteRecursively();
    CommonDataFolder.deleteRecursively();
}

struct CleanDataRoot : testing::Test
{
    void SetUp() override { wipeDataFolders(); }
    void TearDown() override { wipeDataFolders(); }
};

inline juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
    return file;
}

// A preset file holding a name, an optional bpm text and the master volume.
inline juce::File writePreset (const juce::File& folder, const juce::String& relative, const juce::String& name,
                               const juce::String& bpm = "120.0", float masterVolume = 1.0f)
{
    juce::String bpmAttribute = bpm.isEmpty() ? juce::String() : " bpm=\"" + bpm + "\"";
    return writeText (folder.getChildFile (relative),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Pelmora name=\"" + name + "\"" + bpmAttribute
                          + "><Parameters><PARAM id=\"MASTER_VOLUME\" value=\"" + juce::String (masterVolume)
                          + "\"/></Parameters></Pelmora>\r\n");
}

// Collects the warnings shown to the user while it lives (no window opens).
struct CapturedWarnings
{
    CapturedWarnings() { warningHook = [this] (const juce::String& m) { messages.add (m); }; }
    ~CapturedWarnings() { warningHook = nullptr; }
    juce::StringArray messages;
};

// A fixed local time for saved file names: 5 March 2024, 15:07:09.
inline juce::Time fixedTime() { return juce::Time (2024, 2, 5, 15, 7, 9, 0, true); }

// Makes a folder refuse new files, renames and deletions for the object's
// lifetime: by mode bits, or, for root (whom mode bits do not stop), by the
// immutable attribute.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& f) : folder (f)
    {
        folder.createDirectory();
        if (geteuid() == 0)
            ok = run ("chattr +i");
        else
            ok = folder.setReadOnly (true, false) && ! folder.hasWriteAccess();
    }
    ~ReadOnlyFolder()
    {
        if (geteuid() == 0)
            run ("chattr -i");
        else
            folder.setReadOnly (false, false);
    }
    bool works() const { return ok; }

private:
    bool run (const char* command)
    {
        const auto line = juce::String (command) + " '" + folder.getFullPathName() + "' 2>/dev/null";
        return std::system (line.toRawUTF8()) == 0;
    }
    juce::File folder;
    bool ok = false;
};
} // namespace library_helpers

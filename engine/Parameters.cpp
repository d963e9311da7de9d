#include "Parameters.h"
#include "ParametersSupport.h"
#include "SafeXml.h"
#include "Alerts.h"
#include "Core.h"
#include "CrashReport.h"
#include "DataFolders.h"
#include "SampleLimits.h"
#include "Tables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>


// The parameters object's start, its library pass and its shared types.
using namespace ParametersSupport;


PresetInfo::PresetInfo (const juce::String& n, const juce::String& f, const juce::String& d, int b, bool isFactory)
    : name (n), file (f), date (d), bpm (b), factory (isFactory)
{
}

bool compareByModificationTime (const juce::File& a, const juce::File& b)
{
    // Puts newer files first. The strict comparison makes files with equal times compare false
    // both ways, which the standard sort functions require.
    return a.getLastModificationTime().toMilliseconds() > b.getLastModificationTime().toMilliseconds();
}

Parameters::Parameters() : juce::Thread ("parameters")
{
    UserPresetsFolder.createDirectory();
    SamplesFolder.createDirectory();
    ExportsFolder.createDirectory();
    if (! FavoritesFile.exists())
        FavoritesFile.create();

    // Both scans must finish before the thread starts. run() copies the list of files once at its
    // beginning, so an entry added later is not visited by it.
    refreshPresetLists (true);
    scanSampleLibrary();
    startThread();
}

// The wait has no time limit, because killing the thread could leave libraryLock held. run()
// checks for the stop request between files, so the wait lasts about as long as the file in hand.
Parameters::~Parameters()
{
    // The pass only fills display data: a processor deleted right after a host's
    // query should not wait for the whole library to be read.
    stopThread (-1);
}

void Parameters::run()
{
    installCrashSignalStack();
    std::vector<juce::File> files;
    {
        // Only the paths are copied under the lock. Reading and parsing then run without it, so a
        // large library does not hold up a save, rename or delete on another thread.
        const juce::ScopedLock l (libraryLock);
        for (const auto& e : sampleLibrary)
            files.push_back (e.file);
    }

    for (const auto& file : files)
    {
        if (threadShouldExit())
            return;
        auto xml = parseXmlFile (file);
        if (xml == nullptr)
            continue;
        bool ok = false;
        auto rms = decodeRms (*xml, ok);
        if (! ok)
            continue;
        // A missing or unknown name gives -1, so the entry counts as having no known instrument.
        const int instrument = xml->hasAttribute ("instrument") ? InstrumentNames.indexOf (xml->getStringAttribute ("instrument")) : -1;

        // The message thread may have renamed or removed the entry meanwhile.
        const juce::ScopedLock l (libraryLock);
        // Positions may have shifted too, because a save inserts at the front, so the entry is
        // looked up again by path. When no path matches, the decoded values are dropped.
        for (auto& e : sampleLibrary)
            if (e.file == file)
            {
                e.rms = std::move (rms);
                e.instrument = instrument;
                break;
            }
    }
}

/*
 * Saves, deletes, renames, loads and lists the pad-sample files under the samples folder. The disk
 * is changed first and sampleLibrary after it, so a failed write, delete or move leaves the list
 * as it was. The decode pass in run() fills entries from another thread, hence the lock around
 * each use of the list.
 */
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


// The pad-sample library: saving, deleting, renaming, loading and scanning.
using namespace ParametersSupport;

bool Parameters::saveSampleFromPad (Pad& pad)
{
    // Fifteen characters keep eight date digits, a T and six time digits, without milliseconds or
    // zone. Two saves of one instrument within a second build the same name, hence firstFreeFile
    // below.
    const auto stamp = clock().toISO8601 (false).substring (0, 15);
    const auto name = juce::File::createLegalFileName (tableText (InstrumentNames, pad.instrument).removeCharacters (" ")
                                                       + "_" + stamp + ".sample");
    SamplesFolder.createDirectory();
    const auto file = firstFreeFile (SamplesFolder.getChildFile (name));

    const auto xml = createPadXml (pad);
    if (! xml->writeTo (file))
    {
        showWarning ("Sample save failed.");
        return false;
    }

    SampleEntry entry;
    entry.file = file;
    bool ok = false;
    // Decoded here because the decode pass runs only once, after start-up, and may already be
    // over.
    entry.rms = decodeRms (*xml, ok);
    entry.instrument = pad.instrument;
    {
        const juce::ScopedLock l (libraryLock);
        sampleLibrary.insert (sampleLibrary.begin(), std::move (entry));
    }
    pad.samplePath = file.getFullPathName();
    return true;
}

bool Parameters::deleteSample (const juce::File& file)
{
    // Held until the erase, so the iterator found below stays valid.
    const juce::ScopedLock l (libraryLock);
    const auto it = std::find_if (sampleLibrary.begin(), sampleLibrary.end(),
                                  [&] (const SampleEntry& e) { return e.file == file; });
    if (it == sampleLibrary.end() || ! insideFolder (file, SamplesFolder, "sample"))
        return false;
    // A file that could not be deleted stays listed.
    if (file.getFullPathName().isNotEmpty() && ! file.isDirectory() && ! file.deleteFile())
        return false;
    sampleLibrary.erase (it);
    return true;
}

bool Parameters::renameSample (juce::File& file, const juce::String& newName)
{
    if (newName.trim().isEmpty())
        return false;

    const juce::ScopedLock l (libraryLock);
    const auto it = std::find_if (sampleLibrary.begin(), sampleLibrary.end(),
                                  [&] (const SampleEntry& e) { return e.file == file; });
    if (it == sampleLibrary.end() || ! insideFolder (file, SamplesFolder, "sample"))
        return false;

    // A typed name stays in the file's own folder: no separators, no "..".
    const auto folder = file.getParentDirectory();
    const auto target = folder.getChildFile (newName + ".sample");
    // "../x" changes the parent and is refused; "./x" keeps the parent but fails the name
    // comparison. An existing target is refused because moveFileTo would replace it.
    if (target.getParentDirectory() != folder || target.getFileName() != newName + ".sample" || target.exists())
        return false;
    if (! file.moveFileTo (target))
        return false;
    it->file = target;
    file = target;
    return true;
}

void Parameters::loadSampleIntoPad (const juce::File& file, Pad& pad)
{
    auto xml = parseXmlFile (file);
    if (xml == nullptr)
        return;
    // A pad that is generating keeps its sample, so it is not linked to this file.
    if (! readPadXml (*xml, pad))
        return;
    // Set after readPadXml, which clears samplePath when the pad already holds this sound.
    pad.samplePath = file.getFullPathName();
    if (! pad.busy)
        pad.core.triggerPad (pad, 90, false);
}

// The constructor calls this before startThread, because the decode pass copies the file list once
// at its start. Folders are walked without the lock, which covers only the swap at the end.
void Parameters::scanSampleLibrary()
{
    std::vector<SampleEntry> found;
    std::vector<juce::int64> times;
    if (SamplesFolder.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (SamplesFolder, true, "*.sample", juce::File::findFiles))
        {
            // Newest first; among equal times a file found later stands first.
            const auto t = entry.getModificationTime().toMilliseconds();
            // times runs parallel to found, in descending order. With 300, 200, 100 and t = 200,
            // the first value not above 200 is at index 1, so the new file goes before the equal
            // one.
            const auto at = std::partition_point (times.begin(), times.end(), [t] (juce::int64 other) { return other > t; });
            // Computed before the insert, which invalidates the iterator.
            const auto offset = at - times.begin();
            times.insert (at, t);
            SampleEntry e;
            e.file = entry.getFile();
            found.insert (found.begin() + offset, std::move (e));
        }
    }

    juce::Array<juce::File> subfolders;
    if (SamplesFolder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (SamplesFolder, false, "*", juce::File::findDirectories))
            subfolders.add (entry.getFile());

    const juce::ScopedLock l (libraryLock);
    sampleLibrary = std::move (found);
    sampleSubfolders = subfolders;
}

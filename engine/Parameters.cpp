/*
 * Stores presets, host state and single pad samples as XML and applies that XML to the running
 * pads, sequencer and parameter tree. A preset holds the parameter tree, the pads and the
 * sequencer grid; a sample file is one pad element alone, so both go through the same pad writer
 * and reader. The constructor scans the folders into lists, then a background thread fills in the
 * waveform envelope and instrument of each sample found. The sample library is shared with that
 * thread and is guarded by libraryLock. The current preset's identity and the modified flag follow
 * each load and successful save.
 */
#include "Parameters.h"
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

namespace
{
// The leading integer part of an attribute (the framework's rule), saturated to
// the int range so huge values in a file stay well defined.
int readInt (const juce::XmlElement& e, const juce::Identifier& name, int defaultValue = 0)
{
    // The default applies only when the attribute is missing. Text that is present but does not
    // start with a number gives 0, and digits stop at the first other character: " -12.9" reads as
    // -12.
    if (! e.hasAttribute (name))
        return defaultValue;
    const auto* text = e.getStringAttribute (name).toRawUTF8();
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long long v = 0;
    // Capping after each digit keeps v * 10 + 9 far inside long long, however many digits follow.
    // The cap is one above INT_MAX so that a minus sign can still reach INT_MIN; "99999999999"
    // stops at 2147483648 and the final limit makes it 2147483647.
    for (; *text >= '0' && *text <= '9'; ++text)
        v = std::min<long long> (v * 10 + (*text - '0'), (long long) INT_MAX + 1);
    v = negative ? -v : v;
    return (int) juce::jlimit<long long> (INT_MIN, INT_MAX, v);
}

juce::String localDate (juce::Time t)
{
    return t.formatted ("%Y-%m-%d");
}

// Bytes that are not UTF-8 are read as replacement characters (see parseOutsideXml).
std::unique_ptr<juce::XmlElement> parseUtf8 (const juce::MemoryBlock& bytes, bool onlyRoot)
{
    return parseOutsideXml (static_cast<const char*> (bytes.getData()), bytes.getSize(), onlyRoot);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return parseUtf8 (bytes, false);
}

// Reads the root element of a preset file with its attributes. Preset files carry
// eight samples; the lists need only the root's attributes, so a large file is not
// parsed whole when its head holds the whole root tag and its tail closes it.
std::unique_ptr<juce::XmlElement> readPresetRoot (const juce::File& file, juce::int64 size)
{
    // Files of up to 8192 bytes go straight to the full parse, as does a larger one whose head or
    // tail fails a check below. On the short path the parser is asked for the root alone, so
    // callers may use its attributes but not its children.
    constexpr int headSize = 8192;
    if (size > headSize)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return {};
        juce::MemoryBlock head;
        in.readIntoMemoryBlock (head, headSize);
        // The head may end inside a UTF-8 sequence: that reads as a replacement
        // character past the root tag.
        if (auto root = parseUtf8 (head, true))
        {
            juce::MemoryBlock tail;
            // The tail must end with the root's closing tag, which shows that the file was not cut
            // short. For a root named "Pelmora" the last 10 bytes before trailing white space must
            // be "</Pelmora>". The seek position is at least 7937, because size is above 8192
            // here.
            if (in.setPosition (size - 256) && in.readIntoMemoryBlock (tail, 256) > 0)
            {
                const auto close = "</" + root->getTagName() + ">";
                const auto* t = static_cast<const char*> (tail.getData());
                auto end = tail.getSize();
                // The cast through uint8 keeps bytes above 127 from turning into negative
                // character codes.
                while (end > 0 && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (juce::uint8) t[end - 1]))
                    --end;
                const auto n = close.getNumBytesAsUTF8();
                if (end >= n && std::memcmp (t + end - n, close.toRawUTF8(), n) == 0)
                    return root;
            }
        }
    }
    return parseXmlFile (file);
}

// Identity is the path relative to the preset folder. Name, date, tempo and the factory flag are
// not compared, so an entry still matches after those have changed.
bool sameFile (const PresetInfo& a, const PresetInfo& b)
{
    return a.file == b.file;
}

juce::String tableText (const juce::StringArray& table, int index)
{
    // An index outside the table gives empty text instead of a bad access. This can happen with
    // the -1 that readState stores for an unknown repeat velocity.
    return juce::isPositiveAndBelow (index, table.size()) ? table[index] : juce::String();
}

// Base64 of floats, little-endian.
juce::String floatsToBase64 (const float* values, size_t count)
{
    juce::MemoryBlock bytes (count * 4);
    auto* out = static_cast<juce::uint32*> (bytes.getData());
    for (size_t i = 0; i < count; ++i)
    {
        // Copying the bits through memcpy avoids reading a float through an integer pointer, and
        // the swap keeps the stored byte order the same on every machine.
        juce::uint32 bits;
        std::memcpy (&bits, values + i, 4);
        out[i] = juce::ByteOrder::swapIfBigEndian (bits);
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// Decodes into bytes; an invalid text keeps what was decoded before the error.
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out (bytes, false);
    const bool ok = juce::Base64::convertFromBase64 (out, text);
    // The stream may allocate ahead of what it has written. Flushing trims the block to the
    // decoded bytes, and callers derive their element counts from its size.
    out.flush();
    return ok;
}

std::vector<float> bytesToFloats (const juce::MemoryBlock& bytes, size_t maxCount)
{
    // An incomplete float at the end is dropped: 10 bytes give 2 values. The maxCount limit bounds
    // the result however long the stored text is.
    std::vector<float> values (std::min (bytes.getSize() / 4, maxCount));
    const auto* in = static_cast<const char*> (bytes.getData());
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (in + 4 * i);
        std::memcpy (&values[i], &bits, 4);
    }
    return values;
}

// 16-bit coding of samples; values beyond -1..1 saturate, non-finite ones give 0.
juce::int16 encodeSample (float x)
{
    if (! std::isfinite (x))
        return 0;
    // The scale is symmetric and truncates towards zero: 0.5 becomes 16383 and -1 becomes -32767,
    // while -32768 is not produced. readPadXml divides by the same 32767, so the two must change
    // together.
    const float y = x * 32767.0f;
    if (y >= 32767.0f)
        return 32767;
    if (y <= -32767.0f)
        return -32767;
    return (juce::int16) (int) y;
}

// One value per 256 samples: the square root of the RMS of a window starting at 0
// for the first value and at 256 i - 128 after it.
std::vector<float> rmsEnvelope (const float* x, int numSamples)
{
    // A remainder of fewer than 256 samples gets no value. For 16384 samples there are 64 values,
    // and the last window covers samples 16000 to 16255. Windows after the first start 128 early,
    // so they end before numSamples and need no bounds check.
    std::vector<float> values ((size_t) (numSamples / 256));
    for (size_t i = 0; i < values.size(); ++i)
    {
        const int start = i == 0 ? 0 : 256 * (int) i - 128;
        double sum = 0.0;
        for (int k = start; k < start + 256; ++k)
        {
            const float square = x[k] * x[k];
            sum += (double) square;
        }
        // The second square root lifts quiet parts: a steady level of 0.25 has an RMS of 0.25 and
        // is stored as 0.5. Code that needs the real level has to square the value.
        values[i] = std::sqrt ((float) std::sqrt (sum / 256.0));
    }
    return values;
}

std::vector<float> decodeRms (const juce::XmlElement& e, bool& ok)
{
    juce::MemoryBlock bytes;
    // A missing attribute and broken base64 both clear ok and give an empty list. The caller
    // decides what that means: the background pass skips the entry, while a save keeps the empty
    // list.
    ok = e.hasAttribute ("rms") && decodeBase64 (e.getStringAttribute ("rms"), bytes);
    return ok ? bytesToFloats (bytes, bytes.getSize() / 4) : std::vector<float>();
}

bool insideFolder (const juce::File& file, const juce::File& folder, const char* extension)
{
    // This compares path text only and does not ask the disk, so callers must check separately
    // whether the file exists or is a folder.
    return file.isAChildOf (folder) && file.hasFileExtension (extension);
}
} // namespace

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

void Parameters::refreshPresetLists (bool includeFactory)
{
    // Each kind of preset keeps its path relative to its own folder, which loadPreset later joins
    // to that folder again. A file whose root cannot be read is left out of the list.
    auto collect = [] (const juce::File& folder, bool factory, auto&& add) {
        if (! folder.isDirectory())
            return;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.pelmora", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            auto root = readPresetRoot (file, entry.getFileSize());
            if (root == nullptr)
                continue;
            add (PresetInfo (root->getStringAttribute ("name"), file.getRelativePathFrom (folder),
                             localDate (entry.getModificationTime()), readInt (*root, "bpm"), factory));
        }
    };

    userPresets.clear();
    collect (UserPresetsFolder, false, [this] (PresetInfo info) { userPresets.push_back (std::move (info)); });

    // The factory list, the favourites and the subfolders stay as they are when only user presets
    // changed, as after a save.
    if (! includeFactory)
        return;

    // Each line is the relative path of one favourite, matched with case. A line whose factory
    // file is not found gets no entry in favoritePresets, so the next writeFavorites drops it from
    // the file.
    const auto lines = juce::StringArray::fromLines (FavoritesFile.loadFileAsString());
    factoryPresets.clear();
    favoritePresets.clear();
    // The flag is set before the copy goes into the favourites, and the move into the factory list
    // comes last because it empties info.
    collect (FactoryPresetsFolder, true, [this, &lines] (PresetInfo info) {
        if (lines.contains (info.file, false))
        {
            info.favorite = true;
            favoritePresets.push_back (info);
        }
        factoryPresets.push_back (std::move (info));
    });

    factorySubfolders.clear();
    if (FactoryPresetsFolder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (FactoryPresetsFolder, false, "*", juce::File::findDirectories))
            factorySubfolders.push_back (entry.getFile().getRelativePathFrom (FactoryPresetsFolder));
}

void Parameters::loadPreset (PresetInfo preset, Core& core, juce::AudioProcessorValueTreeState& tree)
{
    const auto folder = preset.factory ? FactoryPresetsFolder : UserPresetsFolder;
    const auto file = folder.getChildFile (preset.file);
    // An empty path would name the folder itself, and a path holding ".." could lead out of it. In
    // those cases, or when the file is gone, the current state stays untouched.
    if (preset.file.isEmpty() || ! file.isAChildOf (folder) || ! file.existsAsFile())
        return;
    auto root = parseXmlFile (file);
    if (root == nullptr)
        return;
    readState (*root, core, tree);
    // This has to follow readState, which fills currentPreset from the root's attributes. A preset
    // file carries no file, date or factory attribute, so without this line a later save would not
    // know which file it belongs to.
    currentPreset = preset;
    presetBpm = preset.bpm;
}

void Parameters::addFavorite (PresetInfo preset)
{
    // Favourites exist only for factory presets.
    if (! preset.factory)
        return;
    // The factory list and the favourites hold separate copies of a preset, so the flag is set in
    // both.
    for (auto& p : factoryPresets)
        if (sameFile (p, preset))
        {
            p.favorite = true;
            break;
        }
    preset.favorite = true;
    favoritePresets.push_back (preset);
    writeFavorites();
}

void Parameters::removeFavorite (PresetInfo preset)
{
    for (auto& p : factoryPresets)
        if (sameFile (p, preset))
        {
            p.favorite = false;
            break;
        }
    // Erases each matching entry, so a preset added twice is gone after one removal.
    favoritePresets.erase (std::remove_if (favoritePresets.begin(), favoritePresets.end(),
                                           [&] (const PresetInfo& p) { return sameFile (p, preset); }),
                           favoritePresets.end());
    writeFavorites();
}

bool Parameters::writeFavorites()
{
    juce::StringArray lines;
    for (const auto& p : favoritePresets)
        lines.add (p.file);
    // The file is rewritten whole from favoritePresets. The lines are joined with "\n" and
    // converted to "\r\n" on writing; fromLines accepts either when the list is read back.
    return FavoritesFile.replaceWithText (lines.joinIntoString ("\n"), false, false, "\r\n");
}

bool Parameters::deleteUserPreset (PresetInfo preset)
{
    const auto it = std::find_if (userPresets.begin(), userPresets.end(),
                                  [&] (const PresetInfo& p) { return sameFile (p, preset); });
    if (it == userPresets.end())
        return false;

    // The path comes from the list's own entry, not from the argument. It must still lie inside
    // the user folder, carry the preset extension and not be a folder before anything is deleted.
    const auto file = UserPresetsFolder.getChildFile (it->file);
    if (! file.isAChildOf (UserPresetsFolder) || ! file.hasFileExtension ("pelmora") || file.isDirectory())
        return false;
    // A file that could not be deleted stays listed, so the list never hides a
    // preset that is still on disk.
    if (! file.deleteFile())
        return false;
    // deleteFile also reports success for a file that is already gone, so a stale entry leaves the
    // list here.
    userPresets.erase (it);
    return true;
}

std::unique_ptr<juce::XmlElement> Parameters::createPresetXml (Core& core, juce::AudioProcessorValueTreeState& tree,
                                                                bool hostForm) const
{
    auto root = std::make_unique<juce::XmlElement> ("Pelmora");
    root->setAttribute ("name", currentPreset.name);
    // Under host sync the host's tempo is stored, which may have a fraction. readInt keeps only
    // the integer part on loading, so 127.8 comes back as 127.
    root->setAttribute ("bpm", core.sequencer.hostSync ? hostBpm.load() : (double) currentPreset.bpm);
    // A host session must remember which preset it came from. A preset file does not store this,
    // since the listing derives it from the file's location and time.
    if (hostForm)
    {
        root->setAttribute ("file", currentPreset.file);
        root->setAttribute ("date", currentPreset.date);
        root->setAttribute ("factory", currentPreset.factory ? "1" : "0");
    }

    // The parameter tree has to be the first child: readState takes the first child element for it
    // without looking at its tag.
    if (auto state = tree.copyState().createXml())
        root->addChildElement (state.release());
    for (auto& pad : core.pads)
        root->addChildElement (createPadXml (*pad).release());

    auto& seq = core.sequencer;
    auto* s = root->createNewChildElement ("Sequencer");
    s->setAttribute ("rate", tableText (SequencerStepRates, seq.rateIndex));
    // Steps past the length are not written, and readState leaves a cell without a note element as
    // it is.
    const int length = juce::jlimit (1, Sequencer::maxSteps, seq.length.load());
    s->setAttribute ("length", length);
    // Sync belongs to the session and not to the preset. readState changes it only when the
    // attribute is present, so loading a preset file keeps the user's setting.
    if (hostForm)
        s->setAttribute ("sync", seq.hostSync ? "1" : "0");
    for (int step = 0; step < length; ++step)
        for (int p = 0; p < numPads; ++p)
        {
            const auto& cell = seq.grid[step][p];
            auto* note = s->createNewChildElement ("Note");
            note->setAttribute ("step", step);
            note->setAttribute ("index", p);
            note->setAttribute ("on", cell.on ? "1" : "0");
            note->setAttribute ("velocity", cell.velocity.get());
            note->setAttribute ("repeat_times", cell.repeatTimes.get());
            note->setAttribute ("repeat_velocity", tableText (RepeatVelocityModes, cell.repeatVelocity));
            note->setAttribute ("repeat_rate", tableText (RepeatRates, cell.repeatRate));
        }
    return root;
}

std::unique_ptr<juce::XmlElement> Parameters::createStateXml (Core& core, juce::AudioProcessorValueTreeState& tree,
                                                               bool toFile, bool saveAsNew)
{
    auto root = createPresetXml (core, tree, ! toFile);
    // For the host the returned XML is itself the saved state, so the modified flag is cleared
    // without touching the disk.
    if (! toFile)
    {
        modified = false;
        return root;
    }

    // A path from a host state may point anywhere: only a preset file inside the
    // user folder is overwritten.
    const auto current = UserPresetsFolder.getChildFile (currentPreset.file);
    const bool asNew = saveAsNew || currentPreset.factory || currentPreset.file.isEmpty()
                       || ! insideFolder (current, UserPresetsFolder, "pelmora");
    auto file = current;
    if (asNew)
    {
        // Hashing the name and the time gives 32 hex digits, so a preset name may contain
        // characters that a file name cannot.
        const auto text = currentPreset.name + clock().toString (true, true, true, false);
        file = UserPresetsFolder.getChildFile (juce::MD5 (text.toUTF8()).toHexString() + ".pelmora");
        // Two saves of one name within one second must not overwrite each other.
        if (file.exists())
            file = file.getNonexistentSibling (true);
    }

    UserPresetsFolder.createDirectory();
    // When writing fails, currentPreset and the modified flag keep their values, so the changes
    // still count as unsaved. The XML is returned in either case and does not tell the caller
    // whether the file was written.
    if (! root->writeTo (file))
    {
        showWarning ("Preset save failed.");
        return root;
    }

    if (asNew)
    {
        currentPreset.factory = false;
        currentPreset.file = file.getRelativePathFrom (UserPresetsFolder);
    }
    currentPreset.date = localDate (file.getLastModificationTime());
    modified = false;
    // The new or changed file shows up through a rescan of the user folder; factory presets are
    // not affected by a save.
    refreshPresetLists (false);
    return root;
}

void Parameters::readState (const juce::XmlElement& root, Core& core, juce::AudioProcessorValueTreeState& tree)
{
    if (auto* first = root.getFirstChildElement())
    {
        // The tree narrows stored values to float; keep them where that is defined
        // (it then clamps them into each parameter's range). A value that is not a
        // number reads as missing, so the parameter takes its default: the tree would
        // keep a NaN, and one note would then fill every output sample with it.
        auto state = juce::ValueTree::fromXml (*first);
        // A ValueTree is a handle to shared data, so edits made through the copy in param reach
        // state.
        for (auto param : state)
            if (param.hasProperty ("value"))
            {
                const double v = param.getProperty ("value");
                if (! std::isfinite (v))
                    param.removeProperty ("value", nullptr);
                else if (std::abs (v) > (double) std::numeric_limits<float>::max())
                    param.setProperty ("value", std::copysign ((double) std::numeric_limits<float>::max(), v), nullptr);
            }
        tree.replaceState (state);
    }

    // Missing attributes give empty text, a tempo of 0 and a user preset. For a preset file,
    // loadPreset then replaces this with the entry from the list.
    currentPreset = PresetInfo (root.getStringAttribute ("name"), root.getStringAttribute ("file"),
                                root.getStringAttribute ("date"), readInt (root, "bpm"),
                                root.getBoolAttribute ("factory", false));
    presetBpm = currentPreset.bpm;

    for (const auto* child : root.getChildIterator())
    {
        const auto& tag = child->getTagName();
        if (tag.equalsIgnoreCase ("Pad"))
        {
            const int index = readInt (*child, "index");
            if (! juce::isPositiveAndBelow (index, numPads))
                continue;
            auto& pad = *core.pads[(size_t) index];
            readPadXml (*child, pad);
            // The bus is read here and not in readPadXml, although createPadXml writes it for both
            // uses. Loading a sample file therefore keeps the pad's routing, and only a whole
            // state changes it.
            const int bus = readInt (*child, "bus");
            if (juce::isPositiveAndBelow (bus, Core::maxBuses))
                pad.outputBus = bus;
        }
        else if (tag.equalsIgnoreCase ("Sequencer"))
        {
            auto& seq = core.sequencer;
            seq.setRate (child->hasAttribute ("rate") ? SequencerStepRates.indexOf (child->getStringAttribute ("rate")) : -1);
            const int length = readInt (*child, "length");
            // A missing length reads as 0 and is ignored like one out of range, so the sequencer
            // keeps its present length.
            if (length >= 1 && length <= Sequencer::maxSteps)
                seq.setLength (length);
            if (child->hasAttribute ("sync"))
                seq.setHostSync (child->getBoolAttribute ("sync"));

            // Counts and velocities are kept as stored; the sequencer clamps them when it plays.
            for (const auto* note : child->getChildIterator())
            {
                const int step = readInt (*note, "step");
                const int pad = readInt (*note, "index");
                if (! juce::isPositiveAndBelow (step, Sequencer::maxSteps) || ! juce::isPositiveAndBelow (pad, numPads))
                    continue;
                auto& cell = seq.grid[step][pad];
                cell.on = note->getBoolAttribute ("on", false);
                cell.velocity = readInt (*note, "velocity");
                cell.repeatTimes = readInt (*note, "repeat_times");
                cell.repeatVelocity = note->hasAttribute ("repeat_velocity")
                                          ? RepeatVelocityModes.indexOf (note->getStringAttribute ("repeat_velocity"))
                                          : -1;
                if (note->hasAttribute ("repeat_rate"))
                    cell.repeatRate = RepeatRates.indexOf (note->getStringAttribute ("repeat_rate"));
            }

            if (seq.playing)
                seq.start (true);
            else
                seq.sendChangeMessage();
        }
    }
    // Cleared last, so that changes reported during the steps above do not leave a freshly loaded
    // state marked as modified.
    modified = false;
}

std::unique_ptr<juce::XmlElement> Parameters::createPadXml (const Pad& pad)
{
    auto e = std::make_unique<juce::XmlElement> ("Pad");
    e->setAttribute ("index", pad.index);
    e->setAttribute ("instrument", tableText (InstrumentNames, pad.instrument));
    e->setAttribute ("genre", tableText (GenreNames, pad.genre));
    // While the pad is busy its generation may be writing or reallocating the latent, so it is
    // left out. At most 128 values are stored, which is also the most that readPadXml takes.
    if (! pad.latent.empty() && ! pad.busy)
        e->setAttribute ("input", floatsToBase64 (pad.latent.data(), std::min<size_t> (pad.latent.size(), 128)));

    const auto& slot = pad.currentSample();
    // A pad without audio gets neither rms nor sample, and reading such an element leaves the
    // pad's present audio in place.
    const int n = slot.getNumChannels() > 0 ? slot.getNumSamples() : 0;
    if (n > 0)
    {
        const float* x = slot.getReadPointer (0);
        // The envelope could be computed from the samples, but storing it lets the library pass
        // read it without decoding the audio.
        const auto rms = rmsEnvelope (x, n);
        e->setAttribute ("rms", floatsToBase64 (rms.data(), rms.size()));

        juce::MemoryBlock pcm ((size_t) n * 2);
        auto* out = static_cast<char*> (pcm.getData());
        for (int k = 0; k < n; ++k)
        {
            // The cast to unsigned keeps the two's complement bits, and the low byte goes first on
            // any machine: -2 is 0xFFFE and is written as FE FF.
            const auto v = (juce::uint16) encodeSample (x[k]);
            out[2 * k] = (char) (v & 0xff);
            out[2 * k + 1] = (char) (v >> 8);
        }
        e->setAttribute ("sample", juce::Base64::toBase64 (pcm.getData(), pcm.getSize()));
    }
    e->setAttribute ("bus", pad.outputBus.load());

    // pad.envelope has four elements, so the name table must not hold more than four.
    for (int h = 0; h < EnvelopeHandleNames.size(); ++h)
    {
        auto* env = e->createNewChildElement ("Envelope");
        env->setAttribute ("name", EnvelopeHandleNames[h]);
        env->setAttribute ("value", (double) pad.envelope[h].load());
    }
    return e;
}

// Style, instrument, envelope and a history entry are applied even to a busy pad; only the latent
// and the audio need the claim. The result says whether the claim succeeded, which
// loadSampleIntoPad uses to decide whether the pad now belongs to the file.
bool Parameters::readPadXml (const juce::XmlElement& e, Pad& pad)
{
    // The slots and the latent belong to whoever holds the busy flag. It is claimed
    // before the history entry is taken: a running generation writes (and may
    // reallocate) the latent, so a busy pad's entry is taken without it.
    bool expected = false;
    const bool claimed = pad.busy.compare_exchange_strong (expected, true);
    pad.pushHistory (claimed);

    // An unknown style counts as "Default"; an unknown instrument keeps the pad's own.
    pad.genre = juce::jmax (0, GenreNames.indexOf (e.getStringAttribute ("genre", GenreNames[0])));
    const int instrument = InstrumentNames.indexOf (e.getStringAttribute ("instrument", InstrumentNames[0]));
    if (instrument >= 0)
        pad.instrument = instrument;

    if (claimed)
    {
        juce::MemoryBlock bytes;
        if (e.hasAttribute ("input") && decodeBase64 (e.getStringAttribute ("input"), bytes))
        {
            const auto values = bytesToFloats (bytes, 128);
            // Growing fills only the added elements with zeros. When the pad already has 128
            // values, a shorter text replaces just the first ones and the rest stay.
            pad.latent.resize (128, 0.0f);
            for (size_t i = 0; i < values.size(); ++i)
                pad.latent[i] = std::isfinite (values[i]) ? values[i] : 0.0f;
        }

        if (e.hasAttribute ("sample"))
        {
            bytes.reset();
            // The result is not checked: for a text with an error in it, the samples decoded
            // before the error are loaded.
            decodeBase64 (e.getStringAttribute ("sample"), bytes);
            const int c = (int) juce::jmin<size_t> (bytes.getSize() / 2, (size_t) std::numeric_limits<int>::max());
            // The wait must come before setSize, which may free memory that a live render is still
            // reading from the idle slot.
            pad.waitForLiveRenders();
            auto& idle = pad.idleSample();
            // The slot holds at least 16384 samples, and clear() silences what the file does not
            // fill: 10000 stored samples are followed by 6384 zeros.
            idle.setSize (1, juce::jmax (16384, c), false, true, false);
            idle.clear();
            auto* out = idle.getWritePointer (0);
            const auto* in = static_cast<const juce::uint8*> (bytes.getData());
            // The two bytes are joined as unsigned and then cast to int16 to restore the sign: FE
            // FF gives 65534, then -2, then about -0.00006.
            for (int k = 0; k < c; ++k)
                out[k] = (float) (juce::int16) (juce::uint16) (in[2 * k] | (in[2 * k + 1] << 8)) / 32767.0f;
            limitSamples (idle);
            pad.commitPendingSample (pad.instrument == importedInstrument);
        }
        else
        {
            // Nothing is committed on this path, so the claim taken above is given back here;
            // otherwise the pad would stay busy.
            pad.busy = false;
        }
    }

    for (const auto* child : e.getChildIterator())
    {
        // A child with an unknown name gives -1 and is skipped. A known handle without a value is
        // set to 0.
        const int handle = EnvelopeHandleNames.indexOf (child->getStringAttribute ("name"));
        const double value = child->getDoubleAttribute ("value", 0.0);
        if (handle >= 0 && std::isfinite (value))
            pad.setEnvelopeValue (handle, (float) juce::jlimit (0.0, 1.0, value));
    }

    pad.sendChangeMessage();
    return claimed;
}

bool Parameters::saveSampleFromPad (Pad& pad)
{
    // The undivided ISO form is cut after 15 characters: eight date digits, a "T" and six time
    // digits. That drops the fraction and the time zone and leaves no colons for the file name.
    const auto stamp = clock().toISO8601 (false).substring (0, 15);
    const auto name = juce::File::createLegalFileName (tableText (InstrumentNames, pad.instrument).removeCharacters (" ")
                                                       + "_" + stamp + ".sample");
    SamplesFolder.createDirectory();
    auto file = SamplesFolder.getChildFile (name);
    // Two saves within one second must not overwrite each other.
    if (file.exists())
        file = file.getNonexistentSibling (true);

    const auto xml = createPadXml (pad);
    if (! xml->writeTo (file))
    {
        showWarning ("Sample save failed.");
        return false;
    }

    SampleEntry entry;
    entry.file = file;
    bool ok = false;
    // The entry is completed from the XML just written, because the background pass does not visit
    // files saved after it began. A pad without audio gives an empty envelope.
    entry.rms = decodeRms (*xml, ok);
    entry.instrument = pad.instrument;
    {
        const juce::ScopedLock l (libraryLock);
        // The front is the place of the newest file, matching the order scanSampleLibrary builds.
        sampleLibrary.insert (sampleLibrary.begin(), std::move (entry));
    }
    pad.samplePath = file.getFullPathName();
    return true;
}

bool Parameters::deleteSample (const juce::File& file)
{
    // The lock is held until the entry is erased, so the iterator found below stays valid and the
    // background pass cannot change the list in between.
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
    // For "a/b" the parent would be the subfolder "a", so the name is refused. The test for an
    // existing target is needed because moveFileTo would replace that file.
    if (target.getParentDirectory() != folder || target.getFileName() != newName + ".sample" || target.exists())
        return false;
    if (! file.moveFileTo (target))
        return false;
    // The list entry and the caller's reference both take the new path, so later lookups by file
    // still find the entry.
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
    // Set after readPadXml, which takes its history entry while the pad still has its former path.
    pad.samplePath = file.getFullPathName();
    if (! pad.busy)
        pad.core.triggerPad (pad, 90, false);
}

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
            // times runs parallel to found and stays in descending order, so each position comes
            // from a binary search. With times 30, 20, 20, 10, a new 20 goes to index 1, ahead of
            // its equals.
            const auto at = std::partition_point (times.begin(), times.end(), [t] (juce::int64 other) { return other > t; });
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

    // The folder scan runs without the lock, which is held only for the exchange. The new entries
    // carry just their file; envelope and instrument are filled in by run().
    const juce::ScopedLock l (libraryLock);
    sampleLibrary = std::move (found);
    sampleSubfolders = subfolders;
}

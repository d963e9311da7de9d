// Drives processors the way a busy host session does, for SOAK_SECONDS (default 60):
// an audio thread with random MIDI and transport jumps, parameter automation from a
// second thread, and on the message thread generations, variations, imports, undo,
// copy and swap, pattern edits, state fetch and restore, exports, and a processor
// destroyed while its pads generate; meanwhile a random user works the processor's
// editor in a real window (clicks, drags, menu picks, prompts, typing, file drops
// from a folder of good and broken files). Output must stay finite and bounded; the
// sanitizer build catches memory faults and leaks, a logger any framework
// assertion, a watchdog hangs.
#include <JuceHeader.h>
#include "AssertionLog.h"
#include "EditorMonkey.h"
#include "Model.h"
#include "OwnDataRoot.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "XErrorHandler.h"

#include <atomic>
#include <map>
#include <cstdlib>
#include <random>
#include <thread>
#include <unistd.h>

namespace
{
// Set from the audio thread, the model alert hook or the assertion logger, and never cleared: both
// loops in main poll it, and it decides the exit code.
std::atomic<bool> failed { false };
// Wall-clock milliseconds of the message thread's last finished step; written by main and read by
// the watchdog thread.
std::atomic<juce::int64> lastProgress { 0 };

// Only records the failure, so it can be called from the audio thread. The loops in main see the
// flag and wind down normally, and several failures may be printed before they do.
void fail (const juce::String& why)
{
    std::fprintf (stderr, "soak: %s\n", why.toRawUTF8());
    failed = true;
}

// The loop below writes these values and getPosition() reads them one by one, so they are atomics.
// Position fields not set here stay empty for the processor.
struct HostTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        info.setIsPlaying (playing.load());
        info.setPpqPosition (ppq.load());
        return info;
    }
    std::atomic<double> bpm { 120.0 }, ppq { 0.0 };
    std::atomic<bool> playing { false };
};

// The host's audio callback, on its own thread.
class AudioThread
{
public:
    // The play head and prepareToPlay come before the thread starts, so the first block finds a
    // prepared processor. The processor must outlive this object.
    AudioThread (PelmoraAudioProcessor& p, unsigned seed) : processor (p), rng (seed)
    {
        processor.setPlayHead (&transport);
        processor.prepareToPlay (48000.0, 512);
        thread = std::thread ([this] { loop(); });
    }

    // The join comes first: until the loop has ended, a block may still ask the transport for its
    // position.
    ~AudioThread()
    {
        running = false;
        thread.join();
        processor.setPlayHead (nullptr);
    }

    std::atomic<juce::int64> blocks { 0 };

private:
    void loop()
    {
        juce::AudioBuffer<float> buffer (18, 512);
        while (running)
        {
            const int n = std::uniform_int_distribution<int> (1, 512) (rng);
            // Block sizes vary from call to call. The last argument keeps the 512-sample
            // allocation when n shrinks, and nothing is cleared, so a channel the processor leaves
            // unwritten still holds old samples when it is checked below.
            buffer.setSize (18, n, false, false, true);
            juce::MidiBuffer midi;
            // Up to four notes at offsets inside the block. Notes 30 to 50 span the pads' notes,
            // which start at 36, and some on either side; velocity 0 is a note-off in MIDI.
            const int notes = std::uniform_int_distribution<int> (0, 4) (rng);
            for (int i = 0; i < notes; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (std::uniform_int_distribution<int> (1, 16) (rng),
                                                          std::uniform_int_distribution<int> (30, 50) (rng),
                                                          (juce::uint8) std::uniform_int_distribution<int> (0, 127) (rng)),
                               std::uniform_int_distribution<int> (0, n - 1) (rng));
            if (std::uniform_int_distribution<int> (0, 200) (rng) == 0)
                transport.playing = ! transport.playing;
            // A jump can come while stopped too; otherwise the position moves only while playing,
            // by the block's length in quarter notes. For example, 480 samples at 120 bpm are 0.01
            // s, or 0.02 quarter notes.
            if (std::uniform_int_distribution<int> (0, 100) (rng) == 0)
                transport.ppq = std::uniform_real_distribution<double> (0.0, 64.0) (rng);
            else if (transport.playing)
                transport.ppq = transport.ppq + n / 48000.0 * transport.bpm / 60.0;
            // The range reaches down to 0 bpm, where the position all but stands still although
            // the transport is playing.
            if (std::uniform_int_distribution<int> (0, 500) (rng) == 0)
                transport.bpm = std::uniform_real_distribution<double> (0.0, 400.0) (rng);

            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    // NaN and infinity are tested apart from the limit because a comparison with
                    // NaN is false. The limit of 256 is about +48 dBFS, far above full scale, so
                    // loud output passes and only runaway output fails.
                    if (! std::isfinite (x) || std::abs (x) > 256.0f)
                    {
                        fail ("output out of bounds: " + juce::String (x));
                        running = false;
                        return;
                    }
                }
            ++blocks;
            // The pause does not follow real time: a 512-sample block holds 10.7 ms of audio but
            // is followed by a wait of just 0.2 ms.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    PelmoraAudioProcessor& processor;
    HostTransport transport;
    std::mt19937 rng;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Parameter automation from a thread of the host's.
class AutomationThread
{
public:
    AutomationThread (PelmoraAudioProcessor& p, unsigned seed) : processor (p), rng (seed)
    {
        thread = std::thread ([this] {
            while (running)
            {
                // An index without a parameter gives null and is skipped. Values are normalised,
                // and the parameter's listeners are called on this thread, not on the message
                // thread.
                const int index = std::uniform_int_distribution<int> (0, 98) (rng);
                if (auto* param = processor.getParameter (index))
                    param->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }
    ~AutomationThread()
    {
        running = false;
        thread.join();
    }

private:
    PelmoraAudioProcessor& processor;
    std::mt19937 rng;
    std::atomic<bool> running { true };
    std::thread thread;
};

juce::File writeImportFile (std::mt19937& rng)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("soak-import.wav");
    // The same path is used each time, and a FileOutputStream opens an existing file at its end,
    // so without the delete a new WAV would be appended to the old one.
    file.deleteFile();
    // From 10 samples, about 0.2 ms at 48 kHz, to 30000, or 0.625 s: noise that decays to 37 %
    // after 2000 samples.
    juce::AudioBuffer<float> sound (2, std::uniform_int_distribution<int> (10, 30000) (rng));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sound.getNumSamples(); ++i)
            sound.setSample (ch, i, std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng) * std::exp (-i / 2000.0f));
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // The writer owns the stream only once it has been created, hence the release inside the
    // branch; on null the unique_ptr still deletes it. The writer is destroyed at the end of the
    // branch, which completes the file before its path is returned.
    if (auto* w = wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0))
    {
        stream.release();
        std::unique_ptr<juce::AudioFormatWriter> writer (w);
        writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
    }
    return file;
}

// One random thing a user does in the editor, on the message thread.
void userAction (PelmoraAudioProcessor& p, std::mt19937& rng, juce::MemoryBlock& savedState)
{
    // Both bounds are included.
    auto pick = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    auto& pad = *p.pads[(size_t) pick (0, 7)];
    switch (pick (0, 15))
    {
        case 0: case 1: pad.generate (pick (0, 1) == 1); break;
        case 2: pad.setInstrument (pick (0, 12), pick (0, 2), true); break;
        case 3: pad.importSample (writeImportFile (rng), pick (0, 1) == 1); break;
        case 4: if (pad.instrument == importedInstrument) pad.generate (false); break;
        case 5: pad.previousSample(); break;
        case 6: pad.nextSample(); break;
        // The source pad is drawn independently, so one time in eight a pad is handed itself.
        case 7: pad.transferFrom (*p.pads[(size_t) pick (0, 7)], pick (0, 1) == 1); break;
        case 8: p.getStateInformation (savedState); break;
        // The caller keeps savedState across processors, so a state fetched from one may be
        // restored into a later one. It is empty until the first fetch.
        case 9: if (savedState.getSize() > 0) p.setStateInformation (savedState.getData(), (int) savedState.getSize()); break;
        case 10: if (p.sequencer.playing) p.sequencer.stop(); else p.sequencer.start (true); break;
        case 11:
        {
            // Any of the 64 rows may be edited, including steps beyond the current pattern length.
            auto& cell = p.sequencer.grid[pick (0, 63)][pick (0, 7)];
            cell.on = pick (0, 1) == 1;
            cell.velocity = pick (1, 127);
            cell.repeatTimes = pick (1, 6);
            cell.repeatVelocity = pick (0, 2);
            cell.repeatRate = pick (0, 2);
            break;
        }
        // Gives 16, 32 or 64 steps.
        case 12: p.sequencer.setLength (16 << pick (0, 2)); break;
        case 13: p.sequencer.setRate (pick (0, 1)); break;
        case 14: for (auto& path : p.exportFiles (pick (0, 1))) juce::File (path).deleteFile(); break;
        case 15: for (auto& path : p.sequencer.exportFiles (pick (0, 1))) juce::File (path).deleteFile(); break;
        default: break;
    }
}

// Runs on its own detached thread, since a hung message thread could not report itself.
// lastProgress must be set before the call: its initial 0 would look like decades of idling.
void watchdog (double limitSeconds)
{
    std::thread ([limitSeconds] {
        for (;;)
        {
            std::this_thread::sleep_for (std::chrono::seconds (1));
            const auto idle = juce::Time::currentTimeMillis() - lastProgress.load();
            if (idle > (juce::int64) (limitSeconds * 1000))
            {
                std::fprintf (stderr, "soak: no progress for %.0f s: hang\n", idle / 1000.0);
                // Ends the process without running destructors or exit handlers, which could block
                // on whatever hangs. The code differs from 1 for a failed soak and 2 for a failed
                // start.
                std::_Exit (3);
            }
        }
    }).detach();
}
} // namespace

int main (int, char** argv)
{
    if (! own_data_root::ensure (argv, "pelmora-soak"))
        return 2;
    const double seconds = std::getenv ("SOAK_SECONDS") != nullptr ? std::atof (std::getenv ("SOAK_SECONDS")) : 60.0;
    // The seed feeds the generator from which each thread and monkey draws its own, so it repeats
    // the random choices but not the timing between threads.
    const unsigned seed = std::getenv ("SOAK_SEED") != nullptr ? (unsigned) std::atoi (std::getenv ("SOAK_SEED")) : 1234u;

    x_errors::installHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    // Framework assertions are logged in the sanitizer build; any of them fails the soak.
    AssertionLog assertions;
    assertions.onFailure = [] (const juce::String& message) { fail ("assertion: " + message); };
    const auto dropFolder = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("soak-drops");
    EditorMonkey::writeDropFolder (dropFolder);
    Model::alertHook = [] (const juce::String& message) { fail ("model alert: " + message); };
    lastProgress = juce::Time::currentTimeMillis();
    watchdog (60.0);

    auto* model = Model::getInstance();
    model->ensureLoaded();
    // Loading runs on the model's own thread and is waited for here with the watchdog already
    // counting. The soak goes on even if nothing loaded, and the line printed next says which case
    // it is.
    while (model->isThreadRunning())
        juce::Thread::sleep (10);
    std::printf ("soak: models %s, running %.0f s with seed %u\n", model->loaded ? "loaded" : "NOT loaded", seconds, seed);

    std::mt19937 rng (seed);
    juce::MemoryBlock savedState;
    juce::int64 actions = 0, editorActions = 0, blocks = 0, processors = 0;
    juce::StringArray recent; // the editor actions before a failure
    std::map<juce::String, int> editorActionKinds;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (! failed && juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Each processor lives for up to 8 s, so the default 60 s run goes through about eight of
        // them.
        auto processor = std::make_unique<PelmoraAudioProcessor>();
        ++processors;
        {
            // Destruction runs in reverse order: monkey, automation, then audio. All three hold a
            // reference to the processor, so this inner scope must close before the reset below.
            AudioThread audio (*processor, rng());
            AutomationThread automation (*processor, rng());
            EditorMonkey monkey (*processor, dropFolder, rng());
            const auto life = juce::Time::getMillisecondCounterHiRes() + 8000.0;
            while (! failed && juce::Time::getMillisecondCounterHiRes() < juce::jmin (life, end))
            {
                userAction (*processor, rng, savedState);
                ++actions;
                const auto did = monkey.act();
                // Counts by the first word of the returned text, so actions that differ only in
                // their details share one total.
                ++editorActionKinds[did.upToFirstOccurrenceOf (" ", false, false)];
                recent.add (did);
                if (recent.size() > 20)
                    recent.remove (0);
                ++editorActions;
                // This thread is the message thread, so asynchronous callbacks and repaints from
                // the actions above run only while it dispatches here.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (std::uniform_int_distribution<int> (1, 40) (rng));
                lastProgress = juce::Time::currentTimeMillis();
            }
            // Destroyed while pads generate, as a host closing the session would: the
            // window goes first.
            processor->generateKit();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            // Read while the audio object still exists; blocks that finish between this line and
            // the join are not counted.
            blocks += audio.blocks;
        }
        processor.reset();
        // Marks the teardown as finished, so the next processor starts with the full watchdog
        // limit.
        lastProgress = juce::Time::currentTimeMillis();
    }

    // Delivers messages still queued after the last processor has gone, while JUCE is still
    // initialised; a failure raised here still counts in the result.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    for (const auto& [kind, count] : editorActionKinds)
        std::printf ("soak: editor %s: %d\n", kind.toRawUTF8(), count);
    if (failed)
        std::fprintf (stderr, "soak: the last editor actions:\n  %s\n", recent.joinIntoString ("\n  ").toRawUTF8());
    std::printf ("soak: %lld processors, %lld engine actions, %lld editor actions, %lld audio blocks: %s\n",
                 (long long) processors, (long long) actions, (long long) editorActions, (long long) blocks,
                 failed ? "FAILED" : "ok");
    return failed ? 1 : 0;
}

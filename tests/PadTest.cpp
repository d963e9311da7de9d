#include <gtest/gtest.h>
#include "FakeModel.h"
#include "DataFolders.h"
#include "InstrumentIcons.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace testing_helpers;
using namespace ParamIndex;

namespace
{
// A processor prepared at 44.1 kHz with 64-sample blocks and wired to a fake model, built anew for
// each test so that voices, histories and parameters start fresh.
struct Engine
{
    Engine()
    {
        p->prepareToPlay (44100.0, 64);
        p->setModelRunner (&model);
    }

    ~Engine()
    {
        // Release comes first because destroying the processor waits for running generations. A
        // failed ASSERT leaves the test early, possibly with the model still held, and the reset
        // below would then block forever.
        model.release();
        p.reset();
    }

    Pad& pad (int i) { return *p->pads[(size_t) i]; }

    // Busy cleared and the run (with its audition) over.
    bool settled (Pad& pad)
    {
        // `busy` alone is not enough: a run clears it before auditioning, so a test that looked at
        // `liveVoices` at that moment could miss the voice. The thread's end covers the audition
        // too.
        return eventually ([&] { return ! pad.busy && ! pad.isThreadRunning(); });
    }

    FakeModel model; // outlives the processor
    std::unique_ptr<PelmoraAudioProcessor> p = std::make_unique<PelmoraAudioProcessor>();
};

// An empty buffer gives -1, which no test here loads as a level, so a missing sample fails the
// comparison instead of being read out of range.
float first (const juce::AudioBuffer<float>& b) { return b.getNumSamples() > 0 ? b.getSample (0, 0) : -1.0f; }

// Gives what a damaged model might: NaN, infinities and huge values among a quiet tone.
struct WildModel : ModelRunner
{
    // The bad values go to samples 10 to 15. Samples 9 and 16 keep 0.25, which lets the test see
    // that the neighbours of a repaired value are left as they were.
    static bool fill (juce::AudioBuffer<float>& target, int numSamples)
    {
        target.setSize (1, numSamples);
        for (int k = 0; k < numSamples; ++k)
            target.setSample (0, k, 0.25f);
        // The order matters: the `expected` array in ModelOutputIsMadeFiniteAndLimited lists the
        // repaired values in the same sequence.
        const float wild[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1e30f, -7.0f, 3.5f };
        for (int k = 0; k < 6; ++k)
            target.setSample (0, 10 + k, wild[k]);
        return true;
    }
    bool generate (juce::AudioBuffer<float>& target, std::vector<float>& latent, float, int) override
    {
        latent.assign (128, 0.5f);
        return fill (target, 17152);
    }
    bool generateVariation (juce::AudioBuffer<float>& target, int) override { return fill (target, 16384); }
};

// Keeps rewriting and reallocating the latent, as a long generation does, until stopped.
struct LatentWriter : ModelRunner
{
    bool generate (juce::AudioBuffer<float>& target, std::vector<float>& latent, float, int) override
    {
        // Raised before the loop, so a test that sees it knows the latent is being rewritten from
        // now until `stop`.
        inside = true;
        // The size alternates between 128 and 129, and each pass moves in a newly allocated
        // vector. Another thread touching the latent meanwhile would race with changing storage,
        // not just with changing numbers.
        for (int n = 0; ! stop; ++n)
            latent = std::vector<float> ((size_t) (128 + n % 2), (float) n);
        // The final content is 128 ones, different from the 7.0 in the element being read, so the
        // test can tell whose latent survived.
        latent.assign (128, 1.0f);
        target.setSize (1, 17152);
        for (int k = 0; k < 17152; ++k)
            target.setSample (0, k, 0.25f);
        return true;
    }
    bool generateVariation (juce::AudioBuffer<float>&, int) override { return false; }
    // Atomic because the test's thread and the pad's thread both use them: the writer sets
    // `inside`, the test sets `stop`.
    std::atomic<bool> inside { false }, stop { false };
};
} // namespace

//==============================================================================
TEST (PadThreads, SecondRequestsWhileGeneratingAreRefused)
{
    Engine e;
    auto& pad = e.pad (0);
    loadSample (pad, 1000, 0.3f);
    e.model.held = true;
    // Starting a run puts the loaded 1000-sample sound into the undo history, which is the single
    // entry expected below.
    pad.generate (true);
    ASSERT_TRUE (e.model.waitForInside (1));
    EXPECT_TRUE (pad.busy);

    // Each refused call would leave its own trace: a second generate would make two undo entries,
    // an audition would add a live voice, and an undo would take the history down to zero.
    pad.generate (true);
    pad.audition();
    pad.previousSample();
    EXPECT_EQ (pad.undoHistory.size(), 1u);
    EXPECT_TRUE (e.p->liveVoices.empty());

    e.model.release();
    ASSERT_TRUE (e.settled (pad));
    EXPECT_EQ (e.model.calls, 1);
    // The pad began on slot 0. The result was written to the idle slot 1, which then became the
    // active one.
    EXPECT_EQ (pad.activeSlot, 1);
    EXPECT_EQ (pad.currentSample().getNumSamples(), 18176); // the kick generator
    EXPECT_EQ (pad.latent.size(), 128u);
    EXPECT_TRUE (e.p->parameters.modified);
    // The audition after the generation, at velocity 90.
    ASSERT_EQ (e.p->liveVoices.size(), 1u);
    // The gain is velocity over 127, so 90 gives about 0.709.
    EXPECT_NEAR (e.p->liveVoices.back().gain, 90.0f / 127.0f, 1e-6f);
}

TEST (PadThreads, KitGeneratesEveryUnlockedPadAtOnceWithoutAudition)
{
    Engine e;
    // With the model held no run can finish, so eight can only be inside together if each pad has
    // its own thread. Runs queued one after another would never get past the first.
    e.model.held = true;
    e.p->generateKit();
    ASSERT_TRUE (e.model.waitForInside (8)) << "all eight pads run the model at once";
    e.model.release();
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE (e.settled (e.pad (i)));
        EXPECT_EQ (e.pad (i).currentSample().getNumSamples(), i == 0 ? 18176 : 17152) << i;
    }
    EXPECT_EQ (e.model.calls, 8);
    EXPECT_TRUE (e.p->liveVoices.empty());
}

TEST (PadThreads, KitSkipsLockedAndBusyPads)
{
    Engine e;
    setParam (*e.p, pad (genLock, 2), 1);
    e.model.held = true;
    // Pad 5 starts on its own and asks for an audition. The kit must pass over it, or it would run
    // twice.
    e.pad (5).generate (true);
    ASSERT_TRUE (e.model.waitForInside (1));
    e.p->generateKit();
    // One run is already inside. The kit adds six, namely eight pads less the locked pad 2 and the
    // busy pad 5, which makes seven.
    ASSERT_TRUE (e.model.waitForInside (7));
    EXPECT_FALSE (e.pad (2).busy);
    e.model.release();
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (e.settled (e.pad (i)));
    EXPECT_EQ (e.model.calls, 7);
    EXPECT_EQ (e.pad (2).currentSample().getNumSamples(), 0);
    EXPECT_EQ (e.p->liveVoices.size(), 1u) << "only pad 5's own generation auditions";
}

TEST (PadThreads, ModelIndexVariationAndSteps)
{
    Engine e;
    auto& pad = e.pad (4);
    // The qualified name is needed because the local variable `pad` hides the index function. The
    // 35 set here must reach the model as 0.35, while the 7 set below arrives unscaled as a step
    // count.
    setParam (*e.p, ParamIndex::pad (variation, 4), 35);
    setParam (*e.p, ParamIndex::pad (importVar, 4), 7);
    struct Case { int instrument, genre, modelIndex, length; };
    // Genre 0 uses the instrument number as the model index. Instruments 0 and 1 have further
    // models for genres 1 and 2, at 14 + 2 * instrument + genre - 1: instrument 1 with genre 2
    // gives 17. Other pairs, such as instrument 2 with genre 1 or the unknown genre 7, fall back
    // to the instrument number. Only instrument 0 yields the longer 18176 samples.
    const Case cases[] = {
        { 0, 0, 0, 18176 }, { 0, 1, 14, 18176 }, { 0, 2, 15, 18176 }, { 1, 0, 1, 17152 }, { 1, 1, 16, 17152 },
        { 1, 2, 17, 17152 }, { 2, 1, 2, 17152 }, { 12, 0, 12, 17152 }, { 0, 7, 0, 18176 },
    };
    for (const auto& c : cases)
    {
        pad.instrument = c.instrument;
        pad.genre = c.genre;
        ASSERT_TRUE (e.p->generatePadNow (pad));
        EXPECT_EQ (e.model.lastModelIndex, c.modelIndex) << c.instrument << " " << c.genre;
        // This call does not switch slots, so the result is looked for in the idle one.
        EXPECT_EQ (pad.idleSample().getNumSamples(), c.length);
        EXPECT_NEAR (e.model.lastVariation, 0.35f, 1e-6f);
    }

    // An imported pad varies its source, copied into the idle slot first.
    pad.source.setSize (1, 16384);
    // setSize does not zero newly allocated memory by default, so the source is cleared before the
    // 0.75 marker goes in. Seeing that marker in the model shows that the source was copied before
    // the model ran.
    pad.source.clear();
    pad.source.setSample (0, 0, 0.75f);
    pad.instrument = importedInstrument;
    pad.generate (false);
    ASSERT_TRUE (e.settled (pad));
    EXPECT_EQ (e.model.lastSteps, 7);
    EXPECT_EQ (e.model.sourceSeen, 0.75f);
    EXPECT_EQ (pad.currentSample().getNumSamples(), 16384);
}

TEST (PadThreads, FinishingWhileTheSequencerPlaysBroadcastsWithoutSound)
{
    Engine e;
    auto& pad = e.pad (2);
    ChangeCounter changes (pad);
    e.p->sequencer.playing = true;
    e.model.held = true;
    pad.generate (true);
    ASSERT_TRUE (e.model.waitForInside (1));
    // The start notice must arrive before the model is released. JUCE merges change messages that
    // are still pending, so start and finish could otherwise be counted as one.
    ASSERT_TRUE (eventually ([&] { return changes.count == 1; }));
    e.model.release();
    ASSERT_TRUE (e.settled (pad));
    EXPECT_TRUE (eventually ([&] { return changes.count == 2; }));
    EXPECT_TRUE (e.p->liveVoices.empty());
    EXPECT_EQ (pad.currentSample().getNumSamples(), 17152);
    e.p->sequencer.playing = false;
}

TEST (PadThreads, FailedRunsKeepTheSampleAndClearBusy)
{
    // Generating from scratch and varying an imported source are separate calls on the model, so a
    // failure is tried on both.
    for (bool imported : { false, true })
    {
        Engine e;
        auto& pad = e.pad (6);
        loadSample (pad, 1000, 0.3f);
        if (imported)
        {
            pad.instrument = importedInstrument;
            pad.source.setSize (1, 16384);
            pad.source.clear();
        }
        ChangeCounter changes (pad);
        // The model is told to fail and also held, so the start notice can be counted separately
        // from the one that follows the failure.
        e.model.fail = true;
        e.model.held = true;
        pad.generate (true);
        ASSERT_TRUE (e.model.waitForInside (1));
        ASSERT_TRUE (eventually ([&] { return changes.count == 1; }));
        e.model.release();
        ASSERT_TRUE (e.settled (pad));
        EXPECT_TRUE (eventually ([&] { return changes.count == 2; })) << imported;
        // Slot 0 is still active: a failed result is never switched in, even though the run was
        // working on the other slot.
        EXPECT_EQ (pad.activeSlot, 0) << imported;
        EXPECT_EQ (pad.currentSample().getNumSamples(), 1000) << imported;
        EXPECT_EQ (first (pad.currentSample()), 0.3f) << imported;
        EXPECT_TRUE (e.p->liveVoices.empty()) << imported;

        // The pad takes the next request.
        e.model.fail = false;
        pad.generate (false);
        ASSERT_TRUE (e.settled (pad));
        // The failed attempt counts as a call as well, hence two.
        EXPECT_EQ (e.model.calls, 2);
    }
}

TEST (PadThreads, ModelOutputIsMadeFiniteAndLimited)
{
    for (const bool imported : { false, true })
    {
        SCOPED_TRACE (imported ? "variation" : "generation");
        // Declared before the processor so that it is destroyed after it, since the processor
        // keeps a pointer to the model.
        WildModel model;
        PelmoraAudioProcessor p;
        p.setModelRunner (&model);
        auto& pad = *p.pads[1];
        if (imported)
        {
            pad.instrument = importedInstrument;
            pad.source.setSize (1, 16384);
            pad.source.clear();
        }
        pad.generate (false);
        ASSERT_TRUE (eventually ([&] { return ! pad.busy && ! pad.isThreadRunning(); }));
        const auto& x = pad.currentSample();
        ASSERT_EQ (x.getNumSamples(), imported ? 16384 : 17152);
        // NaN and both infinities become 0, 1e30 and -7 are limited to 4 and -4, and 3.5 passes
        // unchanged because it lies within that range.
        const float expected[] = { 0.0f, 0.0f, 0.0f, 4.0f, -4.0f, 3.5f };
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (x.getSample (0, 10 + k), expected[k]) << k;
        EXPECT_EQ (x.getSample (0, 9), 0.25f);
        EXPECT_EQ (x.getSample (0, 16), 0.25f);
    }
}

TEST (PadThreads, ReadingAPadElementIntoAGeneratingPadLeavesItsLatentAlone)
{
    // The element a host state, a preset and a pad-sample file carry for pad 3.
    PelmoraAudioProcessor other;
    // Index 2 is the pad counted as 3 above. The same index is used in the receiving processor, so
    // the state and the preset address the pad that is generating.
    auto& from = *other.pads[2];
    loadSample (from, 20000, 0.5f);
    // The level, latent, instrument and envelope all differ from what the receiving pad has or
    // will generate, so each check below shows which side a value came from.
    from.latent.assign (128, 7.0f);
    from.instrument = 6;
    from.envelope[1] = 0.25f;
    const auto element = Parameters::createPadXml (from);
    // The element is written without an XML header because a declaration is not allowed in the
    // middle of a document.
    const auto document = "<Pelmora name=\"Busy\"><Parameters/>"
                          + element->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
                          + "</Pelmora>";

    LatentWriter writer;
    PelmoraAudioProcessor p;
    p.setModelRunner (&writer);
    auto& pad = *p.pads[2];
    loadSample (pad, 1000, 0.3f);
    pad.generate (false);
    ASSERT_TRUE (eventually ([&] { return writer.inside.load(); }));

    // Each read runs while the pad's thread rewrites the latent.
    juce::MemoryBlock state;
    // JUCE wraps the XML in its own binary form, the shape in which a host hands saved state back
    // to the plug-in.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (document), state);
    p.setStateInformation (state.getData(), (int) state.getSize());

    const auto preset = UserPresetsFolder.getChildFile ("busy-pad.pelmora");
    ASSERT_TRUE (preset.replaceWithText (document));
    p.parameters.loadPreset (PresetInfo ("Busy", "busy-pad.pelmora", {}, 120, false), p, p.parameterTree);

    const auto sampleFile = SamplesFolder.getChildFile ("busy-pad.sample");
    ASSERT_TRUE (element->writeTo (sampleFile));
    p.parameters.loadSampleIntoPad (sampleFile, pad);

    // Each read names the pad once in its history; instrument and envelope follow it.
    EXPECT_TRUE (pad.busy);
    // One entry comes from starting the generation and three from the reads: host state, preset
    // and sample file.
    EXPECT_EQ (pad.undoHistory.size(), 4u);
    EXPECT_EQ (pad.instrument, 6);
    EXPECT_FLOAT_EQ (pad.envelope[1], 0.25f);
    EXPECT_TRUE (p.liveVoices.empty());

    // The generation's sample and latent stand, not the element's.
    writer.stop = true;
    ASSERT_TRUE (eventually ([&] { return ! pad.busy && ! pad.isThreadRunning(); }));
    EXPECT_EQ (pad.currentSample().getNumSamples(), 17152);
    EXPECT_EQ (first (pad.currentSample()), 0.25f);
    EXPECT_EQ (pad.latent, std::vector<float> (128, 1.0f));
    EXPECT_EQ (pad.samplePath, "");
    preset.deleteFile();
    sampleFile.deleteFile();
}

TEST (PadThreads, ClosingDuringAGenerationWaitsForItAndDoesNotAudition)
{
    FakeModel model;
    auto p = std::make_unique<PelmoraAudioProcessor>();
    p->setModelRunner (&model);
    model.held = true;
    p->pads[3]->generate (true);
    ASSERT_TRUE (model.waitForInside (1));
    // The reset below blocks this thread until the generation ends, so the release has to come
    // from another one. The delay gives the destructor time to begin while the model is still
    // held.
    std::thread releaser ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        model.release();
    });
    p.reset();
    // Read before the join: the run must already be over when reset returns, not merely by the end
    // of the test.
    EXPECT_EQ (model.finished, 1) << "the processor waited for the running generation";
    releaser.join();
}

TEST (PadThreads, ARequestWhileThePreviousRunIsStillAuditioningRuns)
{
    Engine e;
    auto& pad = e.pad (1);
    e.model.held = true;
    pad.generate (true);
    ASSERT_TRUE (e.model.waitForInside (1));

    // Hold the voice lock so the run's audition waits after busy is cleared.
    std::atomic<bool> locked { false };
    std::thread holder ([&] {
        const std::lock_guard<std::mutex> l (e.p->voiceLock);
        locked = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    });
    // The lock must be taken before the model is released, or the audition could slip through and
    // leave no gap between `busy` clearing and the thread ending.
    ASSERT_TRUE (eventually ([&] { return locked.load(); }));
    e.model.release();
    ASSERT_TRUE (eventually ([&] { return ! pad.busy; }));
    // This is the state under test: the pad accepts requests again although the old thread is
    // still waiting to audition.
    EXPECT_TRUE (pad.isThreadRunning());

    // Lifted so that the second run does not stop inside the model as the first one did.
    e.model.held = false;
    pad.generate (true);
    ASSERT_TRUE (e.settled (pad));
    holder.join();
    EXPECT_EQ (e.model.calls, 2);
    // The first run found an empty pad and had nothing to save. Only the second stored an entry,
    // the sample made by the first.
    EXPECT_EQ (pad.undoHistory.size(), 1u);
}

TEST (PadThreads, GenerationAfterUndosEmptiesRedo)
{
    Engine e;
    auto& pad = e.pad (3);
    for (int i = 0; i < 4; ++i)
    {
        pad.generate (false);
        ASSERT_TRUE (e.settled (pad));
    }
    // Four runs leave three entries, because the first started from an empty pad.
    ASSERT_EQ (pad.undoHistory.size(), 3u);
    for (int i = 0; i < 3; ++i)
        pad.previousSample();
    EXPECT_EQ (pad.redoHistory.size(), 3u);
    // Three undos lead back to the first generated sample, which the fake model starts at 0.01.
    EXPECT_NEAR (first (pad.currentSample()), 0.01f, 1e-6f);
    pad.generate (false);
    ASSERT_TRUE (e.settled (pad));
    EXPECT_TRUE (pad.redoHistory.empty());
    // The undos emptied the undo history, so the new run adds just the sample that was current,
    // and the three redo entries are dropped.
    EXPECT_EQ (pad.undoHistory.size(), 1u);
}

TEST (PadThreads, BusyPadsAreNeitherCopiedNorSwapped)
{
    Engine e;
    loadSample (e.pad (3), 300, 0.1f);
    loadSample (e.pad (5), 500, 0.2f);
    e.model.held = true;
    e.pad (5).generate (false);
    ASSERT_TRUE (e.model.waitForInside (1));
    // The three calls cover a busy target, a swap with a busy partner and a copy from a busy
    // source. None may alter either pad.
    e.pad (5).transferFrom (e.pad (3), false);
    e.pad (3).transferFrom (e.pad (5), true);
    e.pad (3).transferFrom (e.pad (5), false);
    EXPECT_EQ (e.pad (3).currentSample().getNumSamples(), 300);
    EXPECT_EQ (e.pad (5).currentSample().getNumSamples(), 500);
    EXPECT_FALSE (e.pad (3).busy);
    EXPECT_TRUE (e.pad (5).busy);
    e.model.release();
    ASSERT_TRUE (e.settled (e.pad (5)));
}

// Renders on the audio thread while generations, undo, redo, swaps and imports
// switch and rewrite the pad's slots on other threads.
TEST (PadThreads, RendersWhileSlotsSwitch)
{
    Engine e;
    auto& pad = e.pad (0);
    loadSample (pad, 4000, 0.2f);
    loadSample (e.pad (1), 3000, 0.1f);
    setParam (*e.p, ParamIndex::pad (pitch, 0), 3.0f);

    // A file to import, written by the framework's own WAV writer.
    const auto wavFile = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("threads-import.wav");
    {
        juce::AudioBuffer<float> tone (1, 20000);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.4f * std::sin (0.05f * (float) i));
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (wavFile);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // On success the writer owns the stream, so the unique_ptr lets go to prevent a double
        // delete. This comes after the check because a failed creation leaves the stream with the
        // caller. The file is completed when the writer is destroyed at the closing brace, before
        // any import opens it.
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (18, 64);
        while (! stop)
        {
            juce::MidiBuffer midi;
            // Two notes at different offsets start voices inside every 64-sample block, so
            // rendering keeps reading samples while the slots change.
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 3);
            midi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100), 9);
            e.p->processBlock (buffer, midi);
        }
    });
    std::thread auditions ([&] {
        // A second source of voices, running outside the audio thread, competes with rendering for
        // the voice list.
        while (! stop)
        {
            e.p->triggerPad (pad, 90, false);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // Twelve rounds go twice through each mix of the flags: the audition alternates every round,
    // the import's flag is its opposite, and every third round swaps back where the others copy.
    for (int round = 0; round < 12; ++round)
    {
        pad.generate (round % 2 == 0);
        // Undo, transfer and import follow directly, and a busy pad refuses undos and transfers,
        // so the run must be over first.
        ASSERT_TRUE (e.settled (pad));
        pad.previousSample();
        pad.nextSample();
        e.pad (1).transferFrom (pad, true);
        pad.transferFrom (e.pad (1), round % 3 == 0);
        pad.importSample (wavFile, round % 2 == 1);
        // The import is finished when the call returns. The 20000-sample file ends up at 16384
        // samples, the length used for sources throughout.
        EXPECT_EQ (pad.currentSample().getNumSamples(), 16384);
    }
    e.p->generateKit();
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (e.settled (e.pad (i)));
    // Both loops end only on this flag, so it must be set before the joins.
    stop = true;
    audio.join();
    auditions.join();
    // The rounds account for twelve calls, and the kit must have added at least one more.
    EXPECT_GT (e.model.calls, 12);
}

//==============================================================================
TEST (PadHistory, HoldsFiftyEntriesAndIgnoresEmptyPads)
{
    Engine e;
    auto& pad = e.pad (7);
    // A redo entry and a path are planted first, since a push on a filled pad clears both. On an
    // empty pad they must survive.
    pad.redoHistory.push_back ({});
    pad.samplePath = "/somewhere/a.sample";
    pad.pushHistory();
    EXPECT_TRUE (pad.undoHistory.empty());
    EXPECT_EQ (pad.redoHistory.size(), 1u) << "an empty pad changes nothing";
    EXPECT_EQ (pad.samplePath, "/somewhere/a.sample");

    // The pushed levels are 0 to 50, one more than the history holds. Level 0 drops out, leaving 1
    // at the front and 50 at the back.
    for (int i = 0; i < 51; ++i)
    {
        loadSample (pad, 100, (float) i);
        pad.pushHistory();
    }
    ASSERT_EQ (pad.undoHistory.size(), 50u);
    EXPECT_EQ (first (pad.undoHistory.front().buffer), 1.0f) << "the oldest entry is dropped";
    EXPECT_EQ (first (pad.undoHistory.back().buffer), 50.0f);
    EXPECT_TRUE (pad.redoHistory.empty());
    EXPECT_TRUE (pad.samplePath.isEmpty());
}

TEST (PadHistory, UndoAndRedoRestoreTheWholeSampleStateAndAudition)
{
    Engine e;
    auto& pad = e.pad (4);
    loadSample (pad, 500, 0.2f);
    pad.instrument = 4;
    pad.genre = 0;
    pad.latent = { 1.0f, 2.0f, 3.0f };
    pad.samplePath = "/lib/Clap_1.sample";
    // Pushing stores the path with the sample and then clears it on the pad, so the undo below has
    // to bring it back from the entry.
    pad.pushHistory();

    // This second state is never pushed by hand. The undo itself must move it to the redo history,
    // or the later redo would have nothing to restore.
    loadSample (pad, 700, 0.4f);
    pad.instrument = 1;
    pad.genre = 2;
    pad.latent = { 9.0f };
    pad.samplePath = "/lib/Snare_2.sample";

    pad.previousSample();
    EXPECT_EQ (pad.currentSample().getNumSamples(), 500);
    EXPECT_EQ (first (pad.currentSample()), 0.2f);
    EXPECT_EQ (pad.instrument, 4);
    EXPECT_EQ (pad.genre, 0);
    EXPECT_EQ (pad.latent, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    EXPECT_EQ (pad.samplePath, "/lib/Clap_1.sample");
    EXPECT_TRUE (pad.undoHistory.empty());
    EXPECT_EQ (pad.redoHistory.size(), 1u);
    ASSERT_EQ (e.p->liveVoices.size(), 1u);
    EXPECT_NEAR (e.p->liveVoices.back().gain, 90.0f / 127.0f, 1e-6f);

    pad.previousSample(); // nothing left to undo
    // An undo with no history must not audition either, so the count stays at one.
    EXPECT_EQ (e.p->liveVoices.size(), 1u);

    pad.nextSample();
    EXPECT_EQ (pad.currentSample().getNumSamples(), 700);
    EXPECT_EQ (first (pad.currentSample()), 0.4f);
    EXPECT_EQ (pad.instrument, 1);
    EXPECT_EQ (pad.genre, 2);
    EXPECT_EQ (pad.latent, (std::vector<float> { 9.0f }));
    EXPECT_EQ (pad.samplePath, "/lib/Snare_2.sample");
    EXPECT_EQ (pad.undoHistory.size(), 1u);
    EXPECT_TRUE (pad.redoHistory.empty());
    // No block is rendered in this test, so the undo's voice is still listed next to the redo's.
    EXPECT_EQ (e.p->liveVoices.size(), 2u);
}

//==============================================================================
namespace
{
// The order of these two lists is tied to the value arrays in `dress`, which are matched by
// position. Reordering one without the other would send values to the wrong parameter.
const PadKind soundKinds[] = { gain, velSens, pan, pitch, low, high };
const PadKind keptKinds[] = { solo, mute, variation, importVar, choke, genLock };

// Gives pad p values of its own in every field a transfer may touch.
void dress (Engine& e, int p)
{
    auto& pad = e.pad (p);
    // Most values are scaled by the pad number so that the two pads differ: pad 3 gets 1003
    // samples at level 0.3, pad 5 gets 1005 at 0.5.
    const float k = (float) p;
    loadSample (pad, 1000 + p, 0.1f * k);
    pad.source.setSize (1, 16384);
    pad.source.clear();
    pad.source.setSample (0, 0, k);
    pad.latent.assign (128, k);
    pad.instrument = p + 2;
    pad.genre = p % 3;
    pad.samplePath = "/lib/pad" + juce::String (p) + ".sample";
    pad.outputBus = p;
    pad.envelope[0] = 0.01f * k;
    pad.envelope[1] = 0.02f * k;
    pad.envelope[2] = 0.03f * k;
    pad.envelope[3] = 1.0f - 0.01f * k;
    // Only the number of entries matters here, so empty ones will do.
    pad.undoHistory.resize ((size_t) p);
    const float sound[] = { -k, k * 10, -k * 10, k, 100 * k, 10000 + 100 * k };
    for (int i = 0; i < 6; ++i)
        setParam (*e.p, ParamIndex::pad (soundKinds[i], p), sound[i]);
    const float kept[] = { 1, 1, 10 * k, k, (float) (p % 5), 1 };
    for (int i = 0; i < 6; ++i)
        setParam (*e.p, ParamIndex::pad (keptKinds[i], p), kept[i]);
    // Steps 0 and 15 are the first and last within the pattern length, and 20 lies beyond it,
    // where a transfer must not reach. The second value tells cells apart: pad 3 holds 30, 45 and
    // 50.
    for (int s : { 0, 15, 20 })
        e.p->sequencer.grid[s][p] = StepCell { true, 10 * p + s, p, p % 3, p % 3 };
}

// A snapshot by value of one pad, split into the fields a transfer moves and those it leaves.
// Copies are needed because the originals change once the transfer runs.
struct Look
{
    // What a transfer carries.
    int numSamples, instrument, bus;
    float sampleValue, sourceValue, latentValue, envelope[4], sound[6];
    StepCell inLength[2];
    // What it leaves alone.
    int genre;
    juce::String samplePath;
    size_t history;
    float kept[6];
    StepCell beyondLength;
};

Look look (Engine& e, int p)
{
    auto& pad = e.pad (p);
    Look l {};
    l.numSamples = pad.currentSample().getNumSamples();
    l.sampleValue = first (pad.currentSample());
    l.sourceValue = first (pad.source);
    l.latentValue = pad.latent.empty() ? -1.0f : pad.latent[0];
    l.instrument = pad.instrument;
    l.bus = pad.outputBus;
    for (int i = 0; i < 4; ++i)
        l.envelope[i] = pad.envelope[i];
    for (int i = 0; i < 6; ++i)
    {
        l.sound[i] = e.p->param (ParamIndex::pad (soundKinds[i], p));
        l.kept[i] = e.p->param (ParamIndex::pad (keptKinds[i], p));
    }
    l.inLength[0] = e.p->sequencer.grid[0][p];
    l.inLength[1] = e.p->sequencer.grid[15][p];
    l.beyondLength = e.p->sequencer.grid[20][p];
    l.genre = pad.genre;
    l.samplePath = pad.samplePath;
    l.history = pad.undoHistory.size();
    return l;
}

bool sameCell (const StepCell& a, const StepCell& b)
{
    // All five fields must agree, so a transfer that moved a step but lost one of its repeat
    // settings is noticed.
    return a.on == b.on && a.velocity == b.velocity && a.repeatTimes == b.repeatTimes
           && a.repeatVelocity == b.repeatVelocity && a.repeatRate == b.repeatRate;
}

// The pad shows `sound`'s transferable fields and `rest`'s others.
void expectLook (const Look& actual, const Look& sound, const Look& rest, const char* what)
{
    SCOPED_TRACE (what);
    EXPECT_EQ (actual.numSamples, sound.numSamples);
    EXPECT_EQ (actual.sampleValue, sound.sampleValue);
    EXPECT_EQ (actual.sourceValue, sound.sourceValue);
    EXPECT_EQ (actual.latentValue, sound.latentValue);
    EXPECT_EQ (actual.instrument, sound.instrument);
    EXPECT_EQ (actual.bus, sound.bus);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (actual.envelope[i], sound.envelope[i]) << "envelope " << i;
    // Moved parameters are allowed a small rounding difference. The kept ones further down must
    // match exactly, because nothing should have written to them.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (actual.sound[i], sound.sound[i], 1e-3f) << "sound parameter " << i;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (sameCell (actual.inLength[i], sound.inLength[i])) << "step cell " << i;

    EXPECT_EQ (actual.genre, rest.genre);
    EXPECT_EQ (actual.samplePath, rest.samplePath);
    EXPECT_EQ (actual.history, rest.history);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (actual.kept[i], rest.kept[i]) << "kept parameter " << i;
    EXPECT_TRUE (sameCell (actual.beyondLength, rest.beyondLength));
}
} // namespace

TEST (PadTransfer, CopyAndSwapCarryTheSoundOnly)
{
    for (bool swap : { false, true })
    {
        Engine e;
        dress (e, 3);
        dress (e, 5);
        // Both snapshots are taken before the transfer and serve as the reference for either
        // direction.
        const auto three = look (e, 3), five = look (e, 5);
        e.pad (5).transferFrom (e.pad (3), swap);
        // Pad 5 takes on the sound of pad 3 and keeps its own remaining fields. Pad 3 gets pad 5's
        // sound only in a swap and is unchanged by a copy.
        expectLook (look (e, 5), three, five, swap ? "swap: pad 5" : "copy: pad 5");
        expectLook (look (e, 3), swap ? five : three, three, swap ? "swap: pad 3" : "copy: pad 3");
        EXPECT_FALSE (e.pad (3).busy);
        EXPECT_FALSE (e.pad (5).busy);
    }
}

TEST (PadTransfer, EnvelopeClampAndBusHelpers)
{
    Engine e;
    auto& pad = e.pad (0);
    struct Case { int handle; float value, stored; };
    // Values are clamped to 0 to 1. The NaN case must follow the 0.25 case for the same handle,
    // because it expects the earlier value to be kept.
    const Case cases[] = { { 0, -0.5f, 0.0f }, { 3, 1.7f, 1.0f }, { 1, 0.25f, 0.25f }, { 1, std::nanf (""), 0.25f } };
    for (const auto& c : cases)
    {
        pad.setEnvelopeValue (c.handle, c.value);
        EXPECT_EQ (pad.envelope[c.handle], c.stored) << c.handle << " " << c.value;
    }
    pad.setEnvelopeValue (4, 0.5f); // no such handle

    // Called on one pad but applied to all eight: pad 0 goes to bus 1 and pad 7 to bus 8, while
    // bus 0 is the master.
    pad.setSequentialOutputBuses();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (e.pad (i).outputBus, i + 1);
    e.pad (6).setAllOutputBusesToMaster();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (e.pad (i).outputBus, 0);
}

TEST (PadTransfer, InstrumentIconsComeFromThePadsRowAtHalfSize)
{
    Engine e;
    auto& pad = e.pad (2);
    pad.instrument = 4;
    auto strip = getInstrumentIconStrip (4);
    ASSERT_TRUE (strip.isValid());
    const int w = strip.getWidth(), rowHeight = strip.getHeight() / 9;
    // A juce::Image is a handle to shared pixels, so painting on the strip changes the cached
    // image for other users. This deep copy allows it to be put back at the end.
    const auto saved = strip.createCopy();
    // Mark each row with a colour of its own (the strip is the shared cached image).
    {
        juce::Graphics g (strip);
        for (int row = 0; row < 9; ++row)
        {
            g.setColour (juce::Colour ((juce::uint8) (20 * row + 10), 0, 0));
            g.fillRect (0, row * rowHeight, w, rowHeight);
        }
    }
    // Repeats the formula of the fill above. Pad index 2 uses row 3, red 70, since row 0, red 10,
    // holds the neutral icon.
    const auto rowColour = [] (int row) { return (int) (20 * row + 10); };

    const auto icon = pad.getInstrumentIcon (4);
    EXPECT_EQ (icon.getWidth(), w);
    EXPECT_EQ (icon.getHeight(), rowHeight);
    EXPECT_EQ (icon.getPixelAt (w / 2, rowHeight / 2).getRed(), rowColour (3));

    for (bool neutral : { false, true })
    {
        // Starts fully transparent, so a pixel with alpha 0 was not drawn on.
        juce::Image canvas (juce::Image::ARGB, 200, 200, true);
        {
            juce::Graphics g (canvas);
            pad.drawInstrumentIcon (g, 50, 60, 40, neutral);
        }
        // The icon is drawn at half size, centred in a column 16 wide and in the height of 40
        // passed in. With a row height of 32, for example, the top would be 60 + (40 - 16 + 1) / 2
        // = 72.
        const int x0 = 50 + (16 - w / 2) / 2, y0 = 60 + (40 - rowHeight / 2 + 1) / 2;
        const auto centre = canvas.getPixelAt (x0 + w / 4, y0 + rowHeight / 4);
        EXPECT_NEAR (centre.getRed(), rowColour (neutral ? 0 : 3), 2) << neutral;
        // This pixel and the next lie just outside the left and right edges, and would be coloured
        // if the icon were drawn at full size or off centre.
        EXPECT_EQ (canvas.getPixelAt (x0 - 2, y0 + rowHeight / 4).getAlpha(), 0) << neutral;
        EXPECT_EQ (canvas.getPixelAt (x0 + w / 2 + 1, y0 + rowHeight / 4).getAlpha(), 0) << neutral;
    }

    // Drawing blends over what is there, so without clearing, the row colours would show through
    // transparent parts of the saved icons.
    strip.clear (strip.getBounds());
    juce::Graphics restore (strip);
    restore.drawImageAt (saved, 0, 0);
}

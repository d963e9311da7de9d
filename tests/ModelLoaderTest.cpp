#include "ModelTestSupport.h"
#include "Config.h"
#include "DataFolders.h"
#include "PluginProcessor.h"

#include <set>
#include <thread>

using namespace model_testing;

namespace
{
void waitForLoad (Model& m)
{
    while (m.isThreadRunning())
        juce::Thread::sleep (2);
}

int sessionCount (const Model& m)
{
    int count = 0;
    for (auto& s : m.sessions)
        count += s != nullptr ? 1 : 0;
    return count;
}

struct AlertCounter
{
    AlertCounter()
    {
        Model::alertHook = [this] (const juce::String& message)
        {
            ++count;
            lastMessage = message;
        };
    }
    ~AlertCounter() { Model::alertHook = nullptr; }
    std::atomic<int> count { 0 };
    juce::String lastMessage;
};
} // namespace

TEST (ModelLoader, ContainersGiveTheirSessions)
{
    struct Case
    {
        const char* container;
        int sessions; // sessions 0 to sessions - 1 exist, the rest stay empty
        bool loaded;
        int alerts;
    };
    const Case cases[] = {
        { "probes", 19, true, 0 },
        { "bad7", 7, true, 0 },   // a rejected record ends the pass
        { "extra", 19, true, 0 }, // bytes after record 18 are ignored
        { "short", 9, true, 0 },  // the file ends inside record 9
        { "hugelength", 9, true, 0 }, // record 9 claims 4 GB: nothing that large is allocated
        { "missing", 0, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.container);
        AlertCounter alerts;
        auto model = Model::createForFile (probe (c.container));
        model->ensureLoaded();
        waitForLoad (*model);

        EXPECT_EQ (model->loaded.load(), c.loaded);
        EXPECT_EQ (sessionCount (*model), c.sessions);
        for (int i = 0; i < c.sessions; ++i)
            EXPECT_NE (model->sessions[(size_t) i], nullptr) << i;
        EXPECT_EQ (alerts.count.load(), c.alerts);
        if (c.alerts > 0)
        {
            EXPECT_EQ (alerts.lastMessage, juce::String ("Model loading failed. Please contact ") + supportAddress);
        }
    }
}

TEST (ModelLoader, MissingFileIsTriedAgainAndALoadedModelIsNot)
{
    AlertCounter alerts;
    const auto file = scratchFile ("appears-later.onnx");
    file.deleteFile();
    auto model = Model::createForFile (file);

    model->ensureLoaded();
    waitForLoad (*model);
    EXPECT_FALSE (model->loaded);
    EXPECT_EQ (alerts.count.load(), 1);

    ASSERT_TRUE (probe ("probes").copyFileTo (file));
    model->ensureLoaded();
    waitForLoad (*model);
    EXPECT_TRUE (model->loaded);
    EXPECT_EQ (sessionCount (*model), 19);
    EXPECT_EQ (alerts.count.load(), 1);

    // Loaded once: a later call creates no new sessions.
    auto* first = model->sessions[0].get();
    model->ensureLoaded();
    waitForLoad (*model);
    EXPECT_EQ (model->sessions[0].get(), first);
}

TEST (ModelLoader, StopRequestEndsThePassBetweenRecords)
{
    auto model = Model::createForFile (probe ("probes"));
    Model* raw = model.get();
    model->beforeRecord = [raw] (int record)
    {
        if (record == 5)
            raw->signalThreadShouldExit();
    };
    model->ensureLoaded();
    waitForLoad (*model);
    EXPECT_FALSE (model->loaded);
    EXPECT_EQ (sessionCount (*model), 5);

    // Not loaded, so the next call tries again.
    model->beforeRecord = nullptr;
    model->ensureLoaded();
    waitForLoad (*model);
    EXPECT_TRUE (model->loaded);
    EXPECT_EQ (sessionCount (*model), 19);
}

TEST (ModelLoader, DestructionDuringALoadWaitsForIt)
{
    // The loader is held inside record 3 until the destructor has asked it to stop,
    // then takes a while longer over that record, as a large one does.
    std::atomic<bool> reached { false }, recordDone { false };
    std::atomic<int> lastRecord { -1 };
    auto model = Model::createForFile (probe ("probes"));
    Model* raw = model.get();
    model->beforeRecord = [&, raw] (int record)
    {
        lastRecord = record;
        if (record != 3)
            return;
        reached = true;
        for (int waited = 0; ! raw->threadShouldExit() && waited < 10000; ++waited)
            juce::Thread::sleep (1);
        juce::Thread::sleep (100);
        recordDone = true;
    };
    model->ensureLoaded();
    while (! reached)
        juce::Thread::sleep (1);

    model.reset();
    // Back only once the loader has finished its record and ended the pass there;
    // the sessions it made are released with the runner (the leak check of the
    // sanitizer build sees any that are not).
    EXPECT_TRUE (recordDone);
    EXPECT_EQ (lastRecord.load(), 3);
}

TEST (ModelLoaderThreads, AGenerationStartedWhileTheLoaderRunsWaitsForIt)
{
    std::atomic<bool> reached { false }, holdLoader { true };
    auto model = Model::createForFile (probe ("probes"));
    model->beforeRecord = [&] (int record)
    {
        if (record != 2)
            return;
        reached = true;
        while (holdLoader)
            juce::Thread::sleep (1);
    };
    model->ensureLoaded();
    while (! reached)
        juce::Thread::sleep (1);

    // Sessions 0 and 1 exist already, but the generation must not run until the
    // pass has ended.
    std::atomic<bool> returned { false }, loaderRunningAtReturn { true };
    bool ok = false;
    juce::AudioBuffer<float> target;
    std::thread pad ([&]
    {
        std::vector<float> latent;
        ok = model->generate (target, latent, 0.5f, 0);
        loaderRunningAtReturn = model->isThreadRunning();
        returned = true;
    });
    juce::Thread::sleep (300);
    EXPECT_FALSE (returned);
    holdLoader = false;
    pad.join();
    EXPECT_TRUE (ok);
    EXPECT_FALSE (loaderRunningAtReturn);
    EXPECT_TRUE (model->loaded);
    EXPECT_EQ (target.getNumSamples(), 18176);
}

TEST (ModelInstanceThreads, ConcurrentFirstCallsGetOneObject)
{
    std::vector<Model*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = Model::getInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (std::set<Model*> (seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE (seen[0], nullptr);
}

TEST (ModelLoader, TwoProcessorsShareOneModelAndOneLoad)
{
    const auto installed = CommonDataFolder.getChildFile ("model.onnx");
    if (! installed.existsAsFile())
    {
        CommonDataFolder.createDirectory();
        ASSERT_TRUE (probe ("probes").copyFileTo (installed));
    }

    PelmoraAudioProcessor first, second;
    ASSERT_EQ (first.model, second.model);
    ASSERT_EQ (first.model, Model::getInstance());

    first.model->ensureLoaded();
    waitForLoad (*first.model);
    ASSERT_TRUE (first.model->loaded);
    std::vector<const void*> before;
    for (auto& s : first.model->sessions)
        before.push_back (s.get());

    second.model->ensureLoaded();
    EXPECT_FALSE (second.model->isThreadRunning());
    waitForLoad (*second.model);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (second.model->sessions[i].get(), before[i]) << i;
}

// Many processes run the models at once (a host's plug-in scanner, the parallel
// test run); the runtime's own usage database in the cache folder, shared by
// all of them, once ended a process with SIGBUS at exit.
TEST (ModelLoader, TheRuntimeKeepsNoUsageDatabase)
{
    const auto* cache = std::getenv ("XDG_CACHE_HOME");
    if (cache == nullptr)
        GTEST_SKIP() << "the cache folder is not this program's own";
    auto model = Model::createForFile (probe ("probes"));
    model->ensureLoaded();
    waitForLoad (*model);
    juce::AudioBuffer<float> target (1, 16384);
    std::vector<float> latent;
    EXPECT_TRUE (model->generate (target, latent, 0.5f, 0));
    model.reset();
    EXPECT_FALSE (juce::File (cache).getChildFile ("Microsoft").exists());
}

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
    auto model = Model::createForFile (probe ("probes"));
    model->ensureLoaded();
    model.reset(); // must neither hang nor crash
    SUCCEED();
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

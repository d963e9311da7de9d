/*
 * Both generation calls note their arguments and then share one private routine, which counts the
 * caller in, waits while the latch is held, and then fails or fills the target with a value taken
 * from the call number. A test sets held before it starts its runs, waits for them to arrive
 * inside, and then lets them go with release. The polling helper and the listener belong to the
 * message side: one keeps the dispatch loop turning, the other counts what that loop delivers.
 */
#pragma once

#include <JuceHeader.h>
#include "Core.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testing_helpers
{
// Stands in for the Model: writes a recognisable sample of the generated length
// (18176 for the kick generators, 17152 otherwise), can hold every run on a latch
// until released, and can fail.
class FakeModel : public ModelRunner
{
public:
    bool generate (juce::AudioBuffer<float>& target, std::vector<float>& latent, float variation, int modelIndex) override
    {
        lastModelIndex = modelIndex;
        lastVariation = variation;
        const int n = (modelIndex == 0 || modelIndex == 14 || modelIndex == 15) ? 18176 : 17152;
        // The lambda runs on success only, so a failed run leaves the latent as it was.
        return run (target, n, [&] {
            if (latent.empty())
                latent.assign (128, 0.0f);
            latent[0] += 1.0f;
        });
    }

    bool generateVariation (juce::AudioBuffer<float>& target, int steps) override
    {
        lastSteps = steps;
        // Read before the run overwrites the buffer; -1 marks an empty target.
        sourceSeen = target.getNumSamples() > 0 ? target.getSample (0, 0) : -1.0f;
        return run (target, target.getNumSamples(), [] {});
    }

    void release()
    {
        // The flag changes under the mutex so that a run between testing it and going to sleep
        // cannot miss the wake-up.
        const std::lock_guard<std::mutex> l (m);
        held = false;
        cv.notify_all();
    }

    // Waits until this many runs are inside the model at once.
    bool waitForInside (int count, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> l (m);
        return cv.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return inside >= count; });
    }

    std::atomic<bool> held { false };
    std::atomic<bool> fail { false };
    std::atomic<int> calls { 0 };
    std::atomic<int> finished { 0 };
    std::atomic<int> mostInside { 0 };
    std::atomic<int> lastModelIndex { -1 };
    std::atomic<float> lastVariation { 0.0f };
    std::atomic<int> lastSteps { 0 };
    std::atomic<float> sourceSeen { 0.0f };

private:
    template <typename Extra>
    bool run (juce::AudioBuffer<float>& target, int numSamples, Extra extra)
    {
        const int id = ++calls;
        {
            std::unique_lock<std::mutex> l (m);
            ++inside;
            mostInside = std::max (mostInside.load(), inside);
            cv.notify_all();
            cv.wait (l, [&] { return ! held; });
            --inside;
        }
        // Read after the latch opens, so a test can still choose failure while runs are held.
        bool ok = ! fail;
        if (ok)
        {
            extra();
            target.setSize (1, numSamples);
            // The first call writes 0.01 and the third 0.03, which shows which run filled a
            // buffer.
            for (int i = 0; i < numSamples; ++i)
                target.setSample (0, i, (float) id * 0.01f);
        }
        ++finished;
        return ok;
    }

    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
};

// Polls until the condition holds (the message loop keeps running meanwhile).
inline bool eventually (std::function<bool()> condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

// Counts change messages as the message thread receives them.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};
} // namespace testing_helpers

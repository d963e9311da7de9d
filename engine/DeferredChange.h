#pragma once

#include <JuceHeader.h>

#include <atomic>

// A change message asked for on the audio thread (or a host's parameter thread). Sending
// it there would post to the framework's message queue, which allocates once the message
// thread has emptied it, and writes to the queue's wake-up pipe. So the asking thread
// only raises a flag, and Core's forwarder sends the message on the message thread.
class DeferredChange
{
public:
    void request() noexcept { pending.store (true, std::memory_order_release); }

    // Message thread: sends the broadcaster's change message if one was asked for.
    void forward (juce::ChangeBroadcaster& broadcaster)
    {
        if (pending.exchange (false, std::memory_order_acq_rel))
            broadcaster.sendChangeMessage();
    }

private:
    std::atomic<bool> pending { false };
};

#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>

// What a processor knows of the vendor's update service. Shared with the thread
// that asks the service, so it outlives a processor deleted while a check runs.
struct UpdateCheckState
{
    // Set once the editor has started the one check of this processor.
    std::atomic<bool> checked { false };
    // Whether the service announced a newer version than this one.
    std::atomic<bool> available { false };
    // Where the service's list of applications is fetched; empty for the
    // configured server of the user's region.
    juce::URL serviceAddress;
    // Set when the check's thread has finished.
    std::atomic<bool> finished { false };
    // Release notes that arrived while no editor of the processor was open; the
    // next editor shows them. Message thread only.
    juce::String unshownNotes;
};

// Asks the service whether a newer version exists. Blocks while the request runs
// (at most its time-out per connect and read): call it off the message thread.
// Returns the release notes to show, or an empty text when there is nothing to
// show; sets `available` when a record for this product arrives.
juce::String checkForUpdate (UpdateCheckState& state);

// The answer text alone (the JSON body of the service), for the same result.
juce::String readUpdateAnswer (UpdateCheckState& state, const juce::String& body);

// Runs checkForUpdate on a thread of its own and passes its notes to `onNotes`
// there. Returns false when no thread could be started. The library waits for
// running checks before it is unloaded (each ends within its time-outs).
bool launchUpdateCheck (std::shared_ptr<UpdateCheckState> state, std::function<void (const juce::String&)> onNotes);

bool isChinaRegion();

// The service address for the user's region.
juce::URL defaultUpdateServiceAddress();

// The download page for the user's region; only these configured pages are
// ever opened, never an address from the service's answer.
juce::URL downloadPage();

// Switches the update prompt off and saves the settings store at once.
void disableUpdatePrompt();

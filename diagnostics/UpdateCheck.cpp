/*
 * Asks a web service whether a newer version of this product exists and yields the release notes
 * to show. launchUpdateCheck runs the request on its own thread, where the downloaded text goes
 * through readUpdateAnswer and the notes on to the callback. The user's region or language picks
 * the server and download page. A count of running checks, shared with an object destroyed at
 * unload, delays the unloading while a check is active.
 */
#include "UpdateCheck.h"
#include "Config.h"
#include "Locale.h"
#include "Settings.h"

namespace
{
constexpr const char* productId = "Pelmora";
constexpr const char* servicePath = "/api/app/getApps";
constexpr int timeoutMs = 3000;

// Checks still running; the plug-in's code must stay loaded until they end.
std::atomic<int> runningChecks { 0 };

struct WaitForChecksAtUnload
{
    ~WaitForChecksAtUnload()
    {
        // Waits at most 2000 times 5 ms, about ten seconds.
        for (int i = 0; runningChecks.load() > 0 && i < 2000; ++i)
            juce::Thread::sleep (5);
        // Let the last thread leave its function.
        juce::Thread::sleep (5);
    }
} waitForChecksAtUnload;
} // namespace

bool launchUpdateCheck (std::shared_ptr<UpdateCheckState> state, std::function<void (const juce::String&)> onNotes)
{
    // Counted before the launch, so a thread that has started is never missing from the count; a
    // failed launch takes it back.
    ++runningChecks;
    const bool launched = juce::Thread::launch (
        [state, onNotes]
        {
            // The callback runs on this thread, and finished is set only after it has returned.
            onNotes (checkForUpdate (*state));
            state->finished = true;
            --runningChecks;
        });
    if (! launched)
        --runningChecks;
    return launched;
}

bool isChinaRegion()
{
    return userRegionCode().containsIgnoreCase ("cn") || userLanguageCode().containsIgnoreCase ("zh");
}

juce::URL defaultUpdateServiceAddress()
{
    return juce::URL (juce::String (isChinaRegion() ? PelmoraConfig::updateServerChina
                                                    : PelmoraConfig::updateServerGlobal)
                      + servicePath);
}

juce::URL downloadPage()
{
    return juce::URL (isChinaRegion() ? PelmoraConfig::downloadPageChina : PelmoraConfig::downloadPageGlobal);
}

void disableUpdatePrompt()
{
    auto& settings = getSettings();
    settings.setValue ("update", "0");
    settings.saveIfNeeded();
}

juce::String readUpdateAnswer (UpdateCheckState& state, const juce::String& body)
{
    const auto answer = juce::JSON::parse (body);
    // Text that is not JSON, or has no "data" array, ends here with available unchanged.
    const auto* records = answer.getProperty ("data", {}).getArray();
    if (records == nullptr)
        return {};

    for (const auto& record : *records)
    {
        if (record.getProperty ("appId", {}).toString() != productId)
            continue;
        // A text comparison by code point, as the service's versions have always been compared.
        const bool newer = record.getProperty ("version", {}).toString().compare (JucePlugin_VersionString) > 0;
        // Stored before the setting is read: switching the prompt off withholds the notes, not
        // this flag. The first record with our id decides.
        state.available = newer;
        const bool promptAllowed = getSettings().getValue ("update", "1").getIntValue() != 0;
        return newer && promptAllowed ? record.getProperty ("log", {}).toString() : juce::String();
    }
    return {};
}

juce::String checkForUpdate (UpdateCheckState& state)
{
    const auto address = state.serviceAddress.isEmpty() ? defaultUpdateServiceAddress() : state.serviceAddress;
    juce::WebInputStream stream (address, false);
    stream.withConnectionTimeout (timeoutMs);
    if (! stream.connect (nullptr))
        return {};
    if (juce::Thread::currentThreadShouldExit())
        return {};
    return readUpdateAnswer (state, stream.readEntireStreamAsString());
}

#include "UpdateCheck.h"
#include "Config.h"
#include "Locale.h"
#include "Settings.h"

#if JUCE_USE_CURL
#include <curl/curl.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{
constexpr const char* productId = "Pelmora";
constexpr const char* servicePath = "/api/app/getApps";
constexpr int timeoutMs = 3000;

// Checks still running; the plug-in's code must stay loaded until they end.
std::atomic<int> runningChecks { 0 };

void waitForRunningChecks()
{
    for (int i = 0; runningChecks.load() > 0 && i < 2000; ++i)
        juce::Thread::sleep (5);
    // Let the last thread leave its function.
    juce::Thread::sleep (5);
}

struct WaitForChecksAtUnload
{
    ~WaitForChecksAtUnload() { waitForRunningChecks(); }
} waitForChecksAtUnload;

// The connections of running checks, so that the process's end can cut them.
std::mutex streamsLock;
std::vector<juce::WebInputStream*> openStreams; // guarded by streamsLock
bool ending = false;                            // guarded by streamsLock

struct OpenStream
{
    explicit OpenStream (juce::WebInputStream& s) : stream (s)
    {
        const std::lock_guard<std::mutex> lock (streamsLock);
        admitted = ! ending;
        if (admitted)
            openStreams.push_back (&stream);
    }
    ~OpenStream()
    {
        const std::lock_guard<std::mutex> lock (streamsLock);
        openStreams.erase (std::remove (openStreams.begin(), openStreams.end(), &stream), openStreams.end());
    }
    juce::WebInputStream& stream;
    bool admitted = false;
};

// A check's thread must not outlive the TLS library's clean-up at exit (or the
// module's unload): it cuts the connections and waits for the threads to end.
void endChecksAtExit()
{
    {
        const std::lock_guard<std::mutex> lock (streamsLock);
        ending = true;
        for (auto* stream : openStreams)
            stream->cancel();
    }
    waitForRunningChecks();
}

// The network library sets up its TLS library here, on the launching thread, which
// registers that library's clean-up at exit; the handler registered after it runs
// before it.
void prepareForExit()
{
    static const bool registered = []
    {
       #if JUCE_USE_CURL
        curl_global_init (CURL_GLOBAL_DEFAULT);
       #endif
        return std::atexit (endChecksAtExit) == 0;
    }();
    juce::ignoreUnused (registered);
}
} // namespace

bool launchUpdateCheck (std::shared_ptr<UpdateCheckState> state, std::function<void (const juce::String&)> onNotes)
{
    prepareForExit();
    ++runningChecks;
    const bool launched = juce::Thread::launch (
        [state, onNotes]
        {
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
    const OpenStream open (stream);
    if (! open.admitted || ! stream.connect (nullptr))
        return {};
    if (juce::Thread::currentThreadShouldExit())
        return {};
    return readUpdateAnswer (state, stream.readEntireStreamAsString());
}

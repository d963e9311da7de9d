// The update check: how the service's answer is read, the check against a local
// service (newer, same, malformed, stalled, unreachable), and the editor running
// it once per processor off the message thread with its prompt.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "Locale.h"
#include "Settings.h"
#include "UpdateCheck.h"

using namespace editor_testing;
using A = EditorTestAccess;

namespace
{
// A local stand-in for the vendor's service, one answer per path prefix; every
// request is logged as a line.
const char* serviceScript = R"PY(
import http.server, sys, time
log_path, port_path = sys.argv[1], sys.argv[2]
answers = {
    "newer": '{"data": [{"appId": "pelmora", "version": "9.0", "log": "wrong case"},'
             ' {"appId": "Pelmora", "version": "1.9.8", "log": "Faster kits"},'
             ' {"appId": "Pelmora", "version": "3.0", "log": "second record"}]}',
    "same": '{"data": [{"appId": "Pelmora", "version": "1.9.7", "log": "this one"}]}',
    "malformed": '{"data": [{"appId": "Pelmora", "version": ',
}
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log_path, "a") as f:
            f.write(self.path + "\n")
        kind = self.path.split("/")[1]
        if kind == "stall":
            time.sleep(30)
            return
        if kind == "slow":
            time.sleep(1)
            kind = "newer"
        body = answers.get(kind, "").encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(port_path + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_path + ".tmp", port_path)
server.serve_forever()
)PY";

// Runs the script above as a child process for as long as the object lives. A test has to check
// started, and port where it matters, because the constructor reports no failure itself.
struct LocalService
{
    LocalService()
    {
        script.replaceWithText (serviceScript);
        const auto portFile = folder.getChildFile ("port");
        // The two paths become the script's log_path and port_path. Passing 0 as the stream flags
        // captures no output, so nothing has to drain a pipe while the server runs.
        started = process.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(),
                                                     log.getFullPathName(), portFile.getFullPathName() },
                                 0);
        // Waits up to 500 x 10 ms = 5 s for the server to listen. The script renames its finished
        // .tmp file to this name, so once the file exists it holds the whole port number. A failed
        // start skips the wait.
        for (int i = 0; started && i < 500 && ! portFile.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        // A missing file reads as an empty string, which gives port 0.
        port = portFile.loadFileAsString().getIntValue();
    }
    ~LocalService()
    {
        // The server loops forever and appends to the log inside the folder, so it has to be
        // stopped before the folder is deleted.
        process.kill();
        folder.deleteRecursively();
    }

    // The script picks its answer by the first path part: "slow" gives /slow/api/app/getApps, and
    // split("/")[1] is "slow".
    juce::URL address (const juce::String& kind) const
    {
        return juce::URL ("http://127.0.0.1:" + juce::String (port) + "/" + kind + "/api/app/getApps");
    }
    // Counts the logged GET requests. The script logs before it answers, so a stalled request
    // counts too.
    int requests() const
    {
        juce::StringArray lines;
        log.readLines (lines);
        // The newline after the last request may leave an empty entry, which must not count as a
        // request.
        lines.removeEmptyStrings();
        return lines.size();
    }

    // Members are initialised in this order, before the constructor's body runs: createTempFile
    // only picks an unused name, made creates the folder, and then the script can be written into
    // it.
    juce::File folder = juce::File::createTempFile ("service");
    bool made = folder.createDirectory().wasOk();
    juce::File script = folder.getChildFile ("service.py"), log = folder.getChildFile ("requests.log");
    juce::ChildProcess process;
    bool started = false;
    int port = 0;
};

// Removes the stored prompt choice before and after a test. The destructor also runs when an
// ASSERT leaves the test early, so a stored "0" cannot silence the prompt in a later test.
struct NoUpdateSetting
{
    NoUpdateSetting() { getSettings().removeValue ("update"); }
    ~NoUpdateSetting() { getSettings().removeValue ("update"); }
};

// Runs the message loop in 5 ms slices until the condition holds, so that work posted to the
// message thread can make it true. The condition is tested before the deadline, so a change during
// the last slice still counts.
bool waitFor (const std::function<bool()>& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        dispatchMessages (5);
    }
    return true;
}

// Gives nullptr both when nothing is modal and when the modal component is of another type.
juce::AlertWindow* shownAlert() { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); }
} // namespace

TEST (UpdateCheck, AnswerGivesNotesOnlyForTheFirstNewerRecordOfThisProduct)
{
    NoUpdateSetting setting;
    auto answer = [] (const juce::String& version, const juce::String& appId = "Pelmora")
    { return "{\"data\": [{\"appId\": \"" + appId + "\", \"version\": \"" + version + "\", \"log\": \"notes\"}]}"; };
    // One service answer, the notes expected back, the expected state of the flag, and a label for
    // the failure trace.
    struct Case
    {
        juce::String body;
        const char* notes;
        bool available;
        const char* what;
    };
    const Case cases[] = {
        { answer ("1.9.8"), "notes", true, "newer" },
        { answer ("1.9.7.1"), "notes", true, "longer" },
        { answer ("2.0"), "notes", true, "major" },
        { answer ("1.9.7"), "", false, "same" },
        { answer ("1.10.0"), "", false, "compared as text" },
        { answer ("1.9"), "", false, "shorter" },
        { answer ("1.9.8", "pelmora"), "", false, "id is case-sensitive: no match leaves the flag" },
        { "{\"data\": [{\"appId\": \"Pelmora\", \"version\": \"1.9.8\"}]}", "", true, "no notes" },
        { "{\"data\": [{\"appId\": \"Pelmora\"}]}", "", false, "no version" },
        { "{\"data\": [{\"appId\": \"Pelmora\", \"version\": \"1.9.8\", \"log\": \"first\"},"
          " {\"appId\": \"Pelmora\", \"version\": \"1.0\", \"log\": \"second\"}]}",
          "first", true, "first record counts" },
        { "{\"data\": 5}", "", false, "no array" },
        { "<html>error</html>", "", false, "not JSON" },
        { "", "", false, "empty" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh state for each row, because an unreadable answer leaves the flag as it was and
        // would otherwise show the previous row's result.
        UpdateCheckState state;
        EXPECT_EQ (readUpdateAnswer (state, c.body), c.notes);
        EXPECT_EQ (state.available.load(), c.available);
    }

    // "Don't Ask Again" silences the prompt, not the menu's knowledge of the update.
    getSettings().setValue ("update", "0");
    UpdateCheckState state;
    EXPECT_EQ (readUpdateAnswer (state, answer ("1.9.8")), "");
    EXPECT_TRUE (state.available);
    // The stored text counts by its leading number: " 2x" reads as 2 and allows the prompt, "no"
    // reads as 0 and silences it like "0".
    getSettings().setValue ("update", " 2x");
    EXPECT_EQ (readUpdateAnswer (state, answer ("1.9.8")), "notes");
    getSettings().setValue ("update", "no");
    EXPECT_EQ (readUpdateAnswer (state, answer ("1.9.8")), "");

    // A malformed answer leaves an earlier finding alone.
    EXPECT_EQ (readUpdateAnswer (state, "{"), "");
    EXPECT_TRUE (state.available);
}

// One state goes through all the answers, so their order matters: "newer" sets the flag,
// "malformed" must keep it, and "same" must clear it.
TEST (UpdateCheck, AsksTheLocalServiceAndFailsQuietly)
{
    NoUpdateSetting setting;
    LocalService service;
    ASSERT_TRUE (service.started);
    ASSERT_GT (service.port, 0);

    UpdateCheckState state;
    state.serviceAddress = service.address ("newer");
    // The script's first record has the id in the wrong case and is skipped despite its version
    // 9.0. The second matches and supplies the notes, and the third is not reached.
    EXPECT_EQ (checkForUpdate (state), "Faster kits");
    EXPECT_TRUE (state.available);

    state.serviceAddress = service.address ("malformed");
    EXPECT_EQ (checkForUpdate (state), "");
    EXPECT_TRUE (state.available);

    state.serviceAddress = service.address ("same");
    EXPECT_EQ (checkForUpdate (state), "");
    EXPECT_FALSE (state.available);

    // Nobody listening: an empty answer, at once.
    juce::StreamingSocket closed;
    // Port 0 lets the system choose a free port. Closing the socket again leaves a port number on
    // which nobody listens, so the connection is refused.
    ASSERT_TRUE (closed.createListener (0, "127.0.0.1"));
    const int unusedPort = closed.getBoundPort();
    closed.close();
    state.serviceAddress = juce::URL ("http://127.0.0.1:" + juce::String (unusedPort) + "/api/app/getApps");
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (checkForUpdate (state), "");
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3500u);
}

// The names .invalid and .example are reserved and belong to no real host, so the built-in
// addresses cannot reach a live service.
TEST (UpdateCheck, OnlyTheConfiguredPlaceholderAddressesAreUsed)
{
    // Passing false leaves out any query parameters, so the check on the ending sees the path.
    const auto service = defaultUpdateServiceAddress().toString (false);
    EXPECT_TRUE (service.startsWith ("https://"));
    EXPECT_TRUE (service.endsWith (".invalid/api/app/getApps")) << service;
    EXPECT_TRUE (downloadPage().getDomain().endsWith (".example")) << downloadPage().toString (false);
    // The locale comes from the C library as ISO codes (or nothing).
    const auto region = userRegionCode(), language = userLanguageCode();
    EXPECT_TRUE (region.isEmpty() || region.length() == 2) << region;
    EXPECT_TRUE (language.isEmpty() || language.length() <= 3) << language;
}

TEST (EditorUpdateThreads, CheckRunsOncePerProcessorOffTheMessageThreadAndPromptsOnce)
{
    NoUpdateSetting setting;
    LocalService service;
    ASSERT_TRUE (service.started);

    OpenEditor open (true);
    auto& state = *open.processor.updateCheck;
    // The address has to be in place before the first timer callback, which sets the check going.
    state.serviceAddress = service.address ("newer");
    open.editor->timerCallback();
    // The answer arrives on another thread, so the message loop has to run before the alert can
    // appear.
    ASSERT_TRUE (waitFor ([&] { return shownAlert() != nullptr; }, 5000));
    auto* alert = shownAlert();
    EXPECT_EQ (alert->getName(), "A new version of Pelmora is available - would you like to download it?");
    EXPECT_EQ (alert->getNumButtons(), 3);
    EXPECT_TRUE (A::overlay (*open.editor).isVisible());
    EXPECT_TRUE (state.available);

    // "Ask Me Later".
    alert->exitModalState (2);
    // JUCE delivers the result of a modal component through the message loop, so the overlay goes
    // away only after messages are dispatched.
    dispatchMessages (150);
    EXPECT_EQ (shownAlert(), nullptr);
    EXPECT_FALSE (A::overlay (*open.editor).isVisible());
    // Asking later stores nothing, which leaves the prompt allowed for another processor.
    EXPECT_FALSE (getSettings().containsKey ("update"));

    // A second editor of the same processor does not ask again.
    open.reopen();
    for (int i = 0; i < 5; ++i)
        open.editor->timerCallback();
    // Gives a wrongly started second request time to reach the log before the requests are
    // counted.
    dispatchMessages (300);
    EXPECT_EQ (service.requests(), 1);
    EXPECT_EQ (shownAlert(), nullptr);

    // "Don't Ask Again" is stored and saved.
    open.editor->onUpdatePromptClosed (0);
    EXPECT_EQ (getSettings().getValue ("update"), "0");
    // A second PropertiesFile reads the file from disk, which proves the value was saved and not
    // just held in memory.
    juce::PropertiesFile reread (getSettingsFile(), getSettingsOptions());
    EXPECT_EQ (reread.getValue ("update"), "0");
}

TEST (EditorUpdateThreads, StalledServiceNeverBlocksTheWindowAndALateAnswerWaitsForTheNextEditor)
{
    NoUpdateSetting setting;
    LocalService service;
    ASSERT_TRUE (service.started);
    {
        OpenEditor open (true);
        auto state = open.processor.updateCheck;
        state->serviceAddress = service.address ("stall");
        const auto start = juce::Time::getMillisecondCounter();
        open.editor->timerCallback();
        // A second tick while the first request is pending must neither wait for it nor send
        // another. The request count at the end of the test covers this.
        open.editor->timerCallback();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 200u);
        // The message loop keeps running while the request waits.
        std::atomic<bool> ran { false };
        juce::MessageManager::callAsync ([&ran] { ran = true; });
        EXPECT_TRUE (waitFor ([&] { return ran.load(); }, 500));
        // The script sleeps for 30 s on "stall", so finishing within 10 s means the check gave up
        // by itself.
        ASSERT_TRUE (waitFor ([&] { return state->finished.load(); }, 10000));
        EXPECT_FALSE (state->available);
        EXPECT_EQ (shownAlert(), nullptr);
    }
    {
        // The editor goes while the answer is on its way: nothing is shown then, and
        // the next editor of the processor shows it, once.
        OpenEditor open (true);
        auto state = open.processor.updateCheck;
        // The script waits one second before it answers "slow" as "newer", which leaves time to
        // close the editor first.
        state->serviceAddress = service.address ("slow");
        open.editor->timerCallback();
        open.close();
        // The state belongs to the processor, so the check can finish and keep its result with no
        // editor open.
        ASSERT_TRUE (waitFor ([&] { return state->finished.load(); }, 10000));
        // Lets any message posted by the finished check run, so that a prompt without an editor
        // would show up here.
        dispatchMessages (100);
        EXPECT_TRUE (state->available);
        EXPECT_EQ (shownAlert(), nullptr);

        open.open();
        // The new editor's tick picks up the kept answer without another request.
        open.editor->timerCallback();
        ASSERT_TRUE (waitFor ([&] { return shownAlert() != nullptr; }, 2000)) << "the kept answer is shown";
        EXPECT_EQ (shownAlert()->getName(), "A new version of Pelmora is available - would you like to download it?");
        EXPECT_TRUE (A::overlay (*open.editor).isVisible());
        shownAlert()->exitModalState (2);
        dispatchMessages (150);
        EXPECT_FALSE (A::overlay (*open.editor).isVisible());

        open.reopen();
        for (int i = 0; i < 3; ++i)
            open.editor->timerCallback();
        dispatchMessages (100);
        EXPECT_EQ (shownAlert(), nullptr) << "shown once per processor";
        // The service is shared by both halves of the test, so the two are one "stall" request and
        // one "slow" request.
        EXPECT_EQ (service.requests(), 2) << "one request per processor";
    }
}

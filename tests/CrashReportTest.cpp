/*
 * Checks the crash report from outside and from inside. The outside tests start a helper program
 * through runHelper, let it crash, exit or fail in a chosen mode, then read its printed thread
 * ids, its end status and the report file it left. The inside tests call the report writer, the
 * stack walker, the signal stack set-up and the demangler directly in the test process. A report
 * is a row of NUL-terminated pieces, so the tests of its content go through readPieces and compare
 * pieces by index, exact text or regular expression. Sanitizer builds change how a crash ends and
 * which threads exist, hence the conditional expectations.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "CrashReport.h"
#include "DataFolders.h"
#include "Demangler.h"
#include "ModelTestSupport.h"
#include "StackWalker.h"

#include <cxxabi.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. runHelper copies the list to build the helper's
// environment.
extern char** environ;

namespace
{
// indexOf compares these markers with whole pieces, not prefixes. That matters because the first
// is also the beginning of the three after it.
const char* const callStack = "=========== CALL STACK";
const char* const callStackEnd = "=========== CALL STACK END";
const char* const exceptionStack = "=========== CALL STACK EXCEPTION";
const char* const exceptionStackEnd = "=========== CALL STACK EXCEPTION END";
const char* const threadsStart = "=========== THREADS";
const char* const threadsEnd = "=========== THREADS END";

// Group 1 is the module and group 2 the function. The dot does not match a line break, so a piece
// holding two frame lines does not match.
const std::regex frameLine ("0x[0-9a-f]+ \\((.+)\\): \\(filename not available\\): (.+)\n");
// Group 1 is the listed thread's id and group 2 the id it was compared with, which the tests
// expect to be the crashed thread's. Unlike a frame line, this piece begins with a line break and
// does not end with one.
const std::regex threadPiece ("\n     THREAD ID      = (\\d+) != (\\d+)\\?\n     base priority  = -?\\d+\n"
                              "     delta priority  = -?\\d+");

// Splits the file at its NULs. For the four bytes "a", NUL, "b", NUL the start moves 0, 2, 4 and
// ends at the size, giving "a" and "b". Bytes after the last NUL are not returned but fail the
// expectation. An empty or unreadable file gives an empty list and no failure, so callers that
// index must check the size first.
std::vector<std::string> readPieces (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    // The size is passed because the text has NULs inside; built from the pointer alone it would
    // stop after the first piece.
    std::string text (static_cast<const char*> (data.getData()), data.getSize());
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t nul; (nul = text.find ('\0', start)) != std::string::npos; start = nul + 1)
        pieces.push_back (text.substr (start, nul - start));
    EXPECT_EQ (start, text.size()) << "the file does not end with a NUL";
    return pieces;
}

void writePiece (const juce::File& file, const std::string& text)
{
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    // The extra byte is the terminating NUL, which makes the text a piece that readPieces can
    // split off.
    out.write (text.c_str(), text.size() + 1);
}

// Gives the position of the one piece equal to the text. A missing or repeated piece is recorded
// as a failure but does not stop the test: the result is then -1 or the last position found, so a
// caller needs an ASSERT of its own before using it as an index.
int indexOf (const std::vector<std::string>& pieces, const char* text)
{
    int found = -1;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i] == text)
        {
            EXPECT_EQ (found, -1) << "\"" << text << "\" appears twice";
            found = (int) i;
        }
    EXPECT_GE (found, 0) << "\"" << text << "\" is missing";
    return found;
}

// True when the whole piece is a frame line and its function part contains the given text. As this
// is a substring search, "Model::generate(" matches without spelling out the parameters.
bool namesFunction (const std::string& piece, const std::string& function)
{
    std::smatch m;
    return std::regex_match (piece, m, frameLine) && m[2].str().find (function) != std::string::npos;
}

struct HelperRun
{
    // The raw status from waitpid, to be read with WIFEXITED, WEXITSTATUS and the like. If the
    // pipe could not be made it stays -1, which glibc's macros take as neither exited nor
    // signalled, so tests asking for either still fail.
    int status = -1;
    std::string output;
    double seconds = 0;
    juce::File report;
};

// Runs the crash helper with a data root of its own, so its report is the only
// writer of the file.
HelperRun runHelper (const std::string& mode, const std::function<void (const juce::File&)>& prepare = {},
                     const std::string& argument = {})
{
    HelperRun run;
    // The folder is named after the mode and emptied first, so a mode run several times starts
    // from nothing each time. It is left in place afterwards because the tests read the report
    // from it.
    const auto root = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("helper-" + mode);
    root.deleteRecursively();
    const auto folder = root.getChildFile ("user").getChildFile ("Quillmere").getChildFile ("Pelmora");
    folder.createDirectory();
    run.report = folder.getChildFile ("crash.dmp");
    // Runs while the report does not exist yet, so a test can put earlier content, a pipe or other
    // files in place before the helper starts.
    if (prepare)
        prepare (run.report);

    // The inherited data root is left out (17 is the length of its name) before the new one is
    // added. With both in the list, a lookup could find the old folder first.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "PELMORA_DATA_ROOT", 17) != 0)
            env.push_back (*e);
    env.push_back ("PELMORA_DATA_ROOT=" + root.getFullPathName().toStdString());
    // These pointers lead into the strings of env, so env must not change from here on. The lists
    // are built before the fork because the child of a program with several threads may only make
    // async-signal-safe calls until it runs the new program, and allocating is not one.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    std::string program = PELMORA_CRASH_HELPER;
    std::string extra = argument;
    // Without an argument the third entry is already the null that ends the list, so the helper
    // sees the mode alone.
    char* argv[] = { program.data(), const_cast<char*> (mode.c_str()), argument.empty() ? nullptr : extra.data(), nullptr };

    int fds[2];
    if (pipe (fds) != 0)
        return run;
    // The measured time covers the helper's start-up as well as its crash and report, so limits on
    // it need some slack.
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The helper's standard output goes into the pipe and its error output is dropped. Both
        // original ends are closed afterwards, leaving standard output as its only hold on the
        // pipe.
        dup2 (fds[1], STDOUT_FILENO);
        const int quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, STDERR_FILENO);
        close (fds[0]);
        close (fds[1]);
        execve (argv[0], argv, envp.data());
        // Reached only when the program could not be started. _exit skips the exit handlers and
        // buffered output copied from the test process, and 127 differs from the statuses the
        // tests expect.
        _exit (127);
    }
    // The parent's copy of the write end has to go, or the read loop below would never see the end
    // of the output.
    close (fds[1]);
    char buffer[512];
    // The output is drained before waitpid; the other way round, a helper that filled the pipe
    // would block while the parent waited for it. The loop ends at 0, when the last write end is
    // closed, or at a read error.
    for (ssize_t n; (n = read (fds[0], buffer, sizeof (buffer))) > 0;)
        run.output.append (buffer, (size_t) n);
    close (fds[0]);
    waitpid (pid, &run.status, 0);
    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return run;
}

// Collects the ids printed for a role, in order: "main 10", "parked 11", "parked 12" gives 11 and
// 12 for "parked". The output is read as pairs of words regardless of lines, so a line with an odd
// number of words shifts the pairs after it.
std::vector<std::string> idsOf (const std::string& output, const std::string& role)
{
    std::vector<std::string> ids;
    std::istringstream lines (output);
    for (std::string r, id; lines >> r >> id;)
        if (r == role)
            ids.push_back (id);
    return ids;
}

// The number after "<label> " in the helper's output, or -1.
long long valueOf (const std::string& output, const std::string& label)
{
    // The line break in front ties the label to the start of a line, so a label on the very first
    // line is not found. In "main 7", line break, "reported 12" the break is at 6, and 6 + 8 + 2 =
    // 16 is where the 12 begins.
    const auto at = output.find ("\n" + label + " ");
    return at == std::string::npos ? -1 : std::stoll (output.substr (at + label.size() + 2));
}

// A report written whole: its sections in order, ending with the threads' end
// marker, the failing function inside the exception section, and every other
// thread of the helper listed with frames of its own.
void expectCompleteReport (const std::vector<std::string>& pieces, const std::string& crashedId,
                           const std::vector<std::string>& otherIds, const std::string& failingFunction)
{
    const int stack = indexOf (pieces, callStack), stackEnd = indexOf (pieces, callStackEnd);
    const int exception = indexOf (pieces, exceptionStack), exceptionEnd = indexOf (pieces, exceptionStackEnd);
    const int threads = indexOf (pieces, threadsStart), end = indexOf (pieces, threadsEnd);
    // The first comparison requires at least one piece ahead of the call stack, and the two sums
    // require the next section to follow directly. A failure leaves this function before the
    // positions are used as indexes.
    ASSERT_TRUE (0 < stack && stack < stackEnd && stackEnd + 1 == exception && exception < exceptionEnd
                 && exceptionEnd + 1 == threads && threads < end);
    EXPECT_EQ (end, (int) pieces.size() - 1);
    EXPECT_TRUE (std::any_of (pieces.begin() + exception, pieces.begin() + exceptionEnd,
                              [&] (const std::string& p) { return namesFunction (p, failingFunction); }))
        << "no frame of " << failingFunction;
    // The first piece of the threads section names the crashed thread, so the list of the others
    // begins two after the marker.
    EXPECT_EQ (pieces[(size_t) threads + 1], "\n     CURRENT THREAD ID      = " + crashedId);

    // Counts frames per listed thread. A thread piece makes its id current with a count of 0, and
    // the frame lines after it add to that id; other pieces, such as error lines, are passed over.
    std::map<std::string, int> framesOf;
    std::string current;
    for (int i = threads + 2; i < end; ++i)
    {
        std::smatch m;
        if (std::regex_match (pieces[(size_t) i], m, threadPiece))
            framesOf[current = m[1]] = 0;
        else if (! current.empty() && std::regex_match (pieces[(size_t) i], frameLine))
            ++framesOf[current];
    }
    for (const auto& id : otherIds)
    {
        // Asked with count first, because the [] below would add a missing id with 0 frames and
        // hide that it was not listed.
        ASSERT_EQ (framesOf.count (id), 1u) << "thread " << id << " is not listed";
        EXPECT_GT (framesOf[id], 0) << "thread " << id << " has no frames";
    }
}

// Stands in for code that records a failure, and the tests look for its name in the frames. It
// must stay out of line to have a frame of its own.
__attribute__ ((noinline)) void recordModelFailure()
{
    pelmora::MyStackWalker().ShowCallstack();
    // Leaves something to do after the call, so the compiler cannot turn it into a tail jump that
    // gives up this function's frame before the stack is walked.
    asm volatile ("" ::: "memory");
}

// Collects the walker's lines instead of writing them anywhere.
struct LineCollector : StackWalker
{
    std::vector<std::string> lines;
    void OnOutput (const char* text) override { lines.push_back (text); }
};

// Gives the test process's own report path with nothing there. The delete is recursive because one
// test puts a folder in the file's place.
juce::File freshReportFile()
{
    UserDataFolder.createDirectory();
    auto file = getCrashReportFile();
    file.deleteRecursively();
    return file;
}
} // namespace

//==============================================================================
TEST (CrashReportThreads, CrashReportsEveryThreadInOrderAndKeepsEarlierContent)
{
    // The piece written beforehand must still come first in the report, which shows that the
    // helper appends and does not replace the file.
    const auto run = runHelper ("threads", [] (const juce::File& f) { writePiece (f, "earlier piece"); });
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's handler was there first: it takes the crash on and ends the process its way.
    EXPECT_FALSE (WIFEXITED (run.status) && (WEXITSTATUS (run.status) == 0 || WEXITSTATUS (run.status) == 3)) << run.status;
#else
    // The helper has to die of the original signal, so handling the crash must not turn it into a
    // normal exit. WTERMSIG means something only once WIFSIGNALED holds.
    ASSERT_TRUE (WIFSIGNALED (run.status)) << run.status;
    EXPECT_EQ (WTERMSIG (run.status), SIGSEGV);
#endif

    const auto mainIds = idsOf (run.output, "main");
    const auto parkedIds = idsOf (run.output, "parked");
    ASSERT_EQ (mainIds.size(), 1u);
    ASSERT_EQ (parkedIds.size(), 2u);

    const auto pieces = readPieces (run.report);
    ASSERT_FALSE (pieces.empty());
    EXPECT_EQ (pieces[0], "earlier piece");

    // Installed twice, written once, sections in order.
    const int stack = indexOf (pieces, callStack), stackEnd = indexOf (pieces, callStackEnd);
    const int exception = indexOf (pieces, exceptionStack), exceptionEnd = indexOf (pieces, exceptionStackEnd);
    const int threads = indexOf (pieces, threadsStart), end = indexOf (pieces, threadsEnd);
    ASSERT_TRUE (0 < stack && stack < stackEnd && stackEnd + 1 == exception && exception < exceptionEnd
                 && exceptionEnd + 1 == threads && threads < end);
    EXPECT_EQ (end, (int) pieces.size() - 1);
    // The framework's backtrace format: "module(symbol+offset) [address]" lines.
    EXPECT_TRUE (std::regex_match (pieces[1], std::regex ("(/[^\r\n]*\\([^\r\n]*[+-]0x[0-9a-f]+\\) \\[0x[0-9a-f]+\\]\r\n)+")))
        << pieces[1];

    // The first walk reports the symbol set-up, the OS and the modules.
    EXPECT_EQ (pieces[(size_t) stack + 1].rfind ("SymInit: Symbol-SearchPath: '", 0), 0u);
    EXPECT_EQ (pieces[(size_t) stack + 2].rfind ("OS-Version: ", 0), 0u);
    // The helper's own module line: path and name, load address, size, result, symbol type and
    // symbol file. Address and size vary between runs and builds, so only their form is checked.
    const std::regex moduleLine ("/.*/pelmora_crash_helper:pelmora_crash_helper \\(0x[0-9a-f]+\\), size: \\d+ "
                                 "\\(result: 0\\), SymType: 'ELF', PDB: '/.*/pelmora_crash_helper'\n");
    EXPECT_TRUE (std::any_of (pieces.begin() + stack, pieces.begin() + stackEnd,
                              [&] (const std::string& p) { return std::regex_match (p, moduleLine); }));

    // The exception context starts at the faulting function.
    ASSERT_LT (exception + 1, exceptionEnd);
    // The first frame must already be the faulting function, with no frames of the signal handler
    // or the walker ahead of it.
    EXPECT_TRUE (namesFunction (pieces[(size_t) exception + 1], "faultInCrashHelper()")) << pieces[(size_t) exception + 1];

    EXPECT_EQ (pieces[(size_t) threads + 1], "\n     CURRENT THREAD ID      = " + mainIds[0]);

    std::set<std::string> listed;
    for (int i = threads + 2; i < end; ++i)
    {
        std::smatch m;
        if (! std::regex_match (pieces[(size_t) i], m, threadPiece))
        {
            // Whatever is not a thread piece must be a frame or an error line. The frames that the
            // inner loop below looks ahead at come through here too, so their format is checked as
            // well.
            EXPECT_TRUE (std::regex_match (pieces[(size_t) i], frameLine) || pieces[(size_t) i].rfind ("ERROR: ", 0) == 0)
                << pieces[(size_t) i];
            continue;
        }
        const std::string id = m[1];
        // The crashed thread is named in the header only and must not come up again in the list,
        // while each entry has to carry its id as the second number.
        EXPECT_NE (id, mainIds[0]);
        EXPECT_EQ (m[2].str(), mainIds[0]);
        EXPECT_TRUE (listed.insert (id).second) << id << " listed twice";

        // Looks through the pieces up to the next thread piece or the end of the section, which
        // are the frames of this thread alone.
        bool parkedFrame = false;
        for (int j = i + 1; j < end && ! std::regex_match (pieces[(size_t) j], threadPiece); ++j)
            parkedFrame = parkedFrame || namesFunction (pieces[(size_t) j], "parkedInCrashHelper()");
        if (std::find (parkedIds.begin(), parkedIds.end(), id) != parkedIds.end())
        {
            EXPECT_TRUE (parkedFrame) << "thread " << id;
        }
    }
#if defined(__SANITIZE_THREAD__)
    // The sanitizer runtime has a thread of its own, listed too.
    for (const auto& id : parkedIds)
        EXPECT_EQ (listed.count (id), 1u) << id;
#else
    // Equality of the sets rules out missing threads as well as extra ones.
    EXPECT_EQ (listed, std::set<std::string> (parkedIds.begin(), parkedIds.end()));
#endif
}

TEST (CrashReportThreads, EarlierHandlerStillRunsAfterTheReport)
{
    const auto run = runHelper ("chained");
    ASSERT_TRUE (WIFEXITED (run.status)) << run.status;
    // Status 42 together with the printed line shows that control reached the earlier handler. The
    // checks below show that the report was already complete by then.
    EXPECT_EQ (WEXITSTATUS (run.status), 42);
    EXPECT_NE (run.output.find ("earlier handler ran"), std::string::npos);

    const auto pieces = readPieces (run.report);
    const int exception = indexOf (pieces, exceptionStack);
    ASSERT_GE (exception, 0);
    EXPECT_TRUE (namesFunction (pieces[(size_t) exception + 1], "faultInCrashHelper()"));
    EXPECT_EQ (pieces.back(), threadsEnd);
}

TEST (CrashReportThreads, StalledReportIsAbandonedAndTheCrashHandedOn)
{
    // Opening a pipe that nobody reads blocks for ever.
    const auto run = runHelper ("stalled", [] (const juce::File& f) {
        // The pipe takes the report's path. An ASSERT in a lambda leaves only the lambda, so the
        // helper is still started if this fails.
        ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0);
    });
#if defined(__SANITIZE_THREAD__)
    // This sanitizer holds signals back while a call blocks: the last resort ends it.
    EXPECT_TRUE (WIFSIGNALED (run.status) && WTERMSIG (run.status) == SIGKILL) << run.status;
#else
    ASSERT_TRUE (WIFEXITED (run.status)) << run.status;
    EXPECT_EQ (WEXITSTATUS (run.status), 43);
    EXPECT_NE (run.output.find ("earlier handler ran"), std::string::npos);
#endif
    // The time must reach nine tenths of the limit, which shows that the report was waited for,
    // and stay within ten seconds above it to allow for start-up and a busy machine. A limit of
    // 5000 ms, for instance, would accept 4.5 up to 15 seconds.
    EXPECT_GE (run.seconds, crashReportTimeLimitMs / 1000.0 * 0.9);
    EXPECT_LT (run.seconds, crashReportTimeLimitMs / 1000.0 + 10.0);
}

TEST (CrashReportThreads, ThreadThatBlocksSignalsIsReportedWithoutWaiting)
{
    const auto run = runHelper ("blocked");
    const auto parkedIds = idsOf (run.output, "parked");
    ASSERT_EQ (parkedIds.size(), 1u);

    const auto pieces = readPieces (run.report);
    const int threads = indexOf (pieces, threadsStart), end = indexOf (pieces, threadsEnd);
    ASSERT_TRUE (threads >= 0 && end > threads);
#if ! defined(__SANITIZE_THREAD__) // that sanitizer has a thread of its own
    // Counted from the start marker: the current thread at 1, the blocked thread at 2, its error
    // line at 3 and the end marker at 4.
    EXPECT_EQ (end, threads + 4) << "current thread, the blocked one and its error line";
#endif
    const auto blocked = std::find_if (pieces.begin() + threads, pieces.begin() + end, [&] (const std::string& p) {
        std::smatch m;
        return std::regex_match (p, m, threadPiece) && m[1].str() == parkedIds[0];
    });
    ASSERT_TRUE (blocked != pieces.begin() + end);
    // The piece after the match exists in any case, since the end marker follows the searched
    // range. It must be the error line and not a frame.
    EXPECT_EQ ((blocked + 1)->rfind ("ERROR: SuspendThread", 0), 0u) << *(blocked + 1);
    EXPECT_LT (run.seconds, 2.0);
}

TEST (CrashReportThreads, FailuresOnSeveralThreadsAppendWholePieces)
{
    const auto file = freshReportFile();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back (recordModelFailure);
    for (auto& t : threads)
        t.join();

    int runs = 0, callers = 0;
    for (const auto& piece : readPieces (file))
    {
        // Each piece is one whole line of one run, never a mix of two.
        EXPECT_EQ (piece.find ('\n'), piece.size() - 1) << piece;
        // Lists the four kinds of line a walk may write. It also catches an empty piece, which
        // passes the check above because "not found" equals 0 - 1 in size_t.
        EXPECT_TRUE (piece.rfind ("SymInit: ", 0) == 0 || piece.rfind ("OS-Version: ", 0) == 0
                     || piece.rfind ("/", 0) == 0 || std::regex_match (piece, frameLine))
            << piece;
        runs += piece.rfind ("SymInit: ", 0) == 0 ? 1 : 0;
        callers += namesFunction (piece, "recordModelFailure()") ? 1 : 0;
    }
    // Four threads with a walk each give four set-up lines, and each walk holds its caller's frame
    // once. Lost or mixed writes would change one of these counts.
    EXPECT_EQ (runs, 4);
    EXPECT_EQ (callers, 4);
}

TEST (CrashReport, SingleThreadReportListsNoOtherThread)
{
    const auto run = runHelper ("single");
    ASSERT_TRUE (WIFEXITED (run.status));
    EXPECT_EQ (WEXITSTATUS (run.status), 0);
    const auto mainIds = idsOf (run.output, "main");
    ASSERT_EQ (mainIds.size(), 1u);

    const auto pieces = readPieces (run.report);
    const int threads = indexOf (pieces, threadsStart);
    ASSERT_GE (threads, 0);
    // With one thread the section is the start marker, the current thread and the end marker, so
    // the file ends three pieces after the start marker's index.
    ASSERT_EQ ((int) pieces.size(), threads + 3);
    EXPECT_EQ (pieces[(size_t) threads + 1], "\n     CURRENT THREAD ID      = " + mainIds[0]);
    EXPECT_EQ (pieces[(size_t) threads + 2], threadsEnd);

    // Without a signal context the exception section walks the current stack again.
    const int exception = indexOf (pieces, exceptionStack), exceptionEnd = indexOf (pieces, exceptionStackEnd);
    EXPECT_TRUE (std::any_of (pieces.begin() + exception, pieces.begin() + exceptionEnd,
                              [] (const std::string& p) { return namesFunction (p, "main"); }));
}

TEST (CrashReport, FailurePathAppendsOneRunOfLinesPerCall)
{
    const auto file = freshReportFile();
    writePiece (file, "earlier piece");

    recordModelFailure();
    recordModelFailure();

    const auto pieces = readPieces (file);
    ASSERT_FALSE (pieces.empty());
    EXPECT_EQ (pieces[0], "earlier piece");
    int runs = 0;
    for (size_t i = 1; i < pieces.size(); ++i)
    {
        EXPECT_EQ (pieces[i].rfind ("=====", 0), std::string::npos) << "no section lines here";
        EXPECT_EQ (pieces[i].back(), '\n');
        // Only a set-up line opens a run. The other lines have passed the two checks above and
        // need no more.
        if (pieces[i].rfind ("SymInit: ", 0) != 0)
            continue;
        ++runs;
        // The run's first frame is the function that asked for it.
        size_t first = i + 1;
        // Module lines start with a slash and frames with "0x", so this stops at the first frame
        // of the run.
        while (first < pieces.size() && pieces[first].rfind ("0x", 0) != 0)
            ++first;
        ASSERT_LT (first, pieces.size());
        EXPECT_TRUE (namesFunction (pieces[first], "recordModelFailure()")) << pieces[first];
    }
    EXPECT_EQ (runs, 2);
}

TEST (CrashReport, FolderInPlaceOfTheFileIsLeftAlone)
{
    const auto file = freshReportFile();
    ASSERT_TRUE (file.createDirectory());

    // The three ways of writing are tried in turn: plain text, the walker's lines and a full
    // report. None may replace the folder or put a file inside it.
    appendCrashText ("dropped");
    recordModelFailure();
    writeCrashReport();

    EXPECT_TRUE (file.isDirectory());
    EXPECT_EQ (file.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // Frees the path again, as the tests in this process share it.
    file.deleteRecursively();
}

TEST (CrashReport, FrameAndErrorLinesUseTheWalkerFormats)
{
    struct Case
    {
        const void* address;
        std::string expected; // as a regular expression
    };
    // The first address lies inside the function and not at its start, so the lookup must find the
    // function that contains it. The C library may answer with either of two names for the second.
    // Address 0x10 belongs to no module and brings out both placeholder texts.
    const Case cases[] = {
        { reinterpret_cast<const char*> (&recordModelFailure) + 4,
          "0x[0-9a-f]+ \\(pelmora_tests\\): \\(filename not available\\): \\(anonymous namespace\\)::recordModelFailure\\(\\)\n" },
        { reinterpret_cast<const void*> (&getpid),
          "0x[0-9a-f]+ \\(libc\\.so\\.6\\): \\(filename not available\\): (__)?getpid\n" },
        { reinterpret_cast<const void*> (0x10),
          "0x10 \\(\\(module-name not available\\)\\): \\(filename not available\\): \\(function-name not available\\)\n" },
    };
    for (const auto& c : cases)
    {
        LineCollector walker;
        // A stack made by hand with a single frame, so the last line collected is that frame's,
        // whatever set-up lines come before it.
        posix_stack::RawStack stack;
        stack.frames[0] = c.address;
        stack.count = 1;
        EXPECT_TRUE (walker.ShowCallstack (stack));
        ASSERT_FALSE (walker.lines.empty());
        EXPECT_TRUE (std::regex_match (walker.lines.back(), std::regex (c.expected))) << walker.lines.back();
    }

    LineCollector walker;
    // A stack without frames is reported by the return value and by an error line. "(nil)" is how
    // glibc prints a null pointer.
    EXPECT_FALSE (walker.ShowCallstack (posix_stack::RawStack {}));
    EXPECT_EQ (walker.lines.back(), "ERROR: StackWalk, GetLastError: 0 (Address: (nil))\n");
}

//==============================================================================
// The two crashes that break what a report is built with: the heap (its lock held
// by the failing thread) and the stack.
// The helper ended as reported, with no allocation call after the failure and
// the report written in well under a second.
template <typename Run>
void expectQuickReportWithoutAllocating (const Run& run)
{
    ASSERT_TRUE (WIFEXITED (run.status)) << run.status << "\n" << run.output;
    EXPECT_EQ (WEXITSTATUS (run.status), 44) << run.output;
    // valueOf gives -1 for a missing label, so a helper that did not get as far as printing its
    // count fails here as well.
    EXPECT_EQ (valueOf (run.output, "allocations"), 0) << run.output;
    const auto ms = valueOf (run.output, "reported");
    EXPECT_GE (ms, 0);
    EXPECT_LT (ms, 1000);
}

TEST (CrashReportThreads, HeapCorruptionIsReportedWithoutAllocating)
{
    const auto run = runHelper ("heap");
    expectQuickReportWithoutAllocating (run);
    // A failed ASSERT in the function above ends only that function, so the test has to stop
    // itself before it reads a report that may not be there.
    if (::testing::Test::HasFatalFailure())
        return;

    const auto mainIds = idsOf (run.output, "main");
    ASSERT_EQ (mainIds.size(), 1u);
    expectCompleteReport (readPieces (run.report), mainIds[0], idsOf (run.output, "parked"), "corruptHeapInCrashHelper()");
}

TEST (CrashReportThreads, StackOverflowOnAPadThreadIsReportedWithoutAllocating)
{
    const auto run = runHelper ("overflow");
    expectQuickReportWithoutAllocating (run);
    if (::testing::Test::HasFatalFailure())
        return;

    const auto padIds = idsOf (run.output, "pad");
    ASSERT_EQ (padIds.size(), 1u);
    // Here a pad thread crashes, so the main thread belongs to the others. Together with one
    // parked thread that makes the two expected below.
    auto others = idsOf (run.output, "main");
    const auto parked = idsOf (run.output, "parked");
    others.insert (others.end(), parked.begin(), parked.end());
    ASSERT_EQ (others.size(), 2u);
    const auto pieces = readPieces (run.report);
    expectCompleteReport (pieces, padIds[0], others, "recurseInCrashHelper(int)");

    // The exception section starts at the overflowing function.
    const int exception = indexOf (pieces, exceptionStack);
    ASSERT_GE (exception, 0);
    EXPECT_TRUE (namesFunction (pieces[(size_t) exception + 1], "recurseInCrashHelper(int)")) << pieces[(size_t) exception + 1];
}

// A host may call exit() at any moment, an X error handler soon after the editor
// opens: while the model loads and the pads generate, or while an update check is
// in its connection. The process still ends with the status it was given.
TEST (ProcessExit, EndsCleanlyWhileTheModelAndTheUpdateCheckWork)
{
    // The set-up command's container, made aside: this program's own data root keeps
    // no container, which other tests rely on.
    const auto container = model_testing::scratchFile ("exit-model.onnx");
    if (! container.existsAsFile())
        ASSERT_TRUE (model_testing::runPython ({ juce::String (PELMORA_SOURCE_DIR) + "/tools/pelmora_models.py", "container",
                                                 container.getFullPathName() }));
    auto withContainer = [&] (const juce::File& report) {
        // Four steps up from crash.dmp lead past Pelmora, Quillmere and user to the helper's root.
        // The container goes into the common branch beside user, and again for each run because
        // runHelper empties the root.
        const auto root = report.getParentDirectory().getParentDirectory().getParentDirectory().getParentDirectory();
        const auto common = root.getChildFile ("common").getChildFile ("Quillmere").getChildFile ("Pelmora");
        common.createDirectory();
        ASSERT_TRUE (container.copyFileTo (common.getChildFile ("model.onnx")));
    };

    struct Case
    {
        const char* mode;
        int ms;
    };
    // The delays place the exit at different stages of the work, from before it has properly begun
    // to well into it. Some are repeated because the same delay can meet the threads at a
    // different point each time.
    for (const auto& c : { Case { "exit-kit", 0 }, Case { "exit-kit", 20 }, Case { "exit-kit", 100 }, Case { "exit-kit", 100 },
                           Case { "exit-kit", 100 }, Case { "exit-kit", 300 }, Case { "exit-kit", 1000 },
                           Case { "exit-update", 0 }, Case { "exit-update", 2 }, Case { "exit-update", 10 },
                           Case { "exit-update", 50 }, Case { "exit-update", 200 }, Case { "exit-update", 200 } })
    {
        const auto run = runHelper (c.mode, withContainer, std::to_string (c.ms));
        EXPECT_TRUE (WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0)
            << c.mode << " after " << c.ms << " ms: status " << run.status
            << (WIFSIGNALED (run.status) ? " (signal " + std::to_string (WTERMSIG (run.status)) + ")" : std::string());
        EXPECT_LT (run.seconds, 10.0) << c.mode << " after " << c.ms << " ms";
    }
}

TEST (CrashReport, FailedModelRunRecordsTheRuntimesErrorBesideTheStack)
{
    // The generator's output has the wrong shape: the runtime refuses the run.
    const auto container = model_testing::probe ("wrongshape");
    // The helper gets the probe model's path as its argument, and no preparation is needed.
    const auto run = runHelper ("model", {}, container.getFullPathName().toStdString());
    ASSERT_TRUE (WIFEXITED (run.status)) << run.status << "\n" << run.output;
    EXPECT_EQ (WEXITSTATUS (run.status), 0) << run.output;
    const auto ms = valueOf (run.output, "reported");
    EXPECT_GE (ms, 0);
    EXPECT_LT (ms, 1000);

    const auto pieces = readPieces (run.report);
    // Makes sure the pieces read by index below exist: the error text first, then the opening line
    // of the walk.
    ASSERT_GE (pieces.size(), 4u);
    const std::string prefix = "Model run failed: ";
    ASSERT_EQ (pieces[0].rfind (prefix, 0), 0u) << pieces[0];
    // The runtime's own words, which name the output it refused.
    EXPECT_NE (pieces[0].find ("spectrum"), std::string::npos) << pieces[0];
    EXPECT_EQ (pieces[0].back(), '\n');

    // Then one whole run of the walker's lines: the failing pipeline, its caller, and
    // down to the start of the pad thread.
    EXPECT_EQ (pieces[1].rfind ("SymInit: ", 0), 0u) << pieces[1];
    // Skips the rest of the set-up lines up to the first frame, which has to be the pipeline that
    // failed.
    size_t first = 2;
    while (first < pieces.size() && ! std::regex_match (pieces[first], frameLine))
        ++first;
    ASSERT_LT (first, pieces.size());
    EXPECT_TRUE (namesFunction (pieces[first], "Model::generate(")) << pieces[first];
    for (const char* function : { "failModelRunInCrashHelper(Model&)", "juce::Thread::threadEntryPoint()" })
        EXPECT_TRUE (std::any_of (pieces.begin() + (long) first, pieces.end(),
                                  [&] (const std::string& p) { return namesFunction (p, function); }))
            << function;
    // From the first frame to the end of the file there may be frames only, so a second run or a
    // section marker after them would fail.
    for (size_t i = first; i < pieces.size(); ++i)
        EXPECT_TRUE (std::regex_match (pieces[i], frameLine)) << pieces[i];
}

TEST (CrashReport, EveryThreadGetsOneAlternateSignalStack)
{
    // Alternate signal stacks belong to a thread, so a new thread starts without the settings of
    // the test's own thread and takes its changes with it when it ends.
    std::thread ([] {
        installCrashSignalStack();
        stack_t first {};
        ASSERT_EQ (sigaltstack (nullptr, &first), 0);
        EXPECT_EQ (first.ss_flags & SS_DISABLE, 0);
        EXPECT_GE (first.ss_size, posix_stack::alternateStackSize);
        installCrashSignalStack();
        stack_t second {};
        ASSERT_EQ (sigaltstack (nullptr, &second), 0);
        // The same address after the second call shows that the stack already in place was kept
        // and not replaced by a new one.
        EXPECT_EQ (second.ss_sp, first.ss_sp);
    }).join();

    // One large enough already in place (a host's own) is kept.
    std::thread ([] {
        // Twice the size needed, so it counts as large enough, and static so that it takes no room
        // on the thread's own stack.
        static char hostStack[posix_stack::alternateStackSize * 2];
        stack_t host {};
        host.ss_sp = hostStack;
        host.ss_size = sizeof (hostStack);
        ASSERT_EQ (sigaltstack (&host, nullptr), 0);
        installCrashSignalStack();
        stack_t now {};
        ASSERT_EQ (sigaltstack (nullptr, &now), 0);
        EXPECT_EQ (now.ss_sp, hostStack);
        // Unregisters the buffer before the thread ends.
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        sigaltstack (&off, nullptr);
    }).join();
}

//==============================================================================
TEST (Demangler, ReadsTheNamesOfTypicalFrames)
{
    struct Case
    {
        const char* mangled;
        const char* readable;
    };
    // In the juce::String constructor, S_ stands for juce and S0_ for juce::String, so RKS0_ reads
    // as juce::String const&. In apply, S_ is the template's name and S0_ its parameter, here int.
    // Lambdas count from one: E_ is #1 and E0_ is #2.
    const Case cases[] = {
        { "_Z18faultInCrashHelperv", "faultInCrashHelper()" },
        { "_ZN12_GLOBAL__N_118recordModelFailureEv", "(anonymous namespace)::recordModelFailure()" },
        { "_ZN5Model8generateERN4juce11AudioBufferIfEERSt6vectorIfSaIfEEfi",
          "Model::generate(juce::AudioBuffer<float>&, std::vector<float, std::allocator<float> >&, float, int)" },
        { "_ZNK4juce6String9toRawUTF8Ev", "juce::String::toRawUTF8() const" },
        { "_ZN4juce6StringC2ERKS0_", "juce::String::String(juce::String const&)" },
        { "_ZN3PadD0Ev", "Pad::~Pad()" },
        { "_ZNSt17_Function_handlerIFvvEZ4mainEUlvE_E9_M_invokeERKSt9_Any_data",
          "std::_Function_handler<void (), main::{lambda()#1}>::_M_invoke(std::_Any_data const&)" },
        { "_ZZN3Pad3runEvENKUlvE0_clEv", "Pad::run()::{lambda()#2}::operator()() const" },
        { "_Z5applyIiET_PFS0_S0_E", "int apply<int>(int (*)(int))" },
        { "_ZN4juce6Thread18createNativeThreadENS0_8PriorityE.cold",
          "juce::Thread::createNativeThread(juce::Thread::Priority) [clone .cold]" },
        { "_ZThn8_N3Pad11exportFilesEi", "non-virtual thunk to Pad::exportFiles(int)" },
        { "_ZTV3Pad", "vtable for Pad" },
        { "_ZNKSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE4sizeEv",
          "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::size() const" },
        { "_ZN4juce10OwnedArrayINS_6ThreadENS_20DummyCriticalSectionEE5clearEb",
          "juce::OwnedArray<juce::Thread, juce::DummyCriticalSection>::clear(bool)" },
        { "_ZN3fooB5cxx11Ev", "foo[abi:cxx11]()" },
        { "_ZN4juce6StringpLEPKc", "juce::String::operator+=(char const*)" },
        { "_ZNK3FoocvbEv", "Foo::operator bool() const" },
        { "_Z1fILi3ELb1EEvv", "void f<3, true>()" },
        { "_ZN1AIJEE1fEv", "A<>::f()" },
    };
    // One object reads all the names in turn, so nothing kept from one name, such as its
    // substitutions, may leak into the next.
    posix_stack::Demangler demangler;
    char out[4096];
    for (const auto& c : cases)
    {
        EXPECT_TRUE (demangler.demangle (c.mangled, out, sizeof (out))) << c.mangled;
        EXPECT_STREQ (out, c.readable) << c.mangled;
    }
}

TEST (Demangler, RefusesWhatItCannotReadAndNeverOverruns)
{
    posix_stack::Demangler demangler;
    // Small on purpose. The long name reads as 60 letters plus "::foo()", 67 characters, and does
    // not fit.
    char out[64];
    // Not mangled; cut short; forms it leaves to the mangled name; a substitution that
    // was never made; too long for the buffer.
    const std::string tooLong = "_ZN60" + std::string (60, 'a') + "3fooEv";
    for (const char* name : { "main", "", "_Z", "_ZN3foo", "_Z3fooIiEv", "_Z1fRA10_i", "_Z1fIJiEEvDpT_",
                              "_Z1fIiEDTcl1gT_EES0_", "_Z99x", "_ZN3fooS9_E", "_Z1fT_", tooLong.c_str() })
    {
        // Filled with a letter first, so the zero checked below must come from the demangler: a
        // refusal leaves an empty string and not old or partial text.
        std::memset (out, 'x', sizeof (out));
        EXPECT_FALSE (demangler.demangle (name, out, sizeof (out))) << name << " -> " << out;
        EXPECT_EQ (out[0], 0) << name;
    }
    EXPECT_FALSE (demangler.demangle (nullptr, out, sizeof (out)));

    // Every cut of a real name is read or refused, never more.
    const std::string whole = "_ZNSt17_Function_handlerIFvvEZN3Pad3runEvEUlvE_E9_M_invokeERKSt9_Any_data";
    char big[4096];
    // The lengths run from the empty string to the whole name. The results are ignored because
    // either answer is allowed; what counts is that each call returns and stays within its buffer.
    for (size_t n = 0; n <= whole.size(); ++n)
        demangler.demangle (whole.substr (0, n).c_str(), big, sizeof (big));
}

// The runtime's own demangler allocates; ours must agree with it on every name of
// this program and its libraries that ours reads.
TEST (Demangler, AgreesWithTheRuntimesDemangler)
{
    // nm prints the bare names of the symbols defined in this very program, which gives a large
    // set of real names.
    juce::ChildProcess nm;
    ASSERT_TRUE (nm.start (juce::StringArray { "nm", "--defined-only", "-j", juce::File::getSpecialLocation (
                                                   juce::File::currentExecutableFile).getFullPathName() }));
    const auto names = juce::StringArray::fromLines (nm.readAllProcessOutput());
    posix_stack::Demangler demangler;
    static char out[65536];
    int read = 0, mangled = 0;
    for (const auto& name : names)
    {
        if (! name.startsWith ("_Z"))
            continue;
        ++mangled;
        const std::string text = name.toStdString();
        // A refusal is no error here, only a name that is not counted as read; the share of those
        // is checked at the end.
        if (! demangler.demangle (text.c_str(), out, sizeof (out)))
            continue;
        ++read;
        int status = -1;
        // Given no buffer, the runtime's function allocates the result, which must be freed below.
        char* expected = abi::__cxa_demangle (text.c_str(), nullptr, nullptr, &status);
        ASSERT_NE (expected, nullptr) << text;
        EXPECT_STREQ (out, expected) << text;
        std::free (expected);
    }
    // Keeps the test from passing on an empty list, for example if nm gave no names, as the loop
    // would then compare nothing.
    EXPECT_GT (mangled, 10000);
    EXPECT_GT (read, mangled / 2) << "the names this program's own frames carry are read";
}

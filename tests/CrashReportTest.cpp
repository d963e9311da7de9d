#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "CrashReport.h"
#include "DataFolders.h"
#include "StackWalker.h"

#include <algorithm>
#include <functional>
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

extern char** environ;

namespace
{
const char* const callStack = "=========== CALL STACK";
const char* const callStackEnd = "=========== CALL STACK END";
const char* const exceptionStack = "=========== CALL STACK EXCEPTION";
const char* const exceptionStackEnd = "=========== CALL STACK EXCEPTION END";
const char* const threadsStart = "=========== THREADS";
const char* const threadsEnd = "=========== THREADS END";

const std::regex frameLine ("0x[0-9a-f]+ \\((.+)\\): \\(filename not available\\): (.+)\n");
const std::regex threadPiece ("\n     THREAD ID      = (\\d+) != (\\d+)\\?\n     base priority  = -?\\d+\n"
                              "     delta priority  = -?\\d+");

std::vector<std::string> readPieces (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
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
    out.write (text.c_str(), text.size() + 1);
}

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

bool namesFunction (const std::string& piece, const std::string& function)
{
    std::smatch m;
    return std::regex_match (piece, m, frameLine) && m[2].str().find (function) != std::string::npos;
}

struct HelperRun
{
    int status = -1;
    std::string output;
    double seconds = 0;
    juce::File report;
};

// Runs the crash helper with a data root of its own, so its report is the only
// writer of the file.
HelperRun runHelper (const std::string& mode, const std::function<void (const juce::File&)>& prepare = {})
{
    HelperRun run;
    const auto root = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("helper-" + mode);
    root.deleteRecursively();
    const auto folder = root.getChildFile ("user").getChildFile ("Quillmere").getChildFile ("Pelmora");
    folder.createDirectory();
    run.report = folder.getChildFile ("crash.dmp");
    if (prepare)
        prepare (run.report);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "PELMORA_DATA_ROOT", 17) != 0)
            env.push_back (*e);
    env.push_back ("PELMORA_DATA_ROOT=" + root.getFullPathName().toStdString());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    std::string program = PELMORA_CRASH_HELPER;
    char* argv[] = { program.data(), const_cast<char*> (mode.c_str()), nullptr };

    int fds[2];
    if (pipe (fds) != 0)
        return run;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2 (fds[1], STDOUT_FILENO);
        const int quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, STDERR_FILENO);
        close (fds[0]);
        close (fds[1]);
        execve (argv[0], argv, envp.data());
        _exit (127);
    }
    close (fds[1]);
    char buffer[512];
    for (ssize_t n; (n = read (fds[0], buffer, sizeof (buffer))) > 0;)
        run.output.append (buffer, (size_t) n);
    close (fds[0]);
    waitpid (pid, &run.status, 0);
    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return run;
}

std::vector<std::string> idsOf (const std::string& output, const std::string& role)
{
    std::vector<std::string> ids;
    std::istringstream lines (output);
    for (std::string r, id; lines >> r >> id;)
        if (r == role)
            ids.push_back (id);
    return ids;
}

__attribute__ ((noinline)) void recordModelFailure()
{
    pelmora::MyStackWalker().ShowCallstack();
    asm volatile ("" ::: "memory");
}

// Collects the walker's lines instead of writing them anywhere.
struct LineCollector : StackWalker
{
    std::vector<std::string> lines;
    void OnOutput (const char* text) override { lines.push_back (text); }
};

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
    const auto run = runHelper ("threads", [] (const juce::File& f) { writePiece (f, "earlier piece"); });
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's handler was there first: it takes the crash on and ends the process its way.
    EXPECT_FALSE (WIFEXITED (run.status) && (WEXITSTATUS (run.status) == 0 || WEXITSTATUS (run.status) == 3)) << run.status;
#else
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
    const std::regex moduleLine ("/.*/pelmora_crash_helper:pelmora_crash_helper \\(0x[0-9a-f]+\\), size: \\d+ "
                                 "\\(result: 0\\), SymType: 'ELF', PDB: '/.*/pelmora_crash_helper'\n");
    EXPECT_TRUE (std::any_of (pieces.begin() + stack, pieces.begin() + stackEnd,
                              [&] (const std::string& p) { return std::regex_match (p, moduleLine); }));

    // The exception context starts at the faulting function.
    ASSERT_LT (exception + 1, exceptionEnd);
    EXPECT_TRUE (namesFunction (pieces[(size_t) exception + 1], "faultInCrashHelper()")) << pieces[(size_t) exception + 1];

    EXPECT_EQ (pieces[(size_t) threads + 1], "\n     CURRENT THREAD ID      = " + mainIds[0]);

    std::set<std::string> listed;
    for (int i = threads + 2; i < end; ++i)
    {
        std::smatch m;
        if (! std::regex_match (pieces[(size_t) i], m, threadPiece))
        {
            EXPECT_TRUE (std::regex_match (pieces[(size_t) i], frameLine) || pieces[(size_t) i].rfind ("ERROR: ", 0) == 0)
                << pieces[(size_t) i];
            continue;
        }
        const std::string id = m[1];
        EXPECT_NE (id, mainIds[0]);
        EXPECT_EQ (m[2].str(), mainIds[0]);
        EXPECT_TRUE (listed.insert (id).second) << id << " listed twice";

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
    EXPECT_EQ (listed, std::set<std::string> (parkedIds.begin(), parkedIds.end()));
#endif
}

TEST (CrashReportThreads, EarlierHandlerStillRunsAfterTheReport)
{
    const auto run = runHelper ("chained");
    ASSERT_TRUE (WIFEXITED (run.status)) << run.status;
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
    EXPECT_EQ (end, threads + 4) << "current thread, the blocked one and its error line";
#endif
    const auto blocked = std::find_if (pieces.begin() + threads, pieces.begin() + end, [&] (const std::string& p) {
        std::smatch m;
        return std::regex_match (p, m, threadPiece) && m[1].str() == parkedIds[0];
    });
    ASSERT_TRUE (blocked != pieces.begin() + end);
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
        EXPECT_TRUE (piece.rfind ("SymInit: ", 0) == 0 || piece.rfind ("OS-Version: ", 0) == 0
                     || piece.rfind ("/", 0) == 0 || std::regex_match (piece, frameLine))
            << piece;
        runs += piece.rfind ("SymInit: ", 0) == 0 ? 1 : 0;
        callers += namesFunction (piece, "recordModelFailure()") ? 1 : 0;
    }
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
        if (pieces[i].rfind ("SymInit: ", 0) != 0)
            continue;
        ++runs;
        // The run's first frame is the function that asked for it.
        size_t first = i + 1;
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

    appendCrashText ("dropped");
    recordModelFailure();
    writeCrashReport();

    EXPECT_TRUE (file.isDirectory());
    EXPECT_EQ (file.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    file.deleteRecursively();
}

TEST (CrashReport, FrameAndErrorLinesUseTheWalkerFormats)
{
    struct Case
    {
        const void* address;
        std::string expected; // as a regular expression
    };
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
        posix_stack::RawStack stack;
        stack.frames[0] = c.address;
        stack.count = 1;
        EXPECT_TRUE (walker.ShowCallstack (stack));
        ASSERT_FALSE (walker.lines.empty());
        EXPECT_TRUE (std::regex_match (walker.lines.back(), std::regex (c.expected))) << walker.lines.back();
    }

    LineCollector walker;
    EXPECT_FALSE (walker.ShowCallstack (posix_stack::RawStack {}));
    EXPECT_EQ (walker.lines.back(), "ERROR: StackWalk, GetLastError: 0 (Address: (nil))\n");
}

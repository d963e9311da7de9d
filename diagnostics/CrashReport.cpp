#include "CrashReport.h"
#include "DataFolders.h"
#include "PosixStackCapture.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using posix_stack::TextBuilder;

namespace
{
constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS };
constexpr int threadAnswerTimeoutMs = 250;

// The report's path, kept as bytes so the crash path needs no string work.
char reportPath[4096];
std::atomic<bool> reportPathReady { false };

const char* crashReportPath()
{
    if (! reportPathReady.load())
    {
        static std::once_flag once;
        std::call_once (once, [] {
            const auto path = getCrashReportFile().getFullPathName();
            // A path that does not fit is left empty: a shortened one would name another file.
            if ((size_t) path.getNumBytesAsUTF8() < sizeof (reportPath))
                TextBuilder (reportPath, sizeof (reportPath)).add (path.toRawUTF8());
            reportPathReady.store (true);
        });
    }
    return reportPath;
}

// One report at a time in the process; the thread writing it owns these.
std::atomic<pid_t> reportOwner { 0 };
std::atomic<pid_t> handingOn { 0 };
sigjmp_buf reportJump;
std::atomic<bool> jumpArmed { false };
std::atomic<int> watchdogTimer { -1 }, lastResortTimer { -1 };
posix_stack::RawStack otherThread;
const void* ownFrames[posix_stack::maxFrames];
posix_stack::ThreadList threadList;
char backtraceText[32768];

struct sigaction previousActions[NSIG];
std::atomic<bool> installed { false };

void pauseBriefly (long nanoseconds)
{
    timespec t { 0, nanoseconds };
    nanosleep (&t, nullptr);
}

void acquireReport (pid_t self)
{
    pid_t expected = 0;
    while (! reportOwner.compare_exchange_strong (expected, self))
    {
        expected = 0;
        pauseBriefly (10000000);
    }
}

// The framework's backtrace format (one "module(symbol+offset) [address]" line per
// frame, symbols as the files spell them), built without allocating and from the
// walker's module table rather than from the dynamic linker.
void appendBacktrace (const char* path, const posix_stack::ModuleTable& modules)
{
    const void** frames = ownFrames;
    const int count = posix_stack::captureCurrent (frames, posix_stack::maxFrames, 0);
    TextBuilder text (backtraceText, sizeof (backtraceText));
    for (int i = 0; i < count; ++i)
    {
        if (const auto* m = modules.find (frames[i]))
        {
            posix_stack::ModuleTable::Symbol symbol;
            const bool named = modules.lookup (*m, frames[i], symbol);
            const auto base = named ? symbol.address : m->bias;
            const auto at = (uintptr_t) frames[i];
            text.add (modules.path (*m)).add ("(").add (named ? symbol.name : "");
            text.add (at >= base ? "+0x" : "-0x").addHex (at >= base ? at - base : base - at);
            text.add (") [").addPointer (frames[i]).add ("]\r\n");
        }
        else
        {
            text.add ("[").addPointer (frames[i]).add ("]\r\n");
        }
    }
    posix_stack::appendPiece (path, text.text());
}

void writeReport (const void* signalContext)
{
    const char* path = crashReportPath();
    posix_stack::installCaptureSignal();

    const pid_t self = posix_stack::currentThreadId();
    pelmora::MyStackWalker walker (StackWalker::crashWorkspace());
    appendBacktrace (path, walker.moduleTable());

    posix_stack::appendPiece (path, "=========== CALL STACK");
    walker.ShowCallstack();
    posix_stack::appendPiece (path, "=========== CALL STACK END");

    posix_stack::appendPiece (path, "=========== CALL STACK EXCEPTION");
    walker.ShowCallstack (signalContext);
    posix_stack::appendPiece (path, "=========== CALL STACK EXCEPTION END");

    posix_stack::appendPiece (path, "=========== THREADS");
    char line[256];
    TextBuilder text (line, sizeof (line));
    text.add ("\n     CURRENT THREAD ID      = ").addUnsigned ((uint32_t) self);
    posix_stack::appendPiece (path, text.text());

    auto& threads = threadList;
    if (! threads.open())
        return;
    pid_t tid = 0;
    int got = threads.next (tid);
    if (got <= 0)
    {
        threads.close();
        posix_stack::appendPiece (path, "Thread32First");
        return;
    }
    for (; got > 0; got = threads.next (tid))
    {
        if (tid == self)
            continue;
        // Base priority: the kernel's scheduling priority (20 + nice for ordinary
        // threads, negative for real-time ones); delta priority: the nice value.
        long priority = 0, nice = 0;
        posix_stack::readPriorities (tid, priority, nice);
        text.clear();
        text.add ("\n     THREAD ID      = ").addUnsigned ((uint32_t) tid).add (" != ").addUnsigned ((uint32_t) self);
        text.add ("?\n     base priority  = ").addSigned (priority);
        text.add ("\n     delta priority  = ").addSigned (nice);
        posix_stack::appendPiece (path, text.text());

        int error = 0;
        switch (posix_stack::captureThread (tid, otherThread, threadAnswerTimeoutMs, error))
        {
            case posix_stack::CaptureResult::captured: walker.ShowCallstack (otherThread); break;
            case posix_stack::CaptureResult::threadGone: reportUnwalkableThread (walker, "tgkill", (unsigned) error); break;
            case posix_stack::CaptureResult::noAnswer:
                reportUnwalkableThread (walker, error == EAGAIN ? "SuspendThread (signal blocked)" : "SuspendThread", (unsigned) error);
                break;
        }
    }
    threads.close();
    posix_stack::appendPiece (path, "=========== THREADS END");
}

//==============================================================================
// A report that runs past its time limit is abandoned: the timer's signal reaches
// the reporting thread, which leaves the report and hands the crash on.
void onWatchdog()
{
    if (jumpArmed.load() && reportOwner.load() == posix_stack::currentThreadId())
        siglongjmp (reportJump, 2);
}

int startTimer (sigevent& event, int milliseconds)
{
    int id = -1;
    if (syscall (SYS_timer_create, CLOCK_MONOTONIC, &event, &id) != 0)
        return -1;
    itimerspec limit {};
    limit.it_value.tv_sec = milliseconds / 1000;
    limit.it_value.tv_nsec = (milliseconds % 1000) * 1000000L;
    syscall (SYS_timer_settime, id, 0, &limit, nullptr);
    return id;
}

void startWatchdog (pid_t tid)
{
    if (const int sig = posix_stack::installCaptureSignal())
    {
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = sig;
        event._sigev_un._tid = tid;
        watchdogTimer.store (startTimer (event, crashReportTimeLimitMs));
    }
    // The last resort, for a thread no signal can interrupt (stuck in the kernel on
    // a file system that does not answer): the process ends.
    sigevent lastResort {};
    lastResort.sigev_notify = SIGEV_SIGNAL;
    lastResort.sigev_signo = SIGKILL;
    lastResortTimer.store (startTimer (lastResort, crashReportTimeLimitMs + 2000));
}

void stopWatchdog()
{
    for (auto* timer : { &watchdogTimer, &lastResortTimer })
    {
        const int id = timer->exchange (-1);
        if (id >= 0)
            syscall (SYS_timer_delete, id);
    }
}

// Hands the signal to the handler installed before ours, as if we were not there.
void handOn (int sig, siginfo_t* info, void* context, pid_t self)
{
    const struct sigaction& previous = previousActions[sig];
    // kill, raise and abort send the signal; returning would not bring it back.
    const bool sent = info == nullptr || info->si_code <= 0;
    handingOn.store (self);
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
        previous.sa_sigaction (sig, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler (sig);
    else
    {
        if (previous.sa_handler == SIG_IGN && sent)
        {
            handingOn.store (0);
            return;
        }
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        sigaction (sig, &fallback, nullptr);
        if (sent)
            syscall (SYS_tgkill, (pid_t) getpid(), self, sig);
        // A fault runs its instruction again on return, now under the default action.
        handingOn.store (0);
        return;
    }
    // The earlier handler returned: from here on it alone handles this signal.
    sigaction (sig, &previous, nullptr);
    handingOn.store (0);
}

void onFatalSignal (int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const pid_t self = posix_stack::currentThreadId();

    if (handingOn.load() == self)
    {
        // The earlier handler itself failed: the default action ends it.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        sigaction (sig, &fallback, nullptr);
        if (info == nullptr || info->si_code <= 0)
            syscall (SYS_tgkill, (pid_t) getpid(), self, sig);
        return;
    }
    if (reportOwner.load() == self)
    {
        // A fault inside the report: give the report up, then hand on the crash.
        if (jumpArmed.load())
            siglongjmp (reportJump, 1);
        handOn (sig, info, context, self);
        return;
    }

    acquireReport (self);
    if (sigsetjmp (reportJump, 1) == 0)
    {
        jumpArmed.store (true);
        startWatchdog (self);
        writeReport (context);
    }
    jumpArmed.store (false);
    stopWatchdog();
    posix_stack::cancelCapture();
    reportOwner.store (0);
    errno = savedErrno;
    handOn (sig, info, context, self);
}

// A plug-in module can be unloaded: our handlers must not outlive its code.
struct Uninstaller
{
    ~Uninstaller()
    {
        if (! installed.load())
            return;
        for (int sig : fatalSignals)
        {
            struct sigaction current {};
            if (sigaction (sig, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0
                && current.sa_sigaction == onFatalSignal)
                sigaction (sig, &previousActions[sig], nullptr);
        }
        posix_stack::uninstallCaptureSignal();
    }
} uninstaller;
} // namespace

juce::File getCrashReportFile() { return UserDataFolder.getChildFile ("crash.dmp"); }

void appendCrashText (const char* text)
{
    if (text != nullptr)
        posix_stack::appendPiece (crashReportPath(), text);
}

void writeCrashReport()
{
    const pid_t self = posix_stack::currentThreadId();
    if (reportOwner.load() == self)
        return;
    acquireReport (self);
    writeReport (nullptr);
    reportOwner.store (0);
}

__attribute__ ((noinline)) void reportModelFailure (const char* errorText)
{
    posix_stack::RawStack stack;
    stack.count = posix_stack::captureCurrent (stack.frames, posix_stack::maxFrames, 1);

    const std::string line = std::string ("Model run failed: ") + (errorText != nullptr ? errorText : "") + "\n";
    appendCrashText (line.c_str());
    posix_stack::debugOutput (line.c_str());

    pelmora::MyStackWalker().ShowCallstack (stack);
    asm volatile ("" ::: "memory"); // keeps this frame out of a tail call
}

void installCrashSignalStack() { posix_stack::installAlternateStack(); }

void crashHandler (void*) { writeCrashReport(); }
juce::SystemStats::CrashHandlerFunction getCrashHandler() { return crashHandler; }

void installCrashHandler()
{
    installCrashSignalStack();
    static std::once_flag once;
    std::call_once (once, [] {
        crashReportPath();
        posix_stack::installCaptureSignal();
        posix_stack::setTimerHook (onWatchdog);

        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        // No deferral: a fault inside the report reaches us again and is handed on.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset (&action.sa_mask);
        for (int sig : fatalSignals)
            sigaction (sig, &action, &previousActions[sig]);
        installed.store (true);
    });
}

namespace pelmora
{
MyStackWalker::MyStackWalker() = default;
MyStackWalker::MyStackWalker (StackWalker::Workspace& preallocated) : StackWalker (preallocated) {}
MyStackWalker::~MyStackWalker() = default;

void MyStackWalker::OnOutput (const char* text)
{
    appendCrashText (text);
    posix_stack::debugOutput (text);
}
} // namespace pelmora

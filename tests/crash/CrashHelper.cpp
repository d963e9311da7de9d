// A process that crashes on purpose, for the crash report tests. It prints the
// thread ids the report should show, one "<role> <tid>" line each, then:
//   threads  parks two threads in parkedInCrashHelper and crashes (SIGSEGV)
//   chained  installs a handler of its own first (it exits 42), then crashes
//   stalled  as chained (exits 43); the test has made crash.dmp a pipe nobody reads
//   single   writes a report from its only thread and exits 0
//   blocked  parks one thread that blocks every signal, then crashes
#include "CrashReport.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<int> parked { 0 };
volatile int earlierExitCode = 99;
volatile uintptr_t badAddress = 16;

void say (const std::string& text) { (void) ! write (STDOUT_FILENO, text.data(), text.size()); }
void sayThread (const char* role) { say (std::string (role) + " " + std::to_string ((long) syscall (SYS_gettid)) + "\n"); }

void earlierHandler (int)
{
    static const char text[] = "earlier handler ran\n";
    (void) ! write (STDOUT_FILENO, text, sizeof (text) - 1);
    _exit (earlierExitCode);
}

void installEarlierHandler (int code)
{
    earlierExitCode = code;
    struct sigaction action {};
    action.sa_handler = earlierHandler;
    sigemptyset (&action.sa_mask);
    sigaction (SIGSEGV, &action, nullptr);
}
} // namespace

__attribute__ ((noinline)) void parkedInCrashHelper()
{
    sayThread ("parked");
    parked.fetch_add (1);
    for (;;)
    {
        pause();
        asm volatile ("" ::: "memory");
    }
}

void parkBlockingSignals()
{
    sigset_t all;
    sigfillset (&all);
    pthread_sigmask (SIG_BLOCK, &all, nullptr);
    parkedInCrashHelper();
}

__attribute__ ((noinline)) void faultInCrashHelper()
{
    *reinterpret_cast<volatile int*> (badAddress) = 1;
    asm volatile ("" ::: "memory");
}

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    sayThread ("main");

    if (mode == "single")
    {
        writeCrashReport();
        return 0;
    }
    if (mode == "chained")
        installEarlierHandler (42);
    else if (mode == "stalled")
        installEarlierHandler (43);
    else if (mode != "threads" && mode != "blocked")
        return 2;

    // Every processor installs it; only the first install counts.
    installCrashHandler();
    installCrashHandler();

    if (mode == "threads")
    {
        for (int i = 0; i < 2; ++i)
            std::thread (parkedInCrashHelper).detach();
        while (parked.load() < 2)
            usleep (1000);
        usleep (20000); // both are inside pause() by now
    }
    if (mode == "blocked")
    {
        std::thread (parkBlockingSignals).detach();
        while (parked.load() < 1)
            usleep (1000);
    }
    faultInCrashHelper();
    return 3;
}

// A process that crashes on purpose, for the crash report tests. It prints the
// thread ids the report should show, one "<role> <tid>" line each, then:
//   threads  parks two threads in parkedInCrashHelper and crashes (SIGSEGV)
//   chained  installs a handler of its own first (it exits 42), then crashes
//   stalled  as chained (exits 43); the test has made crash.dmp a pipe nobody reads
//   single   writes a report from its only thread and exits 0
//   blocked  parks one thread that blocks every signal, then crashes
//   heap     parks two threads, breaks a heap chunk's header and frees it: the C
//            library aborts inside free, holding the heap's lock
//   overflow parks one thread and recurses without end on a pad-like thread
//   model <container>  a model run that fails, on a pad-like thread; exits 0
//   exit-kit <ms>     a processor starts a kit generation (the model loads from the
//            data root's container); exit (0) after ms, with the pads still working
//   exit-update <ms>  an update check asks a local server that accepts the connection
//            and never answers; exit (0) after ms, with the check still running
// heap and overflow count every allocation call made after the failure; a handler
// of their own, which runs after the report, prints "allocations <n>" and
// "reported <ms>" (time from the failure) and exits 44.
#include "CrashReport.h"
#include "Model.h"
#include "PluginProcessor.h"
#include "UpdateCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HELPER_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HELPER_UNDER_SANITIZER 1
#endif
#endif

// The sanitizers' allocation hooks (their runtime has them; not every compiler
// ships the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
std::atomic<int> parked { 0 };
// The processor the exit modes never delete (reachable, so no leak is reported).
PelmoraAudioProcessor* leftRunning = nullptr;
volatile int earlierExitCode = 99;
volatile uintptr_t badAddress = 16;

// Allocation calls once the failure is under way.
std::atomic<bool> countingAllocations { false };
std::atomic<long> allocationsAfterFailure { 0 };
std::atomic<long long> failureStartNs { 0 };

void noteAllocation() noexcept
{
    if (countingAllocations.load (std::memory_order_relaxed))
        allocationsAfterFailure.fetch_add (1, std::memory_order_relaxed);
}

long long monotonicNs() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (long long) t.tv_sec * 1000000000LL + t.tv_nsec;
}

void startCounting() noexcept
{
    failureStartNs.store (monotonicNs());
    countingAllocations.store (true);
}

#if defined(HELPER_UNDER_SANITIZER)
void onSanitizerMalloc (const volatile void*, size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void*) { noteAllocation(); }
#endif
} // namespace

// The C library's own allocator, under every interposed one.
extern "C"
{
    void* __libc_malloc (size_t);
    void __libc_free (void*);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

#if ! defined(HELPER_UNDER_SANITIZER)
// The process's allocator: the C library's, counted.
extern "C"
{
    void* malloc (size_t n) noexcept
    {
        noteAllocation();
        return __libc_malloc (n);
    }
    void free (void* p) noexcept
    {
        noteAllocation();
        __libc_free (p);
    }
    void* calloc (size_t count, size_t n) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, n);
    }
    void* realloc (void* p, size_t n) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, n);
    }
    void* memalign (size_t alignment, size_t n) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }
    void* aligned_alloc (size_t alignment, size_t n) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }
    int posix_memalign (void** out, size_t alignment, size_t n) noexcept
    {
        noteAllocation();
        void* p = __libc_memalign (alignment, n);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
    void* valloc (size_t n) noexcept
    {
        noteAllocation();
        return __libc_memalign ((size_t) sysconf (_SC_PAGESIZE), n);
    }
    void* pvalloc (size_t n) noexcept
    {
        noteAllocation();
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        return __libc_memalign (page, (n + page - 1) / page * page);
    }
}
#endif

namespace
{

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

namespace
{
// Runs after the report: how many allocation calls it made, and how long it took.
void afterReportHandler (int)
{
    countingAllocations.store (false);
    char text[96];
    const long count = allocationsAfterFailure.load();
    const long long ms = (monotonicNs() - failureStartNs.load()) / 1000000;
    const auto n = std::snprintf (text, sizeof (text), "allocations %ld\nreported %lld\n", count, ms);
    (void) ! write (STDOUT_FILENO, text, (size_t) n);
    _exit (44);
}

void installAfterReportHandler()
{
#if defined(HELPER_UNDER_SANITIZER)
    __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
#endif
    struct sigaction action {};
    action.sa_handler = afterReportHandler;
    action.sa_flags = SA_ONSTACK;
    sigemptyset (&action.sa_mask);
    sigaction (SIGABRT, &action, nullptr);
    sigaction (SIGSEGV, &action, nullptr);
}

void parkThreads (int count)
{
    for (int i = 0; i < count; ++i)
        std::thread (parkedInCrashHelper).detach();
    while (parked.load() < count)
        usleep (1000);
    usleep (20000); // inside pause() by now
}

// A header that says the next chunk has no size: free() aborts, inside the heap's lock.
__attribute__ ((noinline)) void corruptHeapInCrashHelper()
{
    auto* block = static_cast<char*> (__libc_malloc (0x10000));
    // The chunk's size sits just before the block; the next chunk's size field ends
    // the block's usable bytes.
    size_t size = 0;
    std::memcpy (&size, block - sizeof (size_t), sizeof (size));
    size &= ~(size_t) 7;
    std::memset (block + size - sizeof (size_t), 0, sizeof (size_t));
    startCounting();
    __libc_free (block);
    asm volatile ("" ::: "memory");
}

volatile int recursionLimit = -1;

__attribute__ ((noinline)) int recurseInCrashHelper (int depth)
{
    volatile char frame[256];
    frame[0] = (char) depth;
    if (depth == recursionLimit)
        return 0;
    const int below = recurseInCrashHelper (depth + 1);
    asm volatile ("" ::: "memory");
    return below + frame[0];
}

// Starts the way the system's own threads start.
struct PadLikeThread : juce::Thread
{
    std::function<void()> work;
    explicit PadLikeThread (std::function<void()> w) : juce::Thread ("Pad 1"), work (std::move (w)) {}
    void run() override
    {
        installCrashSignalStack();
        sayThread ("pad");
        work();
    }
};

__attribute__ ((noinline)) bool failModelRunInCrashHelper (Model& model)
{
    juce::AudioBuffer<float> target;
    std::vector<float> latent;
    const bool ok = model.generate (target, latent, 0.5f, 1);
    asm volatile ("" ::: "memory");
    return ok;
}
} // namespace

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
    if (mode == "heap" || mode == "overflow")
    {
        installAfterReportHandler();
        installCrashHandler();
        parkThreads (mode == "heap" ? 2 : 1);
        if (mode == "heap")
            corruptHeapInCrashHelper();
        PadLikeThread pad ([] {
            startCounting();
            recurseInCrashHelper (0);
        });
        pad.startThread();
        for (;;)
            pause();
    }
    if (mode == "exit-kit" && argc > 2)
    {
        juce::MessageManager::getInstance();
        // Left to the process's end, as a host that exits leaves its plug-ins.
        leftRunning = new PelmoraAudioProcessor();
        // What the editor does when it opens.
        Model::getInstance()->ensureLoaded();
        leftRunning->generateKit();
        usleep ((useconds_t) std::atoi (argv[2]) * 1000);
        std::exit (0);
    }
    if (mode == "exit-update" && argc > 2)
    {
        // A server that lets the connection in and never says a word.
        const int server = socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t size = sizeof (address);
        if (server < 0 || bind (server, (sockaddr*) &address, size) != 0 || listen (server, 4) != 0
            || getsockname (server, (sockaddr*) &address, &size) != 0)
            return 2;
        auto state = std::make_shared<UpdateCheckState>();
        state->serviceAddress = juce::URL ("https://127.0.0.1:" + juce::String (ntohs (address.sin_port)) + "/api/app/getApps");
        if (! launchUpdateCheck (state, [] (const juce::String&) {}))
            return 3;
        usleep ((useconds_t) std::atoi (argv[2]) * 1000);
        std::exit (0);
    }
    if (mode == "model" && argc > 2)
    {
        auto model = Model::createForFile (juce::File (juce::String::fromUTF8 (argv[2])));
        model->ensureLoaded();
        while (model->isThreadRunning())
            juce::Thread::sleep (2);
        bool ok = true;
        long long ms = 0;
        PadLikeThread pad ([&] {
            const auto started = monotonicNs();
            ok = failModelRunInCrashHelper (*model);
            ms = (monotonicNs() - started) / 1000000;
        });
        pad.startThread();
        pad.waitForThreadToExit (-1);
        say ("reported " + std::to_string (ms) + "\n");
        return ok ? 1 : 0;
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

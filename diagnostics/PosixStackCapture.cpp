/*
 * Captures the call stacks of the calling thread, of a signal context and of other threads, and
 * has helpers that list threads and build and write text from fixed buffers. To reach another
 * thread, captureThread() puts a request in one shared slot and sends the signal that
 * installCaptureSignal() claimed earlier; onCaptureSignal() unwinds on the target thread and hands
 * the frames back through the slot. With a single slot, captures must run one at a time.
 */
#include "PosixStackCapture.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

namespace posix_stack
{
namespace
{
struct UnwindWalk
{
    const void** frames;
    int maxCount, count, skip;
};

// Called by the unwinder for each frame, innermost first. A return address points after its call,
// possibly into the next function, so one is taken off: 0x1005 is kept as 0x1004. The address of
// an interrupted instruction is exact and stays, which trimToContext() relies on. The frame is
// stored before the limit is tested, so maxCount must be at least 1.
_Unwind_Reason_Code unwindStep (_Unwind_Context* context, void* arg)
{
    auto& walk = *static_cast<UnwindWalk*> (arg);
    int exact = 0;
    auto ip = (uintptr_t) _Unwind_GetIPInfo (context, &exact);
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (walk.skip > 0)
    {
        --walk.skip;
        return _URC_NO_REASON;
    }
    walk.frames[walk.count++] = reinterpret_cast<const void*> (exact ? ip : ip - 1);
    return walk.count < walk.maxCount ? _URC_NO_REASON : _URC_END_OF_STACK;
}

// Stack of the caller of this function's caller, minus `skip` more frames.
__attribute__ ((noinline)) int unwindFromHere (const void** frames, int maxCount, int skip) noexcept
{
    UnwindWalk walk { frames, maxCount, 0, skip + 1 };
    if (maxCount > 0)
        _Unwind_Backtrace (unwindStep, &walk);
    return walk.count;
}

// Frames of a handler's own stack above the interrupted instruction are dropped.
int trimToContext (const void* signalContext, const void** frames, int count, int capacity) noexcept
{
    const void* pc = contextAddress (signalContext);
    if (pc == nullptr)
        return count;
    for (int i = 0; i < count; ++i)
        if (frames[i] == pc)
        {
            std::memmove (frames, frames + i, sizeof (frames[0]) * (size_t) (count - i));
            return count - i;
        }
    // The unwinder did not come through the signal frame (the signal was passed on
    // by some other handler): the instruction, then every frame it did find.
    if (capacity <= 0)
        return 0;
    // A full list loses its outermost frame to make room: with capacity 4 and 4 frames, 3 are kept
    // and 4 returned.
    const int kept = count < capacity ? count : capacity - 1;
    std::memmove (frames + 1, frames, sizeof (frames[0]) * (size_t) kept);
    frames[0] = pc;
    return kept + 1;
}

// A request goes from idle to requested, capturing, done and back to idle. The handler and a
// waiter that gives up both leave requested by compare-exchange, so just one of them gets it.
enum CaptureState : int
{
    idle,
    requested,
    capturing,
    done
};

// The 16 extra places leave room for the handler's own frames, which trimToContext() drops before
// the count is cut to maxFrames. The plain fields are handed to the waiter by the store of done,
// so that store must come last.
struct CaptureSlot
{
    std::atomic<pid_t> target { 0 };
    std::atomic<int> state { idle };
    const void* frames[maxFrames + 16];
    int count = 0;
};

CaptureSlot slot;
std::atomic<int> captureSignalNumber { 0 };
// Set when a handler started but did not finish in time; nothing clears it, as that handler may
// still write to the slot.
std::atomic<bool> slotBroken { false };
std::atomic<void (*)()> timerHook { nullptr };

// Serves both timer expiry and capture requests. After captureThread() gives up, the target stays
// cleared until the next request, so a late signal does nothing. errno is restored since the
// interrupted code may be about to read it.
void onCaptureSignal (int, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (info != nullptr && info->si_code == SI_TIMER)
    {
        if (auto hook = timerHook.load())
            hook();
    }
    else if (slot.target.load() == currentThreadId())
    {
        int expected = requested;
        if (slot.state.compare_exchange_strong (expected, capturing))
        {
            const int count = unwindFromHere (slot.frames, maxFrames + 16, 0);
            slot.count = trimToContext (context, slot.frames, count, maxFrames + 16);
            if (slot.count > maxFrames)
                slot.count = maxFrames;
            slot.state.store (done);
        }
    }
    errno = savedErrno;
}

void pauseBriefly (long nanoseconds) noexcept
{
    timespec t { 0, nanoseconds };
    nanosleep (&t, nullptr);
}

// A thread that blocks the capture signal would never answer: read its signal
// mask ("SigBlk:" in /proc/self/task/<tid>/status) rather than wait for it.
bool signalBlocked (pid_t tid, int sig) noexcept
{
    char path[64];
    TextBuilder (path, sizeof (path)).add ("/proc/self/task/").addUnsigned ((uint64_t) tid).add ("/status");
    const int fd = open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[2048];
    const auto got = read (fd, text, sizeof (text) - 1);
    close (fd);
    if (got <= 0)
        return false;
    text[got] = 0;
    const char* p = std::strstr (text, "\nSigBlk:");
    if (p == nullptr)
        return false;
    p += 8;
    while (*p == ' ' || *p == '\t')
        ++p;
    uint64_t mask = 0;
    for (;; ++p)
    {
        const char c = *p;
        if (c >= '0' && c <= '9')
            mask = mask * 16 + (uint64_t) (c - '0');
        else if (c >= 'a' && c <= 'f')
            mask = mask * 16 + (uint64_t) (c - 'a' + 10);
        else
            break;
    }
    // Bit n - 1 stands for signal n: signal 34 is tested with 0x200000000.
    return sig >= 1 && sig <= 64 && (mask & (uint64_t (1) << (sig - 1))) != 0;
}

long long monotonicMs() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (long long) t.tv_sec * 1000 + t.tv_nsec / 1000000;
}
} // namespace

pid_t currentThreadId() noexcept { return (pid_t) syscall (SYS_gettid); }

namespace
{
// One thread's handler stack, released by the destructor when the thread ends. memory stays null
// when installAlternateStack() kept a stack set by others, and the destructor then leaves the
// thread's settings alone.
struct AlternateStack
{
    char* memory = nullptr; // a guard page, then the stack
    size_t mapped = 0;
    stack_t previous {};

    ~AlternateStack()
    {
        if (memory == nullptr)
            return;
        stack_t current {};
        if (sigaltstack (nullptr, &current) != 0 || current.ss_sp != memory + guardSize()
            || (current.ss_flags & SS_ONSTACK) != 0)
            return; // replaced since, or in use: leave it mapped
        if ((previous.ss_flags & SS_DISABLE) != 0 || previous.ss_sp == nullptr)
        {
            stack_t off {};
            off.ss_flags = SS_DISABLE;
            sigaltstack (&off, nullptr);
        }
        else
        {
            previous.ss_flags = 0;
            sigaltstack (&previous, nullptr);
        }
        // The memory can go only now that the kernel uses another stack or none; a signal
        // delivered onto it afterwards would fault.
        munmap (memory, mapped);
    }

    static size_t guardSize() noexcept { return (size_t) sysconf (_SC_PAGESIZE); }
};

thread_local AlternateStack alternateStack;
} // namespace

bool installAlternateStack() noexcept
{
    auto& own = alternateStack;
    if (own.memory != nullptr)
        return true;
    stack_t current {};
    if (sigaltstack (nullptr, &current) != 0)
        return false;
    // A stack that is already large enough is kept and belongs to whoever set it, so own.memory
    // stays null.
    if ((current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= alternateStackSize)
        return true;
    if ((current.ss_flags & SS_ONSTACK) != 0)
        return false;

    // The guard page below makes an overflow of the handler itself a plain fault.
    const size_t guard = AlternateStack::guardSize();
    void* memory = mmap (nullptr, guard + alternateStackSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    mprotect (memory, guard, PROT_NONE);

    stack_t stack {};
    stack.ss_sp = static_cast<char*> (memory) + guard;
    stack.ss_size = alternateStackSize;
    if (sigaltstack (&stack, nullptr) != 0)
    {
        munmap (memory, guard + alternateStackSize);
        return false;
    }
    own.memory = static_cast<char*> (memory);
    own.mapped = guard + alternateStackSize;
    own.previous = current;
    return true;
}

// With skip 0 the list starts at the caller: the extra one drops this function's own frame.
// noinline keeps that frame in existence, or a caller's frame would be dropped in its place.
__attribute__ ((noinline)) int captureCurrent (const void** frames, int maxCount, int skip) noexcept
{
    UnwindWalk walk { frames, maxCount, 0, skip + 1 };
    if (maxCount > 0)
        _Unwind_Backtrace (unwindStep, &walk);
    return walk.count;
}

int captureFromContext (const void* signalContext, const void** frames, int maxCount) noexcept
{
    const int count = unwindFromHere (frames, maxCount, 0);
    return trimToContext (signalContext, frames, count, maxCount);
}

const void* contextAddress (const void* signalContext) noexcept
{
    if (signalContext == nullptr)
        return nullptr;
    const auto* uc = static_cast<const ucontext_t*> (signalContext);
#if defined(__x86_64__)
    return reinterpret_cast<const void*> (uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<const void*> (uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*> (uc->uc_mcontext.pc);
#else
    (void) uc;
    return nullptr;
#endif
}

// Returns the claimed signal, or 0 when none was free. One caller moves installing from 0 to 1 and
// does the work while others wait for 2. That value is set on failure too, so a failed search is
// not repeated.
int installCaptureSignal() noexcept
{
    static std::atomic<int> installing { 0 };
    if (const int sig = captureSignalNumber.load())
        return sig;

    int expected = 0;
    if (! installing.compare_exchange_strong (expected, 1))
    {
        while (installing.load() == 1)
            pauseBriefly (1000000);
        return captureSignalNumber.load();
    }

    // The highest real-time signal nobody else handles.
    for (int sig = SIGRTMAX; sig >= SIGRTMIN; --sig)
    {
        struct sigaction current {};
        if (sigaction (sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0
            || current.sa_handler != SIG_DFL)
            continue;

        struct sigaction action {};
        action.sa_sigaction = onCaptureSignal;
        // SA_RESTART lets many system calls interrupted in the target thread carry on, and
        // SA_ONSTACK runs the handler on the alternate stack if the thread has one.
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset (&action.sa_mask);
        if (sigaction (sig, &action, nullptr) != 0)
            continue;

        captureSignalNumber.store (sig);

        // One capture of this thread binds every call the handler makes, so
        // nothing is resolved lazily later, inside a crash.
        RawStack warmUp;
        int error = 0;
        captureThread (currentThreadId(), warmUp, 1000, error);
        break;
    }
    installing.store (2);
    return captureSignalNumber.load();
}

void uninstallCaptureSignal() noexcept
{
    const int sig = captureSignalNumber.load();
    if (sig == 0)
        return;
    struct sigaction current {};
    // The default action is put back only while our handler is still in place; one that replaced
    // it is left alone.
    if (sigaction (sig, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0
        && current.sa_sigaction == onCaptureSignal)
    {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        sigaction (sig, &fallback, nullptr);
    }
}

// The target is cleared first, so a signal not yet handled is ignored. slotBroken stays as it was.
void cancelCapture() noexcept
{
    slot.target.store (0);
    slot.state.store (idle);
}

void setTimerHook (void (*hook)()) noexcept { timerHook.store (hook); }

// Asks thread tid for its stack and waits up to timeoutMs for it to start. error is ENOSYS without
// a usable signal or slot, EAGAIN when the thread blocks the signal, the errno of a failed send,
// and 0 on success or when no answer came in time.
CaptureResult captureThread (pid_t tid, RawStack& out, int timeoutMs, int& error) noexcept
{
    out.count = 0;
    error = 0;
    const int sig = captureSignalNumber.load();
    if (sig == 0 || slotBroken.load())
    {
        error = ENOSYS;
        return CaptureResult::noAnswer;
    }

    if (signalBlocked (tid, sig))
    {
        error = EAGAIN;
        return CaptureResult::noAnswer;
    }

    // The handler checks target before state, so state must be requested by the time target names
    // its thread, and both must be set before the signal goes out.
    slot.count = 0;
    slot.state.store (requested);
    slot.target.store (tid);
    if (syscall (SYS_tgkill, (pid_t) getpid(), tid, sig) != 0)
    {
        error = errno;
        slot.target.store (0);
        slot.state.store (idle);
        return CaptureResult::threadGone;
    }

    const auto deadline = monotonicMs() + timeoutMs;
    while (slot.state.load() != done && monotonicMs() < deadline)
        pauseBriefly (100000);

    // Settles the race at the deadline. If the exchange succeeds, the handler has not claimed the
    // request and will find nothing to do; if it fails, the handler is at work or done and its
    // result is awaited below.
    int expected = requested;
    if (slot.state.compare_exchange_strong (expected, idle))
    {
        slot.target.store (0);
        return CaptureResult::noAnswer;
    }
    // It started in time; an unwind takes microseconds. One that never ends (it
    // faulted) leaves the slot unusable: later captures are not attempted.
    const auto unwindDeadline = monotonicMs() + 1000;
    while (slot.state.load() != done && monotonicMs() < unwindDeadline)
        pauseBriefly (100000);
    if (slot.state.load() != done)
    {
        slotBroken.store (true);
        return CaptureResult::noAnswer;
    }

    out.count = slot.count;
    std::memcpy (out.frames, slot.frames, sizeof (out.frames[0]) * (size_t) out.count);
    slot.target.store (0);
    slot.state.store (idle);
    return CaptureResult::captured;
}

//==============================================================================
namespace
{
struct LinuxDirent64
{
    uint64_t ino;
    int64_t offset;
    unsigned short recordLength;
    unsigned char type;
    char name[1];
};

// Accepts digits alone, so the directory entries "." and ".." are refused, as is an empty text.
bool parseUnsigned (const char* text, long& value) noexcept
{
    if (*text < '0' || *text > '9')
        return false;
    value = 0;
    for (; *text != 0; ++text)
    {
        if (*text < '0' || *text > '9')
            return false;
        value = value * 10 + (*text - '0');
    }
    return true;
}
} // namespace

bool ThreadList::open() noexcept
{
    close();
    fd = ::open ("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    length = position = 0;
    return fd >= 0;
}

void ThreadList::close() noexcept
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

// Gives 1 with a thread id, 0 at the end and -1 on failure. One system call can fill the buffer
// with many records, and later calls step through them until position reaches length.
int ThreadList::next (pid_t& tid) noexcept
{
    if (fd < 0)
        return -1;
    for (;;)
    {
        if (position >= length)
        {
            length = syscall (SYS_getdents64, fd, buffer, sizeof (buffer));
            position = 0;
            if (length < 0)
                return -1;
            if (length == 0)
                return 0;
        }
        const auto* entry = reinterpret_cast<const LinuxDirent64*> (buffer + position);
        position += entry->recordLength;
        long value = 0;
        if (parseUnsigned (entry->name, value))
        {
            tid = (pid_t) value;
            return 1;
        }
    }
}

bool readPriorities (pid_t tid, long& priority, long& nice) noexcept
{
    char path[64];
    TextBuilder (path, sizeof (path)).add ("/proc/self/task/").addUnsigned ((uint64_t) tid).add ("/stat");
    const int fd = open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[512];
    const auto got = read (fd, text, sizeof (text) - 1);
    close (fd);
    if (got <= 0)
        return false;
    text[got] = 0;

    // The name in parentheses may hold anything: fields are counted after its end.
    const char* p = std::strrchr (text, ')');
    if (p == nullptr)
        return false;
    ++p;
    // Field 3 is the state letter, which has no digits and reads as 0. Counting from 3 puts
    // priority, field 18, at index 15 and nice, field 19, at index 16.
    long values[17] = {};
    for (int field = 3; field <= 19; ++field)
    {
        while (*p == ' ')
            ++p;
        if (*p == 0)
            return false;
        bool negative = *p == '-';
        if (negative)
            ++p;
        long v = 0;
        while (*p >= '0' && *p <= '9')
            v = v * 10 + (*p++ - '0');
        while (*p != ' ' && *p != 0)
            ++p;
        values[field - 3] = negative ? -v : v;
    }
    priority = values[18 - 3];
    nice = values[19 - 3];
    return true;
}

//==============================================================================
TextBuilder::TextBuilder (char* storage, size_t cap) noexcept : data (storage), capacity (cap)
{
    if (capacity > 0)
        data[0] = 0;
}

void TextBuilder::clear() noexcept
{
    size = 0;
    if (capacity > 0)
        data[0] = 0;
}

// Copies what fits and drops the rest, keeping the text NUL-terminated. With capacity 8 and size 5
// the room is 2, so "abcd" adds "ab", size becomes 7 and the NUL takes data[7].
TextBuilder& TextBuilder::add (const char* text, size_t length) noexcept
{
    if (capacity == 0)
        return *this;
    const size_t room = capacity - 1 - size;
    const size_t n = length < room ? length : room;
    std::memcpy (data + size, text, n);
    size += n;
    data[size] = 0;
    return *this;
}

TextBuilder& TextBuilder::add (const char* text) noexcept
{
    return text != nullptr ? add (text, std::strlen (text)) : *this;
}

// Digits come out last first and are then reversed. The do loop makes 0 print as "0", and the
// largest value has 20 digits, within the 24 held.
TextBuilder& TextBuilder::addUnsigned (uint64_t value) noexcept
{
    char digits[24];
    int n = 0;
    do
        digits[n++] = (char) ('0' + value % 10);
    while ((value /= 10) != 0);
    char out[24];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return add (out, (size_t) n);
}

// Negating as unsigned also works for the lowest int64_t, which has no positive counterpart: it
// gives 9223372036854775808.
TextBuilder& TextBuilder::addSigned (int64_t value) noexcept
{
    if (value < 0)
        return add ("-").addUnsigned (0 - (uint64_t) value);
    return addUnsigned ((uint64_t) value);
}

TextBuilder& TextBuilder::addHex (uint64_t value) noexcept
{
    char digits[20];
    int n = 0;
    do
        digits[n++] = "0123456789abcdef"[value & 15];
    while ((value >>= 4) != 0);
    char out[20];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return add (out, (size_t) n);
}

TextBuilder& TextBuilder::addPointer (const void* p) noexcept
{
    if (p == nullptr)
        return add ("(nil)");
    return add ("0x").addHex ((uint64_t) (uintptr_t) p);
}

//==============================================================================
namespace
{
// Goes on after partial writes and changes the caller's array as it does. With parts of 10 and 1
// bytes and 4 written, the first part moves on by 4 and has 6 left.
bool writeAll (int fd, iovec* parts, int count) noexcept
{
    while (count > 0)
    {
        const auto written = writev (fd, parts, count);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        auto left = (size_t) written;
        while (count > 0 && left >= parts->iov_len)
        {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0)
        {
            parts->iov_base = static_cast<char*> (parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}
} // namespace

// Appends the text and a NUL that marks where the piece ends, handing both to one writev. A
// missing file is created; text must not be null.
bool appendPiece (const char* path, const char* text) noexcept
{
    if (path == nullptr || *path == 0)
        return false;
    const int fd = open (path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    static const char nul = 0;
    iovec parts[2] = { { const_cast<char*> (text), std::strlen (text) }, { const_cast<char*> (&nul), 1 } };
    const bool ok = writeAll (fd, parts, 2);
    close (fd);
    return ok;
}

// Writes straight to the descriptor, past stdio's buffers and locks, and ignores failure.
void debugOutput (const char* text) noexcept
{
    iovec part { const_cast<char*> (text), std::strlen (text) };
    writeAll (STDERR_FILENO, &part, 1);
}
} // namespace posix_stack

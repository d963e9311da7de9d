#pragma once

// The thread and signal layer under the crash report: the process's thread list,
// raw stack capture of the calling thread and of other threads (each briefly
// stopped in a real-time signal handler), and a few helpers that are safe to use
// inside a signal handler. Nothing here allocates or takes a lock after
// installCaptureSignal has run once.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace posix_stack
{
constexpr int maxFrames = 128;

// Code addresses, innermost first. Return addresses are stored minus one so each
// names the call instruction; the interrupted instruction of a signal is exact.
struct RawStack
{
    const void* frames[maxFrames];
    int count = 0;
};

pid_t currentThreadId() noexcept;

// The calling thread's stack, leaving out the `skip` innermost frames (this
// function itself is never included).
int captureCurrent (const void** frames, int maxCount, int skip) noexcept;

// The stack at a signal's interrupted instruction (a ucontext_t*), captured from
// inside that signal's handler on the same thread.
int captureFromContext (const void* signalContext, const void** frames, int maxCount) noexcept;

// The interrupted instruction of a signal context, or null.
const void* contextAddress (const void* signalContext) noexcept;

// Gives the calling thread an alternate signal stack of at least alternateStackSize
// bytes, so a handler can run after the thread's own stack overflowed. A large enough
// one already in place (a host's or a sanitizer's) is kept; ours is taken down and the
// one it replaced put back when the thread ends. Not for signal context.
constexpr size_t alternateStackSize = 256 * 1024;
bool installAlternateStack() noexcept;

// Picks a free real-time signal and installs the capture handler once per process;
// later calls return the same signal. Returns 0 when none could be installed.
int installCaptureSignal() noexcept;

// Restores the default action of the capture signal if our handler still has it.
void uninstallCaptureSignal() noexcept;

// Forgets a capture left unfinished (a report that was abandoned).
void cancelCapture() noexcept;

// The watchdog shares the capture signal: a timer expiry on a thread runs this hook
// (it may leave with siglongjmp).
void setTimerHook (void (*hook)()) noexcept;

enum class CaptureResult
{
    captured,
    threadGone,   // the signal could not be sent (the thread ended)
    noAnswer      // the thread did not answer in time (it blocks the signal)
};

// Stops thread `tid` of this process just long enough to record its stack.
// One capture at a time per process.
CaptureResult captureThread (pid_t tid, RawStack& out, int timeoutMs, int& error) noexcept;

// The threads of this process, in the order of /proc/self/task.
class ThreadList
{
public:
    ThreadList() noexcept = default;
    ~ThreadList() { close(); }
    bool open() noexcept;
    void close() noexcept;
    // 1: a thread id, 0: no more threads, -1: the list could not be read.
    int next (pid_t& tid) noexcept;

private:
    int fd = -1;
    long length = 0, position = 0;
    alignas (8) char buffer[4096];
};

// Scheduling priority and nice value of a thread, from /proc/self/task/<tid>/stat.
bool readPriorities (pid_t tid, long& priority, long& nice) noexcept;

// A bounded text builder that never allocates.
class TextBuilder
{
public:
    TextBuilder (char* storage, size_t capacity) noexcept;
    TextBuilder& add (const char* text) noexcept;
    TextBuilder& add (const char* text, size_t length) noexcept;
    TextBuilder& addUnsigned (uint64_t value) noexcept;
    TextBuilder& addSigned (int64_t value) noexcept;
    TextBuilder& addHex (uint64_t value) noexcept;     // without prefix
    TextBuilder& addPointer (const void* p) noexcept;  // as printf's %p: 0x... or (nil)
    const char* text() const noexcept { return data; }
    size_t length() const noexcept { return size; }
    void clear() noexcept;

private:
    char* data;
    size_t capacity, size = 0;
};

// Appends `text` and one NUL to the file at `path` (created when missing).
bool appendPiece (const char* path, const char* text) noexcept;

// Writes text to standard error: this platform's debugger output.
void debugOutput (const char* text) noexcept;
} // namespace posix_stack

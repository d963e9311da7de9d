#pragma once

// Stack walker for this platform: symbol names from each module's own ELF symbol
// tables (the full one, else the dynamic one), read from the files themselves rather
// than through the dynamic linker, whose lock a crashed thread may hold; names are
// demangled by a demangler of our own, which needs no heap. Its reports are formatted
// as lines and handed to OnOutput, one line per call. The first walk of a walker also
// reports the symbol set-up, the OS and every loaded module.
//
// A walker made with a Workspace of its own never allocates (the crash handler's);
// a default-constructed one allocates its workspace once, at construction.

#include "ModuleTable.h"
#include "PosixStackCapture.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class StackWalker
{
public:
    enum StackWalkOptions
    {
        RetrieveSymbol = 0x01,
        RetrieveLine = 0x02,
        RetrieveModuleInfo = 0x04,
        RetrieveFileVersion = 0x08,
        SymBuildPath = 0x10,
        SymUseSymSrv = 0x20,
        OptionsAll = 0x3f
    };

    struct Workspace;

    struct CallstackEntry
    {
        const void* offset = nullptr;
        const char* moduleName = nullptr; // null when not available
        const char* name = nullptr;       // demangled; null when not available
        const char* lineFileName = nullptr;
        int lineNumber = 0;
    };

    explicit StackWalker (int options = OptionsAll);
    explicit StackWalker (Workspace& preallocated, int options = OptionsAll);
    virtual ~StackWalker();

    StackWalker (const StackWalker&) = delete;
    StackWalker& operator= (const StackWalker&) = delete;

    // The calling thread's stack, from the caller of this function.
    bool ShowCallstack();
    // The calling thread's stack at a signal's interrupted instruction (a
    // ucontext_t* received by a handler running on this thread); without a
    // context, as ShowCallstack().
    bool ShowCallstack (const void* signalContext);
    // A stack captured earlier (another thread's).
    bool ShowCallstack (const posix_stack::RawStack& captured);

    // The workspace the crash handler walks with: preallocated, one per process.
    static Workspace& crashWorkspace() noexcept;

    // The modules of the process as this walker found them (read on first use; the
    // first walk also reports them).
    const posix_stack::ModuleTable& moduleTable();

protected:
    virtual void OnSymInit (const char* searchPath, unsigned symOptions, const char* userName);
    virtual void OnLoadModule (const char* image, const char* module, uint64_t baseAddress, uint64_t size,
                               unsigned result, const char* symType, const char* pdbName);
    virtual void OnCallstackEntry (const CallstackEntry& entry);
    virtual void OnDbgHelpErr (const char* function, unsigned error, uint64_t address);
    // One line of output; here it goes to the debugger output (standard error).
    virtual void OnOutput (const char* text);

    friend void reportUnwalkableThread (StackWalker&, const char*, unsigned);

private:
    bool walk (const void* const* frames, int count);
    void reportModules();
    CallstackEntry symbolise (const void* address);

    std::unique_ptr<Workspace> owned;
    Workspace& ws;
    int options;
    bool modulesLoaded = false, modulesReadable = false, reported = false;
};

// Reports a thread that could not be walked, in the walker's error line format.
void reportUnwalkableThread (StackWalker& walker, const char* function, unsigned error);

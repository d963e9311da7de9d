/*
 * Turns code addresses into readable lines of text. Each ShowCallstack overload obtains a list of
 * addresses and passes it to walk, which on its first call reports the set-up and the modules,
 * then resolves one address at a time and hands the entry to a virtual hook. The default hooks
 * format into the workspace's line buffer and pass the result to OnOutput. Because the buffers are
 * shared by all these steps, text given to a hook holds only until the next step reuses them, and
 * a workspace serves one walk at a time.
 */
#include "StackWalker.h"

#include "Demangler.h"
#include "ModuleTable.h"

#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

using posix_stack::TextBuilder;

// Holds the large buffers, so that a walk needs little room on what may be a small signal stack.
// The name buffer has two uses: the executable's directory during the set-up report, then the
// current symbol's name.
struct StackWalker::Workspace
{
    posix_stack::ModuleTable modules;
    posix_stack::Demangler demangler;
    char line[8192];
    char name[8192];
    const void* frames[posix_stack::maxFrames];
};

namespace
{
// Zero-initialised storage: nothing to construct, nothing allocated at crash time.
StackWalker::Workspace crashSpace;

const char* baseName (const char* path) noexcept
{
    // "/usr/lib/libm.so" gives "libm.so"; a path without a slash is returned whole. The result
    // points into the argument.
    const char* slash = std::strrchr (path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The variable's value, from the environment block itself: getenv is not
// promised to be safe inside a signal handler.
const char* environmentValue (const char* variable) noexcept
{
    const size_t length = std::strlen (variable);
    // The test for '=' right after the name keeps "USER" from matching "USERNAME=x". The returned
    // pointer leads into the environment block itself, not to a copy.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp (*e, variable, length) == 0 && (*e)[length] == '=')
            return *e + length + 1;
    return nullptr;
}
} // namespace

// ws binds to what owned points at, so owned has to stay declared before ws in the class.
StackWalker::StackWalker (int opts) : owned (new Workspace()), ws (*owned), options (opts) {}

StackWalker::StackWalker (Workspace& preallocated, int opts) : ws (preallocated), options (opts)
{
    // An earlier walker may have used this workspace. This one starts with modulesLoaded false and
    // will load the table again.
    ws.modules.release();
}

// A preallocated workspace outlives the walker, so its table is released explicitly. With an owned
// one, this body runs before the member is destroyed, so ws is still valid.
StackWalker::~StackWalker() { ws.modules.release(); }

StackWalker::Workspace& StackWalker::crashWorkspace() noexcept { return crashSpace; }

__attribute__ ((noinline)) bool StackWalker::ShowCallstack()
{
    // Skipping one frame drops this function, so the list begins at its caller. That count relies
    // on noinline: inlined, the skipped frame would be the caller's.
    const int count = posix_stack::captureCurrent (ws.frames, posix_stack::maxFrames, 1);
    const bool ok = walk (ws.frames, count);
    asm volatile ("" ::: "memory"); // keeps this frame out of a tail call
    return ok;
}

__attribute__ ((noinline)) bool StackWalker::ShowCallstack (const void* signalContext)
{
    // A context already starts at the interrupted instruction, so nothing is skipped there; only
    // the fallback has this function's own frame to leave out.
    const int count = signalContext != nullptr
                          ? posix_stack::captureFromContext (signalContext, ws.frames, posix_stack::maxFrames)
                          : posix_stack::captureCurrent (ws.frames, posix_stack::maxFrames, 1);
    const bool ok = walk (ws.frames, count);
    asm volatile ("" ::: "memory");
    return ok;
}

bool StackWalker::ShowCallstack (const posix_stack::RawStack& captured)
{
    return walk (captured.frames, captured.count);
}

bool StackWalker::walk (const void* const* frames, int count)
{
    if (! reported)
    {
        // Set before reporting, so a walk started from inside one of the hooks would not report a
        // second time. The report also comes before the count check, so a failed capture still
        // gets its module list.
        reported = true;
        reportModules();
    }
    if (count <= 0)
    {
        OnDbgHelpErr ("StackWalk", 0, 0);
        return false;
    }
    // The entry's name points into the workspace and is overwritten by the next frame; an override
    // that keeps it must copy it.
    for (int i = 0; i < count; ++i)
        OnCallstackEntry (symbolise (frames[i]));
    return true;
}

const posix_stack::ModuleTable& StackWalker::moduleTable()
{
    if (! modulesLoaded)
    {
        // Loading is tried once, even when it fails; modulesReadable remembers the outcome for
        // reportModules.
        modulesLoaded = true;
        modulesReadable = ws.modules.load();
    }
    return ws.modules;
}

void StackWalker::reportModules()
{
    char* exe = ws.name;
    // readlink adds no terminator, hence the byte held back and the explicit zero. A failure
    // returns -1 and leaves an empty string.
    const auto n = readlink ("/proc/self/exe", exe, sizeof (ws.name) - 1);
    exe[n > 0 ? n : 0] = 0;
    // Keeps only the directory: "/opt/host/app" becomes "/opt/host".
    if (char* slash = std::strrchr (exe, '/'))
        *slash = 0;
    const char* user = environmentValue ("USER");
    if (user == nullptr)
        user = environmentValue ("LOGNAME");
    OnSymInit (exe, (unsigned) options, user != nullptr ? user : "");

    const auto& modules = moduleTable();
    if (! modulesReadable)
    {
        // Only the module lines are given up here; walk carries on with the frames.
        OnDbgHelpErr ("/proc/self/maps", 0, 0);
        return;
    }
    for (int i = 0; i < modules.count(); ++i)
    {
        const auto& m = modules.module (i);
        const char* path = modules.path (m);
        const bool symbols = m.hasSymbols();
        OnLoadModule (path, baseName (path), m.low, m.high - m.low, 0, symbols ? "ELF" : "-exported-",
                      symbols ? path : "");
    }
}

StackWalker::CallstackEntry StackWalker::symbolise (const void* address)
{
    // Filled in step by step. Each early return leaves the remaining fields null, and
    // OnCallstackEntry prints placeholders for them.
    CallstackEntry entry;
    entry.offset = address;

    const auto& modules = moduleTable();
    const auto* module = modules.find (address);
    if (module == nullptr)
        return entry;
    entry.moduleName = baseName (modules.path (*module));

    posix_stack::ModuleTable::Symbol symbol;
    if (! modules.lookup (*module, address, symbol))
        return entry;

    // Names the demangler does not read are shown as the file spells them.
    if (! ws.demangler.demangle (symbol.name, ws.name, sizeof (ws.name)))
        TextBuilder (ws.name, sizeof (ws.name)).add (symbol.name);
    entry.name = ws.name;
    return entry;
}

void StackWalker::OnSymInit (const char* searchPath, unsigned symOptions, const char* userName)
{
    TextBuilder line (ws.line, sizeof (ws.line));
    line.add ("SymInit: Symbol-SearchPath: '").add (searchPath).add ("', symOptions: ");
    line.addUnsigned (symOptions).add (", UserName: '").add (userName).add ("'\n");
    OnOutput (line.text());

    // Zeroed first, so a failed uname prints empty texts and version 0.0.0.
    utsname uts {};
    uname (&uts);
    long version[3] = {};
    const char* p = uts.release;
    // Takes the first three runs of digits, whatever separates them: "5.15.0-91-generic" gives 5,
    // 15, 0. At the end of the text p stays on the terminator and the remaining numbers stay 0.
    for (int i = 0; i < 3; ++i)
    {
        while (*p != 0 && (*p < '0' || *p > '9'))
            ++p;
        while (*p >= '0' && *p <= '9')
            version[i] = version[i] * 10 + (*p++ - '0');
    }
    // The same buffer is used again, so the first line has to be output before this.
    line.clear();
    line.add ("OS-Version: ").addSigned (version[0]).add (".").addSigned (version[1]).add (".").addSigned (version[2]);
    line.add (" (").add (uts.sysname).add (" ").add (uts.version).add (") 0x0-0x0\n");
    OnOutput (line.text());
}

void StackWalker::OnLoadModule (const char* image, const char* module, uint64_t baseAddress, uint64_t size,
                                unsigned result, const char* symType, const char* pdbName)
{
    TextBuilder line (ws.line, sizeof (ws.line));
    line.add (image).add (":").add (module).add (" (").addPointer ((const void*) (uintptr_t) baseAddress);
    line.add ("), size: ").addUnsigned (size).add (" (result: ").addUnsigned (result).add ("), SymType: '");
    line.add (symType).add ("', PDB: '").add (pdbName).add ("'\n");
    OnOutput (line.text());
}

void StackWalker::OnCallstackEntry (const CallstackEntry& entry)
{
    TextBuilder line (ws.line, sizeof (ws.line));
    const char* name = entry.name != nullptr ? entry.name : "(function-name not available)";
    // symbolise never sets lineFileName, so its entries take the second branch, which prints the
    // address and module instead.
    if (entry.lineFileName != nullptr)
    {
        line.add (entry.lineFileName).add (" (").addSigned (entry.lineNumber).add ("): ").add (name).add ("\n");
    }
    else
    {
        line.addPointer (entry.offset).add (" (");
        line.add (entry.moduleName != nullptr ? entry.moduleName : "(module-name not available)");
        line.add ("): (filename not available): ").add (name).add ("\n");
    }
    OnOutput (line.text());
}

void StackWalker::OnDbgHelpErr (const char* function, unsigned error, uint64_t address)
{
    TextBuilder line (ws.line, sizeof (ws.line));
    line.add ("ERROR: ").add (function).add (", GetLastError: ").addUnsigned (error);
    line.add (" (Address: ").addPointer ((const void*) (uintptr_t) address).add (")\n");
    OnOutput (line.text());
}

void StackWalker::OnOutput (const char* text) { posix_stack::debugOutput (text); }

void reportUnwalkableThread (StackWalker& walker, const char* function, unsigned error)
{
    // OnDbgHelpErr is protected, which is why this function is a friend; the call still reaches a
    // subclass's override.
    walker.OnDbgHelpErr (function, error, 0);
}

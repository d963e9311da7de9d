#include "StackWalker.h"

#include <cstdlib>
#include <cstring>
#include <csignal>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

using posix_stack::TextBuilder;

struct StackWalker::Workspace
{
    static constexpr int maxModules = 1024;
    static constexpr size_t poolSize = 256 * 1024;

    struct Module
    {
        uintptr_t low, high;
        size_t path; // offset into pool
        const void* image;
        size_t imageSize;
        const ElfW (Sym) * symbols;
        size_t symbolCount;
        const char* strings;
        size_t stringsSize;
    };

    Module modules[maxModules];
    int moduleCount;
    char pool[poolSize];
    size_t poolUsed;
    char line[8192];
    char name[4096];
    char chunk[16384];
    const void* frames[posix_stack::maxFrames];

    // Unmaps what an earlier walk (maybe one that never finished) left mapped.
    void release() noexcept
    {
        for (int i = 0; i < moduleCount; ++i)
            if (modules[i].image != nullptr)
                munmap (const_cast<void*> (modules[i].image), modules[i].imageSize);
        moduleCount = 0;
        poolUsed = 0;
    }

    const char* path (const Module& m) const noexcept { return pool + m.path; }
};

namespace
{
// Zero-initialised storage: nothing to construct, nothing allocated at crash time.
StackWalker::Workspace crashSpace;

const char* baseName (const char* path) noexcept
{
    const char* slash = std::strrchr (path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool within (size_t offset, size_t length, size_t size) noexcept
{
    return offset <= size && length <= size - offset;
}

// Maps a module file and finds its full symbol table; false when it has none.
bool mapSymbols (StackWalker::Workspace::Module& m, const char* path) noexcept
{
    const int fd = open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    void* image = MAP_FAILED;
    if (fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size > (off_t) sizeof (ElfW (Ehdr)))
        image = mmap (nullptr, (size_t) info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close (fd);
    if (image == MAP_FAILED)
        return false;

    const auto size = (size_t) info.st_size;
    const auto* bytes = static_cast<const unsigned char*> (image);
    const auto* header = static_cast<const ElfW (Ehdr)*> (image);
    bool found = false;
    if (std::memcmp (bytes, ELFMAG, SELFMAG) == 0 && bytes[EI_CLASS] == (sizeof (void*) == 8 ? ELFCLASS64 : ELFCLASS32)
        && header->e_shentsize == sizeof (ElfW (Shdr))
        && within (header->e_shoff, (size_t) header->e_shnum * sizeof (ElfW (Shdr)), size))
    {
        const auto* sections = reinterpret_cast<const ElfW (Shdr)*> (bytes + header->e_shoff);
        for (int i = 0; i < header->e_shnum && ! found; ++i)
        {
            const auto& s = sections[i];
            if (s.sh_type != SHT_SYMTAB || s.sh_link >= header->e_shnum || s.sh_entsize != sizeof (ElfW (Sym))
                || ! within (s.sh_offset, s.sh_size, size))
                continue;
            const auto& strings = sections[s.sh_link];
            if (! within (strings.sh_offset, strings.sh_size, size))
                continue;
            m.symbols = reinterpret_cast<const ElfW (Sym)*> (bytes + s.sh_offset);
            m.symbolCount = s.sh_size / sizeof (ElfW (Sym));
            m.strings = reinterpret_cast<const char*> (bytes + strings.sh_offset);
            m.stringsSize = strings.sh_size;
            found = true;
        }
    }
    if (! found)
    {
        munmap (image, size);
        return false;
    }
    m.image = image;
    m.imageSize = size;
    return true;
}

const char* lookupSymbol (const StackWalker::Workspace::Module& m, uintptr_t fileAddress) noexcept
{
    for (size_t i = 0; i < m.symbolCount; ++i)
    {
        const auto& s = m.symbols[i];
        const int type = (s.st_info & 0xf);
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_shndx == SHN_UNDEF || s.st_size == 0)
            continue;
        if (fileAddress >= s.st_value && fileAddress - s.st_value < s.st_size && s.st_name < m.stringsSize
            && std::memchr (m.strings + s.st_name, 0, m.stringsSize - s.st_name) != nullptr)
            return m.strings + s.st_name;
    }
    return nullptr;
}

uintptr_t parseHex (const char*& p) noexcept
{
    uintptr_t v = 0;
    for (;; ++p)
    {
        const char c = *p;
        if (c >= '0' && c <= '9')
            v = v * 16 + (uintptr_t) (c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + (uintptr_t) (c - 'a' + 10);
        else
            return v;
    }
}

// The demangler keeps its work on the stack, about 64 bytes per character of the
// name. A crash handler may run on a small alternate signal stack: longer names
// than the stack left can take stay mangled rather than overflow it.
size_t demanglingLimit() noexcept
{
    constexpr size_t bytesPerCharacter = 64, reserve = 16 * 1024, ordinaryLimit = 1024;
    stack_t alternate {};
    if (sigaltstack (nullptr, &alternate) != 0 || (alternate.ss_flags & SS_ONSTACK) == 0)
        return ordinaryLimit;
    char here = 0;
    const auto left = (size_t) (&here - static_cast<char*> (alternate.ss_sp));
    if (left > alternate.ss_size || left < reserve)
        return 0;
    const size_t limit = (left - reserve) / bytesPerCharacter;
    return limit < ordinaryLimit ? limit : ordinaryLimit;
}

const char* skipField (const char* p) noexcept
{
    while (*p != ' ' && *p != 0)
        ++p;
    while (*p == ' ')
        ++p;
    return p;
}
} // namespace

StackWalker::StackWalker (int opts) : owned (new Workspace()), ws (*owned), options (opts) {}

StackWalker::StackWalker (Workspace& preallocated, int opts) : ws (preallocated), options (opts)
{
    ws.release();
}

StackWalker::~StackWalker() { ws.release(); }

StackWalker::Workspace& StackWalker::crashWorkspace() noexcept { return crashSpace; }

__attribute__ ((noinline)) bool StackWalker::ShowCallstack()
{
    const int count = posix_stack::captureCurrent (ws.frames, posix_stack::maxFrames, 1);
    const bool ok = walk (ws.frames, count);
    asm volatile ("" ::: "memory"); // keeps this frame out of a tail call
    return ok;
}

__attribute__ ((noinline)) bool StackWalker::ShowCallstack (const void* signalContext)
{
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
    if (! modulesLoaded)
    {
        modulesLoaded = true;
        loadModules();
    }
    if (count <= 0)
    {
        OnDbgHelpErr ("StackWalk", 0, 0);
        return false;
    }
    for (int i = 0; i < count; ++i)
        OnCallstackEntry (symbolise (frames[i]));
    return true;
}

void StackWalker::loadModules()
{
    char* exe = ws.name;
    const auto n = readlink ("/proc/self/exe", exe, sizeof (ws.name) - 1);
    exe[n > 0 ? n : 0] = 0;
    if (char* slash = std::strrchr (exe, '/'))
        *slash = 0;
    const char* user = std::getenv ("USER");
    if (user == nullptr)
        user = std::getenv ("LOGNAME");
    OnSymInit (exe, (unsigned) options, user != nullptr ? user : "");

    // /proc/self/maps needs no lock another thread may hold; it is read in chunks.
    const int fd = open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        OnDbgHelpErr ("/proc/self/maps", 0, 0);
        return;
    }
    size_t filled = 0;
    bool atEnd = false;
    while (! atEnd || filled > 0)
    {
        if (! atEnd && filled < sizeof (ws.chunk) - 1)
        {
            const auto got = read (fd, ws.chunk + filled, sizeof (ws.chunk) - 1 - filled);
            if (got <= 0)
                atEnd = true;
            else
                filled += (size_t) got;
        }
        ws.chunk[filled] = 0;
        char* end = static_cast<char*> (std::memchr (ws.chunk, '\n', filled));
        if (end == nullptr)
        {
            if (! atEnd && filled < sizeof (ws.chunk) - 1)
                continue;
            end = ws.chunk + filled; // last line, or one too long to keep
        }
        *end = 0;

        // start-end perms offset dev inode path
        const char* p = ws.chunk;
        const uintptr_t low = parseHex (p);
        const uintptr_t high = *p == '-' ? parseHex (++p) : 0;
        p = skipField (skipField (skipField (skipField (skipField (p)))));
        if (*p == '/' && high > low)
        {
            int index = ws.moduleCount - 1;
            while (index >= 0 && std::strcmp (ws.path (ws.modules[index]), p) != 0)
                --index;
            if (index >= 0)
            {
                auto& m = ws.modules[index];
                m.low = low < m.low ? low : m.low;
                m.high = high > m.high ? high : m.high;
            }
            else
            {
                const size_t length = std::strlen (p) + 1;
                if (ws.moduleCount < Workspace::maxModules && ws.poolUsed + length <= Workspace::poolSize)
                {
                    auto& m = ws.modules[ws.moduleCount++];
                    m = {};
                    m.low = low;
                    m.high = high;
                    m.path = ws.poolUsed;
                    std::memcpy (ws.pool + ws.poolUsed, p, length);
                    ws.poolUsed += length;
                }
            }
        }

        const size_t consumed = end < ws.chunk + filled ? (size_t) (end - ws.chunk) + 1 : filled;
        std::memmove (ws.chunk, ws.chunk + consumed, filled - consumed);
        filled -= consumed;
    }
    close (fd);

    for (int i = 0; i < ws.moduleCount; ++i)
    {
        auto& m = ws.modules[i];
        const char* path = ws.path (m);
        const bool symbols = mapSymbols (m, path);
        OnLoadModule (path, baseName (path), m.low, m.high - m.low, 0, symbols ? "ELF" : "-exported-",
                      symbols ? path : "");
    }
}

StackWalker::CallstackEntry StackWalker::symbolise (const void* address)
{
    CallstackEntry entry;
    entry.offset = address;
    const auto a = (uintptr_t) address;

    const Workspace::Module* module = nullptr;
    for (int i = 0; i < ws.moduleCount && module == nullptr; ++i)
        if (a >= ws.modules[i].low && a < ws.modules[i].high)
            module = &ws.modules[i];
    if (module != nullptr)
        entry.moduleName = baseName (ws.path (*module));

    const char* raw = nullptr;
    Dl_info info {};
    link_map* map = nullptr;
    if (dladdr1 (address, &info, reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP) != 0)
    {
        if (entry.moduleName == nullptr && info.dli_fname != nullptr && *info.dli_fname != 0)
            entry.moduleName = baseName (info.dli_fname);
        if (info.dli_sname != nullptr && info.dli_saddr != nullptr)
            raw = info.dli_sname;
        if (raw == nullptr && module != nullptr && module->symbols != nullptr && map != nullptr)
            raw = lookupSymbol (*module, a - (uintptr_t) map->l_addr);
    }
    if (raw == nullptr)
        return entry;

    TextBuilder name (ws.name, sizeof (ws.name));
    int status = -1;
    char* demangled = raw[0] == '_' && raw[1] == 'Z' && std::strlen (raw) <= demanglingLimit()
                          ? abi::__cxa_demangle (raw, nullptr, nullptr, &status)
                          : nullptr;
    name.add (demangled != nullptr ? demangled : raw);
    std::free (demangled);
    entry.name = ws.name;
    return entry;
}

void StackWalker::OnSymInit (const char* searchPath, unsigned symOptions, const char* userName)
{
    TextBuilder line (ws.line, sizeof (ws.line));
    line.add ("SymInit: Symbol-SearchPath: '").add (searchPath).add ("', symOptions: ");
    line.addUnsigned (symOptions).add (", UserName: '").add (userName).add ("'\n");
    OnOutput (line.text());

    utsname uts {};
    uname (&uts);
    long version[3] = {};
    const char* p = uts.release;
    for (int i = 0; i < 3; ++i)
    {
        while (*p != 0 && (*p < '0' || *p > '9'))
            ++p;
        while (*p >= '0' && *p <= '9')
            version[i] = version[i] * 10 + (*p++ - '0');
    }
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
    walker.OnDbgHelpErr (function, error, 0);
}

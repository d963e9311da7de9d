/*
 * Lists the files mapped into this process and finds the function that holds an address. load()
 * reads /proc/self/maps, merges the mappings of one path into one entry, then maps each file and
 * notes where its ELF symbol tables lie. find() picks the module for an address and lookup() scans
 * that module's tables. Symbol names point straight into the mapped files, so they hold only until
 * release() or the next load().
 */
#include "ModuleTable.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix_stack
{
namespace
{
// Subtracting rather than adding keeps a huge length read from a file from wrapping: with offset
// 8, size 100 and the largest size_t as length, the sum would be 7 and pass, while 100 - 8 = 92
// refuses it.
bool within (size_t offset, size_t length, size_t size) noexcept
{
    return offset <= size && length <= size - offset;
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

// Moves past the current field and the spaces after it. When p already stands on a space, only the
// spaces are skipped.
const char* skipField (const char* p) noexcept
{
    while (*p != ' ' && *p != 0)
        ++p;
    while (*p == ' ')
        ++p;
    return p;
}

// Maps a module file and finds its symbol tables and load address; false when it
// is no ELF file of this machine's class or has no symbol table at all.
bool mapSymbols (ModuleTable::Module& m, const char* path) noexcept
{
    // Device files can be mapped too; opening one could have effects of its own.
    struct stat info {};
    if (stat (path, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size <= (off_t) sizeof (ElfW (Ehdr)))
        return false;
    const int fd = open (path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    void* image = MAP_FAILED;
    if (fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size > (off_t) sizeof (ElfW (Ehdr)))
        image = mmap (nullptr, (size_t) info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close (fd);
    if (image == MAP_FAILED)
        return false;

    const auto size = (size_t) info.st_size;
    const auto* bytes = static_cast<const unsigned char*> (image);
    const auto* header = static_cast<const ElfW (Ehdr)*> (image);
    if (std::memcmp (bytes, ELFMAG, SELFMAG) != 0 || bytes[EI_CLASS] != (sizeof (void*) == 8 ? ELFCLASS64 : ELFCLASS32))
    {
        munmap (image, size);
        return false;
    }

    // The load bias: where the segment that starts the file was mapped, minus its
    // virtual address.
    bool biasKnown = false;
    if (m.firstMapped != 0 && header->e_phentsize == sizeof (ElfW (Phdr))
        && within (header->e_phoff, (size_t) header->e_phnum * sizeof (ElfW (Phdr)), size))
    {
        const auto* segments = reinterpret_cast<const ElfW (Phdr)*> (bytes + header->e_phoff);
        const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
        for (int i = 0; i < header->e_phnum && ! biasKnown; ++i)
            if (segments[i].p_type == PT_LOAD && (segments[i].p_offset & ~(page - 1)) == 0)
            {
                // A program mapped at 0x400000 with p_vaddr 0x400000 gets bias 0; a library mapped
                // at 0x7f0000000000 with p_vaddr 0 gets 0x7f0000000000.
                m.bias = m.firstMapped - (uintptr_t) (segments[i].p_vaddr & ~(page - 1));
                biasKnown = true;
            }
    }

    bool found = false;
    if (biasKnown && header->e_shentsize == sizeof (ElfW (Shdr))
        && within (header->e_shoff, (size_t) header->e_shnum * sizeof (ElfW (Shdr)), size))
    {
        const auto* sections = reinterpret_cast<const ElfW (Shdr)*> (bytes + header->e_shoff);
        for (int i = 0; i < header->e_shnum; ++i)
        {
            const auto& s = sections[i];
            // Slot 0 takes the first usable full symbol table and slot 1 the first dynamic one.
            // The entry size must match because lookup() indexes the table as an array; the linked
            // section holds the names.
            const int slot = s.sh_type == SHT_SYMTAB ? 0 : (s.sh_type == SHT_DYNSYM ? 1 : -1);
            if (slot < 0 || m.tables[slot].symbols != nullptr || s.sh_link >= header->e_shnum
                || s.sh_entsize != sizeof (ElfW (Sym)) || ! within (s.sh_offset, s.sh_size, size))
                continue;
            const auto& strings = sections[s.sh_link];
            if (! within (strings.sh_offset, strings.sh_size, size))
                continue;
            auto& table = m.tables[slot];
            table.symbols = bytes + s.sh_offset;
            table.count = s.sh_size / sizeof (ElfW (Sym));
            table.strings = reinterpret_cast<const char*> (bytes + strings.sh_offset);
            table.stringsSize = strings.sh_size;
            found = true;
        }
    }
    if (! found)
    {
        munmap (image, size);
        return false;
    }
    // The module owns the image from here, and release() unmaps it.
    m.image = image;
    m.imageSize = size;
    return true;
}
} // namespace

void ModuleTable::release() noexcept
{
    for (int i = 0; i < moduleCount; ++i)
        if (modules[i].image != nullptr)
            munmap (const_cast<void*> (modules[i].image), modules[i].imageSize);
    moduleCount = 0;
    poolUsed = 0;
}

// Widens the module's range to cover this mapping, or adds a module for a new path. When the table
// or the path pool is full, a new path is dropped while known ones still grow.
void ModuleTable::addMapping (uintptr_t low, uintptr_t high, uintptr_t offset, const char* p) noexcept
{
    int index = moduleCount - 1;
    while (index >= 0 && std::strcmp (path (modules[index]), p) != 0)
        --index;
    if (index < 0)
    {
        const size_t length = std::strlen (p) + 1;
        if (moduleCount >= maxModules || poolUsed + length > poolSize)
            return;
        index = moduleCount++;
        auto& m = modules[index];
        m = {};
        m.low = low;
        m.high = high;
        m.path = poolUsed;
        std::memcpy (pool + poolUsed, p, length);
        poolUsed += length;
    }
    auto& m = modules[index];
    m.low = low < m.low ? low : m.low;
    m.high = high > m.high ? high : m.high;
    if (offset == 0 && (m.firstMapped == 0 || low < m.firstMapped))
        m.firstMapped = low;
}

void ModuleTable::addLine (const char* line) noexcept
{
    // start-end perms offset dev inode path
    const char* p = line;
    // For "7f00-7f40 r-xp 1000 08:01 42 /lib/a.so" this gives low 0x7f00, high 0x7f40 and offset
    // 0x1000, and p ends on the path. Anonymous memory and names such as [heap] lack the leading
    // slash and are left out.
    const uintptr_t low = parseHex (p);
    const uintptr_t high = *p == '-' ? parseHex (++p) : 0;
    p = skipField (skipField (p));
    const uintptr_t offset = parseHex (p);
    p = skipField (skipField (skipField (p)));
    if (*p == '/' && high > low)
        addMapping (low, high, offset, p);
}

bool ModuleTable::load() noexcept
{
    release();
    // /proc/self/maps needs no lock another thread may hold.
    const int fd = open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Every read of this file makes the kernel find its place again: it is read in
    // large chunks, each holding many lines.
    size_t filled = 0;
    bool atEnd = false, skipping = false;
    while (! atEnd)
    {
        // There is room for every read: a full buffer is either shifted down below or emptied as
        // an overlong line. The byte kept back leaves space for the newline added at the end.
        const auto got = read (fd, chunk + filled, sizeof (chunk) - 1 - filled);
        if (got <= 0)
            atEnd = true;
        else
            filled += (size_t) got;
        if (atEnd && filled > 0 && chunk[filled - 1] != '\n')
            chunk[filled++] = '\n'; // the last line

        size_t start = 0;
        while (char* end = static_cast<char*> (std::memchr (chunk + start, '\n', filled - start)))
        {
            *end = 0;
            if (! skipping)
                addLine (chunk + start);
            skipping = false;
            start = (size_t) (end - chunk) + 1;
        }
        if (start == 0 && filled == sizeof (chunk) - 1)
        {
            skipping = true; // a line too long to keep
            filled = 0;
        }
        std::memmove (chunk, chunk + start, filled - start);
        filled -= start;
    }
    close (fd);

    // The files are mapped only after the list is read, as each new mapping changes that list. A
    // module without symbols stays in the table, so find() still reports it.
    for (int i = 0; i < moduleCount; ++i)
        mapSymbols (modules[i], path (modules[i]));
    return true;
}

const ModuleTable::Module* ModuleTable::find (const void* address) const noexcept
{
    const auto a = (uintptr_t) address;
    for (int i = 0; i < moduleCount; ++i)
        if (a >= modules[i].low && a < modules[i].high)
            return &modules[i];
    return nullptr;
}

// Takes the first defined function with a size that covers the address. With bias 0x7f0000000000,
// address 0x7f0000001010 becomes 0x1010 and matches a symbol at 0x1000 of size 0x40.
bool ModuleTable::lookup (const Module& m, const void* address, Symbol& out) const noexcept
{
    if (! m.hasSymbols())
        return false;
    const uintptr_t fileAddress = (uintptr_t) address - m.bias;
    // The full table holds every dynamic symbol too.
    for (const auto& table : m.tables)
    {
        if (&table != &m.tables[0] && m.tables[0].symbols != nullptr)
            break;
        const auto* symbols = static_cast<const ElfW (Sym)*> (table.symbols);
        for (size_t i = 0; i < table.count; ++i)
        {
            const auto& s = symbols[i];
            const int type = ELF64_ST_TYPE (s.st_info);
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_shndx == SHN_UNDEF || s.st_size == 0)
                continue;
            // The name must be non-empty and end inside the string table, so that out.name can be
            // read as a C string.
            if (fileAddress >= s.st_value && fileAddress - s.st_value < s.st_size && s.st_name < table.stringsSize
                && table.strings[s.st_name] != 0
                && std::memchr (table.strings + s.st_name, 0, table.stringsSize - s.st_name) != nullptr)
            {
                out.name = table.strings + s.st_name;
                out.address = m.bias + (uintptr_t) s.st_value;
                return true;
            }
        }
    }
    return false;
}
} // namespace posix_stack

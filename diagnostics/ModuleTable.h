#pragma once

// The modules mapped into this process and their ELF symbol tables, found from
// /proc/self/maps and the module files with plain system calls. It takes no lock of
// the dynamic linker and never allocates, so it works inside a crash even when the
// failing thread holds the loader's or the heap's lock.

#include <cstddef>
#include <cstdint>

namespace posix_stack
{
class ModuleTable
{
public:
    static constexpr int maxModules = 1024;
    static constexpr size_t poolSize = 256 * 1024;

    struct Module
    {
        uintptr_t low, high;   // address range of its mappings
        uintptr_t firstMapped; // start of the mapping of file offset 0, or 0
        uintptr_t bias;        // run-time address minus the file's virtual address
        size_t path;           // offset into the path pool
        const void* image;     // the file, mapped read-only, or null
        size_t imageSize;
        struct Table
        {
            const void* symbols;
            size_t count;
            const char* strings;
            size_t stringsSize;
        } tables[2]; // the full symbol table, then the dynamic one
        bool hasSymbols() const noexcept { return tables[0].symbols != nullptr || tables[1].symbols != nullptr; }
    };

    struct Symbol
    {
        const char* name = nullptr; // as the file spells it (mangled)
        uintptr_t address = 0;      // its run-time address
    };

    // Reads the mappings and maps each module file; drops what an earlier load kept.
    // False when /proc/self/maps cannot be read.
    bool load() noexcept;
    void release() noexcept;

    int count() const noexcept { return moduleCount; }
    const Module& module (int index) const noexcept { return modules[index]; }
    const char* path (const Module& m) const noexcept { return pool + m.path; }
    const Module* find (const void* address) const noexcept;

    // The function symbol that holds the address: from the full symbol table, or from
    // the dynamic one when the file has no other.
    bool lookup (const Module& m, const void* address, Symbol& out) const noexcept;

private:
    void addLine (const char* line) noexcept;
    void addMapping (uintptr_t low, uintptr_t high, uintptr_t offset, const char* path) noexcept;

    Module modules[maxModules];
    int moduleCount = 0;
    char pool[poolSize];
    size_t poolUsed = 0;
    char chunk[16384];
};
} // namespace posix_stack

// What one thread's section of a crash report costs: reading the module table
// (mappings and ELF symbol tables), walking and naming a stack, demangling a name.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Demangler.h"
#include "ModuleTable.h"
#include "StackWalker.h"

namespace
{
// Formats every line and drops it.
struct SilentWalker : StackWalker
{
    explicit SilentWalker (Workspace& space) : StackWalker (space) {}
    size_t bytes = 0;
    void OnOutput (const char* text) override { bytes += std::strlen (text); }
};

void BM_CrashModuleTableLoad (benchmark::State& state)
{
    static posix_stack::ModuleTable table;
    int modules = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (table.load());
        modules = table.count();
        table.release();
    }
    state.counters["modules"] = modules;
}
BENCHMARK (BM_CrashModuleTableLoad)->Unit (benchmark::kMillisecond);

// A whole walk as the crash handler makes it: modules read and reported, then
// every frame of this thread named.
void BM_CrashWalkCurrentThread (benchmark::State& state)
{
    for (auto _ : state)
    {
        SilentWalker walker (StackWalker::crashWorkspace());
        walker.ShowCallstack();
        benchmark::DoNotOptimize (walker.bytes);
    }
}
BENCHMARK (BM_CrashWalkCurrentThread)->Unit (benchmark::kMillisecond);

void BM_CrashDemangle (benchmark::State& state)
{
    static posix_stack::Demangler demangler;
    static char out[8192];
    const char* name = "_ZNSt17_Function_handlerIFvvEZN4juce6Thread18createNativeThreadENS1_8PriorityEEUlvE_E9_M_"
                       "invokeERKSt9_Any_data";
    for (auto _ : state)
        benchmark::DoNotOptimize (demangler.demangle (name, out, sizeof (out)));
}
BENCHMARK (BM_CrashDemangle);
} // namespace

#pragma once

#include <JuceHeader.h>
#include "StackWalker.h"

// The crash report "crash.dmp" in the user data folder: every write appends one
// piece (UTF-8 text followed by one NUL). Nothing ever truncates or reads it.
juce::File getCrashReportFile();
void appendCrashText (const char* text);

// Writes the whole report on the calling thread: this thread's stack, then every
// other thread's, each stopped briefly while its stack is recorded.
void writeCrashReport();

// The framework-style crash handler: ignores its argument and writes the report.
void crashHandler (void* exceptionInformation);
juce::SystemStats::CrashHandlerFunction getCrashHandler();

// Installs the crash handler for the fatal signals, once per process; later calls
// change nothing. After writing the report it hands the signal on to the handler
// it replaced (a host's own crash protection keeps working), or to the default
// action. The handler allocates nothing and takes no lock of the heap or of the
// dynamic linker, so a failing thread that holds one is still reported. A report
// that stalls is abandoned after crashReportTimeLimitMs; one whose thread cannot
// even be interrupted ends the process two seconds later.
void installCrashHandler();
constexpr int crashReportTimeLimitMs = 5000;

// Every thread the system starts calls this first, as does installCrashHandler on
// its own thread: it gives the thread an alternate signal stack, so a stack overflow
// there is still reported.
void installCrashSignalStack();

// A failed model run: appends "Model run failed: " and the runtime's error text as a
// piece of its own, then the stack from the caller of this function; both also go
// to the debugger output.
void reportModelFailure (const char* errorText);

namespace pelmora
{
// Walks a thread's stack; every line it reports is appended to the crash report
// as a piece of its own and also goes to the debugger output.
class MyStackWalker : public StackWalker
{
public:
    MyStackWalker();
    explicit MyStackWalker (StackWalker::Workspace& preallocated);
    ~MyStackWalker() override;

    // ShowCallstack() walks the calling thread's stack, from the caller.
    using StackWalker::ShowCallstack;

protected:
    void OnOutput (const char* text) override;
};
} // namespace pelmora

#pragma once

#include <JuceHeader.h>

// The crash report "crash.dmp" in the user data folder: every write appends one
// piece (UTF-8 text followed by one NUL).
juce::File getCrashReportFile();
void appendCrashText (const char* text);
void writeCrashReport();
void crashHandler (void* exceptionInformation);
juce::SystemStats::CrashHandlerFunction getCrashHandler();

namespace pelmora
{
// Walks a thread's stack and hands each line to OnOutput, which appends it to
// the crash report.
class MyStackWalker
{
public:
    MyStackWalker();
    virtual ~MyStackWalker();

    // The calling thread's stack, from here.
    bool ShowCallstack();

protected:
    virtual void OnOutput (const char* text);
};
} // namespace pelmora

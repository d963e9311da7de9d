#include "CrashReport.h"
#include "DataFolders.h"

// Skeleton: the full report lands with the crash-report work.
juce::File getCrashReportFile() { return UserDataFolder.getChildFile ("crash.dmp"); }

void appendCrashText (const char* text)
{
    juce::FileOutputStream out (getCrashReportFile(), 16384);
    if (out.openedOk())
        out.writeString (juce::String::fromUTF8 (text));
}

void writeCrashReport() { appendCrashText (juce::SystemStats::getStackBacktrace().toRawUTF8()); }
void crashHandler (void*) { writeCrashReport(); }
juce::SystemStats::CrashHandlerFunction getCrashHandler() { return crashHandler; }

namespace pelmora
{
MyStackWalker::MyStackWalker() = default;
MyStackWalker::~MyStackWalker() = default;

bool MyStackWalker::ShowCallstack()
{
    OnOutput (juce::SystemStats::getStackBacktrace().toRawUTF8());
    return true;
}

void MyStackWalker::OnOutput (const char* text) { appendCrashText (text); }
} // namespace pelmora

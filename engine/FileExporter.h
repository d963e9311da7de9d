#pragma once

#include <JuceHeader.h>

// Something that can write itself to files for dragging into a host.
class FileExporter
{
public:
    virtual ~FileExporter() = default;
    // Returns the full paths of what was written; empty entries for nothing written.
    virtual juce::StringArray exportFiles (int mode) = 0;
};

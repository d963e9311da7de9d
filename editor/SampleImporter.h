#pragma once

#include <JuceHeader.h>

class Pad;

// Where the pad views send an audio file dropped on them: the editor window, which
// may first ask whether to reset the pad's parameters. The views find it among
// their parent components.
class SampleImporter
{
public:
    virtual ~SampleImporter() = default;
    virtual void importSample (Pad& pad, const juce::String& path) = 0;

    // Whether a drop offers a file to import. Only the first file counts: taken when
    // the format manager reads its extension (case ignored), refused when it lies in
    // the exports folder, so the system's own exports cannot come back in.
    static bool acceptsDrop (juce::AudioFormatManager& formats, const juce::StringArray& files);

    // Hands the first file to the importer among the component's parents; false when
    // the drop is not acceptable or no parent imports.
    static bool importDropped (juce::Component& dropTarget, Pad& pad, const juce::StringArray& files);
};

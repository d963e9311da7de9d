// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "SampleImporter.h"
#include "DataFolders.h"
#include "Pad.h"

// Decides whether a dropped file can be imported and passes it to the nearest SampleImporter above
// the drop target; importDropped repeats the acceptsDrop test itself, so callers need not have
// asked first.
bool SampleImporter::acceptsDrop (juce::AudioFormatManager& formats, const juce::StringArray& files)
{
    // juce::File expects an absolute path, so anything else is refused before one is built.
    if (files.isEmpty() || ! juce::File::isAbsolutePath (files[0]))
        return false;
    const juce::File file (files[0]);
    const auto extension = file.getFileExtension();
    return extension.isNotEmpty() && formats.findFormatForFileExtension (extension) != nullptr
           && ! file.isAChildOf (ExportsFolder);
}

bool SampleImporter::importDropped (juce::Component& dropTarget, Pad& pad, const juce::StringArray& files)
{
    if (! acceptsDrop (pad.getFormatManager(), files))
        return false;
    auto* importer = dropTarget.findParentComponentOfClass<SampleImporter>();
    if (importer == nullptr)
        return false;
    importer->importSample (pad, files[0]);
    return true;
}

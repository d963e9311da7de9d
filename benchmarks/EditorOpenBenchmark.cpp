// Opening the editor as a host does, with the factory default preset loaded: from
// createEditor to the first painted frame of the whole window, then closing it.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>
#include "DataFolders.h"
#include "Model.h"
#include "PluginProcessor.h"

namespace
{
// A factory default preset with a sample on every pad, written by the processor.
void writeFactoryDefault()
{
    PelmoraAudioProcessor source;
    for (auto& pad : source.pads)
    {
        auto& slot = pad->slots[(size_t) pad->activeSlot.load()];
        slot.setSize (1, 17152);
        for (int i = 0; i < slot.getNumSamples(); ++i)
            slot.setSample (0, i, std::sin ((float) i * 0.05f) * std::exp ((float) -i / 3000.0f));
    }
    const auto xml = source.parameters.createPresetXml (source, source.parameterTree, false);
    FactoryPresetsFolder.createDirectory();
    xml->writeTo (FactoryPresetsFolder.getChildFile ("Default.pelmora"));
}

void EditorOpenToFirstFrame (benchmark::State& state)
{
    // No container is installed here: the loader's alert is not shown.
    Model::alertHook = [] (const juce::String&) {};
    writeFactoryDefault();
    PelmoraAudioProcessor processor;

    for (auto _ : state)
    {
        auto* editor = processor.createEditorIfNeeded();
        const auto frame = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize (frame.getPixelAt (500, 256));
        processor.editorBeingDeleted (editor);
        delete editor;
    }

    while (Model::getInstance()->isThreadRunning())
        juce::Thread::sleep (2);
    Model::alertHook = nullptr;
}
BENCHMARK (EditorOpenToFirstFrame)->Unit (benchmark::kMillisecond)->MinTime (2.0);
} // namespace

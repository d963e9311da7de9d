// Opening the editor as a host does, with the installed factory default preset: from
// createEditor to the first painted frame of the whole window, then closing it.
#include <JuceHeader.h>
#include <benchmark/benchmark.h>
#include "InstalledData.h"
#include "Model.h"
#include "PluginProcessor.h"

namespace
{
void EditorOpenToFirstFrame (benchmark::State& state)
{
    // The container and the factory default a user's first start finds, the
    // processor starting from that preset as it does there.
    juce::String error;
    if (! installed_data::install (error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    Model::alertHook = [] (const juce::String&) {};
    PelmoraAudioProcessor processor;
    if (processor.parameters.currentPreset.name != "Default" || processor.pads[0]->currentSample().getNumSamples() == 0)
    {
        state.SkipWithError ("the factory default did not load");
        return;
    }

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

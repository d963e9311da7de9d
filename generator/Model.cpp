#include "Model.h"

#include <mutex>

Model::Model() : juce::Thread ("model") {}

Model::~Model()
{
    stopThread (-1);
}

Model* Model::getInstance()
{
    // Process-wide, shared by every processor; lives until the module unloads.
    static std::mutex m;
    static std::unique_ptr<Model> instance;
    const std::lock_guard<std::mutex> lock (m);
    if (instance == nullptr)
        instance.reset (new Model());
    return instance.get();
}

bool Model::generate (juce::AudioBuffer<float>&, std::vector<float>&, float, int) { return false; }
bool Model::generateVariation (juce::AudioBuffer<float>&, int) { return false; }

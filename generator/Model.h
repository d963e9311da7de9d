#pragma once

#include <JuceHeader.h>
#include <vector>

// Skeleton: the process-wide model runner and the two pipelines land here.
class Model : public juce::Thread
{
public:
    static Model* getInstance();
    ~Model() override;
    void run() override {}
    void ensureLoaded() {}

    // Both write into target (a pad's idle slot) and return false when the run
    // failed, leaving target as it was.
    bool generate (juce::AudioBuffer<float>& target, std::vector<float>& latent, float variation, int modelIndex);
    bool generateVariation (juce::AudioBuffer<float>& target, int steps);

private:
    Model();
};

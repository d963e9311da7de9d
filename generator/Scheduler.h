#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The noise schedule of the mel denoiser and its two operations on a 32 x 128
// log-mel array: noising up to a timestep, and one stochastic DDIM step (eta = 1)
// back to the previous inference timestep. Read only after construction.
class Scheduler
{
public:
    static constexpr int arraySize = 32 * 128;

    Scheduler();

    std::vector<float> linearBetas() const;
    std::vector<float> scaledLinearBetas() const;

    void addNoise (float* x, int t) const;
    void step (float* x, const float* eps, int t) const;

    std::vector<int32_t> Timesteps;
    int32_t TrainStepCount = 1000;
    int32_t InferenceStepCount = 50;
    float BetaStart = 0.0001f;
    float BetaEnd = 0.02f;
    int32_t BetaSchedule = 1;
    std::vector<float> BetasTrained;
    std::vector<float> AlphasCumprod;

    // Test seam: when set, fills the operation's arraySize noise values instead of
    // a fresh random source (so a test can make the noise zero or known).
    std::function<void (float* noise, int count)> noiseOverride;

private:
    void makeNoise (float* noise) const;
};

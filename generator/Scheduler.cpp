/*
 * Holds the noise schedule of a diffusion model and applies it to log-mel frames. The constructor
 * derives the tables that addNoise and step read; addNoise mixes noise into clean frames once,
 * then step is called with falling timesteps to remove it. These methods are const and keep their
 * noise in local buffers.
 */
#include "Scheduler.h"

#include <cmath>
#include <random>
#include <stdexcept>

// Betas supplied in BetasTrained take precedence over the computed schedules and must number
// exactly TrainStepCount.
Scheduler::Scheduler()
{
    std::vector<float> betas = BetasTrained;
    if (betas.empty())
        betas = BetaSchedule == 0 ? scaledLinearBetas() : linearBetas();
    else if ((int32_t) betas.size() != TrainStepCount)
        throw std::invalid_argument ("options.BetasTrained.Size() != options.TrainStepCount");

    AlphasCumprod.resize ((size_t) TrainStepCount);
    float c = 1.0f;
    for (int32_t i = 0; i < TrainStepCount; ++i)
    {
        // The running product is the share of signal power left after step i; the rest is noise.
        c = c * (1.0f - betas[(size_t) i]);
        AlphasCumprod[(size_t) i] = c;
    }

    Timesteps.resize ((size_t) InferenceStepCount);
    // Runs from noisiest to cleanest: 1000 training and 50 inference steps would give 980, 960,
    // down to 0.
    for (int32_t i = 0; i < InferenceStepCount; ++i)
        Timesteps[(size_t) i] = TrainStepCount - (i + 1) * (TrainStepCount / InferenceStepCount);
}

std::vector<float> Scheduler::linearBetas() const
{
    std::vector<float> betas ((size_t) TrainStepCount);
    const float d = (BetaEnd - BetaStart) / (float) (TrainStepCount - 1);
    float v = BetaStart;
    for (auto& b : betas)
    {
        b = v;
        v = v + d;
    }
    return betas;
}

// Spaces the square roots of the betas evenly, then squares them.
std::vector<float> Scheduler::scaledLinearBetas() const
{
    std::vector<float> betas ((size_t) TrainStepCount);
    const float a = std::sqrt (BetaStart);
    const float d = (std::sqrt (BetaEnd) - a) / (float) (TrainStepCount - 1);
    float v = a;
    for (auto& b : betas)
    {
        b = v * v;
        v = v + d;
    }
    return betas;
}

// An override must fill all arraySize values itself.
void Scheduler::makeNoise (float* noise) const
{
    if (noiseOverride)
    {
        noiseOverride (noise, arraySize);
        return;
    }

    // A fresh source per call: the scheduler is shared by every pad thread.
    std::random_device device;
    std::mt19937 generator (device());
    std::normal_distribution<float> normal (0.0f, 1.0f);
    for (int k = 0; k < arraySize; ++k)
        noise[k] = normal (generator);
}

void Scheduler::addNoise (float* x, int t) const
{
    std::vector<float> noise ((size_t) arraySize);
    makeNoise (noise.data());

    const float a = AlphasCumprod[(size_t) t];
    const float sa = std::sqrt (a);
    const float sb = std::sqrt (1.0f - a);
    for (int k = 0; k < arraySize; ++k)
        x[k] = sa * x[k] + sb * noise[(size_t) k];
}

void Scheduler::step (float* x, const float* eps, int t) const
{
    std::vector<float> noise ((size_t) arraySize);
    makeNoise (noise.data());

    // Past the last timestep p is negative and ap becomes 1, so sigma and c are both 0 and the
    // result is the clean estimate alone.
    const int p = t - TrainStepCount / InferenceStepCount;
    const float a = AlphasCumprod[(size_t) t];
    const float ap = p >= 0 ? AlphasCumprod[(size_t) p] : 1.0f;

    const float sa = std::sqrt (a);
    const float sb = std::sqrt (1.0f - a);
    // Solves addNoise's mixture for the clean frames, taking eps as the noise.
    for (int k = 0; k < arraySize; ++k)
        x[k] = (x[k] - sb * eps[k]) / sa;

    const float variance = ((1.0f - ap) / (1.0f - a)) * (1.0f - a / ap);
    const float sigma = std::sqrt (variance);
    // The predicted and fresh noise together carry the power 1 - ap, the level expected at
    // timestep p.
    const float c = std::sqrt ((1.0f - ap) - sigma * sigma);
    const float sap = std::sqrt (ap);
    for (int k = 0; k < arraySize; ++k)
        x[k] = sap * x[k] + c * eps[k] + sigma * noise[(size_t) k];
}

#pragma once

#include <memory>
#include <vector>

// Frequency-domain routines shared by the two pipelines.

// The periodic Hann window of n points, exactly symmetric about n / 2.
void makeHannWindow (float* out, int n);

namespace spectral
{
constexpr int melBands = 128;
constexpr int melFftSize = 2048;
constexpr int melBins = melFftSize / 2; // bins 1 to 1024; the DC bin is not used
constexpr int melHop = 512;
constexpr int melFrames = 32;
constexpr double logMelOffset = 6.025;
constexpr double logMelScale = 3.667;
constexpr float melFloor = 1.0e-5f;

// The 128 x 1024 Slaney-style mel filter bank (area-normalised triangles at
// 44100 Hz), row-major by band; built once.
const std::vector<float>& melFilterBank();

// Normalised log-mel frames of an analysis buffer: 32 frames of 128 bands,
// frame-major, from a buffer of at least 31 * 512 + 2048 samples.
void logMel (const float* analysis, float* x);

// The analysis buffer of a sample: the start mirrored in front of it, zeros at
// the end, scaled towards a peak of 0.95. numSamples may be anything; the
// buffer always covers the 16384 samples the vocoder gives back.
std::vector<float> makeAnalysisBuffer (const float* samples, int numSamples);

// The inverse short-time transform of a generator's frames: the inverse real
// FFT of each of 64 frames (hop 256, periodic Hann window), overlap-added and
// normalised by the squared window. Its buffers and FFT plans are made once and
// reused, so one object serves one generation at a time.
// The first `keep` samples of x (count samples at 44100 Hz) with everything above
// `hz` removed: the real transform of the whole of x (zero-padded to 32768) with
// every bin above `hz` cleared, transformed back. Zero phase, so the result lines
// up with x sample for sample.
std::vector<double> lowPassedStart (const float* x, int count, double hz, int keep);

class InverseStft
{
public:
    InverseStft();
    ~InverseStft();

    // frames is the generator output: 2 x (n/2) x 64 floats, channel-major.
    // Writes count samples of the n + 16128 the transform gives, from sample
    // first on, into out (out[0] is sample first).
    void run (const float* frames, int n, int first, int count, float* out);

private:
    struct Plan;
    const Plan& planFor (int n);

    std::vector<std::unique_ptr<Plan>> plans;
    std::vector<float> y, sum;
    std::vector<char> spectra; // kissfft's complex bins, a group of frames at a time
};
} // namespace spectral

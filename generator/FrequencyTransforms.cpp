/*
 * Turns samples into log-mel frames and spectra back into samples, on kissfft's real transforms.
 * On the way in, makeAnalysisBuffer pads and scales a sample, and logMel reads that buffer frame
 * by frame through the shared mel filter bank. On the way out, InverseStft::run overlap-adds a
 * generator's frames and divides by the summed squared window from synthesisTables. A kissfft plan
 * carries scratch memory that each transform writes, so plans are made per call or kept inside one
 * InverseStft, never shared between threads.
 */
#include "FrequencyTransforms.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <kiss_fftr.h>

void makeHannWindow (float* out, int n)
{
    if (n <= 0)
        return;
    out[0] = 0.0f;
    for (int k = 1; k <= n / 2; ++k)
        out[k] = (float) (0.5 * (1.0 - std::cos (2.0 * M_PI * (double) k / (double) n)));
    // Copied rather than computed, so both halves match to the last bit. For n = 4 the window is
    // 0, 0.5, 1, 0.5.
    for (int k = n / 2 + 1; k < n; ++k)
        out[k] = out[n - k];
}

namespace spectral
{
namespace
{
struct FftrDeleter
{
    void operator() (kiss_fftr_cfg cfg) const { kiss_fftr_free (cfg); }
};
using FftrPlan = std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, FftrDeleter>;

// kissfft's real transform needs an even n and gives null for an odd one as well as for a failed
// allocation, so either ends as bad_alloc.
FftrPlan makePlan (int n, bool inverse)
{
    FftrPlan plan (kiss_fftr_alloc (n, inverse ? 1 : 0, nullptr, nullptr));
    if (plan == nullptr)
        throw std::bad_alloc();
    return plan;
}

// Linear below 1000 Hz and logarithmic above; the pieces meet at mel 15, since 1000 / (200 / 3) =
// 15. 6400 Hz gives 15 + 27 = 42.
double hzToMel (double f)
{
    const double linearStep = 200.0 / 3.0;
    const double logStep = std::log (6.4) / 27.0;
    return f < 1000.0 ? f / linearStep : 15.0 + std::log (f / 1000.0) / logStep;
}

// The inverse of hzToMel: the constants and the break at mel 15 must change in both together.
double melToHz (double m)
{
    const double linearStep = 200.0 / 3.0;
    const double logStep = std::log (6.4) / 27.0;
    return m < 15.0 ? m * linearStep : 1000.0 * std::exp (logStep * (m - 15.0));
}

std::vector<float> buildMelFilterBank()
{
    // Neighbouring triangles share edges: band m rises from edge m to its peak at m + 1 and falls
    // to zero at m + 2, so 128 bands need 130 edges.
    std::vector<double> edges (melBands + 2);
    const double lo = hzToMel (0.0), hi = hzToMel (22050.0);
    for (int i = 0; i < melBands + 2; ++i)
        edges[(size_t) i] = melToHz (lo + (hi - lo) * (double) i / (double) (melBands + 1));

    std::vector<float> bank ((size_t) melBands * melBins, 0.0f);
    for (int m = 0; m < melBands; ++m)
    {
        const double p0 = edges[(size_t) m], p1 = edges[(size_t) m + 1], p2 = edges[(size_t) m + 2];
        for (int b = 1; b <= melBins; ++b)
        {
            const double phi = (double) b * 44100.0 / (double) melFftSize;
            // The lower of the two slopes is the triangle, negative outside it and so cut to zero.
            // The factor 2 / (p2 - p0) gives each triangle an area of one in Hz, so wide high
            // bands do not outweigh narrow low ones.
            const double w = std::max (0.0, std::min ((phi - p0) / (p1 - p0), (p2 - phi) / (p2 - p1)))
                             * 2.0 / (p2 - p0);
            bank[(size_t) m * melBins + (size_t) (b - 1)] = (float) (std::round (w * 1.0e6) / 1.0e6);
        }
    }
    return bank;
}
} // namespace

const std::vector<float>& melFilterBank()
{
    // A function's static is initialised once even when several threads arrive together, and is
    // read-only afterwards.
    static const std::vector<float> bank = buildMelFilterBank();
    return bank;
}

void logMel (const float* analysis, float* x)
{
    const auto& bank = melFilterBank();
    std::vector<float> window (melFftSize), frame (melFftSize), magnitude (melBins);
    std::vector<kiss_fft_cpx> spectrum (melFftSize / 2 + 1);
    makeHannWindow (window.data(), melFftSize);
    auto plan = makePlan (melFftSize, false);

    for (int f = 0; f < melFrames; ++f)
    {
        const float* in = analysis + (size_t) f * melHop;
        for (int k = 0; k < melFftSize; ++k)
            frame[(size_t) k] = in[k] * window[(size_t) k];
        kiss_fftr (plan.get(), frame.data(), spectrum.data());

        for (int b = 1; b <= melBins; ++b)
        {
            const float re = spectrum[(size_t) b].r, im = spectrum[(size_t) b].i;
            magnitude[(size_t) b - 1] = std::sqrt (re * re + im * im);
        }

        for (int m = 0; m < melBands; ++m)
        {
            const float* row = bank.data() + (size_t) m * melBins;
            float e = 0.0f;
            for (int b = 0; b < melBins; ++b)
                e += magnitude[(size_t) b] * row[b];
            // The floor keeps the logarithm finite: a silent band gives (ln 0.00001 + 6.025) /
            // 3.667, about -1.497. Model::runVocoder undoes this offset and scale, so they must
            // stay the same on both sides.
            x[f * melBands + m] = (float) ((std::log ((double) std::max (melFloor, e)) + logMelOffset) / logMelScale);
        }
    }
}

std::vector<float> makeAnalysisBuffer (const float* samples, int numSamples)
{
    // Half of melFftSize - melHop. With the 16384-sample minimum the buffer has at least 17920
    // samples, exactly the 31 * 512 + 2048 that logMel reads.
    constexpr int pad = 768;
    const int n = std::max (0, numSamples);
    // Long enough for all 32 analysis frames, whatever the sample's length.
    std::vector<float> a ((size_t) std::max (n, 16384) + 2 * pad, 0.0f);

    for (int k = 0; k < n; ++k)
        a[(size_t) (pad + k)] = samples[k];
    if (n > 0)
        a[0] = samples[0];
    // The mirror leaves out samples[0] itself: a[767] takes samples[1] and a[766] samples[2].
    // Where a short sample has nothing to mirror, the zeros stay.
    for (int j = 1; j < pad; ++j)
        if (pad - j < n)
            a[(size_t) j] = samples[pad - j];

    float largest = 0.0f, magnitude = 0.0f;
    for (float v : a)
    {
        largest = std::max (largest, v);
        magnitude = std::max (magnitude, std::abs (v));
    }

    // Scaled by its largest value; a sample that never rises above zero by its
    // largest magnitude instead, and a silent one not at all.
    const float reference = largest > 0.0f ? largest : magnitude;
    if (reference > 0.0f)
    {
        // FLT_MIN keeps the gain finite for a denormal reference. The reference is the largest
        // positive value, so a sample between -0.8 and 0.5 gets a gain of 1.9 and reaches -1.52.
        const auto gain = (float) (0.95 / (double) (reference + FLT_MIN));
        if (gain != 1.0f)
            for (auto& v : a)
                v *= gain;
    }
    return a;
}

namespace
{
constexpr int stftHop = 256, stftFrames = 64;

// The window of a generator's frames and the sum of its squares over all 64
// frames: the same for every generation of one size, so made once per size.
struct SynthesisTables
{
    explicit SynthesisTables (int n) : window ((size_t) n), power ((size_t) (n + stftHop * (stftFrames - 1)), 0.0f)
    {
        makeHannWindow (window.data(), n);
        for (int f = 0; f < stftFrames; ++f)
            for (int k = 0; k < n; ++k)
                power[(size_t) (stftHop * f + k)] += window[(size_t) k] * window[(size_t) k];
    }
    std::vector<float> window, power;
};

// The two usual sizes are shared by every thread. Another size has one table per thread, replaced
// when that thread asks for a different size, which ends the earlier reference.
const SynthesisTables& synthesisTables (int n)
{
    static const SynthesisTables kick (2048), other (1024);
    if (n == 2048)
        return kick;
    if (n == 1024)
        return other;
    thread_local std::unique_ptr<SynthesisTables> any;
    if (any == nullptr || (int) any->window.size() != n)
        any = std::make_unique<SynthesisTables> (n);
    return *any;
}
} // namespace

struct InverseStft::Plan
{
    explicit Plan (int size) : n (size), fft (makePlan (size, true)), window ((size_t) size)
    {
        // The frames' 1/n scaling folded into the window: a power of two, so
        // scaling before or after the transform gives the same numbers.
        const auto& w = synthesisTables (size).window;
        for (int k = 0; k < size; ++k)
            window[(size_t) k] = w[(size_t) k] / (float) size;
    }
    int n;
    FftrPlan fft;
    std::vector<float> window;
};

namespace
{
// Frames are gathered from the frequency-major layout a few at a time, so every
// row of the generator output is read in one contiguous run.
constexpr int stftGroup = 8;
} // namespace

// Defined here, where Plan is complete, because destroying the unique_ptrs in plans needs its full
// type.
InverseStft::InverseStft() = default;
InverseStft::~InverseStft() = default;

const InverseStft::Plan& InverseStft::planFor (int n)
{
    for (const auto& p : plans)
        if (p->n == n)
            return *p;
    // Plans are held by pointer, so references handed out earlier survive the vector's growth.
    plans.push_back (std::make_unique<Plan> (n));
    return *plans.back();
}

void InverseStft::run (const float* frames, int n, int first, int count, float* out)
{
    constexpr int hop = stftHop, frameCount = stftFrames;
    const int length = n + hop * (frameCount - 1);
    const int half = n / 2;
    // Checked before anything is written, so a bad range leaves out untouched.
    if (first < 0 || count < 0 || first + count > length)
        throw std::invalid_argument ("samples outside the transform");

    const auto& plan = planFor (n);
    const auto& tables = synthesisTables (n);
    y.resize ((size_t) n);
    sum.resize ((size_t) length);
    spectra.resize (sizeof (kiss_fft_cpx) * (size_t) stftGroup * (size_t) (half + 1));
    auto* bins = reinterpret_cast<kiss_fft_cpx*> (spectra.data());
    float* acc = sum.data();
    // The buffer is reused between runs, and the overlap-add below needs to start from zero.
    std::fill (acc, acc + length, 0.0f);

    const float* re = frames;
    const float* im = frames + (size_t) half * frameCount;
    // stftGroup must divide the 64 frames, or the last group would read past its row into the next
    // bin's.
    for (int f0 = 0; f0 < frameCount; f0 += stftGroup)
    {
        // The generator gives no DC bin: its row 0 is bin 1, so bin 0 is set to zero here.
        for (int j = 0; j < stftGroup; ++j)
            bins[(size_t) j * (size_t) (half + 1)] = { 0.0f, 0.0f };
        for (int b = 1; b <= half; ++b)
        {
            const float* r = re + (size_t) (b - 1) * frameCount + f0;
            const float* i = im + (size_t) (b - 1) * frameCount + f0;
            for (int j = 0; j < stftGroup; ++j)
                bins[(size_t) j * (size_t) (half + 1) + (size_t) b] = { r[j], i[j] };
        }

        for (int j = 0; j < stftGroup; ++j)
        {
            kiss_fftri (plan.fft.get(), bins + (size_t) j * (size_t) (half + 1), y.data());
            juce::FloatVectorOperations::addWithMultiply (acc + hop * (f0 + j), y.data(), plan.window.data(), n);
        }
    }

    const float* power = tables.power.data();
    for (int j = 0; j < count; ++j)
    {
        const int k = first + j;
        // The window starts at zero and sample 0 lies in the first frame alone, so its power is 0
        // and dividing would give 0 / 0.
        out[j] = power[k] > 0.0f ? acc[k] / power[k] : acc[k];
    }
}
std::vector<double> lowPassedStart (const float* x, int count, double hz, int keep)
{
    constexpr int n = 1 << 15;
    std::vector<float> time ((size_t) n, 0.0f);
    std::copy (x, x + std::clamp (count, 0, n), time.begin());
    std::vector<kiss_fft_cpx> bins ((size_t) n / 2 + 1);
    kiss_fftr (makePlan (n, false).get(), time.data(), bins.data());
    // Bins are 44100 / 32768, about 1.346 Hz, apart: for 300 Hz, bins 0 to 222 stay and 223, at
    // 300.1 Hz, is the first cleared.
    for (int b = 0; b <= n / 2; ++b)
        if (b * 44100.0 / n > hz)
            bins[(size_t) b] = { 0.0f, 0.0f };
    kiss_fftri (makePlan (n, true).get(), bins.data(), time.data());
    // The inverse is unscaled.
    std::vector<double> out ((size_t) std::clamp (std::min (count, keep), 0, n));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = time[i] / (double) n;
    return out;
}
} // namespace spectral

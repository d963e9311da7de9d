#include "Voice.h"
#include <JuceHeader.h>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
// The five-point Lagrange interpolator of the pads' offline render, term by term in
// the same order of operations, so a voice's samples equal the render's.
template <int d>
inline void lagrangeFactor (float& a, float b) noexcept
{
    if constexpr (d != 0)
        a *= b * (1.0f / (float) d);
}

template <int k>
inline float lagrangeTerm (float input, float offset) noexcept
{
    lagrangeFactor<0 - k> (input, -2.0f - offset);
    lagrangeFactor<1 - k> (input, -1.0f - offset);
    lagrangeFactor<2 - k> (input, 0.0f - offset);
    lagrangeFactor<3 - k> (input, 1.0f - offset);
    lagrangeFactor<4 - k> (input, 2.0f - offset);
    return input;
}

// window holds the five input samples around the position, oldest first.
inline float lagrange (const float* window, float offset) noexcept
{
    float result = 0.0f;
    result += lagrangeTerm<0> (window[0], offset);
    result += lagrangeTerm<1> (window[1], offset);
    result += lagrangeTerm<2> (window[2], offset);
    result += lagrangeTerm<3> (window[3], offset);
    result += lagrangeTerm<4> (window[4], offset);
    return result;
}

#if defined(__SSE2__)
// The same interpolation for four outputs at once: each lane does exactly the scalar
// operations, in the same order.
template <int d>
inline __m128 lagrangeFactor4 (__m128 a, __m128 b) noexcept
{
    if constexpr (d != 0)
        return _mm_mul_ps (a, _mm_mul_ps (b, _mm_set1_ps (1.0f / (float) d)));
    return a;
}

template <int k>
inline __m128 lagrangeTerm4 (__m128 input, const __m128* distance) noexcept
{
    input = lagrangeFactor4<0 - k> (input, distance[0]);
    input = lagrangeFactor4<1 - k> (input, distance[1]);
    input = lagrangeFactor4<2 - k> (input, distance[2]);
    input = lagrangeFactor4<3 - k> (input, distance[3]);
    input = lagrangeFactor4<4 - k> (input, distance[4]);
    return input;
}

inline __m128 window4 (const float* base, const int* start, int j) noexcept
{
    return _mm_setr_ps (base[start[0] + j], base[start[1] + j], base[start[2] + j], base[start[3] + j]);
}

// out[i] = lagrange (base + start[i], offset[i]) for i < n, four at a time.
int lagrange4 (const float* base, const int* start, const float* offset, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 o = _mm_loadu_ps (offset + i);
        const __m128 distance[5] = { _mm_sub_ps (_mm_set1_ps (-2.0f), o), _mm_sub_ps (_mm_set1_ps (-1.0f), o),
                                     _mm_sub_ps (_mm_set1_ps (0.0f), o), _mm_sub_ps (_mm_set1_ps (1.0f), o),
                                     _mm_sub_ps (_mm_set1_ps (2.0f), o) };
        __m128 result = _mm_setzero_ps();
        result = _mm_add_ps (result, lagrangeTerm4<0> (window4 (base, start + i, 0), distance));
        result = _mm_add_ps (result, lagrangeTerm4<1> (window4 (base, start + i, 1), distance));
        result = _mm_add_ps (result, lagrangeTerm4<2> (window4 (base, start + i, 2), distance));
        result = _mm_add_ps (result, lagrangeTerm4<3> (window4 (base, start + i, 3), distance));
        result = _mm_add_ps (result, lagrangeTerm4<4> (window4 (base, start + i, 4), distance));
        _mm_storeu_ps (out + i, result);
    }
    return i;
}
#endif

// A biquad in transposed direct form II, as the framework's filter computes it.
void biquad (float* x, int n, const float* c, float* state) noexcept
{
    const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    float lv1 = state[0], lv2 = state[1];
    for (int i = 0; i < n; ++i)
    {
        const float input = x[i];
        const float output = (input * b0) + lv1;
        x[i] = output;
        lv1 = (input * b1) - (output * a1) + lv2;
        lv2 = (input * b2) - (output * a2);
    }
    state[0] = lv1;
    state[1] = lv2;
}

void multiply (float* x, float factor, int n) noexcept
{
    juce::FloatVectorOperations::multiply (x, factor, n);
}
} // namespace

void CutFades::apply (float* x, int from, int to) const noexcept
{
    const int len = length, a = fadeIn, b = fadeOut, start = fadeOutFrom;
    to = std::min (to, len);
    for (int k = std::max (0, from); k < std::min (a, to); ++k)
        x[k] *= (float) k / (float) a;
    for (int k = std::max ({ 0, -start, from - start }); k < b && start + k < to; ++k)
        x[start + k] *= 1.0f - (float) k / (float) b;
    if (triggerFade)
        for (int k = std::max ({ 0, 128 - len, from - (len - 128) }); k < 128 && len - 128 + k < to; ++k)
            x[len - 128 + k] *= 1.0f - (float) k / 128.0f;
}

void Voice::copyInput (int end) noexcept
{
    end = std::min (end, inputLength);
    if (source == nullptr || end <= copied)
        return;
    float* x = const_cast<float*> (input);
    std::memcpy (x + copied, source + copied, sizeof (float) * (size_t) (end - copied));
    fades.apply (x, copied, end);
    copied = end;
    if (copied >= inputLength)
        source = nullptr;
}

void Voice::copyInputFor (int n) noexcept
{
    if (source == nullptr)
        return;
    // The interpolator's window for output i ends at input sample floor (i * speed); a
    // little more covers rounding, and a few more save tiny copies.
    const int last = position + std::max (n, 1) - 1;
    const int needed = speed == 1.0f ? last + 1 : (int) ((double) last * (double) speed) + 2;
    copyInput (needed + 32);
}

void Voice::resetState() noexcept
{
    position = 0;
    level = 1.0f;
    releasing = false;
    stolen = false;
    highPassState[0] = highPassState[1] = 0.0f;
    lowPassState[0] = lowPassState[1] = 0.0f;
}

void Voice::render (float* out, int n) noexcept
{
    n = std::min (n, length - position);
    if (n <= 0)
        return;
    copyInputFor (n);

    if (speed == 1.0f)
    {
        std::memcpy (out, input + position, sizeof (float) * (size_t) n);
    }
    else
    {
        // Output i reads the input at i * speed, two samples late: the interpolator's
        // window of five starts there (in the storage, zeros before the input), its offset
        // is the fraction. The framework's interpolator steps its position sample by sample;
        // computed from i it differs by rounding only, and at whole samples both windows
        // give the same value, so outputs agree far inside the render's tolerance.
        const float* base = input - leadingZeros;
        const int lastStart = inputLength + leadingZeros; // from here on only zeros
        const double step = (double) speed;
        for (int done = 0; done < n;)
        {
            constexpr int chunk = 256;
            int start[chunk];
            float offset[chunk];
            const int m = std::min (chunk, n - done);
            const int first = position + done;
            for (int i = 0; i < m; ++i)
            {
                const double at = (double) (first + i) * step;
                const int whole = (int) at;
                start[i] = std::min (whole, lastStart);
                offset[i] = (float) (at - (double) whole);
            }
            int i = 0;
#if defined(__SSE2__)
            i = lagrange4 (base, start, offset, out + done, m);
#endif
            for (; i < m; ++i)
                out[done + i] = lagrange (base + start[i], offset[i]);
            done += m;
        }
    }
    position += n;

    if (! effects)
        return;
    if (applyGain)
        multiply (out, padGain, n);
    if (applyVolume)
        multiply (out, volume, n);
    if (highPass)
        biquad (out, n, highPassCoefficients, highPassState);
    if (lowPass)
        biquad (out, n, lowPassCoefficients, lowPassState);
}

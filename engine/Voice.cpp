#include "Voice.h"
#include <JuceHeader.h>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace
{
// The five-point Lagrange interpolation of the pads' offline render: the window's five
// samples (oldest first) weighted by the polynomials through -2..2 at the offset. The
// framework multiplies each sample by its four factors (distance times 1/k) in turn and
// sums the five terms. Here the same products are taken in the same order, with the
// factors' signs and powers of two moved out: scaling by a power of two commutes with
// rounding, so the terms are summed eight times larger and the sum scaled back, bit
// for bit the framework's result. One template for a sample and for lanes, so every
// lane computes exactly what one sample alone would.
// The arguments are references so that eight-lane vectors never pass by value
// between code built with and without AVX.
template <typename T>
__attribute__ ((always_inline)) inline void lagrangeInto (T& result, const T& w0, const T& w1, const T& w2, const T& w3,
                                                          const T& w4, const T& o) noexcept
{
    constexpr float third = 1.0f / 3.0f, minusFourThirds = -4.0f * third;
    const T d0 = -2.0f - o, d1 = -1.0f - o, d2 = 0.0f - o, d3 = 1.0f - o, d4 = 2.0f - o;
    const T t0 = d0 * minusFourThirds, t1 = d1 * third, t3 = d3 * third, t4 = d4 * minusFourThirds;
    T sum = (((w0 * d1) * d2) * t3) * d4;  // term 0, times 8
    sum += (((w1 * d0) * d2) * d3) * t4;   // term 1, times 8
    const T c = (((w2 * d0) * d1) * d3) * d4;
    sum += c + c;                          // term 2, times 8
    sum += (((w3 * t0) * d1) * d2) * d4;   // term 3, times 8
    sum += (((w4 * d0) * t1) * d2) * d3;   // term 4, times 8
    result = sum * 0.125f;
}

template <typename T>
__attribute__ ((always_inline)) inline T lagrange (T w0, T w1, T w2, T w3, T w4, T o) noexcept
{
    T result;
    lagrangeInto (result, w0, w1, w2, w3, w4, o);
    return result;
}

inline float lagrangeAt (const float* w, float offset) noexcept
{
    return lagrange (w[0], w[1], w[2], w[3], w[4], offset);
}

using Lanes = float __attribute__ ((vector_size (16))); // the same type as __m128

#if defined(__SSE2__)
// out[i] for i < n (a multiple of four) of a voice at speed step whose output i reads the
// window at base + floor ((first + i) * step); every window lies inside the storage.
void interpolate4 (const float* base, int first, double step, float* out, int n) noexcept
{
    __m128d index01 = _mm_set_pd ((double) first + 1.0, (double) first);
    __m128d index23 = _mm_set_pd ((double) first + 3.0, (double) first + 2.0);
    const __m128d four = _mm_set1_pd (4.0), steps = _mm_set1_pd (step);
    for (int i = 0; i < n; i += 4)
    {
        const __m128d at01 = _mm_mul_pd (index01, steps), at23 = _mm_mul_pd (index23, steps);
        const __m128i whole01 = _mm_cvttpd_epi32 (at01), whole23 = _mm_cvttpd_epi32 (at23);
        const __m128 offset01 = _mm_cvtpd_ps (_mm_sub_pd (at01, _mm_cvtepi32_pd (whole01)));
        const __m128 offset23 = _mm_cvtpd_ps (_mm_sub_pd (at23, _mm_cvtepi32_pd (whole23)));
        const __m128 offset = _mm_movelh_ps (offset01, offset23);
        const int s0 = _mm_cvtsi128_si32 (whole01), s1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole01, 1));
        const int s2 = _mm_cvtsi128_si32 (whole23), s3 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole23, 1));
        __m128 r0 = _mm_loadu_ps (base + s0), r1 = _mm_loadu_ps (base + s1);
        __m128 r2 = _mm_loadu_ps (base + s2), r3 = _mm_loadu_ps (base + s3);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        const __m128 r4 = _mm_setr_ps (base[s0 + 4], base[s1 + 4], base[s2 + 4], base[s3 + 4]);
        const Lanes y = lagrange<Lanes> ((Lanes) r0, (Lanes) r1, (Lanes) r2, (Lanes) r3, (Lanes) r4, (Lanes) offset);
        _mm_storeu_ps (out + i, (__m128) y);
        index01 = _mm_add_pd (index01, four);
        index23 = _mm_add_pd (index23, four);
    }
}

// The same eight outputs at a time, for processors with AVX (chosen at run time; no
// fused multiply-add, so every lane rounds as the four-lane and the scalar code do).
using Lanes8 = float __attribute__ ((vector_size (32)));

// The windows of two outputs, one to each half.
__attribute__ ((target ("avx"))) inline __m256 windowPair (const float* a, const float* b) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (a)), _mm_loadu_ps (b), 1);
}

// The five taps of eight outputs whose windows start at base + s[0..7].
__attribute__ ((target ("avx"), always_inline)) inline void gatherTaps (const float* base, const int* s, __m256* w) noexcept
{
    // Window k of outputs k (low half) and 4 + k (high half), turned into the taps of all eight.
    const __m256 r0 = windowPair (base + s[0], base + s[4]), r1 = windowPair (base + s[1], base + s[5]);
    const __m256 r2 = windowPair (base + s[2], base + s[6]), r3 = windowPair (base + s[3], base + s[7]);
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
    w[0] = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    w[1] = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    w[2] = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    w[3] = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    // The fifth tap: the last of the windows one sample later.
    const __m256 q0 = windowPair (base + s[0] + 1, base + s[4] + 1), q1 = windowPair (base + s[1] + 1, base + s[5] + 1);
    const __m256 q2 = windowPair (base + s[2] + 1, base + s[6] + 1), q3 = windowPair (base + s[3] + 1, base + s[7] + 1);
    w[4] = _mm256_shuffle_ps (_mm256_unpackhi_ps (q0, q1), _mm256_unpackhi_ps (q2, q3), _MM_SHUFFLE (3, 2, 3, 2));
}

// Where outputs i..i+7 read, from their positions index (two sets of four): the window
// starts and the offsets.
struct Positions8
{
    __m128i whole0, whole1;
    __m256 offset;
};

__attribute__ ((target ("avx"), always_inline)) inline Positions8 positions8 (__m256d index0, __m256d index1, __m256d steps) noexcept
{
    const __m256d at0 = _mm256_mul_pd (index0, steps), at1 = _mm256_mul_pd (index1, steps);
    Positions8 p;
    p.whole0 = _mm256_cvttpd_epi32 (at0);
    p.whole1 = _mm256_cvttpd_epi32 (at1);
    const __m128 offset0 = _mm256_cvtpd_ps (_mm256_sub_pd (at0, _mm256_cvtepi32_pd (p.whole0)));
    const __m128 offset1 = _mm256_cvtpd_ps (_mm256_sub_pd (at1, _mm256_cvtepi32_pd (p.whole1)));
    p.offset = _mm256_insertf128_ps (_mm256_castps128_ps256 (offset0), offset1, 1);
    return p;
}

__attribute__ ((target ("avx"))) void interpolate8 (const float* base, int first, double step, float* out, int n) noexcept
{
    __m256d index0 = _mm256_setr_pd ((double) first, (double) first + 1.0, (double) first + 2.0, (double) first + 3.0);
    __m256d index1 = _mm256_add_pd (index0, _mm256_set1_pd (4.0));
    const __m256d eight = _mm256_set1_pd (8.0), steps = _mm256_set1_pd (step);
    alignas (16) int s[8];
    for (int i = 0; i < n; i += 8)
    {
        const auto p = positions8 (index0, index1, steps);
        _mm_store_si128 ((__m128i*) s, p.whole0);
        _mm_store_si128 ((__m128i*) (s + 4), p.whole1);
        __m256 w[5];
        gatherTaps (base, s, w);
        const Lanes8 w0 = (Lanes8) w[0], w1 = (Lanes8) w[1], w2 = (Lanes8) w[2], w3 = (Lanes8) w[3], w4 = (Lanes8) w[4];
        const Lanes8 offset = (Lanes8) p.offset;
        Lanes8 y;
        lagrangeInto (y, w0, w1, w2, w3, w4, offset);
        _mm256_storeu_ps (out + i, (__m256) y);
        index0 = _mm256_add_pd (index0, eight);
        index1 = _mm256_add_pd (index1, eight);
    }
}

using Interpolate8 = void (*) (const float*, int, double, float*, int) noexcept;

// The widest the processor runs, chosen once.
const Interpolate8 interpolateEight = [] () -> Interpolate8 {
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx"))
        return interpolate8;
    return nullptr;
}();


#endif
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

void Voice::renderRaw (float* out, int n) noexcept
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
        int i = 0;
#if defined(__SSE2__)
        // Windows past the input's end only happen through rounding at its very end.
        if ((double) (position + n - 1) * step < (double) lastStart)
        {
            if (interpolateEight != nullptr)
            {
                i = n & ~7;
                interpolateEight (base, position, step, out, i);
            }
            const int fours = (n - i) & ~3;
            interpolate4 (base, position + i, step, out + i, fours);
            i += fours;
        }
#endif
        for (; i < n; ++i)
        {
            const double at = (double) (position + i) * step;
            const int whole = (int) at;
            out[i] = lagrangeAt (base + std::min (whole, lastStart), (float) (at - (double) whole));
        }
    }
    position += n;
}

namespace
{
constexpr int mixChunk = 256;
constexpr int lanes = 4;
constexpr int groupVoices = 2 * lanes; // two sets of lanes, computed side by side

// What a lane of four voices applies to each raw sample, in a voice's order: pad gain,
// master volume, high-pass, low-pass, then velocity gain times the release level. A
// lane without a step gets its identity (times one, a filter passing its input), which
// changes nothing; a lane without a voice computes on zeros.
struct LaneSteps
{
    Lanes padGain, volume, hp[5], lp[5], gain, release;
};

// What changes as the lanes run: the filters' state and the release level.
struct LaneState
{
    Lanes hpState[2], lpState[2], level;
};

inline Lanes biquadStep (Lanes x, const Lanes* c, Lanes* state) noexcept
{
    const Lanes y = (x * c[0]) + state[0];
    state[0] = (x * c[1]) - (y * c[3]) + state[1];
    state[1] = (x * c[2]) - (y * c[4]);
    return y;
}

template <bool effects>
__attribute__ ((always_inline)) inline Lanes laneStep (Lanes x, const LaneSteps& s, LaneState& t) noexcept
{
    if constexpr (effects)
    {
        x = x * s.padGain;
        x = x * s.volume;
        x = biquadStep (x, s.hp, t.hpState);
        x = biquadStep (x, s.lp, t.lpState);
    }
    t.level = t.level * s.release;
    return x * s.gain * t.level;
}

#if defined(__SSE2__)
// Samples i..i+3 of four rows through their lanes' steps, in place.
template <bool effects>
__attribute__ ((always_inline)) inline void stepFour (float* const* rows, int i, const LaneSteps& s, LaneState& t) noexcept
{
    __m128 x0 = _mm_load_ps (rows[0] + i), x1 = _mm_load_ps (rows[1] + i);
    __m128 x2 = _mm_load_ps (rows[2] + i), x3 = _mm_load_ps (rows[3] + i);
    _MM_TRANSPOSE4_PS (x0, x1, x2, x3); // now one sample of the four voices each
    x0 = (__m128) laneStep<effects> ((Lanes) x0, s, t);
    x1 = (__m128) laneStep<effects> ((Lanes) x1, s, t);
    x2 = (__m128) laneStep<effects> ((Lanes) x2, s, t);
    x3 = (__m128) laneStep<effects> ((Lanes) x3, s, t);
    _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
    _mm_store_ps (rows[0] + i, x0);
    _mm_store_ps (rows[1] + i, x1);
    _mm_store_ps (rows[2] + i, x2);
    _mm_store_ps (rows[3] + i, x3);
}
#endif

// rows[0..4 * sets)[0..n) of four or eight voices through their steps, in place. Two
// sets run in one loop: a filter's step waits for the one before, so two independent
// chains keep the processor busy.
template <bool effects, int sets>
void applyLaneSteps (float (*rows)[mixChunk], int n, const LaneSteps* s, LaneState* t) noexcept
{
    float* const first[lanes] = { rows[0], rows[1], rows[2], rows[3] };
    float* const second[lanes] = { rows[4], rows[5], rows[6], rows[7] };
    // Local copies, so the filters' state stays in registers rather than being read
    // back after every store to the rows.
    LaneState a = t[0], b = t[sets - 1];
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        stepFour<effects> (first, i, s[0], a);
        if constexpr (sets == 2)
            stepFour<effects> (second, i, s[1], b);
    }
#endif
    for (; i < n; ++i)
        for (int set = 0; set < sets; ++set)
        {
            float* const* r = set == 0 ? first : second;
            const Lanes x = laneStep<effects> (Lanes { r[0][i], r[1][i], r[2][i], r[3][i] }, s[set], set == 0 ? a : b);
            for (int l = 0; l < lanes; ++l)
                r[l][i] = x[l];
        }
    t[0] = a;
    if constexpr (sets == 2)
        t[1] = b;
}

// left[i] += (y[i] * gain) * panLeft and right[i] += (y[i] * gain) * panRight, either
// side null for none: a voice's gain and pan in one pass over its samples.
void addPanned (float* left, float* right, const float* y, float gain, float panLeft, float panRight, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps (gain), l = _mm_set1_ps (panLeft), r = _mm_set1_ps (panRight);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_mul_ps (_mm_loadu_ps (y + i), g);
        if (left != nullptr)
            _mm_storeu_ps (left + i, _mm_add_ps (_mm_loadu_ps (left + i), _mm_mul_ps (x, l)));
        if (right != nullptr)
            _mm_storeu_ps (right + i, _mm_add_ps (_mm_loadu_ps (right + i), _mm_mul_ps (x, r)));
    }
#endif
    for (; i < n; ++i)
    {
        const float x = y[i] * gain;
        if (left != nullptr)
            left[i] += x * panLeft;
        if (right != nullptr)
            right[i] += x * panRight;
    }
}

// Up to eight voices, all heard, mixed n samples on.
void mixLanes (const VoiceOutput* const* outs, int count, int n) noexcept
{
    alignas (16) float rows[groupVoices][mixChunk];
    const Lanes one = { 1.0f, 1.0f, 1.0f, 1.0f }, zero = {};
    const Lanes passing[5] = { one, zero, zero, zero, zero };
    const int sets = count > lanes ? 2 : 1;

    for (int done = 0; done < n;)
    {
        const int m = std::min (mixChunk, n - done);
        int made[groupVoices] = {};
        bool any = false, effects = false, releasing = false;
        LaneSteps s[2];
        LaneState t[2];
        for (int k = 0; k < 2; ++k)
        {
            auto& set = s[k];
            set.padGain = set.volume = set.gain = set.release = one;
            for (int c = 0; c < 5; ++c)
                set.hp[c] = set.lp[c] = passing[c];
            t[k].hpState[0] = t[k].hpState[1] = t[k].lpState[0] = t[k].lpState[1] = zero;
            t[k].level = one;
        }

        for (int i = 0; i < lanes * sets; ++i)
        {
            auto& set = s[i / lanes];
            auto& state = t[i / lanes];
            const int l = i % lanes;
            if (i < count)
            {
                Voice& v = *outs[i]->voice;
                made[i] = v.ended() ? 0 : std::min (m, v.length - v.position);
                if (made[i] > 0)
                {
                    v.renderRaw (rows[i], made[i]);
                    any = true;
                    set.gain[l] = v.gain;
                    if (v.releasing)
                    {
                        releasing = true;
                        state.level[l] = v.level;
                        set.release[l] = v.releaseCoefficient;
                    }
                    if (v.effects && (v.applyGain || v.applyVolume || v.highPass || v.lowPass))
                    {
                        effects = true;
                        if (v.applyGain)
                            set.padGain[l] = v.padGain;
                        if (v.applyVolume)
                            set.volume[l] = v.volume;
                        for (int k = 0; k < 5 && v.highPass; ++k)
                            set.hp[k][l] = v.highPassCoefficients[k];
                        for (int k = 0; k < 5 && v.lowPass; ++k)
                            set.lp[k][l] = v.lowPassCoefficients[k];
                        for (int k = 0; k < 2; ++k)
                        {
                            state.hpState[k][l] = v.highPassState[k];
                            state.lpState[k][l] = v.lowPassState[k];
                        }
                    }
                }
            }
            std::fill (rows[i] + made[i], rows[i] + m, 0.0f);
        }
        if (! any)
            return;

        // Without filters or release, the velocity gain goes with the pan below.
        const bool stepped = effects || releasing;
        if (effects)
            sets == 2 ? applyLaneSteps<true, 2> (rows, m, s, t) : applyLaneSteps<true, 1> (rows, m, s, t);
        else if (releasing)
            sets == 2 ? applyLaneSteps<false, 2> (rows, m, s, t) : applyLaneSteps<false, 1> (rows, m, s, t);

        for (int i = 0; i < count; ++i)
        {
            if (made[i] <= 0)
                continue;
            Voice& v = *outs[i]->voice;
            const auto& state = t[i / lanes];
            const int l = i % lanes;
            if (v.releasing)
                v.level = state.level[l];
            for (int k = 0; k < 2 && v.effects; ++k)
            {
                if (v.highPass)
                    v.highPassState[k] = state.hpState[k][l];
                if (v.lowPass)
                    v.lowPassState[k] = state.lpState[k][l];
            }
            addPanned (outs[i]->left != nullptr ? outs[i]->left + done : nullptr,
                       outs[i]->right != nullptr ? outs[i]->right + done : nullptr,
                       rows[i], stepped ? 1.0f : v.gain, v.panLeft, v.panRight, made[i]);
        }
        done += m;
    }
}
} // namespace

void mixVoices (const VoiceOutput* voices, int count, int n) noexcept
{
    if (n <= 0)
        return;
    const VoiceOutput* group[groupVoices];
    int grouped = 0;
    for (int i = 0; i < count; ++i)
    {
        auto& out = voices[i];
        Voice& v = *out.voice;
        if (out.left == nullptr && out.right == nullptr)
        {
            // A stolen voice nobody hears has nothing left to fade.
            if (v.stolen)
                v.position = v.length;
            else
                v.skip (std::min (n, v.length - v.position));
            continue;
        }
        if (v.ended())
            continue;
        group[grouped++] = &out;
        if (grouped == groupVoices)
        {
            mixLanes (group, grouped, n);
            grouped = 0;
        }
    }
    if (grouped > 0)
        mixLanes (group, grouped, n);
}

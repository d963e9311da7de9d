#include "Voice.h"

#include <algorithm>
#include <cstring>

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
    for (int i = 0; i < n; ++i)
        x[i] *= factor;
}
} // namespace

void Voice::resetState() noexcept
{
    position = 0;
    level = 1.0f;
    releasing = false;
    stolen = false;
    subPosition = 1.0;
    pushed = 0;
    highPassState[0] = highPassState[1] = 0.0f;
    lowPassState[0] = lowPassState[1] = 0.0f;
}

void Voice::render (float* out, int n) noexcept
{
    n = std::min (n, length - position);
    if (n <= 0)
        return;

    if (speed == 1.0f)
    {
        std::memcpy (out, input + position, sizeof (float) * (size_t) n);
    }
    else
    {
        // The interpolator takes in one input sample each time its position passes a
        // whole sample, zeros once the input has ended; its window is the last five.
        const float* base = input - leadingZeros;
        const int lastWindow = inputLength + 5; // from here on the window holds only zeros
        const double step = (double) speed;
        double pos = subPosition;
        int p = pushed;
        for (int i = 0; i < n; ++i)
        {
            while (pos >= 1.0)
            {
                ++p;
                pos -= 1.0;
            }
            out[i] = lagrange (base + std::min (p, lastWindow) - 1, (float) pos);
            pos += step;
        }
        subPosition = pos;
        pushed = p;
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

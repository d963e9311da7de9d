#pragma once

#include <cmath>
#include <cstdint>

// The fades a trigger applies to its cut, sample by sample, so a cut can be faded a
// piece at a time with the same result as all at once.
struct CutFades
{
    int length = 0;                   // the cut's samples
    int fadeIn = 0;                   // the fade-in's slope length (0: none)
    int fadeOut = 0, fadeOutFrom = 0; // the fade-out's slope length and first sample
    bool triggerFade = false;         // the 128-sample fade of a live trigger's end

    // Fades cut[from..to) (cut is the whole cut's first sample).
    void apply (float* cut, int from, int to) const noexcept;
};

// One sounding trigger: one-shot, ended by its last sample (or, once stolen for a
// newer trigger, by its fade). Everything the trigger decided is fixed in it; the
// samples are computed as the voice plays, a block at a time, exactly as a pad's
// whole render would compute them.
struct Voice
{
    // Samples before input[0] and after its end that the voice storage keeps at
    // zero, so the interpolator reads its window without bounds checks.
    static constexpr int leadingZeros = 4;
    static constexpr int trailingZeros = 8;

    // What the trigger fixed.
    const float* input = nullptr; // the faded cut (live) or a whole render (offline)
    int inputLength = 0;
    // A live voice copies its cut from the pad's slot as it plays, a little ahead of what
    // it reads, so a trigger costs no more than its first block; whoever writes a slot in
    // place first has the voices reading it finish their copies (finishCopy) under the
    // voice lock.
    const float* source = nullptr; // the cut's first sample in the slot; null once copied
    int copied = 0;                // samples of input copied and faded so far
    CutFades fades;
    int length = 0;               // output samples in all
    float speed = 1.0f;           // input samples per output sample
    bool effects = false;         // gains and filters (off under bypass)
    bool applyGain = false, applyVolume = false;
    float padGain = 1.0f, volume = 1.0f;
    bool highPass = false, lowPass = false;
    float highPassCoefficients[5] {}, lowPassCoefficients[5] {}; // b0 b1 b2 a1 a2

    float gain = 1.0f;
    float panAngle = 0.0f;
    int bus = 0;
    int chokeGroup = 0;
    float releaseCoefficient = 1.0f;

    // As it plays.
    int position = 0;
    float level = 1.0f;
    bool releasing = false;
    bool stolen = false; // released to make room; ends once its fade is inaudible

    // The equal-power gains of panAngle (0 hard left, pi/2 hard right), kept with
    // it so the mixer does not take a cosine and a sine for every sample.
    float panLeft = 1.0f;
    float panRight = 0.0f;

    void setPanAngle (float angle)
    {
        panAngle = angle;
        panLeft = std::cos (angle);
        panRight = std::sin (angle);
    }

    // Starts the voice at its first sample, with its filters at rest.
    void resetState() noexcept;

    // Writes the next n samples of the pitched cut (before gains, filters, velocity,
    // release and pan) and moves on by n; n never passes the voice's end. mixVoices
    // applies the rest.
    void renderRaw (float* out, int n) noexcept;

    // Moves on by n without computing anything (a voice nobody hears).
    void skip (int n) noexcept
    {
        position += n;
        copyInputFor (0);
    }

    // Copies up to budget more samples of the cut (the slot is about to change) and
    // returns how many it copied; none once the copy is complete.
    int finishCopy (int budget) noexcept
    {
        const int before = copied;
        if (source != nullptr)
            copyInput (budget >= inputLength - copied ? inputLength : copied + budget);
        return copied - before;
    }
    // Whether the voice still reads from the slot samples [begin, end).
    bool readsFrom (const float* begin, const float* end) const noexcept
    {
        return source != nullptr && source >= begin && source < end;
    }

    bool ended() const noexcept { return position >= length || (stolen && level < 1.0e-5f); }

    // Pool bookkeeping: where the voice's storage starts, how much it has, and when
    // it started (a larger number is a newer voice).
    int storageOffset = 0;
    int storageSize = 0;
    std::uint64_t startOrder = 0;

    // The filters' state (transposed direct form II), kept by mixVoices.
    float highPassState[2] {}, lowPassState[2] {};

private:
    // Copies (and fades) the input up to sample end.
    void copyInput (int end) noexcept;
    // Copies what the next n outputs read.
    void copyInputFor (int n) noexcept;
};

// One voice and the stereo pair it plays into (null: nobody hears it; it only moves on).
struct VoiceOutput
{
    Voice* voice = nullptr;
    float* left = nullptr;
    float* right = nullptr;
};

// Mixes the next n samples of each voice into its pair (the pointers are at the first
// of the n samples): the voice's samples with its gains and filters, times velocity and
// release, panned. Voices are computed eight at a time, one to a lane, each lane doing
// exactly the operations of a voice alone.
void mixVoices (const VoiceOutput* voices, int count, int n) noexcept;

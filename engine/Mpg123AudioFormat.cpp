#include "Mpg123AudioFormat.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>

namespace
{
void initialiseLibrary()
{
    // Needed once per process before version 1.27, harmless after.
    static std::once_flag once;
    std::call_once (once, [] { mpg123_init(); });
}

// libmpg123 reads through these, so any juce::InputStream can be decoded.
mpg123_ssize_t readStream (void* handle, void* buffer, size_t bytes)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    // JUCE streams count in int, so a larger request is capped; the decoder is told how much it
    // really got.
    const auto wanted = (int) std::min (bytes, (size_t) std::numeric_limits<int>::max());
    return (mpg123_ssize_t) stream->read (buffer, wanted);
}

// Follows the lseek convention: returns the new absolute position, or -1 on failure.
off_t seekStream (void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream->getPosition();
    else if (whence == SEEK_END)
    {
        const auto total = stream->getTotalLength();
        // A negative total means the length is unknown, so seeking from the end is impossible.
        if (total < 0)
            return -1;
        target += total;
    }
    if (target < 0 || ! stream->setPosition (target))
        return -1;
    return (off_t) stream->getPosition();
}

// Owns the decoder handle and, through its base class, the stream.
class Mpg123Reader : public juce::AudioFormatReader
{
public:
    Mpg123Reader (juce::InputStream* stream, mpg123_handle* decoder, long rate, int channels, juce::int64 length)
        : juce::AudioFormatReader (stream, "MP3 file"), handle (decoder)
    {
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    ~Mpg123Reader() override
    {
        // The base class deletes the stream after this body has run, so the decoder is closed
        // while its stream still exists.
        mpg123_close (handle);
        mpg123_delete (handle);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const int channels = (int) numChannels;
        // A sequential read skips the seek. After a failed seek position is -1, so the loop below
        // is skipped, the block is silent and the next request seeks again.
        if (startSampleInFile != position)
        {
            const auto reached = mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET);
            position = reached < 0 ? -1 : (juce::int64) reached;
        }

        int written = 0;
        while (written < numSamples && position == startSampleInFile + written)
        {
            // The buffer's 4096 floats hold 2048 stereo frames or 4096 mono ones, so longer
            // requests take several passes.
            const int frames = std::min (numSamples - written, (int) (sizeof (decoded) / sizeof (float)) / channels);
            size_t bytes = 0;
            const int result = mpg123_read (handle, reinterpret_cast<unsigned char*> (decoded),
                                            (size_t) (frames * channels) * sizeof (float), &bytes);
            const int got = (int) (bytes / (sizeof (float) * (size_t) channels));
            for (int c = 0; c < numDestChannels; ++c)
                if (auto* dest = destChannels[c])
                {
                    // JUCE passes float destinations as int pointers when usesFloatingPointData is
                    // set.
                    auto* out = reinterpret_cast<float*> (dest) + startOffsetInDestBuffer + written;
                    // Extra destination channels repeat the file's last one: a mono file read into
                    // two channels gives the same signal in both.
                    const int from = std::min (c, channels - 1);
                    for (int i = 0; i < got; ++i)
                        out[i] = decoded[i * channels + from];
                }
            written += got;
            position += got;
            // A format change mid-stream (a spliced file) ends the readable part: the
            // caller asked for one layout and would get another.
            if (got == 0 || (result != MPG123_OK && result != MPG123_DONE))
                break;
            // The end can be reported along with the last samples, so this test comes after they
            // are counted.
            if (result == MPG123_DONE)
                break;
        }

        // What the stream could not give reads as silence.
        for (int c = 0; c < numDestChannels; ++c)
            if (auto* dest = destChannels[c])
                std::memset (reinterpret_cast<float*> (dest) + startOffsetInDestBuffer + written, 0,
                             sizeof (float) * (size_t) (numSamples - written));
        return true;
    }

private:
    mpg123_handle* handle;
    // The frame the decoder delivers next, or -1 when a seek failed.
    juce::int64 position = 0;
    float decoded[4096];
};
} // namespace

Mpg123AudioFormat::Mpg123AudioFormat() : juce::AudioFormat ("MP3 file", ".mp3") {}

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    // The MPEG rates 32000, 44100 and 48000 with their halves and quarters, such as 22050 and
    // 11025 for 44100.
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths() { return { 32 }; }

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    initialiseLibrary();

    mpg123_handle* handle = mpg123_new (nullptr, nullptr);
    auto fail = [&]() -> juce::AudioFormatReader* {
        if (handle != nullptr)
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    };
    if (handle == nullptr)
        return fail();

    mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    // Any rate and layout the file has, always as 32-bit floats.
    mpg123_format_none (handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates (&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (mpg123_replace_reader_handle (handle, readStream, seekStream, nullptr) != MPG123_OK
        || mpg123_open_handle (handle, sourceStream) != MPG123_OK)
        return fail();

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0
        || channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32)
        return fail();
    // Fix the format: a later frame of another layout ends the stream instead of
    // switching what the reader delivers.
    mpg123_format_none (handle);
    mpg123_format (handle, rate, channels, MPG123_ENC_FLOAT_32);

    // The length comes from the Info tag, or from the file's size without one, so opening
    // a long file never reads it through. A scan would, and on a file cut short of what its
    // tag promises libmpg123 then drops the whole gapless trim, the encoder's delay at the
    // start included. A file without the tag has no trim to lose but only an estimate,
    // which a changing bit rate throws off: a short one is scanned for its exact length.
    long encoderDelay = -1;
    double unused = 0.0;
    const bool tagged = mpg123_getstate (handle, MPG123_ENC_DELAY, &encoderDelay, &unused) == MPG123_OK
                        && encoderDelay >= 0;
    constexpr off_t shortStream = 1 << 20; // samples: under half a minute at 44100 Hz
    if (! tagged)
    {
        const auto estimate = mpg123_length (handle);
        if (estimate >= 0 && estimate < shortStream && mpg123_scan (handle) != MPG123_OK)
            return fail();
    }
    const auto length = mpg123_length (handle);
    if (length <= 0 || mpg123_seek (handle, 0, SEEK_SET) != 0)
        return fail();

    return new Mpg123Reader (sourceStream, handle, rate, channels, (juce::int64) length);
}

// MP3 imports: decoded without the encoder's delay, so the sound lands where the
// source's did, and damaged frames never read outside the decoder's buffers.
#include <gtest/gtest.h>
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <cmath>

using namespace testing_helpers;

namespace
{
juce::File scratch()
{
    auto dir = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("mp3-fixtures");
    dir.createDirectory();
    return dir;
}

struct Engine
{
    Engine() { p.prepareToPlay (44100.0, 64); }
    Pad& pad (int i) { return *p.pads[(size_t) i]; }
    PelmoraAudioProcessor p;
};

// The lag (in samples, b against a) at which the two signals line up best.
int bestLag (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int maxLag)
{
    int best = 0;
    double bestSum = -1.0e30;
    const int n = std::min (a.getNumSamples(), b.getNumSamples());
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int i = std::max (0, -lag); i < n && i + lag < n; ++i)
            sum += (double) a.getSample (0, i) * b.getSample (0, i + lag);
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

double rmsDb (const juce::AudioBuffer<float>& b)
{
    return 20.0 * std::log10 (std::max (1.0e-9f, b.getRMSLevel (0, 0, b.getNumSamples())));
}
} // namespace

TEST (Mp3Import, EncodedKicksLandWhereTheSourceDidAtItsLevel)
{
    // Two independent encoders, both through LAME: ffmpeg at constant bit rates
    // ("-b:a"), sox at variable ones (a negative -C is a quality). Both write the
    // header that announces the encoder's delay and padding.
    struct Case { int rate; int channels; bool ffmpeg; const char* setting; const char* name; };
    const Case cases[] = {
        { 44100, 1, true, "192k", "44k-mono-cbr" },  { 44100, 2, true, "192k", "44k-stereo-cbr" },
        { 44100, 1, false, "-2.2", "44k-mono-vbr" }, { 48000, 2, false, "-4.2", "48k-stereo-vbr" },
        { 48000, 1, true, "128k", "48k-mono-cbr" },
    };
    const auto dir = scratch();
    for (const auto& c : cases)
    {
        // 20 ms of silence, then a falling sine kick.
        const auto wav = dir.getChildFile (juce::String (c.name) + ".wav");
        const auto mp3 = dir.getChildFile (juce::String (c.name) + ".mp3");
        ASSERT_TRUE (runTool ({ "sox", "-D", "-n", "-r", juce::String (c.rate), "-c", juce::String (c.channels), "-b", "16",
                                wav.getFullPathName(), "synth", "0.3", "sine", "150-45", "fade", "q", "0.002", "0.3", "0.25",
                                "pad", "0.02", "0.05", "vol", "0.7" })) << c.name;
        const auto encoded = c.ffmpeg ? runTool ({ "ffmpeg", "-v", "error", "-y", "-i", wav.getFullPathName(), "-c:a", "libmp3lame",
                                                   "-b:a", c.setting, mp3.getFullPathName() })
                                      : runTool ({ "sox", "-D", wav.getFullPathName(), "-C", c.setting, mp3.getFullPathName() });
        ASSERT_TRUE (encoded) << c.name;

        Engine e;
        e.pad (0).importSample (wav, false);
        e.pad (1).importSample (mp3, false);
        const auto& source = e.pad (0).currentSample();
        const auto& decoded = e.pad (1).currentSample();
        ASSERT_EQ (decoded.getNumSamples(), 16384) << c.name;
        EXPECT_GT (decoded.getMagnitude (0, 0, 16384), 0.3f) << c.name;
        EXPECT_LE (std::abs (bestLag (source, decoded, 1200)), 16) << c.name;
        EXPECT_NEAR (rmsDb (decoded), rmsDb (source), 0.5) << c.name;
    }
}

TEST (Mp3Import, TheExtensionIsMatchedWithCaseIgnored)
{
    const auto dir = scratch();
    const auto lower = dir.getChildFile ("tone.mp3");
    ASSERT_TRUE (runTool ({ "sox", "-D", "-n", "-r", "44100", "-c", "1", lower.getFullPathName(),
                            "synth", "0.5", "sine", "300-3000", "vol", "0.5" }));
    const auto upper = dir.getChildFile ("TONE.Mp3");
    ASSERT_TRUE (lower.copyFileTo (upper));

    Engine e;
    e.pad (0).importSample (lower, false);
    e.pad (1).importSample (upper, false);
    const auto& a = e.pad (0).currentSample();
    const auto& b = e.pad (1).currentSample();
    EXPECT_GT (a.getMagnitude (0, 2000, 10000), 0.2f);
    for (int k = 0; k < 16384; ++k)
        ASSERT_EQ (a.getSample (0, k), b.getSample (0, k)) << k;
}

// A kick encoded by ffmpeg at 64 kbit/s and cut to 55 % of its bytes, so its Info tag
// promises more frames than the file holds. It must start where ffmpeg's decode of the
// same bytes starts, without the encoder's delay in front.
TEST (Mp3Import, ACutFileStartsOnTimeAsFfmpegDecodesIt)
{
    const auto input = juce::File (PELMORA_SOURCE_DIR).getChildFile ("tests/fuzz/regressions/import/import-mp3-cut-short-of-its-tag.bin");
    juce::MemoryBlock data;
    ASSERT_TRUE (input.loadFileAsData (data));
    ASSERT_EQ ((int) static_cast<const char*> (data.getData())[0], 4); // ".mp3"
    const auto mp3 = scratch().getChildFile ("cut.mp3");
    ASSERT_TRUE (mp3.replaceWithData (static_cast<const char*> (data.getData()) + 1, data.getSize() - 1));

    const auto raw = scratch().getChildFile ("cut-ffmpeg.f32");
    ASSERT_TRUE (runTool ({ "ffmpeg", "-v", "error", "-y", "-i", mp3.getFullPathName(), "-f", "f32le", "-ac", "1",
                            raw.getFullPathName() }));
    juce::MemoryBlock decodedBytes;
    ASSERT_TRUE (raw.loadFileAsData (decodedBytes));
    const int n = (int) (decodedBytes.getSize() / sizeof (float));
    ASSERT_GT (n, 4000);
    ASSERT_LT (n, 16384);
    juce::AudioBuffer<float> reference (1, 16384);
    reference.clear();
    reference.copyFrom (0, 0, static_cast<const float*> (decodedBytes.getData()), n);

    Engine e;
    e.pad (0).importSample (mp3, false);
    const auto& decoded = e.pad (0).currentSample();
    ASSERT_EQ (decoded.getNumSamples(), 16384);
    EXPECT_EQ (bestLag (reference, decoded, 1200), 0);
    // Two decoders of one stream: the same samples up to rounding (short of the last
    // two frames, where the cut falls and each decoder ends in its own way).
    float worst = 0.0f;
    for (int k = 0; k < n - 2 * 1152; ++k)
        worst = std::max (worst, std::abs (decoded.getSample (0, k) - reference.getSample (0, k)));
    EXPECT_LT (worst, 1.0e-3f);
    EXPECT_GT (decoded.getMagnitude (0, 0, n), 0.3f);
    EXPECT_EQ (decoded.getMagnitude (0, n + 1200, 16384 - n - 1200), 0.0f);
}

// An import reads the pad's 16384 samples and no more: opening a long MP3 must not
// read it through.
TEST (Mp3Import, ALongFileIsReadOnlyAsFarAsThePadNeeds)
{
    auto bytesReadSoFar = [] {
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/io").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith ("rchar:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        return (juce::int64) -1;
    };
    const auto mp3 = scratch().getChildFile ("two-minutes.mp3");
    ASSERT_TRUE (runTool ({ "sox", "-D", "-n", "-r", "48000", "-c", "2", "-C", "128.9", mp3.getFullPathName(),
                            "synth", "120", "sine", "440", "vol", "0.5" }));
    ASSERT_GT (mp3.getSize(), 1900000);

    Engine e;
    const auto before = bytesReadSoFar();
    ASSERT_GE (before, 0);
    e.pad (0).importSample (mp3, false);
    const auto read = bytesReadSoFar() - before;
    // The pad needs some 6 kB; the bound leaves room for what other threads of the
    // process read meanwhile, far below the whole file.
    EXPECT_LT (read, 400000) << read << " bytes of " << mp3.getSize();
    // 0.37 s of the tone at the pad's rate, all of it sounding.
    const auto& slot = e.pad (0).currentSample();
    ASSERT_EQ (slot.getNumSamples(), 16384);
    EXPECT_GT (slot.getRMSLevel (0, 2000, 14384), 0.3f);
}

// Inputs that once made a decoder read out of bounds: each imports as sound or
// not at all, always finite, never outside the decoder's memory (the sanitizer
// builds run this too).
TEST (Mp3Import, DamagedFramesFromTheRegressionFolderImportSafely)
{
    const auto folder = juce::File (PELMORA_SOURCE_DIR).getChildFile ("tests/fuzz/regressions/import");
    const auto inputs = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (inputs.isEmpty());
    Engine e;
    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data));
        ASSERT_GT (data.getSize(), 1u);
        // The fuzz format: the first byte picks the extension.
        static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
        const auto selector = (unsigned char) data[0];
        const auto file = scratch().getChildFile ("damaged" + juce::String (extensions[selector % 5]));
        ASSERT_TRUE (file.replaceWithData (static_cast<const char*> (data.getData()) + 1, data.getSize() - 1));
        e.pad (2).importSample (file, false);
        const auto& slot = e.pad (2).currentSample();
        for (int k = 0; k < slot.getNumSamples(); ++k)
            ASSERT_TRUE (std::isfinite (slot.getSample (0, k))) << input.getFileName() << " " << k;
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            alert->exitModalState (0);
}

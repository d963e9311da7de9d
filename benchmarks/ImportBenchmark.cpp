// Sample import from a long file at another rate: it must read only what the pad's
// 16384 samples need, so a ten-minute recording imports as fast as a one-shot.
#include <benchmark/benchmark.h>
#include "PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Bytes this process has read through system calls so far.
long long bytesReadSoFar()
{
    std::ifstream io ("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// A ten-minute 16-bit mono WAV at 96 kHz: two seconds of a tone, then silence left as a
// hole in the file, so it costs no disk space.
juce::File tenMinutesAt96k()
{
    constexpr int rate = 96000;
    constexpr juce::uint32 frames = 600u * rate;
    const auto file = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("ten-minutes-96k.wav");
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    const juce::uint32 dataBytes = frames * 2;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (rate);
    out.writeInt (rate * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < 2 * rate; ++i)
        out.writeShort ((short) std::lround (16000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate)));
    out.flush();
    const auto size = (off_t) (44 + (juce::int64) dataBytes);
    if (truncate (file.getFullPathName().toRawUTF8(), size) != 0)
        return {};
    return file;
}

// Counts what one import of the file reads, then times imports of it; the file is
// deleted at the end.
void timeImports (benchmark::State& state, const juce::File& file)
{
    PelmoraAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    auto& pad = *p.pads[0];

    const auto before = bytesReadSoFar();
    pad.importSample (file, false);
    state.counters["bytes_read"] = (double) (bytesReadSoFar() - before);
    state.counters["file_bytes"] = (double) file.getSize();

    for (auto _ : state)
        pad.importSample (file, false);
    file.deleteFile();
}
} // namespace

static void BM_ImportTenMinutesAt96k (benchmark::State& state)
{
    const auto file = tenMinutesAt96k();
    if (file == juce::File())
    {
        state.SkipWithError ("could not write the file");
        return;
    }
    timeImports (state, file);
}
BENCHMARK (BM_ImportTenMinutesAt96k)->Unit (benchmark::kMillisecond);

// An hour-long MP3 (128 kbit/s, 57.6 MB) written by sox: opening it and importing the
// pad's 16384 samples must read only the first few frames, not the hour.
static void BM_ImportHourLongMp3 (benchmark::State& state)
{
    const auto file = juce::File (std::getenv ("PELMORA_DATA_ROOT")).getChildFile ("hour-long.mp3");
    juce::ChildProcess sox;
    if (! sox.start (juce::StringArray { "sox", "-D", "-n", "-r", "44100", "-c", "1", "-C", "128.9", file.getFullPathName(),
                                         "synth", "3600", "sine", "440", "vol", "0.5" })
        || ! sox.waitForProcessToFinish (600000) || sox.getExitCode() != 0 || ! file.existsAsFile())
    {
        state.SkipWithError ("sox could not write the file");
        return;
    }
    timeImports (state, file);
}
BENCHMARK (BM_ImportHourLongMp3)->Unit (benchmark::kMillisecond);

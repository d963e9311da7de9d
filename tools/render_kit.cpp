// Renders every generator of a model container through the instrument's own
// generation pipeline, plus a 1-step and a 10-step variation of the first kick,
// to WAV files and one spectrogram contact sheet (PNG) for listening and looking.
//   render_kit [container] [output folder] [latents per kind]
#include <JuceHeader.h>

#include "DataFolders.h"
#include "Model.h"
#include "FrequencyTransforms.h"
#include "Tables.h"

#include <cmath>

namespace
{
// Keeps each sample in memory after its WAV is written, because the contact sheet can only be
// sized once the total is known; the name serves as both file name and caption.
struct Rendered
{
    juce::String name;
    juce::AudioBuffer<float> sample;
};

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& sample)
{
    // A FileOutputStream opens an existing file positioned at its end, so an old render must go
    // first or the new data would be appended.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 44100.0, 1, 24, {}, 0));
    // The writer takes ownership of the stream only when creation succeeds; on failure it still
    // belongs to this function.
    if (writer == nullptr)
    {
        delete stream;
        return;
    }
    writer->writeFromAudioSampleBuffer (sample, 0, sample.getNumSamples());
}

// One spectrogram tile: time across, log frequency up, 80 dB of range.
void drawSpectrogram (juce::Graphics& g, juce::Rectangle<int> area, const juce::AudioBuffer<float>& sample)
{
    // n must stay equal to 2 to the FFT order below (2^10 = 1024).
    constexpr int n = 1024, hop = 128;
    std::vector<float> window (n);
    makeHannWindow (window.data(), n);
    juce::dsp::FFT fft (10);
    // A 16384-sample sound gives (16384 - 1024) / 128 = 120 columns.
    const int frames = std::max (1, (sample.getNumSamples() - n) / hop);
    const auto* data = sample.getReadPointer (0);
    std::vector<float> buffer (2 * n);
    juce::Image tile (juce::Image::RGB, frames, area.getHeight(), true);
    for (int f = 0; f < frames; ++f)
    {
        // The transform works in place on 2 * n floats, so the previous frame's output has to be
        // cleared, including the upper half that the window loop doesn't overwrite.
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int k = 0; k < n; ++k)
            buffer[(size_t) k] = data[f * hop + k] * window[(size_t) k];
        fft.performFrequencyOnlyForwardTransform (buffer.data());
        for (int y = 0; y < area.getHeight(); ++y)
        {
            // Row 0 is the top at 20 kHz. With 118 rows, row 59 is the geometric middle, about 775
            // Hz, which lands in bin 18.
            const double hz = 30.0 * std::pow (20000.0 / 30.0, 1.0 - (double) y / area.getHeight());
            const int bin = juce::jlimit (1, n / 2 - 1, (int) std::round (hz * n / 44100.0));
            // A full-scale sine under a Hann window peaks near n / 4, so dividing by it puts such
            // a tone at about 0 dB.
            const float db = juce::Decibels::gainToDecibels (buffer[(size_t) bin] / (n / 4.0f), -100.0f);
            // -80 dB and below map to 0 (black), 0 dB to 1 (red); -40 dB gives 0.5, a half-bright
            // green.
            const float level = juce::jlimit (0.0f, 1.0f, (db + 80.0f) / 80.0f);
            tile.setPixelAt (f, y, juce::Colour::fromHSV (0.7f - 0.7f * level, 0.9f, level, 1.0f));
        }
    }
    // Stretches the one-pixel-per-frame tile to the area, so every sound fills the same width
    // whatever its length.
    g.drawImage (tile, area.toFloat());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File container = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                          : CommonDataFolder.getChildFile ("model.onnx");
    const juce::File out = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])
                                    : juce::File::getCurrentWorkingDirectory().getChildFile ("rendered-kit");
    // Text that isn't a number parses as 0 and is raised to 1, so the first kick needed for the
    // variations always exists.
    const int perKind = argc > 3 ? juce::jmax (1, juce::String (argv[3]).getIntValue()) : 4;
    out.createDirectory();

    auto model = Model::createForFile (container);
    model->ensureLoaded();
    // Generation must not start until the model's thread has finished.
    while (model->isThreadRunning())
        juce::Thread::sleep (2);
    model->seedNoise (1);

    std::vector<Rendered> rendered;
    const char* styles[] = { "Default", "House-Techno", "HipHop-Trap" };
    // Instruments 0 and 1 run through three genres and the other eleven through one, making 17
    // combinations, or 68 samples at the default of 4 each.
    for (int instrument = 0; instrument <= 12; ++instrument)
        for (int genre = 0; genre < (instrument <= 1 ? 3 : 1); ++genre)
        {
            const int index = ModelIndex::forInstrument (instrument, genre);
            std::vector<float> latent;
            for (int i = 0; i < perKind; ++i)
            {
                Rendered r;
                // Spaces and slashes are stripped because the name becomes a file name, where a
                // slash would act as a folder separator.
                r.name = juce::String (InstrumentNames[instrument]).removeCharacters (" /") + "-" + styles[genre] + "-"
                         + juce::String (i + 1);
                if (! model->generate (r.sample, latent, 1.0f, index))
                {
                    std::fprintf (stderr, "generation failed for model %d\n", index);
                    return 1;
                }
                writeWav (out.getChildFile (r.name + ".wav"), r.sample);
                rendered.push_back (std::move (r));
            }
        }

    // Variations of the first kick.
    for (int steps : { 1, 10 })
    {
        Rendered r;
        r.name = "Variation-of-Kick-" + juce::String (steps) + "-steps";
        // generateVariation changes the buffer it is given, so each step count starts from a fresh
        // copy of the untouched first sample.
        r.sample.makeCopyOf (rendered.front().sample);
        r.sample.setSize (1, 16384, true);
        if (! model->generateVariation (r.sample, steps))
            return 1;
        writeWav (out.getChildFile (r.name + ".wav"), r.sample);
        rendered.push_back (std::move (r));
    }

    constexpr int tileW = 240, tileH = 120, label = 16, columns = 6;
    // Rounds up so a partly filled last row still gets space: 70 samples give 75 / 6 = 12 rows.
    const int rows = ((int) rendered.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * tileW, rows * (tileH + label), true);
    {
        // The inner scope destroys the graphics context, finishing its drawing, before the image
        // is encoded.
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        for (size_t i = 0; i < rendered.size(); ++i)
        {
            // Index 8 falls in column 2, row 1, so x = 480 and y = 136.
            const int x = (int) (i % columns) * tileW, y = (int) (i / columns) * (tileH + label);
            g.setColour (juce::Colours::white);
            g.setFont (12.0f);
            g.drawText (rendered[i].name, x + 2, y, tileW - 4, label, juce::Justification::centredLeft);
            drawSpectrogram (g, { x + 1, y + label, tileW - 2, tileH - 2 }, rendered[i].sample);
        }
    }
    juce::FileOutputStream png (out.getChildFile ("contact-sheet.png"));
    // Rewinding and truncating discards an earlier sheet, since the stream opens at the end of an
    // existing file.
    png.setPosition (0);
    png.truncate();
    juce::PNGImageFormat().writeImageToStream (sheet, png);
    std::printf ("wrote %d samples and contact-sheet.png to %s\n", (int) rendered.size(), out.getFullPathName().toRawUTF8());
    return 0;
}

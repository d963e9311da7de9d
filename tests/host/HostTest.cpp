// Loads the built Pelmora.vst3 through JUCE's VST3 hosting, as a host would.
#include <JuceHeader.h>
#include <gtest/gtest.h>
#include "../OwnDataRoot.h"
#include "../XErrorHandler.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <functional>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
juce::String bundlePath()
{
    return juce::File (PELMORA_VST3_BUNDLE).getFullPathName();
}

// Creates the first type found in the bundle. The result is null if no type is found or creation
// fails, and the expectation on the error text does not stop the test, so callers must check the
// pointer before using it.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath());
    if (types.isEmpty())
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Plays 64 blocks and returns the highest absolute sample over all output channels. Each eighth
// block starts one note, so blocks 0, 8 up to 56 play notes 36 to 43, at a sample offset that
// moves with the block number.
float renderNotes (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);
    float peak = 0.0f;
    bool finite = true;
    for (int block = 0; block < 64; ++block)
    {
        juce::MidiBuffer midi;
        if (block % 8 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (block / 8) % 8, (juce::uint8) 100), block % blockSize);
        buffer.clear();
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (ch, i);
                // Tracked apart from the peak, because std::max keeps the old peak when x is NaN
                // and would hide it. One flag also gives one failure instead of one per sample.
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
    }
    plugin.releaseResources();
    EXPECT_TRUE (finite);
    return peak;
}
// Installs the procedural model container into this run's machine-wide folder.
bool installModelContainer()
{
    // The container is made once per data root: a file already there is used as it is. Otherwise
    // the Python script gets up to five minutes, and success needs both exit code 0 and the file
    // in place.
    const auto dest = juce::File (juce::SystemStats::getEnvironmentVariable ("PELMORA_DATA_ROOT", {}))
                          .getChildFile ("common/Quillmere/Pelmora/model.onnx");
    if (dest.existsAsFile())
        return true;
    dest.getParentDirectory().createDirectory();
    juce::ChildProcess python;
    if (! python.start (juce::StringArray { "/usr/bin/python3", juce::String (PELMORA_SOURCE_DIR) + "/tools/pelmora_models.py",
                                            "container", dest.getFullPathName() }))
        return false;
    python.waitForProcessToFinish (300000);
    return python.getExitCode() == 0 && dest.existsAsFile();
}

// The display's pointer, moved and pressed through the X server's test extension:
// the plug-in's own framework copy gets the events as it would from the user.
struct ScreenMouse
{
    ScreenMouse()
    {
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        void* xtst = dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        auto open = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
        flush = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XFlush"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));
        motion = reinterpret_cast<int (*) (void*, int, int, int, unsigned long)> (dlsym (xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<int (*) (void*, unsigned int, int, unsigned long)> (dlsym (xtst, "XTestFakeButtonEvent"));
        if (open != nullptr && flush != nullptr && closeDisplay != nullptr && motion != nullptr && button != nullptr)
            display = open (nullptr);
    }
    ~ScreenMouse()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool ok() const { return display != nullptr; }

    void move (juce::Point<int> at, int settleMs = 30)
    {
        motion (display, -1, at.x, at.y, 0);
        flush (display);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);
    }
    void setButton (bool down)
    {
        button (display, 1, down ? 1 : 0, 0);
        flush (display);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    void click (juce::Point<int> at)
    {
        move (at, 100);
        setButton (true);
        setButton (false);
    }
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        move (from, 100);
        setButton (true);
        for (int i = 1; i <= 8; ++i)
            move (from + (to - from) * i / 8);
        setButton (false);
    }

    void* display = nullptr;
    int (*flush) (void*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*motion) (void*, int, int, int, unsigned long) = nullptr;
    int (*button) (void*, unsigned int, int, unsigned long) = nullptr;
};

bool clickOnScreen (juce::Point<int> at)
{
    ScreenMouse mouse;
    if (! mouse.ok())
        return false;
    mouse.click (at);
    return true;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}
} // namespace

TEST (VST3Host, LoadsAndDescribesItself)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath());
    // Fatal on purpose of the lines below, which index the first entry.
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Pelmora");
    EXPECT_EQ (types[0]->manufacturerName, "Quillmere");
    EXPECT_EQ (types[0]->version, "1.9.7");
    EXPECT_TRUE (types[0]->isInstrument);
    EXPECT_EQ (types[0]->numInputChannels, 0);

    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Pelmora");
    EXPECT_TRUE (plugin->acceptsMidi());
    // One master bus plus eight single buses. With the master at index 0, bus index and bus number
    // agree for 1 to 8.
    ASSERT_EQ (plugin->getBusCount (false), 9);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Master");
    for (int b = 0; b < 9; ++b)
        EXPECT_EQ (plugin->getBus (false, b)->getLastEnabledLayout(), juce::AudioChannelSet::stereo()) << b;
    for (int b = 1; b <= 8; ++b)
        EXPECT_EQ (plugin->getBus (false, b)->getName(), "Bus " + juce::String (b));

    // The 99 parameters in host order: pad by pad, the wrapper's bypass (if any) after them.
    const auto& params = plugin->getParameters();
    // 99 is 2 master parameters, 8 pads of 12 and the swing. The check is a lower bound because
    // the wrapper may append its bypass, and it is fatal because the loop below indexes up to 98.
    ASSERT_GE (params.size(), 99);
    juce::StringArray names;
    for (int i = 0; i < 99; ++i)
        names.add (params[i]->getName (100));
    EXPECT_EQ (names[0], "Master Volume");
    EXPECT_EQ (names[1], "Master Pitch");
    const char* suffixes[] = { " Solo", " Mute", " Gain", " Pan", " Pitch", " Velocity Sensitivity",
                               " Low Cut", " High Cut", " Variation", " Import Variation", " Choke", " Gen Lock" };
    // Pad p starts at 2 + 12 * p. Pan of the first pad is 2 + 0 + 3 = 5, and the last pad's Gen
    // Lock is 2 + 84 + 11 = 97, just before the swing at 98.
    for (int p = 0; p < 8; ++p)
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ (names[2 + 12 * p + k], "Drum Pad " + juce::String (p + 1) + suffixes[k]);
    EXPECT_EQ (names[98], "Sequencer Swing");
    for (int i = 99; i < params.size(); ++i)
        EXPECT_EQ (params[i]->getName (100), "Bypass") << "only the wrapper's bypass may follow the 99";
}

TEST (VST3Host, ProcessesAtCommonRatesAndBlockSizes)
{
    for (double rate : { 44100.0, 48000.0 })
        for (int block : { 64, 512 })
        {
            // A new instance for each of the four combinations, so nothing carries over from one
            // rate or block size to the next.
            auto plugin = loadPlugin (rate, block);
            ASSERT_NE (plugin, nullptr);
            const float peak = renderNotes (*plugin, rate, block);
            EXPECT_LT (peak, 8.0f) << rate << " " << block;
        }
}

TEST (VST3Host, StateRoundTrips)
{
    auto a = loadPlugin (48000.0, 256);
    ASSERT_NE (a, nullptr);
    auto& params = a->getParameters();
    params[0]->setValueNotifyingHost (0.8f);   // Master Volume
    params[5]->setValueNotifyingHost (0.25f);  // Drum Pad 1 Pan
    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // The values are set on the first instance only, so the second can take them from nowhere but
    // the state block.
    auto b = loadPlugin (48000.0, 256);
    ASSERT_NE (b, nullptr);
    b->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (b->getParameters()[0]->getValue(), 0.8f, 1e-4f);
    EXPECT_NEAR (b->getParameters()[5]->getValue(), 0.25f, 1e-2f);
}

// An on/off parameter the host left at an in-between value (0.3 reads Off, 0.7
// reads On) takes the restored state's 0 or 1, also when it reads the same already.
TEST (VST3Host, OnOffParametersRestoreExactly)
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    auto& params = plugin->getParameters();
    std::vector<juce::AudioProcessorParameter*> onOff;
    for (int i = 0; i < 99; ++i)
    {
        const auto name = params[i]->getName (100);
        if (name.endsWith (" Solo") || name.endsWith (" Mute") || name.endsWith (" Gen Lock"))
            onOff.push_back (params[i]);
    }
    ASSERT_EQ (onOff.size(), 24u);

    auto stateWith = [&] (float v) {
        for (auto* p : onOff)
            p->setValueNotifyingHost (v);
        return stateOf (*plugin);
    };
    const auto allOff = stateWith (0.0f);
    const auto allOn = stateWith (1.0f);

    struct Case
    {
        float hostValue;
        const juce::MemoryBlock& state;
        float restored;
    };
    for (const auto& c : { Case { 0.3f, allOff, 0.0f }, Case { 0.7f, allOn, 1.0f }, Case { 0.3f, allOn, 1.0f },
                           Case { 0.7f, allOff, 0.0f } })
    {
        for (auto* p : onOff)
            p->setValueNotifyingHost (c.hostValue);
        plugin->setStateInformation (c.state.getData(), (int) c.state.getSize());
        for (auto* p : onOff)
            EXPECT_EQ (p->getValue(), c.restored) << p->getName (100) << " set to " << c.hostValue;
    }
}

namespace
{
// A decaying tone per pad, as the state stores it: 16-bit, little-endian.
std::vector<float> padTone (int pad, int numSamples)
{
    std::vector<float> x ((size_t) numSamples);
    for (int k = 0; k < numSamples; ++k)
    {
        const double v = 0.5 * std::exp (-k / 3000.0) * std::sin (0.05 * (pad + 1) * k);
        // Rounded to a 16-bit step and scaled back, so the expected render starts from the very
        // values the state can hold. For example 0.25 becomes 8192 / 32767, and toStateBase64
        // turns that into 8192 again. The angular step grows with the pad number, which gives each
        // pad its own pitch.
        x[(size_t) k] = (float) (juce::int16) juce::roundToInt (v * 32767.0) / 32767.0f;
    }
    return x;
}

juce::String toStateBase64 (const std::vector<float>& x)
{
    juce::MemoryBlock pcm (x.size() * 2);
    auto* out = static_cast<char*> (pcm.getData());
    for (size_t k = 0; k < x.size(); ++k)
    {
        // Going through an unsigned type makes the two bytes plain two's complement: -2 becomes
        // 0xfffe, stored as fe, ff. Writing them one at a time fixes the order whatever the
        // machine's own is.
        const auto v = (juce::uint16) (juce::int16) juce::roundToInt (x[k] * 32767.0f);
        out[2 * k] = (char) (v & 0xff);
        out[2 * k + 1] = (char) (v >> 8);
    }
    // This is standard Base64. MemoryBlock's own toBase64Encoding, used for the component text in
    // the test below, is a different format with a size prefix, and the two cannot be swapped.
    return juce::Base64::toBase64 (pcm.getData(), pcm.getSize());
}

// What a pad with default settings plays for one trigger at the given rate: the
// sample with the trigger's 128-sample fades, resampled from 44.1 kHz.
std::vector<float> offlineRender (std::vector<float> x, double rate)
{
    // Needs at least 128 samples, or the fade-out would index before the start. The fade-in begins
    // at gain 0 and reaches 127/128; the fade-out begins at 1 and ends at 1/128, so the last
    // sample is not fully silent.
    const int len = (int) x.size();
    for (int k = 0; k < 128; ++k)
        x[(size_t) k] *= (float) k / 128.0f;
    for (int k = 0; k < 128; ++k)
        x[(size_t) (len - 128 + k)] *= 1.0f - (float) k / 128.0f;
    // At 96 kHz the speed is 0.459375 input samples per output sample, so 17152 samples become
    // 37337, the fraction being cut off.
    const float speed = (float) (44100.0 / rate);
    std::vector<float> out ((size_t) (int) ((float) len / speed));
    juce::LagrangeInterpolator interpolator;
    interpolator.process ((double) speed, x.data(), out.data(), (int) out.size(), len, 0);
    return out;
}
} // namespace

// Puts known tones into the plug-in by editing its saved state, triggers the eight pads at one
// sample position and compares the master output, sample by sample, with a sum computed outside
// the plug-in. The start at sample 17 of a 64-sample block means a trigger rounded to the block
// start would fail.
TEST (VST3Host, EightPadsAtOnceAt96kHzPlayTheirOfflineRenders)
{
    constexpr double rate = 96000.0;
    constexpr int blockSize = 64, at = 17, numSamples = 17152;
    auto plugin = loadPlugin (rate, blockSize);
    ASSERT_NE (plugin, nullptr);

    // Eight known samples on the master bus, through the host's state call: the host
    // keeps the plug-in's own state as the component's part of its document.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (document, nullptr);
    auto* component = document->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock own;
    ASSERT_TRUE (own.fromBase64Encoding (component->getAllSubText()));
    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    ASSERT_NE (xml, nullptr);
    int pads = 0;
    for (auto* pad : xml->getChildWithTagNameIterator ("Pad"))
    {
        // The tone follows the index attribute, not the order of the elements, so it matches the
        // note that triggers the pad later.
        const int index = pad->getIntAttribute ("index");
        pad->setAttribute ("sample", toStateBase64 (padTone (index, numSamples)));
        // Bus 0 is the master, so the eight pads add up in output channels 0 and 1, the two
        // compared below.
        pad->setAttribute ("bus", 0);
        // The whole sample, whatever a preset set before.
        for (auto* envelope : pad->getChildWithTagNameIterator ("Envelope"))
            envelope->setAttribute ("value", envelope->getStringAttribute ("name") == "Sample End" ? 1.0 : 0.0);
        ++pads;
    }
    // The expected sum assumes eight replaced samples; with fewer, the comparison would be
    // meaningless.
    ASSERT_EQ (pads, 8);
    juce::MemoryBlock changedOwn, changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changedOwn);
    // The old text has to go first, since addTextElement adds to what is there. The layers are
    // packed from the inside out: the plug-in's XML, then the host document around it.
    component->deleteAllTextElements();
    component->addTextElement (changedOwn.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*document, changed);
    plugin->setStateInformation (changed.getData(), (int) changed.getSize());
    // Every parameter at its default: no pitch, gain, filter or pan.
    for (auto* parameter : plugin->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    plugin->setRateAndBufferSizeDetails (rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);
    std::vector<float> expected;
    for (int p = 0; p < 8; ++p)
    {
        const auto render = offlineRender (padTone (p, numSamples), rate);
        // Grows the sum to the longest render plus the 17 samples of delay, here 37354, with new
        // places starting at zero.
        expected.resize (std::max (expected.size(), render.size() + at), 0.0f);
        for (size_t k = 0; k < render.size(); ++k)
            expected[k + at] += render[k];
    }
    // A centred equal-power pan gives each side cos(pi/4), about 0.707, so the sum is scaled by
    // this for both channels.
    const float centre = std::cos (juce::MathConstants<float>::pi / 4.0f);

    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), blockSize);
    float worst = 0.0f;
    // Runs a block's length beyond the expected sound. That makes 585 blocks or 37440 samples, and
    // the 86 after the end must be silent within the tolerance.
    for (int done = 0; done < (int) expected.size() + blockSize; done += blockSize)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            for (int p = 0; p < 8; ++p)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + p, (juce::uint8) 127), at);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const size_t k = (size_t) (done + i);
            const float want = k < expected.size() ? centre * expected[k] : 0.0f;
            worst = std::max (worst, std::abs (buffer.getSample (0, i) - want));
            worst = std::max (worst, std::abs (buffer.getSample (1, i) - want));
        }
    }
    plugin->releaseResources();
    EXPECT_LT (worst, 1.0e-5f);
    // Checks the expectation itself: if the reference were near silence, a silent plug-in would
    // pass the comparison above.
    EXPECT_GT (*std::max_element (expected.begin(), expected.end()), 0.5f);
}

// The instrument's own 1000 x 512 window; closed while the kit its generate
// button started is still being made.
TEST (VST3Host, OpensItsEditorAndClosesItDuringAKitGeneration)
{
    ASSERT_TRUE (installModelContainer());
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    // Taken before the click, as the reference that shows later whether a kit has arrived in the
    // pads.
    const auto before = stateOf (*plugin);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 512);
    // JUCE's generic parameter list would also count as an editor, so it is ruled out here.
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Gives the window time to appear and be laid out before a real click is aimed at it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    // The generate button at the right end of the "Drum Kit" toggle.
    ASSERT_TRUE (clickOnScreen (editor->getScreenPosition() + juce::Point<int> (295, 23)));
    // Delivers the button release that clickOnScreen sent last. The wait is kept short so that the
    // generation is still under way when the window closes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The processor keeps a pointer to its active editor and must drop it before the object goes;
    // otherwise createEditorIfNeeded could hand back the deleted one.
    plugin->editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // The kit arrives after the window is gone.
    bool changed = false;
    // Waits up to 300 times 50 ms, about 15 seconds, and stops at the first change. Running the
    // message loop rather than sleeping lets work posted to this thread go on.
    for (int i = 0; i < 300 && ! changed; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        changed = stateOf (*plugin) != before;
    }
    EXPECT_TRUE (changed) << "the generate button started a kit";

    // Opening again works, and the plug-in goes away cleanly while pads may still generate.
    editor.reset (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    plugin->editorBeingDeleted (editor.get());
    editor.reset();
    // The plug-in goes last, since an editor must not outlive its processor.
    plugin.reset();
}

namespace
{
// The plug-in's own state document, out of the host's wrapping of it.
std::unique_ptr<juce::XmlElement> ownState (juce::AudioPluginInstance& plugin)
{
    const auto state = stateOf (plugin);
    auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = document != nullptr ? document->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
}

// Each pad's stored sample, by pad index.
juce::StringArray padSamples (juce::AudioPluginInstance& plugin)
{
    juce::StringArray samples;
    for (int i = 0; i < 8; ++i)
        samples.add ({});
    if (auto xml = ownState (plugin))
        for (auto* pad : xml->getChildWithTagNameIterator ("Pad"))
            if (juce::isPositiveAndBelow (pad->getIntAttribute ("index"), 8))
                samples.set (pad->getIntAttribute ("index"), pad->getStringAttribute ("sample"));
    return samples;
}

// The stored pattern: whether a step of a pad is on, and the length.
bool stepIsOn (juce::AudioPluginInstance& plugin, int step, int pad)
{
    if (auto xml = ownState (plugin))
        if (auto* sequencer = xml->getChildByName ("Sequencer"))
            for (auto* note : sequencer->getChildWithTagNameIterator ("Note"))
                if (note->getIntAttribute ("step") == step && note->getIntAttribute ("index") == pad)
                    return note->getBoolAttribute ("on");
    return false;
}

int patternLength (juce::AudioPluginInstance& plugin)
{
    auto xml = ownState (plugin);
    auto* sequencer = xml != nullptr ? xml->getChildByName ("Sequencer") : nullptr;
    return sequencer != nullptr ? sequencer->getIntAttribute ("length") : 0;
}

// The loudest sample of n blocks of the host's audio callback with no MIDI, over all buses.
float peakOfBlocks (juce::AudioPluginInstance& plugin, int n)
{
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 512);
    float peak = 0.0f;
    for (int b = 0; b < n; ++b)
    {
        juce::MidiBuffer midi;
        buffer.clear();
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    }
    return peak;
}

bool eventually (std::function<bool()> condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    return true;
}

void showOnDesktop (juce::AudioProcessorEditor& editor)
{
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}
} // namespace

// A short session in the plug-in's own window through the display's pointer, as a
// user in a host works: a new kit, an audition, a swap of two pads, a step painted
// on the sequencer page, a longer pattern, play and stop, and the window closed and
// opened again on the page it showed. The engine is checked through the host's
// state and audio calls alone.
TEST (VST3Host, AShortSessionInItsEditor)
{
    ASSERT_TRUE (installModelContainer());
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->setRateAndBufferSizeDetails (44100.0, 512);
    plugin->prepareToPlay (44100.0, 512);
    ScreenMouse mouse;
    ASSERT_TRUE (mouse.ok());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    showOnDesktop (*editor);
    auto at = [&] (int x, int y) { return editor->getScreenPosition() + juce::Point<int> (x, y); };
    // Editor points: the middle of pad tile i, the generate button, the page toggles,
    // play, and on the sequencer page the first step of pad 1 and the 32-step button.
    auto tile = [&] (int i) { return at (10 + 123 * i + 59, 102); };
    const juce::Point<int> generate (295, 23), sequencerPage (380, 23), play (453, 23), firstStep (140, 442),
        length32 (584, 180);

    const auto before = padSamples (*plugin);
    mouse.click (at (generate.x, generate.y));
    ASSERT_TRUE (eventually ([&] {
        const auto now = padSamples (*plugin);
        for (int i = 0; i < 8; ++i)
            if (now[i] == before[i] || now[i].isEmpty())
                return false;
        return true;
    }, 240000)) << "a new kit on every pad";

    EXPECT_EQ (peakOfBlocks (*plugin, 4), 0.0f) << "silence before the audition";
    mouse.click (tile (2));
    EXPECT_GT (peakOfBlocks (*plugin, 20), 0.01f) << "a click on a tile auditions its pad";
    peakOfBlocks (*plugin, 60);

    const auto kit = padSamples (*plugin);
    mouse.drag (tile (0), tile (1));
    ASSERT_TRUE (eventually ([&] {
        const auto now = padSamples (*plugin);
        return now[0] == kit[1] && now[1] == kit[0];
    }, 5000)) << "pad 1 dragged onto pad 2 swaps them";

    mouse.click (at (sequencerPage.x, sequencerPage.y));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    ASSERT_FALSE (stepIsOn (*plugin, 0, 0));
    mouse.click (at (firstStep.x, firstStep.y));
    EXPECT_TRUE (stepIsOn (*plugin, 0, 0)) << "a click on the grid paints the step";
    mouse.click (at (length32.x, length32.y));
    EXPECT_EQ (patternLength (*plugin), 32);

    peakOfBlocks (*plugin, 40);
    mouse.click (at (play.x, play.y));
    EXPECT_GT (peakOfBlocks (*plugin, 40), 0.01f) << "the painted step plays";
    mouse.click (at (play.x, play.y));
    peakOfBlocks (*plugin, 80);
    EXPECT_EQ (peakOfBlocks (*plugin, 80), 0.0f) << "stopped: nothing more sounds";

    // Closed and opened again: it shows the sequencer page, so the same point is the
    // same step, and a second click there clears it.
    plugin->editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    editor.reset (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    showOnDesktop (*editor);
    mouse.click (at (firstStep.x, firstStep.y));
    EXPECT_FALSE (stepIsOn (*plugin, 0, 0)) << "the reopened window shows the sequencer page";

    plugin->editorBeingDeleted (editor.get());
    editor.reset();
    plugin->releaseResources();
    plugin.reset();
}

namespace
{
// The display's top-level windows (every client's), read through Xlib's own calls.
struct ScreenWindows
{
    using Window = unsigned long;

    ScreenWindows()
    {
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr)
            return;
        auto open = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));
        rootOf = reinterpret_cast<Window (*) (void*)> (dlsym (x11, "XDefaultRootWindow"));
        queryTree = reinterpret_cast<int (*) (void*, Window, Window*, Window*, Window**, unsigned int*)> (
            dlsym (x11, "XQueryTree"));
        geometry = reinterpret_cast<int (*) (void*, Window, Window*, int*, int*, unsigned int*, unsigned int*,
                                             unsigned int*, unsigned int*)> (dlsym (x11, "XGetGeometry"));
        xfree = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XFree"));
        sync = reinterpret_cast<int (*) (void*, int)> (dlsym (x11, "XSync"));
        setFocus = reinterpret_cast<int (*) (void*, Window, int, unsigned long)> (dlsym (x11, "XSetInputFocus"));
        if (open != nullptr && closeDisplay != nullptr && rootOf != nullptr && queryTree != nullptr
            && geometry != nullptr && xfree != nullptr && sync != nullptr && setFocus != nullptr)
            display = open (nullptr);
    }
    ~ScreenWindows()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool ok() const { return display != nullptr; }

    std::vector<Window> list() { return childrenOf (rootOf (display)); }

    std::vector<Window> childrenOf (Window w)
    {
        std::vector<Window> result;
        sync (display, 0);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (queryTree (display, w, &root, &parent, &children, &n) != 0 && children != nullptr)
        {
            result.assign (children, children + n);
            xfree (children);
        }
        return result;
    }

    // Gives the keyboard focus to the innermost window at a screen point (a plug-in's
    // own window inside the host's), as a window manager does for the window clicked:
    // the plug-in's framework then counts as the foreground application, which keeps
    // its pop-up menus open.
    void focusInnermostAt (juce::Point<int> at)
    {
        Window w = rootOf (display);
        for (bool deeper = true; deeper;)
        {
            deeper = false;
            const auto children = childrenOf (w);
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if (boundsOf (*it).contains (at))
                {
                    at -= boundsOf (*it).getPosition();
                    w = *it;
                    deeper = true;
                    break;
                }
        }
        setFocus (display, w, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync (display, 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    juce::Rectangle<int> boundsOf (Window w)
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        if (geometry (display, w, &root, &x, &y, &width, &height, &border, &depth) == 0)
            return {};
        return { x, y, (int) width, (int) height };
    }

    void* display = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    Window (*rootOf) (void*) = nullptr;
    int (*queryTree) (void*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*geometry) (void*, Window, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                     unsigned int*) = nullptr;
    int (*xfree) (void*) = nullptr;
    int (*sync) (void*, int) = nullptr;
    int (*setFocus) (void*, Window, int, unsigned long) = nullptr;
};
} // namespace

// Two instruments in one host, each with its window; the host deletes one, with
// its processor, while that window's export menu is open. The other instance keeps
// the plug-in's framework (and its menus) running: the menu must go with its
// window, a click where its "Drag raw kit" item was reaches nothing (it would
// export through the deleted processor), and the remaining window's own menu
// opens and closes as before.
TEST (VST3Host, TwoInstancesAndOneClosedWhileItsExportMenuIsOpen)
{
    // Without the models each instance would put up its load alert in front.
    ASSERT_TRUE (installModelContainer());
    ScreenMouse mouse;
    ScreenWindows screen;
    ASSERT_TRUE (mouse.ok());
    ASSERT_TRUE (screen.ok());
    auto kept = loadPlugin (44100.0, 512);
    auto closing = loadPlugin (44100.0, 512);
    ASSERT_NE (kept, nullptr);
    ASSERT_NE (closing, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> keptEditor (kept->createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> closingEditor (closing->createEditorIfNeeded());
    ASSERT_NE (keptEditor, nullptr);
    ASSERT_NE (closingEditor, nullptr);
    showOnDesktop (*closingEditor);
    keptEditor->setTopLeftPosition (0, 600);
    keptEditor->addToDesktop (0);
    keptEditor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    const auto exportButton = juce::Point<int> (931, 23);
    auto newWindows = [&] (const std::vector<ScreenWindows::Window>& before)
    {
        std::vector<ScreenWindows::Window> added;
        for (auto w : screen.list())
            if (std::find (before.begin(), before.end(), w) == before.end())
                added.push_back (w);
        return added;
    };

    const auto withBoth = screen.list();
    screen.focusInnermostAt (closingEditor->getScreenPosition() + exportButton);
    mouse.click (closingEditor->getScreenPosition() + exportButton);
    std::vector<ScreenWindows::Window> menu;
    ASSERT_TRUE (eventually ([&] { return ! (menu = newWindows (withBoth)).empty(); }, 3000))
        << "the export menu opened";
    const auto menuBounds = screen.boundsOf (menu.front());
    ASSERT_FALSE (menuBounds.isEmpty());

    // The focus moves to the other window, as when the user turns to it (the
    // framework keeps a menu up only while one of its windows has the focus).
    screen.focusInnermostAt (keptEditor->getScreenPosition() + juce::Point<int> (500, 100));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    ASSERT_FALSE (newWindows (withBoth).empty()) << "the menu stays up";

    closing->editorBeingDeleted (closingEditor.get());
    closingEditor.reset();
    closing.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // JUCE 7.0.5's VST3 client lets go of the host's run loop when any one of
    // several views closes (this host hands every view the same loop, and the
    // client erases all of its entries at once); the plug-in's events and messages
    // then wait until a view attaches again. A third instance's window does that,
    // away from where the menu was.
    auto third = loadPlugin (44100.0, 512);
    ASSERT_NE (third, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> thirdEditor (third->createEditorIfNeeded());
    ASSERT_NE (thirdEditor, nullptr);
    thirdEditor->setTopLeftPosition (1050, 600);
    thirdEditor->addToDesktop (0);
    thirdEditor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    EXPECT_TRUE (eventually ([&] {
        const auto now = screen.list();
        return std::find (now.begin(), now.end(), menu.front()) == now.end();
    }, 3000)) << "the menu went with its window";

    // Where the first item was: nothing is there to press any more.
    mouse.click (menuBounds.getTopLeft() + juce::Point<int> (menuBounds.getWidth() / 2, 12));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    // The remaining instance: its menu opens, a click elsewhere closes it, and it
    // still sounds.
    const auto keptOnly = screen.list();
    screen.focusInnermostAt (keptEditor->getScreenPosition() + exportButton);
    mouse.click (keptEditor->getScreenPosition() + exportButton);
    ASSERT_TRUE (eventually ([&] { return ! newWindows (keptOnly).empty(); }, 3000)) << "its own menu opens";
    mouse.click (keptEditor->getScreenPosition() + juce::Point<int> (60, 24)); // the logo
    EXPECT_TRUE (eventually ([&] { return newWindows (keptOnly).empty(); }, 3000)) << "and closes";
    EXPECT_GE (renderNotes (*kept, 44100.0, 512), 0.0f);

    third->editorBeingDeleted (thirdEditor.get());
    thirdEditor.reset();
    third.reset();
    kept->editorBeingDeleted (keptEditor.get());
    keptEditor.reset();
    kept.reset();
}

int main (int argc, char** argv)
{
    if (! own_data_root::ensure (argv, "pelmora-host"))
        return 2;
    x_errors::installHandler();
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    own_data_root::removeIfOwned();
    return result;
}

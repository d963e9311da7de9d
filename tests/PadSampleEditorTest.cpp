// The sample editor on a real processor: RMS columns, handle drags, help texts,
// auditions, file drops, the pulse, and a render of the edited pad against the
// handles as drawn.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "DataFolders.h"
#include "PadViewTestSupport.h"
#include "FakeModel.h"
#include "LookAndFeel.h"
#include "PadSampleEditor.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <array>
#include <cmath>

using namespace pad_view_testing;
using namespace testing_helpers;

namespace
{
using Envelope = std::array<float, 4>;

// The pad strip's place for the sample editor, on a real processor.
struct Strip
{
    // The editor sits at 10, 10 in the window, but the mouse helpers below use positions in the
    // editor's own coordinates, so the offset does not enter into them.
    explicit Strip (int padIndex = 2) : pad (*p.pads[(size_t) padIndex])
    {
        p.prepareToPlay (44100.0, 64);
        p.setModelRunner (&model);
        editor = std::make_unique<PadSampleEditor> (pad);
        window.addAndMakeVisible (*editor);
        editor->setTopLeftPosition (10, 10);
    }

    // A test that fails early can leave the model held, so it is released before the wait. Waiting
    // for this one pad is enough, as the tests here generate on no other.
    ~Strip()
    {
        model.release();
        eventually ([&] { return ! pad.busy && ! pad.isThreadRunning(); });
        window.removeAllChildren();
        editor.reset();
    }

    // The four values are fractions of the sample: start, length of the fade-in, length of the
    // fade-out, end. Writing them here goes past the editor, so a test can set up states that a
    // drag would refuse.
    void setEnvelope (const Envelope& e)
    {
        for (int i = 0; i < 4; ++i)
            pad.envelope[i] = e[(size_t) i];
    }
    Envelope envelope() const { return { pad.envelope[0], pad.envelope[1], pad.envelope[2], pad.envelope[3] }; }

    // The lower handles have their centre at y 215, one past the editor's last row, 214, so they
    // are pressed at 212. The upper ones, at y 23, are pressed at their centre.
    juce::Point<float> handle (int i) const
    {
        // The bottom handles sit on the lower edge: press just inside it.
        const float y = editor->getHandleY (i);
        return { std::round (editor->getHandleX (i)), y > 200.0f ? y - 3.0f : y };
    }

    // One press on handle i, then drag events at each offset from the press point.
    void drag (int i, std::initializer_list<int> offsets)
    {
        // The press point is fixed once, and each offset counts from it rather than from the
        // previous event: { 500, 510 } ends 510 pixels away, not 1010. The hover check makes sure
        // the press lands on the handle meant, even where two share an x.
        const auto at = handle (i);
        editor->mouseMove (mouseAt (*editor, at, at, false, {}));
        ASSERT_EQ (editor->hoveredHandle, i);
        editor->mouseDown (mouseAt (*editor, at, at, false));
        for (int dx : offsets)
            editor->mouseDrag (mouseAt (*editor, at + juce::Point<float> ((float) dx, 0.0f), at, true));
        editor->mouseUp (mouseAt (*editor, at, at, false));
    }

    void click (juce::Point<float> at)
    {
        editor->mouseMove (mouseAt (*editor, at, at, false, {}));
        editor->mouseDown (mouseAt (*editor, at, at, false));
        editor->mouseUp (mouseAt (*editor, at, at, false));
    }

    ::LookAndFeel lookAndFeel;
    FakeModel model; // outlives the processor
    PelmoraAudioProcessor p;
    Pad& pad;
    TestWindow window { 680, 240 };
    std::unique_ptr<PadSampleEditor> editor;
};

// Counts the processor's notices to its host that its state changed outside parameters.
struct HostNotices : juce::AudioProcessorListener
{
    // Registers itself for its own lifetime. It must be declared after the processor's owner, so
    // that it is destroyed, and removed from the listeners, while the processor still exists.
    explicit HostNotices (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotices() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The host is told of other changes through the same callback, such as a new latency, so
        // the count goes up only when this flag is set.
        count += details.nonParameterStateChanged ? 1 : 0;
    }
    juce::AudioProcessor& processor;
    int count = 0;
};

// The expected opaque colour when over is painted on under with alpha out of 255. For a channel
// going from 17 to 255 at alpha 51 this is 17 + 238 * 0.2 = 64.6, rounded to 65.
juce::Colour blend (juce::Colour under, juce::Colour over, int alpha)
{
    auto ch = [alpha] (int u, int o) { return (juce::uint8) juce::roundToInt (u + (o - u) * alpha / 255.0); };
    return juce::Colour (ch (under.getRed(), over.getRed()), ch (under.getGreen(), over.getGreen()),
                         ch (under.getBlue(), over.getBlue()));
}

// Centres of the runs of exactly this colour along row y.
std::vector<float> runCentres (const juce::Image& image, int y, juce::Colour colour)
{
    std::vector<float> centres;
    int first = -1;
    // Runs one step past the last pixel, where on is false, so a run that touches the right edge
    // is closed as well.
    for (int x = 0; x <= image.getWidth(); ++x)
    {
        const bool on = x < image.getWidth() && image.getPixelAt (x, y) == colour;
        if (on && first < 0)
            first = x;
        if (! on && first >= 0)
        {
            // Pixel x covers x to x + 1, hence the extra half. A run over pixels 2 to 7 has its
            // centre at 4.5 + 0.5 = 5.0, which can be compared directly with getHandleX.
            centres.push_back ((float) (first + x - 1) * 0.5f + 0.5f);
            first = -1;
        }
    }
    return centres;
}

const juce::Colour background { 0xff111213 }, dot { 0xffe7e9ef };
} // namespace

//==============================================================================
TEST (SampleEditor, RmsColumnsOverAKnownSample)
{
    Strip strip;
    auto& slot = strip.pad.slots[(size_t) strip.pad.activeSlot.load()];
    auto& editor = *strip.editor;
    EXPECT_EQ (editor.waveform, std::vector<float> (640, 0.0f)) << "a pad without a sample";

    // Ten samples per column at level a(i): column i > 0 straddles blocks i - 1 and i.
    auto block = [] (int i) { return 0.05f * (float) (i % 19); };
    // 6400 samples over 640 columns make ten per column. The levels repeat after 19 blocks and run
    // from 0 to 0.9. The sign flips from sample to sample, so a plain average would come out as
    // zero while the RMS gives the level.
    slot.setSize (1, 6400);
    for (int s = 0; s < 6400; ++s)
        slot.setSample (0, s, (s % 2 == 0 ? -1.0f : 1.0f) * block (s / 10));
    strip.pad.sendChangeMessage();
    dispatchMessages();
    ASSERT_EQ (editor.waveform.size(), 640u);
    EXPECT_NEAR (editor.waveform[0], block (0), 1e-6f);
    // Half of the column's samples come from each of two neighbouring blocks, so the expected
    // value is the root of the mean of both squares. Column 38 takes level 0.9 from block 37 and 0
    // from block 38, which gives about 0.636.
    for (int i = 1; i < 640; ++i)
        EXPECT_NEAR (editor.waveform[(size_t) i], std::sqrt ((block (i - 1) * block (i - 1) + block (i) * block (i)) / 2.0f), 1e-5f)
            << "column " << i;

    // Drawn: column k at x = k + 5, from the baseline up by level * 192.
    const auto image = snapshot (editor);
    // For column 38 the bar is 0.636 * 192 = 122.2 high, so topRow is 93: row 94 must be coloured
    // and row 91 empty. The rows right at the top are left out because they may be partly covered.
    for (int k : { 37, 38, 300 })
    {
        const float level = editor.waveform[(size_t) k];
        const int topRow = (int) std::ceil (215.0f - level * 192.0f);
        SCOPED_TRACE (k);
        EXPECT_EQ (image.getPixelAt (k + 5, 214), juce::Colour (PadColours[2]));
        EXPECT_EQ (image.getPixelAt (k + 5, topRow + 1), juce::Colour (PadColours[2]));
        EXPECT_EQ (image.getPixelAt (k + 5, topRow - 2), background);
    }

    struct Case { const char* what; int numSamples; bool cleared; };
    const Case cases[] = { { "fewer samples than columns", 600, false }, { "flagged as cleared", 6400, true },
                           { "no samples", 0, false } };
    for (const auto& c : cases)
    {
        loadSample (strip.pad, c.numSamples, 0.5f);
        // Clearing zeroes the buffer and sets its cleared flag but keeps its 6400 samples, so this
        // row differs from the one with no samples at all.
        if (c.cleared)
            slot.clear();
        editor.updateWaveform();
        EXPECT_EQ (editor.waveform, std::vector<float> (640, 0.0f)) << c.what;
    }
    // Without samples only the background shows, handles included.
    const auto empty = snapshot (editor);
    for (int y = 0; y < 215; y += 7)
        for (int x = 0; x < 650; x += 5)
            ASSERT_EQ (empty.getPixelAt (x, y), background) << x << ", " << y;
}

TEST (SampleEditor, DragsClampKeepNinePixelsBetweenTheFadesAndMarkThePresetModified)
{
    // moves holds the x offsets of the drag events in pixels, where 640 pixels span the whole
    // sample.
    struct Case { const char* what; Envelope stored; int handle; std::initializer_list<int> moves; Envelope expected; };
    // An event that would leave less than 9 pixels between the fades is ignored, not clamped: of
    // 600, 630, 632 and 640 the value stays at 630, which leaves 10. In the narrow rows the flat
    // part is 0.005 * 640 = 3.2 pixels. Moving by -3 makes 6.2 and is refused, while -6 makes 9.2
    // and is taken.
    const Case cases[] = {
        { "start dragged left of the area", { 0.1f, 0, 0, 1 }, 0, { -200 }, { 0, 0, 0, 1 } },
        { "end dragged past the right edge", { 0, 0, 0, 0.9f }, 3, { 200 }, { 0, 0, 0, 1 } },
        { "fade-in stops 9 px short of the fade-out", { 0, 0, 0, 1 }, 1, { 600, 630, 632, 640 }, { 0, 630 / 640.0f, 0, 1 } },
        { "start dragged right against the fades", { 0, 0.1f, 0.1f, 1 }, 0, { 500, 510 }, { 500 / 640.0f, 0.1f, 0.1f, 1 } },
        { "end dragged left against the fades", { 0, 0.1f, 0.1f, 1 }, 3, { -500, -505 }, { 0, 0.1f, 0.1f, 140 / 640.0f } },
        { "fade-out dragged right is shorter", { 0, 0, 0.2f, 1 }, 2, { 64 }, { 0, 0, 0.1f, 1 } },
        { "fade-out dragged left is longer", { 0, 0, 0.2f, 1 }, 2, { -64 }, { 0, 0, 0.3f, 1 } },
        { "fade-in dragged left of the start", { 0.2f, 0.05f, 0, 1 }, 1, { -100 }, { 0.2f, 0, 0, 1 } },
        { "a narrow stored flat part refuses narrowing", { 0.4f, 0.1f, 0.1f, 0.605f }, 1, { 1 }, { 0.4f, 0.1f, 0.1f, 0.605f } },
        { "and widening short of 9 px", { 0.4f, 0.1f, 0.1f, 0.605f }, 1, { -3 }, { 0.4f, 0.1f, 0.1f, 0.605f } },
        { "but takes widening to 9 px", { 0.4f, 0.1f, 0.1f, 0.605f }, 1, { -6 }, { 0.4f, 0.1f - 6 / 640.0f, 0.1f, 0.605f } },
        { "or the end moved outwards", { 0.4f, 0.1f, 0.1f, 0.605f }, 3, { 10 }, { 0.4f, 0.1f, 0.1f, 0.605f + 10 / 640.0f } },
    };

    Strip strip;
    loadSample (strip.pad, 17152, 0.5f);
    HostNotices notices (strip.p);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        strip.setEnvelope (c.stored);
        // Reset after the envelope is stored, so the mark and the count reflect the drag alone.
        strip.p.parameters.modified = false;
        notices.count = 0;
        strip.drag (c.handle, c.moves);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (strip.envelope()[(size_t) i], c.expected[(size_t) i], 1e-6f) << "value " << i;
        // The refused rows expect exactly what was stored. For them the press and release must not
        // mark the preset or tell the host anything.
        const bool changed = c.expected != c.stored;
        EXPECT_EQ (strip.p.parameters.modified.load(), changed) << "the preset's modified mark";
        EXPECT_EQ (notices.count > 0, changed) << "the host hears of the edit";
        EXPECT_EQ (strip.editor->draggedHandle, PadSampleEditor::none);
    }

    // A drag without a press on a handle moves nothing.
    strip.setEnvelope ({ 0, 0, 0, 1 });
    const juce::Point<float> middle (300.0f, 100.0f);
    strip.editor->mouseMove (mouseAt (*strip.editor, middle, middle, false, {}));
    strip.editor->mouseDown (mouseAt (*strip.editor, middle, middle, false));
    strip.editor->mouseDrag (mouseAt (*strip.editor, middle + juce::Point<float> (50.0f, 0.0f), middle, true));
    EXPECT_EQ (strip.envelope(), (Envelope { 0, 0, 0, 1 }));
}

TEST (SampleEditor, HoverShowsTheResizeCursorAndTheHandlesTimeAsHelpText)
{
    Strip strip;
    auto& editor = *strip.editor;

    // The times are cut off, not rounded, at 44100 samples per second: 17152 samples last 388.9 ms
    // and show as 388, and a quarter of 16384 is 92.9 ms and shows as 92. No samples must give 0
    // ms.
    struct Case { int numSamples, handle; float value; const char* text; };
    const Case cases[] = {
        { 17152, 3, 1.0f, "Sample End: 388ms" },  { 18176, 1, 0.1f, "Fade In: 41ms" },
        { 16384, 0, 0.25f, "Sample Start: 92ms" }, { 17152, 2, 0.5f, "Fade Out: 194ms" },
        { 0, 3, 1.0f, "Sample End: 0ms" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        loadSample (strip.pad, c.numSamples, 0.5f);
        strip.setEnvelope ({ 0, 0, 0, 1 });
        strip.pad.envelope[c.handle] = c.value;
        EXPECT_EQ (editor.getHandleText (c.handle), c.text);

        // A little off the centre still counts as on the handle. Six pixels further right, nine in
        // all, no longer does, and both the text and the cursor must go back.
        const auto at = strip.handle (c.handle) + juce::Point<float> (3.0f, -2.0f);
        editor.mouseMove (mouseAt (editor, at, at, false, {}));
        EXPECT_EQ (editor.hoveredHandle, c.handle);
        EXPECT_EQ (editor.getHelpText(), c.text);
        EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

        const auto away = at + juce::Point<float> (6.0f, 0.0f);
        editor.mouseMove (mouseAt (editor, away, away, false, {}));
        EXPECT_EQ (editor.hoveredHandle, PadSampleEditor::none);
        EXPECT_EQ (editor.getHelpText(), "");
        EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }

    // The default envelope: start and fade-in at x 5, fade-out and end at x 645.
    strip.setEnvelope ({ 0, 0, 0, 1 });
    // x is 5 + fraction * 640. With both fades at zero length, their handles stand right above the
    // start and the end, 192 pixels higher.
    const float xs[] = { 5, 5, 645, 645 }, ys[] = { 215, 23, 23, 215 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (editor.getHandleX (i), xs[i]);
        EXPECT_EQ (editor.getHandleY (i), ys[i]);
    }
    // An index outside 0 to 3 gives -1 instead of reading past the envelope.
    EXPECT_EQ (editor.getHandleX (4), -1.0f);
    EXPECT_EQ (editor.getHandleY (-1), -1.0f);

    // While dragging the text follows the value.
    loadSample (strip.pad, 17152, 0.5f);
    const auto at = strip.handle (3);
    editor.mouseMove (mouseAt (editor, at, at, false, {}));
    editor.mouseDown (mouseAt (editor, at, at, false));
    // 320 pixels are half of the 640, so the end moves from 1.0 to 0.5, and half of 388.9 ms shows
    // as 194.
    editor.mouseDrag (mouseAt (editor, at - juce::Point<float> (320.0f, 0.0f), at, true));
    EXPECT_EQ (editor.getHelpText(), "Sample End: 194ms");
    editor.mouseUp (mouseAt (editor, at, at, false));
}

TEST (SampleEditor, ClickAuditionsUnlessGeneratingAndThePulseRunsMeanwhile)
{
    struct Hits : Core::TriggerObserver
    {
        void padTriggered (int pad, int velocity, bool offline) override
        {
            // Packs pad and velocity into one number, so 2090 below stands for pad index 2 at
            // velocity 90. Offline triggers are not counted.
            if (! offline)
                velocities.push_back (pad * 1000 + velocity);
        }
        std::vector<int> velocities;
    } hits;

    Strip strip;
    // The processor keeps a plain pointer. hits is declared before strip and so outlives it, even
    // when an assertion leaves the test before the pointer is set back to null.
    strip.p.triggerObserver = &hits;
    loadSample (strip.pad, 17152, 0.5f);
    strip.click ({ 300.0f, 100.0f });
    EXPECT_EQ (hits.velocities, (std::vector<int> { 2090 }));
    strip.click (strip.handle (1));
    EXPECT_EQ (hits.velocities.size(), 1u) << "a press on a handle starts a drag, not an audition";

    strip.model.held = true;
    strip.pad.generate (false);
    ASSERT_TRUE (strip.model.waitForInside (1));
    dispatchMessages();
    // The counter is 0 when a generation begins and -1 while nothing runs. The dispatch above is
    // needed because the editor learns of the busy pad through a change message.
    EXPECT_EQ (strip.editor->pulseCounter, 0);
    strip.click ({ 300.0f, 100.0f });
    EXPECT_EQ (hits.velocities.size(), 1u) << "no audition while generating";

    // A sample editor built during the generation pulses from the start.
    PadSampleEditor second (strip.pad);
    // This editor was built after that message had gone out, so it has to see for itself that the
    // pad is busy.
    EXPECT_EQ (second.pulseCounter, 0);

    const juce::Colour colour (PadColours[2]);
    // Ticking by hand makes the pulse independent of real time. It rises to alpha 0.25 (64 of 255)
    // at 60 ticks and is back at 0.1 (26 of 255) at 120. The point 2, 2 lies in a corner away from
    // waveform and handles.
    for (int t = 0; t < 60; ++t)
        strip.editor->tick();
    EXPECT_EQ (strip.editor->pulseCounter, 60);
    const auto peak = snapshot (*strip.editor);
    saveIntoBuildFolder (peak, "sample-editor/busy.png");
    EXPECT_LE (channelDistance (peak.getPixelAt (2, 2), blend (background, colour, 64)), 1) << "alpha 0.25 at 60 ticks";
    for (int t = 0; t < 60; ++t)
        strip.editor->tick();
    EXPECT_LE (channelDistance (snapshot (*strip.editor).getPixelAt (2, 2), blend (background, colour, 26)), 1)
        << "back to 0.1 at 120";

    strip.model.release();
    ASSERT_TRUE (eventually ([&] { return ! strip.pad.busy && ! strip.pad.isThreadRunning(); }));
    dispatchMessages();
    EXPECT_EQ (strip.editor->pulseCounter, -1);
    strip.editor->tick();
    EXPECT_EQ (strip.editor->pulseCounter, -1);
    // Comparing a column's RMS with a single sample works only if the generated sound has one
    // constant, non-negative level around that column.
    EXPECT_NEAR (strip.editor->waveform[100], strip.pad.currentSample().getSample (0, 3000), 1e-6f) << "the generated sample";
    strip.p.triggerObserver = nullptr;
}

TEST (SampleEditor, FileDropsImportTheFirstAudioFileOutsideTheExports)
{
    Strip strip;
    auto& editor = *strip.editor;
    const juce::String elsewhere = "/tmp/pelmora-drops";
    const auto exports = ExportsFolder.getFullPathName();

    struct Case { juce::StringArray files; bool accepted; };
    // The first file alone decides: a list starting with notes.txt is refused even though a WAV
    // follows. The extension's case does not matter. The folder ending in -copies begins with the
    // same text as the exports folder but is not inside it, so comparing the paths' beginnings as
    // text would refuse it by mistake.
    const Case cases[] = {
        { { elsewhere + "/snare.wav" }, true },
        { { elsewhere + "/Snare.Flac" }, true },
        { { elsewhere + "/snare.txt" }, false },
        { { exports + "/Pelmora-Pad3-Snare-20250101T093005.wav" }, false },
        { { exports + "-copies/snare.wav" }, true },
        { { elsewhere + "/one.wav", elsewhere + "/two.wav" }, true },
        { { elsewhere + "/notes.txt", elsewhere + "/two.wav" }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files.joinIntoString (" | "));
        strip.window.imports.clear();
        EXPECT_EQ (editor.isInterestedInFileDrag (c.files), c.accepted);
        editor.fileDragEnter (c.files, 100, 100);
        EXPECT_EQ (editor.dropHighlight, c.accepted);
        EXPECT_EQ (snapshot (editor).getPixelAt (2, 2) != background, c.accepted);
        // Called for the refused lists as well, so the drop itself has to check the files and
        // cannot count on isInterestedInFileDrag having kept them away.
        editor.filesDropped (c.files, 100, 100);
        EXPECT_FALSE (editor.dropHighlight);
        if (c.accepted)
            EXPECT_EQ (strip.window.imports, (std::vector<std::pair<int, juce::String>> { { 2, c.files[0] } }));
        else
            EXPECT_TRUE (strip.window.imports.empty());
        editor.fileDragExit (c.files);
    }

    editor.fileDragEnter ({ elsewhere + "/snare.wav" }, 100, 100);
    const auto highlighted = snapshot (editor);
    saveIntoBuildFolder (highlighted, "sample-editor/drop-highlight.png");
    // Alpha 51 of 255 is 0.2 of the pad's colour over the background.
    EXPECT_LE (channelDistance (highlighted.getPixelAt (2, 2), blend (background, juce::Colour (PadColours[2]), 51)), 1);
    editor.fileDragExit ({});
    EXPECT_EQ (snapshot (editor).getPixelAt (2, 2), background);
}

// What the audio thread plays is what the handles show.
TEST (SampleEditor, RenderOfTheEditedPadMatchesTheDrawnHandles)
{
    Strip strip;
    auto& slot = strip.pad.slots[(size_t) strip.pad.activeSlot.load()];
    const int n = 17152;
    slot.setSize (1, n);
    // The ramp rises by 0.00001 per sample, far more than a float's resolution just above 1, so an
    // unchanged output value can be turned back into its index in the original.
    for (int i = 0; i < n; ++i)
        slot.setSample (0, i, 1.0f + (float) i * 1.0e-5f); // each sample tells its index
    strip.pad.sendChangeMessage();
    dispatchMessages();

    const auto defaults = snapshot (*strip.editor);
    saveIntoBuildFolder (defaults, "sample-editor/default.png");
    EXPECT_EQ (runCentres (defaults, 23, dot), (std::vector<float> { 5.0f, 645.0f }));
    EXPECT_EQ (defaults.getPixelAt (320, 200), juce::Colour (PadColours[2])) << "all of it in the pad's colour";
    EXPECT_EQ (defaults.getPixelAt (6, 200), juce::Colour (PadColours[2]));

    // Each drag reads the handle's current place, so the order counts: the fade-in handle has
    // already moved along with the start, and the fade-out handle with the end. The result is
    // start 0.1, fade-in 0.1, end 0.9 and fade-out 0.2.
    strip.drag (0, { 64 });
    strip.drag (1, { 64 });
    strip.drag (3, { -64 });
    strip.drag (2, { -128 });
    const auto edited = snapshot (*strip.editor);
    saveIntoBuildFolder (edited, "sample-editor/edited.png");

    // Handle centres as drawn (the dots lie over everything): the fades' row and the last row.
    const auto fades = runCentres (edited, 23, dot), ends = runCentres (edited, 214, dot);
    ASSERT_EQ (fades.size(), 2u);
    ASSERT_EQ (ends.size(), 2u);
    auto fraction = [] (float x) { return (x - 5.0f) / 640.0f; };
    // The fades are stored as lengths but drawn as positions, so the start is taken off the one
    // and the other is taken from the end. runCentres goes from left to right, which makes index 0
    // the start side.
    const float drawnStart = fraction (ends[0]), drawnFadeIn = fraction (fades[0]) - drawnStart;
    const float drawnEnd = fraction (ends[1]), drawnFadeOut = drawnEnd - fraction (fades[1]);

    const auto render = strip.pad.renderProcessed (true);
    const float* r = render.getReadPointer (0);
    const int len = render.getNumSamples();
    const float column = (float) n / 640.0f; // the drawing's resolution, in samples
    ASSERT_GT (len, 0);
    // The middle of the render lies in the flat part, where no fade changes the value. The render
    // covers 0.8 of the sample, so its middle is 0.4 in, between the fade-in's end at 0.1 and the
    // fade-out's start at 0.6.
    const int flat = len / 2;
    // Inverts the ramp to find which original sample plays at the middle, then steps back by the
    // middle's index to get the first one rendered.
    const int start = juce::roundToInt ((r[flat] - 1.0f) / 1.0e-5f) - flat;
    auto original = [&] (int k) { return 1.0f + (float) (start + k) * 1.0e-5f; };
    int fadeInLength = 0;
    // Inside a fade the output differs from the original, so the fade ends at the first sample
    // within 0.0001 of it. The second loop walks outwards from the middle in the same way to find
    // where the fade-out begins.
    while (fadeInLength < len && std::abs (r[fadeInLength] - original (fadeInLength)) > 1.0e-4f)
        ++fadeInLength;
    int fadeOutStart = flat;
    while (fadeOutStart < len && std::abs (r[fadeOutStart] - original (fadeOutStart)) < 1.0e-4f)
        ++fadeOutStart;
    const int fadeOutLength = len - fadeOutStart;

    // The drawing cannot be more exact than one column, 17152 / 640 = 26.8 samples, so that is the
    // tolerance. The start should be near sample 1715 and the length near 13722.
    EXPECT_NEAR ((float) start, drawnStart * (float) n, column);
    EXPECT_NEAR ((float) len, (drawnEnd - drawnStart) * (float) n, column);
    EXPECT_NEAR ((float) fadeInLength, drawnFadeIn * (float) n, column);
    EXPECT_NEAR ((float) fadeOutLength, drawnFadeOut * (float) n, column);

    // Outside the cut the columns are grey; inside a fade, the part below its line is coloured.
    const juce::Colour colour (PadColours[2]), grey (0xff282929);
    // The start is drawn at x 69 and the fade-in ends at 133, so x 40 lies outside the cut and x
    // 300 in the flat part. At x 100 the line between the two handles passes near y 122: y 180 is
    // below it and coloured, y 60 above it.
    EXPECT_EQ (edited.getPixelAt (40, 200), grey);
    EXPECT_EQ (edited.getPixelAt (300, 100), colour);
    EXPECT_EQ (edited.getPixelAt (100, 180), colour);
    EXPECT_LE (channelDistance (edited.getPixelAt (100, 60), blend (grey, colour, 28)), 1) << "the fade area over grey";

    // The same envelope over a drum-like sample, for a person to look at.
    for (int i = 0; i < n; ++i)
        slot.setSample (0, i, std::exp (-(float) i / 4000.0f) * std::sin ((float) i * 0.02f) * 0.9f);
    strip.pad.sendChangeMessage();
    dispatchMessages();
    saveIntoBuildFolder (snapshot (*strip.editor), "sample-editor/edited-drum.png");
}

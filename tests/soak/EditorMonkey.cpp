// Plays random user input into a plugin editor, one step per act() call, and returns a line of
// text saying what was done. The choices come from one seeded generator, so the order of the draws
// is part of the behaviour. While a modal component is up, act() hands the step to answerModal;
// after a step that closed the window, the next one opens it again. writeDropFolder has to fill
// the folder before the constructor runs, which lists it once for the file drops. Everything here
// belongs on the message thread, as the drags run the dispatch loop themselves.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "EditorMonkey.h"
#include "PadViewTestSupport.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Settings.h"

// The editor on the display, as a host's window shows it.
struct EditorMonkey::Window
{
    explicit Window (PelmoraAudioProcessor& p) : processor (p)
    {
        // The processor remembers its active editor and hands out a raw pointer, which this struct
        // takes into ownership.
        editor.reset (dynamic_cast<PelmoraAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->setTopLeftPosition (20, 20);
        // The editor has no peer of its own before this call, and keys and file drops are sent
        // through the peer.
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        mouse = std::make_unique<pad_view_testing::PeerMouse> (*editor);
    }

    ~Window()
    {
        // The mouse was built on the editor, so it goes first. The processor must then be told
        // while the editor still exists, or it would keep a pointer to a deleted one.
        mouse.reset();
        editor->removeFromDesktop();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    PelmoraAudioProcessor& processor;
    std::unique_ptr<PelmoraAudioProcessorEditor> editor;
    std::unique_ptr<pad_view_testing::PeerMouse> mouse;
};

// The processor is held by reference and has to outlive this object, whose destructor still closes
// the window on it.
EditorMonkey::EditorMonkey (PelmoraAudioProcessor& p, const juce::File& dropFolder, unsigned seed)
    : processor (p), rng (seed)
{
    // Subfolders are not searched. Files are later picked by index and a directory listing has no
    // fixed order, so sorting makes the same draw mean the same file.
    dropFiles = dropFolder.findChildFiles (juce::File::findFiles, false);
    dropFiles.sort();
    // The update service is not asked: this machine has no way to it.
    processor.updateCheck->checked = true;
    open();
}

EditorMonkey::~EditorMonkey() { close(); }

void EditorMonkey::open()
{
    // A user who has the import prompt asked every time (the settings menu may have
    // answered it for good since), so drops keep meeting the prompt.
    getSettings().removeValue ("reset");
    // Call this only with no window up: the new Window is built before the old one is released,
    // and createEditorIfNeeded would return the existing editor, which both would then own.
    window = std::make_unique<Window> (processor);
}

// Does nothing when the window is already gone, as when the destructor runs after act() has closed
// it.
void EditorMonkey::close()
{
    // A prompt or menu still up goes with the window, as when a host closes it.
    window.reset();
}

juce::Point<int> EditorMonkey::anywhere()
{
    // Both ends of the distribution are inclusive, hence the - 1. The braces fix the order of the
    // draws: x first, then y.
    return { std::uniform_int_distribution<int> (0, PelmoraAudioProcessorEditor::editorWidth - 1) (rng),
             std::uniform_int_distribution<int> (0, PelmoraAudioProcessorEditor::editorHeight - 1) (rng) };
}

// Makes one attempt at the modal component and returns; if it stays up, the next act() comes back
// here. Needs an open window.
juce::String EditorMonkey::answerModal (juce::Component& modal)
{
    auto& editor = *window->editor;
    auto pick = [this] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    // Whatever never closes by the user's hand (a stuck prompt) is dismissed after a while.
    if (++modalTries > 40)
    {
        // Forty steps in a row get a normal answer and the 41st lands here. Starting again from 0
        // gives a modal underneath its own forty.
        modalTries = 0;
        modal.exitModalState (0);
        return "dismissed a modal " + modal.getName();
    }
    // A prompt inside the editor shares its peer and takes clicks at editor positions; anything
    // else is reached by keys alone.
    if (editor.isParentOf (&modal))
    {
        // A prompt of the editor: clicks on it (its buttons, its toggle) or Escape.
        if (pick (0, 3) == 0)
        {
            if (auto* peer = editor.getPeer())
                peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            return "escape on a prompt";
        }
        const auto area = modal.getBoundsInParent();
        // getRight and getBottom lie one past the last pixel: an area from x 100 with width 50
        // gives picks from 100 to 149.
        const juce::Point<int> at (pick (area.getX(), area.getRight() - 1), pick (area.getY(), area.getBottom() - 1));
        window->mouse->click (at);
        return "click on a prompt at " + at.toString();
    }
    // A menu or an alert window of its own: keys, as a user picks without the mouse.
    static const int keys[] = { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::upKey,
                                juce::KeyPress::rightKey, juce::KeyPress::leftKey, juce::KeyPress::returnKey,
                                juce::KeyPress::returnKey, juce::KeyPress::escapeKey };
    // The repeated entries are weights: down and return come up twice in eight draws, the others
    // once.
    const int key = keys[pick (0, (int) std::size (keys) - 1)];
    if (auto* peer = modal.getPeer())
        peer->handleKeyPress (juce::KeyPress (key));
    else
        modal.keyPressed (juce::KeyPress (key));
    return "key " + juce::String (key) + " on a menu or alert";
}

juce::String EditorMonkey::act()
{
    ++actions;
    auto pick = [this] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    // Comes before the modal check because answerModal and all the code below dereference the
    // window. Opening it uses up the whole step.
    if (window == nullptr)
    {
        open();
        return "opened the editor";
    }
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        return answerModal (*modal);
    // No modal is up, so the count towards a forced dismissal starts afresh.
    modalTries = 0;

    auto& editor = *window->editor;
    auto& mouse = *window->mouse;
    // The number of case labels sets the odds out of 20: six for a click, three each for a drag, a
    // file drop and a double click (17 to 19, the default), two for a hover, one for each of the
    // rest.
    switch (pick (0, 19))
    {
        case 0: case 1: case 2: case 3: case 4: case 5:
        {
            const auto at = anywhere();
            mouse.click (at);
            return "click at " + at.toString();
        }
        case 6: case 7: case 8:
        {
            const auto from = anywhere(), to = anywhere();
            mouse.press (from);
            for (int i = 1; i <= 4; ++i)
            {
                // Goes a quarter of the way each time and ends exactly on the target: from x 10 to
                // x 50 the stops are 20, 30, 40 and 50.
                mouse.move (from + (to - from) * i / 4);
                // Lets pending messages and timers run while the button is still down.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            }
            mouse.release (to);
            return "drag from " + from.toString() + " to " + to.toString();
        }
        case 9: case 10:
        {
            const auto at = anywhere();
            mouse.move (at);
            return "hover at " + at.toString();
        }
        case 11: case 12: case 13:
        {
            if (dropFiles.isEmpty())
                return "no files to drop";
            juce::ComponentPeer::DragInfo info;
            // Adds one or two files. The picks are independent, so the same file can appear twice
            // in one drop.
            for (int n = pick (1, 2); --n >= 0;)
                info.files.add (dropFiles[pick (0, dropFiles.size() - 1)].getFullPathName());
            // Half of them aimed at the pad tiles, which take audio files.
            info.position = anywhere();
            // Only y is drawn again; x stays anywhere across the width.
            if (pick (0, 1) == 0)
                info.position.y = pick (60, 145);
            auto* peer = editor.getPeer();
            if (peer == nullptr)
                return "no peer";
            // The move announces the files before they are dropped or, one time in six, carried
            // out of the window again.
            peer->handleDragMove (info);
            if (pick (0, 5) == 0)
            {
                peer->handleDragExit (info);
                return "file drag left the window";
            }
            peer->handleDragDrop (info);
            return "dropped " + info.files.joinIntoString (", ") + " at " + info.position.toString();
        }
        case 14:
        {
            // Typing into whatever has focus (the tempo box's editor, a name field).
            static const juce::String characters ("0123456789.-abcXYZ ");
            auto* peer = editor.getPeer();
            if (peer == nullptr)
                return "no peer";
            juce::String typed;
            for (int n = pick (1, 4); --n >= 0;)
            {
                const auto c = characters[pick (0, characters.length() - 1)];
                typed << c;
                // The character is passed both as key code and as text, since a text field inserts
                // the text character.
                peer->handleKeyPress (juce::KeyPress (c, {}, c));
            }
            const int ends[] = { juce::KeyPress::returnKey, juce::KeyPress::escapeKey, juce::KeyPress::backspaceKey,
                                 juce::KeyPress::tabKey };
            peer->handleKeyPress (juce::KeyPress (ends[pick (0, 3)]));
            return "typed " + typed;
        }
        case 15:
        {
            const auto at = anywhere();
            // Lives until the return, so it spans the press, both moves and the release.
            pad_view_testing::HeldModifiers alt (juce::ModifierKeys::altModifier);
            const auto to = anywhere();
            mouse.press (at);
            mouse.move (at + (to - at) / 2);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            mouse.move (to);
            mouse.release (to);
            return "alt-drag from " + at.toString() + " to " + to.toString();
        }
        case 16:
            // One in ten of a one in twenty case: about one step in 200 closes the editor.
            if (pick (0, 9) == 0)
            {
                close();
                return "closed the editor";
            }
            return "nothing";
        default:
        {
            // A double click: the tempo box edits, a second click on a toggle undoes the first.
            const auto at = anywhere();
            mouse.click (at);
            mouse.click (at);
            return "double click at " + at.toString();
        }
    }
}

// Wipes the folder first, so pass one that holds nothing else of value.
void EditorMonkey::writeDropFolder (const juce::File& folder)
{
    folder.deleteRecursively();
    folder.createDirectory();
    // A fixed seed of its own keeps the files the same whatever seed the monkey gets.
    std::mt19937 rng (99);

    auto writeAudio = [&] (juce::AudioFormat& format, const juce::String& name, double rate, int channels, int bits,
                           int numSamples)
    {
        const auto file = folder.getChildFile (name);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        // The writer owns the stream only if it was created. On failure the unique_ptr still frees
        // it; on success it must let go, or the stream would be deleted twice.
        if (writer == nullptr)
            return;
        stream.release();
        // Noise that fades like a drum hit: the level is down to about 0.37 at sample 3000.
        juce::AudioBuffer<float> sound (channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                sound.setSample (ch, i, std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng) * std::exp (-i / 3000.0f));
        // The writer is destroyed as the lambda returns, which finishes the file; the kick is read
        // back further down and has to be complete by then.
        writer->writeFromAudioSampleBuffer (sound, 0, numSamples);
    };
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    writeAudio (wav, "kick-44k-16.wav", 44100.0, 1, 16, 20000);
    writeAudio (wav, "snare-48k-24-stereo.wav", 48000.0, 2, 24, 30000);
    writeAudio (wav, "hat-96k-32f.wav", 96000.0, 2, 32, 9000);
    // The shortest sound, 40 samples or 5 ms, with an upper-case extension. The longest is the
    // next one, about 9 seconds.
    writeAudio (wav, "click-8k-8.WAV", 8000.0, 1, 8, 40);
    writeAudio (wav, "long-22k.wav", 22050.0, 1, 16, 200000);
    writeAudio (aiff, "tom.aiff", 44100.0, 1, 16, 15000);
    writeAudio (flac, "ride.flac", 44100.0, 2, 16, 25000);

    // A pattern.
    {
        juce::MidiMessageSequence track;
        for (int i = 0; i < 16; ++i)
        {
            // Sixteen steps of 240 ticks at 960 per quarter note are sixteenths filling four
            // quarters. Notes run from 36 to 43 twice, and velocity climbs from 60 to 120, within
            // the MIDI limit of 127. The cast selects the overload that takes velocity as a byte,
            // not as a float from 0 to 1.
            track.addEvent (juce::MidiMessage::noteOn (10, 36 + (i % 8), (juce::uint8) (60 + i * 4)), i * 240.0);
            track.addEvent (juce::MidiMessage::noteOff (10, 36 + (i % 8)), i * 240.0 + 100.0);
        }
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);
        juce::FileOutputStream out (folder.getChildFile ("groove.mid"));
        midi.writeTo (out);
    }

    // Broken files with the names a good one would have.
    const auto good = folder.getChildFile ("kick-44k-16.wav");
    juce::MemoryBlock wavBytes;
    good.loadFileAsData (wavBytes);
    // jmin keeps the copy within the block if fewer than 60 bytes were read.
    folder.getChildFile ("truncated.wav").replaceWithData (wavBytes.getData(), juce::jmin ((size_t) 60, wavBytes.getSize()));
    folder.getChildFile ("empty.wav").create();
    {
        // A header that claims far more data than follows.
        juce::MemoryBlock lying (wavBytes);
        if (lying.getSize() > 44)
            for (int i = 40; i < 44; ++i)
                static_cast<char*> (lying.getData())[i] = (char) 0x7f;
        folder.getChildFile ("lying-size.wav").replaceWithData (lying.getData(), lying.getSize());
    }
    juce::MemoryBlock noise (4096);
    // Drawn as int because the standard distribution does not support char types.
    for (size_t i = 0; i < noise.getSize(); ++i)
        static_cast<char*> (noise.getData())[i] = (char) std::uniform_int_distribution<int> (0, 255) (rng);
    // The same bytes under five extensions, so a reader chosen by extension meets content that
    // does not match it.
    for (auto name : { "noise.wav", "noise.mp3", "noise.flac", "noise.aiff", "noise.mid" })
        folder.getChildFile (name).replaceWithData (noise.getData(), noise.getSize());
    // Begins with the four letters that open a real MIDI file, so a check of those alone would
    // accept it.
    folder.getChildFile ("not-midi.midi").replaceWithText ("MThd but not really");
    folder.getChildFile ("notes.txt").replaceWithText ("not a sample");
}

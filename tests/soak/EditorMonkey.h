#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <random>

class PelmoraAudioProcessor;

// A user who does anything at all in the editor: clicks and drags anywhere in the
// window, picks menu items with the keyboard, answers prompts, types into what
// has focus, drops files (good and broken ones) and closes and reopens the window.
// Everything goes through the window's peer, so the framework's own hit-testing,
// hover, drag-and-drop and modal handling see it as they see a user's input.
// Message thread only.
class EditorMonkey
{
public:
    // Files to drop: the good and broken files in `dropFolder`.
    EditorMonkey (PelmoraAudioProcessor&, const juce::File& dropFolder, unsigned seed);
    ~EditorMonkey();

    // One random action; returns what it did, for the log of a failure.
    juce::String act();

    // Writes a folder of files a user might drop: audio in several formats, rates
    // and widths, a MIDI pattern, and broken files of the same names.
    static void writeDropFolder (const juce::File& folder);

    long actions = 0;

private:
    void open();
    void close();
    juce::String answerModal (juce::Component& modal);
    juce::Point<int> anywhere();

    PelmoraAudioProcessor& processor;
    juce::Array<juce::File> dropFiles;
    std::mt19937 rng;
    struct Window;
    std::unique_ptr<Window> window;
    int modalTries = 0;
};

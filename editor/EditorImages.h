#pragma once

#include <JuceHeader.h>

// The editor's embedded pictures. Every picture is double-resolution artwork drawn
// at half its pixel size; pictures with several states stack them as equal rows,
// top to bottom.
struct EditorImages
{
    enum Picture
    {
        headerBackground,
        logo,
        drumKitToggle,
        generateKitPadPage,
        generateKitSequencerPage,
        playToggle,
        previousArrow,
        nextArrow,
        savePreset,
        exportKit,
        settings,
        padLockToggle,
        padGenerate,
        padSwapBadge,
        padCopyBadge,
        padStripBackground,
        padStripBrowserButton,
        padStripLoadButton,
        padStripDragButton,
        generateIcon,
        sampleBrowserBackground,
        sampleBrowserSearchIcon,
        sampleBrowserClose,
        deleteButton,
        presetBrowserBackground,
        presetBrowserClose,
        presetPlayToggle,
        favouriteToggle,
        sequencerBackground,
        folderReveal,
        dragToHost,
        numPictures
    };

    struct Info
    {
        const char* fileName; // under editor/images
        int width, height, rows;
    };

    static const Info& getInfo (Picture);

    // The decoded picture, shared through juce::ImageCache; a null image when the
    // program was built without its pictures.
    static juce::Image get (Picture);

    // Raw bytes of an embedded resource by its original file name, or nullptr.
    static const char* findResource (const char* fileName, int& numBytes);
};

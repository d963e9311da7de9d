#pragma once

#include <JuceHeader.h>

// Draws one of the equal rows of a state picture at half size, centred in a
// width x height area: row height halved rounding up, positions by integer division.
inline void drawPictureRow (juce::Graphics& g, const juce::Image& image, int rows, int row, int width, int height)
{
    const int w = image.getWidth(), h = image.getHeight();
    const int dw = (w + 1) / 2, dh = (h / rows + 1) / 2;
    g.drawImage (image, (width - dw) / 2, (height - dh) / 2, dw, dh, 0, row * h / rows, w, h / rows);
}

#pragma once

#include <JuceHeader.h>

#include <memory>
#include <vector>

// An embedded typeface that draws each character it lacks (Chinese, Japanese,
// symbols) from the first of a few wide-coverage fonts that has it, so a file name
// in any script shows its glyphs instead of boxes. Characters the embedded face has
// come from it unchanged, with its own spacing and kerning; its metrics are the
// whole typeface's. The wide-coverage fonts are read only when the first character
// needs one.
class FallbackTypeface : public juce::Typeface
{
public:
    // fontData: the embedded font file, which must outlive this typeface.
    FallbackTypeface (const juce::String& name, const juce::String& style, const void* fontData, size_t numBytes,
                      juce::Array<juce::File> fallbackFiles);
    ~FallbackTypeface() override;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform&, float fontHeight) override;
    bool isHinted() const override;

    // The face that draws c: 0 the embedded one, n > 0 the n-th fallback font that
    // has it. Characters no font has stay with the embedded face.
    int faceFor (juce::juce_wchar c);
    // How many fallback fonts could be read (loads them).
    int getNumFallbacks();

    struct Face;

private:
    std::unique_ptr<Face> primary;
    std::vector<std::unique_ptr<Face>> fallbacks;
    juce::Array<juce::File> fallbackFiles;
    bool fallbacksLoaded = false;
    juce::CriticalSection lock;
    void* library = nullptr; // the FreeType library that answers which face has a character

    void loadFallbacks();
    Face* faceAt (int index);

    JUCE_DECLARE_NON_COPYABLE (FallbackTypeface)
};

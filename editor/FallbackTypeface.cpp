// Our widget names match JUCE's; keep the juce namespace explicit here.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "FallbackTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
// Glyph numbers of the faces' own typefaces are character codes (below 2^21); a
// fallback face's glyphs carry its number above them.
constexpr int faceShift = 24;
// With a shift of 24, face 2 and glyph 0x4E2D pack into 0x02004E2D; shifting right by 24 gives 2
// back and masking gives 0x4E2D. Face 0 adds nothing, so its glyph numbers pass through unchanged.
constexpr int glyphMask = (1 << faceShift) - 1;
} // namespace

// One font read twice: FreeType answers which characters it has, and JUCE's typeface draws them.
struct FallbackTypeface::Face
{
    juce::MemoryBlock bytes;    // the font file of a fallback face; empty for the embedded one
    FT_Face coverage = nullptr; // answers which characters the face has
    juce::Typeface::Ptr typeface;

    ~Face()
    {
        // FreeType reads the font from memory it does not copy. This body runs before the members
        // are destroyed, so bytes is still there when the face is closed.
        if (coverage != nullptr)
            FT_Done_Face (coverage);
    }

    // FreeType returns glyph index 0 for a character the font lacks. Without coverage the answer
    // is always false.
    bool has (juce::juce_wchar c) const { return coverage != nullptr && FT_Get_Char_Index (coverage, (FT_ULong) c) != 0; }
};

namespace
{
// A face over font data: the embedded font's (which outlives it), or a fallback
// file's bytes, which the face then keeps.
std::unique_ptr<FallbackTypeface::Face> makeFace (void* library, const void* data, size_t size,
                                                  juce::MemoryBlock ownBytes = {})
{
    auto face = std::make_unique<FallbackTypeface::Face>();
    face->bytes = std::move (ownBytes);
    if (face->bytes.getSize() > 0)
    {
        // The pointer is taken only after the move, so it refers to the block that lives as long
        // as the face.
        data = face->bytes.getData();
        size = face->bytes.getSize();
    }
    if (library == nullptr || data == nullptr || size == 0)
        return nullptr;
    if (FT_New_Memory_Face (static_cast<FT_Library> (library), static_cast<const FT_Byte*> (data), (FT_Long) size, 0,
                            &face->coverage)
        != 0)
    {
        // A null coverage keeps the destructor from closing a face that was never opened.
        face->coverage = nullptr;
        return nullptr;
    }
    face->typeface = juce::Typeface::createSystemTypefaceFor (data, size);
    if (face->typeface == nullptr)
        return nullptr;
    return face;
}
} // namespace

FallbackTypeface::FallbackTypeface (const juce::String& name, const juce::String& style, const void* fontData,
                                    size_t numBytes, juce::Array<juce::File> files)
    : juce::Typeface (name, style), fallbackFiles (std::move (files))
{
    // If FreeType fails to start, library stays null, makeFace returns null, and the embedded face
    // is used alone.
    FT_Library lib = nullptr;
    if (FT_Init_FreeType (&lib) == 0)
        library = lib;
    primary = makeFace (library, fontData, numBytes);
    if (primary == nullptr)
    {
        // Without its coverage the embedded face still draws everything itself.
        primary = std::make_unique<Face>();
        // Its coverage stays null, which makes faceFor answer 0 for every character.
        primary->typeface = juce::Typeface::createSystemTypefaceFor (fontData, numBytes);
    }
}

FallbackTypeface::~FallbackTypeface()
{
    // FT_Done_FreeType also destroys the faces still open in the library, so each Face must close
    // its own before that call.
    fallbacks.clear();
    primary.reset();
    if (library != nullptr)
        FT_Done_FreeType (static_cast<FT_Library> (library));
}

void FallbackTypeface::loadFallbacks()
{
    // Callers hold the lock.
    if (fallbacksLoaded)
        return;
    // Set before reading, so files that fail are not tried again on every missing character.
    fallbacksLoaded = true;
    for (const auto& file : fallbackFiles)
    {
        juce::MemoryBlock bytes;
        if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
            continue;
        // A file that fails is skipped and takes no number: if the first of three cannot be read,
        // the second becomes face 1.
        if (auto face = makeFace (library, nullptr, 0, std::move (bytes)))
            fallbacks.push_back (std::move (face));
    }
}

int FallbackTypeface::getNumFallbacks()
{
    const juce::ScopedLock l (lock);
    loadFallbacks();
    return (int) fallbacks.size();
}

int FallbackTypeface::faceFor (juce::juce_wchar c)
{
    // The lock covers the FreeType lookups as well as the list, since one FreeType face must not
    // be used by two threads at once.
    const juce::ScopedLock l (lock);
    // Blanks and controls never need another face.
    if (primary->coverage == nullptr || c < 0x20 || primary->has (c))
        return 0;
    loadFallbacks();
    // The order of the files is their priority. List index 0 is returned as face 1, because 0
    // means the embedded face.
    for (size_t i = 0; i < fallbacks.size(); ++i)
        if (fallbacks[i]->has (c))
            return (int) i + 1;
    return 0;
}

FallbackTypeface::Face* FallbackTypeface::faceAt (int index)
{
    if (index <= 0)
        return primary.get();
    // Another thread may be growing the list. The returned pointer stays valid after the lock is
    // released, because faces are removed only in the destructor.
    const juce::ScopedLock l (lock);
    return index <= (int) fallbacks.size() ? fallbacks[(size_t) index - 1].get() : nullptr;
}

float FallbackTypeface::getAscent() const { return primary->typeface != nullptr ? primary->typeface->getAscent() : 0.8f; }
float FallbackTypeface::getDescent() const { return primary->typeface != nullptr ? primary->typeface->getDescent() : 0.2f; }

float FallbackTypeface::getHeightToPointsFactor() const
{
    return primary->typeface != nullptr ? primary->typeface->getHeightToPointsFactor() : 1.0f;
}

bool FallbackTypeface::isHinted() const { return primary->typeface != nullptr && primary->typeface->isHinted(); }

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    // There is always one more offset than glyphs. Widths of 0.6 and 1.0 give the offsets 0, 0.6
    // and 1.6.
    xOffsets.add (0.0f);
    if (primary->typeface == nullptr)
        return;

    float x = 0.0f;
    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        // A run of characters from one face keeps that face's kerning.
        const int face = faceFor (*p);
        auto end = p;
        // The first character matches its own face, so each run takes at least one character and
        // the outer loop ends.
        while (! end.isEmpty() && faceFor (*end) == face)
            ++end;
        const juce::String run (p, end);
        p = end;

        auto* f = faceAt (face);
        if (f == nullptr || f->typeface == nullptr)
            continue;
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        f->typeface->getGlyphPositions (run, runGlyphs, runOffsets);
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (face == 0 ? runGlyphs[i] : ((face << faceShift) | (runGlyphs[i] & glyphMask)));
            // A run's offsets start with their own zero, so i + 1 is the right edge of glyph i; x
            // moves it behind the earlier runs.
            xOffsets.add (x + runOffsets[i + 1]);
        }
        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
    }
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // Even an empty text leaves the leading 0, so its width is 0.
    return offsets.getLast();
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // Undoes the packing of getGlyphPositions: the high bits choose the face, and that face sees
    // only its own glyph number.
    auto* f = faceAt (glyphNumber >> faceShift);
    return f != nullptr && f->typeface != nullptr && f->typeface->getOutlineForGlyph (glyphNumber & glyphMask, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                        float fontHeight)
{
    auto* f = faceAt (glyphNumber >> faceShift);
    if (f == nullptr || f->typeface == nullptr)
        return nullptr;
    return f->typeface->getEdgeTableForGlyph (glyphNumber & glyphMask, transform, fontHeight);
}

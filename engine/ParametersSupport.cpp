#include "ParametersSupport.h"
#include "SafeXml.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace ParametersSupport
{
// The leading integer part of an attribute (the framework's rule), saturated to
// the int range so huge values in a file stay well defined.
int readInt (const juce::XmlElement& e, const juce::Identifier& name, int defaultValue)
{
    if (! e.hasAttribute (name))
        return defaultValue;
    const auto* text = e.getStringAttribute (name).toRawUTF8();
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        v = std::min<long long> (v * 10 + (*text - '0'), (long long) INT_MAX + 1);
    v = negative ? -v : v;
    return (int) juce::jlimit<long long> (INT_MIN, INT_MAX, v);
}

juce::String localDate (juce::Time t)
{
    return t.formatted ("%Y-%m-%d");
}

// Bytes that are not UTF-8 are read as replacement characters (see parseOutsideXml).
std::unique_ptr<juce::XmlElement> parseUtf8 (const juce::MemoryBlock& bytes, bool onlyRoot)
{
    return parseOutsideXml (static_cast<const char*> (bytes.getData()), bytes.getSize(), onlyRoot);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return parseUtf8 (bytes, false);
}

// Reads the root element of a preset file with its attributes. Preset files carry
// eight samples; the lists need only the root's attributes, so a large file is not
// parsed whole when its head holds the whole root tag and its tail closes it.
std::unique_ptr<juce::XmlElement> readPresetRoot (const juce::File& file, juce::int64 size)
{
    constexpr int headSize = 8192;
    if (size > headSize)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return {};
        juce::MemoryBlock head;
        in.readIntoMemoryBlock (head, headSize);
        // The head may end inside a UTF-8 sequence: that reads as a replacement
        // character past the root tag.
        if (auto root = parseUtf8 (head, true))
        {
            juce::MemoryBlock tail;
            if (in.setPosition (size - 256) && in.readIntoMemoryBlock (tail, 256) > 0)
            {
                const auto close = "</" + root->getTagName() + ">";
                const auto* t = static_cast<const char*> (tail.getData());
                auto end = tail.getSize();
                while (end > 0 && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (juce::uint8) t[end - 1]))
                    --end;
                const auto n = close.getNumBytesAsUTF8();
                if (end >= n && std::memcmp (t + end - n, close.toRawUTF8(), n) == 0)
                    return root;
            }
        }
    }
    return parseXmlFile (file);
}

bool sameFile (const PresetInfo& a, const PresetInfo& b)
{
    return a.file == b.file;
}

juce::String tableText (const juce::StringArray& table, int index)
{
    return juce::isPositiveAndBelow (index, table.size()) ? table[index] : juce::String();
}

// Base64 of floats, little-endian.
juce::String floatsToBase64 (const float* values, size_t count)
{
    juce::MemoryBlock bytes (count * 4);
    auto* out = static_cast<juce::uint32*> (bytes.getData());
    for (size_t i = 0; i < count; ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, values + i, 4);
        out[i] = juce::ByteOrder::swapIfBigEndian (bits);
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// Decodes into bytes; an invalid text keeps what was decoded before the error.
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out (bytes, false);
    const bool ok = juce::Base64::convertFromBase64 (out, text);
    out.flush();
    return ok;
}

std::vector<float> bytesToFloats (const juce::MemoryBlock& bytes, size_t maxCount)
{
    std::vector<float> values (std::min (bytes.getSize() / 4, maxCount));
    const auto* in = static_cast<const char*> (bytes.getData());
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (in + 4 * i);
        std::memcpy (&values[i], &bits, 4);
    }
    return values;
}

// 16-bit coding of samples; values beyond -1..1 saturate, non-finite ones give 0.
juce::int16 encodeSample (float x)
{
    if (! std::isfinite (x))
        return 0;
    const float y = x * 32767.0f;
    if (y >= 32767.0f)
        return 32767;
    if (y <= -32767.0f)
        return -32767;
    return (juce::int16) (int) y;
}

// One value per 256 samples: the square root of the RMS of a window starting at 0
// for the first value and at 256 i - 128 after it.
std::vector<float> rmsEnvelope (const float* x, int numSamples)
{
    std::vector<float> values ((size_t) (numSamples / 256));
    for (size_t i = 0; i < values.size(); ++i)
    {
        const int start = i == 0 ? 0 : 256 * (int) i - 128;
        double sum = 0.0;
        for (int k = start; k < start + 256; ++k)
        {
            const float square = x[k] * x[k];
            sum += (double) square;
        }
        values[i] = std::sqrt ((float) std::sqrt (sum / 256.0));
    }
    return values;
}

std::vector<float> decodeRms (const juce::XmlElement& e, bool& ok)
{
    juce::MemoryBlock bytes;
    ok = e.hasAttribute ("rms") && decodeBase64 (e.getStringAttribute ("rms"), bytes);
    return ok ? bytesToFloats (bytes, bytes.getSize() / 4) : std::vector<float>();
}

bool insideFolder (const juce::File& file, const juce::File& folder, const char* extension)
{
    return file.isAChildOf (folder) && file.hasFileExtension (extension);
}
} // namespace ParametersSupport

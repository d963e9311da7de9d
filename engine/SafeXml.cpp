/*
 * Turns outside bytes into an XML element in stages: drop a byte order mark, repair the UTF-8,
 * refuse stray processing instructions, then parse. The repair comes first, so the later scan and
 * the parser see only well-formed text.
 */
#include "SafeXml.h"

#include <cstring>
#include <limits>

namespace
{
// The length of the well-formed UTF-8 sequence at text (1 to 4), or 0 when the bytes
// there start none; used tells how many bytes belong to the ill-formed part.
size_t sequenceLength (const juce::uint8* text, size_t available, size_t& used)
{
    used = 1;
    const auto lead = text[0];
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    juce::uint8 low = 0x80, high = 0xbf; // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // no overlong forms
        else if (lead == 0xed)
            high = 0x9f; // no surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f; // nothing above U+10FFFF
    }
    else
        return 0;

    for (size_t k = 1; k < length; ++k)
    {
        if (k >= available)
            return 0; // cut at the end of the data
        const auto b = text[k];
        if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xbf))
            return 0;
        // Counts the bytes accepted so far, so E2 82 cut at the end reports 2 and gets one
        // replacement, while E0 80 fails at its second byte, reports 1 and gets two.
        used = k + 1;
    }
    return length;
}
} // namespace

bool replaceInvalidUtf8 (const char* text, size_t size, std::string& repaired)
{
    static const char replacement[] = "\xef\xbf\xbd";
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);
    bool replaced = false;
    repaired.clear();
    size_t copiedUpTo = 0;
    // Valid runs are only stepped over; they are copied in one piece when a bad part follows, or
    // after the loop. Valid text is therefore never copied, and repaired stays empty.
    for (size_t i = 0; i < size;)
    {
        size_t used = 0;
        if (const auto length = sequenceLength (bytes + i, size - i, used))
        {
            i += length;
            continue;
        }
        if (! replaced)
            repaired.reserve (size + 16);
        replaced = true;
        repaired.append (text + copiedUpTo, i - copiedUpTo);
        repaired.append (replacement, 3);
        i += used;
        copiedUpTo = i;
    }
    if (replaced)
        repaired.append (text + copiedUpTo, size - copiedUpTo);
    return replaced;
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const char* text, size_t size, bool onlyRoot)
{
    if (text == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};
    if (size >= 3 && (juce::uint8) text[0] == 0xef && (juce::uint8) text[1] == 0xbb && (juce::uint8) text[2] == 0xbf)
    {
        text += 3;
        size -= 3;
    }

    std::string repaired;
    if (replaceInvalidUtf8 (text, size, repaired))
    {
        text = repaired.data();
        size = repaired.size();
        // One bad byte grows to three, so text that passed the first size check can exceed the int
        // range by now.
        if (size > (size_t) std::numeric_limits<int>::max())
            return {};
    }

    // Only the declaration may open with "<?", and only before everything else.
    size_t start = 0;
    while (start < size && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
        ++start;
    size_t from = start;
    if (size - start >= 2 && text[start] == '<' && text[start + 1] == '?')
    {
        from = start + 2;
        while (from + 1 < size && ! (text[from] == '?' && text[from + 1] == '>'))
            ++from;
        // For an unterminated declaration this lands past the end, and the scan below does not
        // run.
        from += 2;
    }
    // A plain byte scan: a "<?" inside a comment or CDATA section is refused as well.
    for (size_t i = from; i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return {};

    return juce::XmlDocument (juce::String::fromUTF8 (text, (int) size)).getDocumentElement (onlyRoot);
}

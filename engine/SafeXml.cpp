#include "SafeXml.h"

#include <cstring>

std::unique_ptr<juce::XmlElement> parseOutsideXml (const char* text, size_t size, bool onlyRoot)
{
    if (text == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};
    if (size >= 3 && (juce::uint8) text[0] == 0xef && (juce::uint8) text[1] == 0xbb && (juce::uint8) text[2] == 0xbf)
    {
        text += 3;
        size -= 3;
    }
    if (! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return {};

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
        from += 2;
    }
    for (size_t i = from; i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return {};

    return juce::XmlDocument (juce::String::fromUTF8 (text, (int) size)).getDocumentElement (onlyRoot);
}

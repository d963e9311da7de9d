#include "StateBlob.h"

std::unique_ptr<juce::XmlElement> readWrappedStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return {};
    const auto stored = juce::ByteOrder::littleEndianInt (bytes + 4);
    if ((int) stored <= 0)
        return {};
    const int length = juce::jmin ((int) stored, sizeInBytes - 8);

    // The framework's UTF-8 decoding walks past the end of a block that stops inside
    // a multi-byte sequence: a damaged block is refused before it is decoded.
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, length))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, length));
}

/*
 * Checks a state block's header, then passes its text to the XML parser.
 */
#include "StateBlob.h"
#include "SafeXml.h"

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
    // A stored length of 500 in a 108-byte block reads only the 100 bytes present.
    const int length = juce::jmin ((int) stored, sizeInBytes - 8);

    return parseOutsideXml (bytes + 8, (size_t) length);
}

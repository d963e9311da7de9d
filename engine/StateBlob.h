#pragma once

#include <JuceHeader.h>

// Unwraps the plug-in state ("VC2!", a 32-bit little-endian length, the UTF-8 XML,
// a NUL). Returns null for a block that does not count: 8 bytes or fewer, another
// magic, a zero length, or XML that does not parse (bytes that are not UTF-8 read
// as replacement characters).
std::unique_ptr<juce::XmlElement> readWrappedStateXml (const void* data, int sizeInBytes);

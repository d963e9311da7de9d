#pragma once

#include <JuceHeader.h>

// Parses an XML document read from outside (preset, pad-sample or plug-in state
// text). Returns null for text the framework's parser must not see: bytes that are
// not valid UTF-8 (it reads past the end of a cut multi-byte sequence) and
// processing instructions after the leading declaration (text around one inside an
// element sends it into an endless loop). The system's own writer produces neither.
std::unique_ptr<juce::XmlElement> parseOutsideXml (const char* text, size_t size, bool onlyRoot = false);

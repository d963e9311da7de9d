#pragma once

#include <JuceHeader.h>

#include <string>

// Parses an XML document read from outside (preset, pad-sample or plug-in state
// text). Bytes that are not valid UTF-8 (a Latin-1 name typed into a file by hand,
// a sequence cut at the end) are read as replacement characters, since the
// framework's parser steps over them blindly and reads past the end of a cut one.
// Returns null for processing instructions after the leading declaration (text
// around one inside an element sends the parser into an endless loop) and for text
// that does not parse. The system's own writer produces neither.
std::unique_ptr<juce::XmlElement> parseOutsideXml (const char* text, size_t size, bool onlyRoot = false);

// The text with every byte that does not belong to a well-formed UTF-8 sequence
// replaced by U+FFFD (one per maximal ill-formed part, as the Unicode standard
// recommends); false when the text was valid and nothing was replaced.
bool replaceInvalidUtf8 (const char* text, size_t size, std::string& repaired);

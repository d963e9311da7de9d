#pragma once

// File and text routines the parameters object's preset, state, pad-element and
// sample-library code share.

#include <JuceHeader.h>
#include "Parameters.h"

#include <vector>

namespace ParametersSupport
{
// The leading integer part of an attribute (the framework's rule), saturated to
// the int range so huge values in a file stay well defined.
int readInt (const juce::XmlElement& e, const juce::Identifier& name, int defaultValue = 0);

juce::String localDate (juce::Time t);

// Bytes that are not UTF-8 are read as replacement characters (see parseOutsideXml).
std::unique_ptr<juce::XmlElement> parseUtf8 (const juce::MemoryBlock& bytes, bool onlyRoot);

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

// Reads the root element of a preset file with its attributes. Preset files carry
// eight samples; the lists need only the root's attributes, so a large file is not
// parsed whole when its head holds the whole root tag and its tail closes it.
std::unique_ptr<juce::XmlElement> readPresetRoot (const juce::File& file, juce::int64 size);

bool sameFile (const PresetInfo& a, const PresetInfo& b);

juce::String tableText (const juce::StringArray& table, int index);

// Base64 of floats, little-endian.
juce::String floatsToBase64 (const float* values, size_t count);

// Decodes into bytes; an invalid text keeps what was decoded before the error.
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& bytes);

std::vector<float> bytesToFloats (const juce::MemoryBlock& bytes, size_t maxCount);

// 16-bit coding of samples; values beyond -1..1 saturate, non-finite ones give 0.
juce::int16 encodeSample (float x);

// One value per 256 samples: the square root of the RMS of a window starting at 0
// for the first value and at 256 i - 128 after it.
std::vector<float> rmsEnvelope (const float* x, int numSamples);

std::vector<float> decodeRms (const juce::XmlElement& e, bool& ok);

bool insideFolder (const juce::File& file, const juce::File& folder, const char* extension);
} // namespace ParametersSupport

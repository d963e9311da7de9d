/*
 * Builds the set of parameters the plug-in shows its host: two master controls, twelve parameters
 * for each of eight pads, then the sequencer swing, which makes 2 + 96 + 1 = 99. IDs come from the
 * shared ParameterIDs table through the ParamIndex indices, while names, ranges and defaults are
 * set here. Both cutoffs take their curve from one skew value.
 */
#include "ParameterLayout.h"
#include "Tables.h"

#include <cmath>

float cutoffSkew()
{
    // At the geometric mean, 632.5 Hz, the linear position (632.5 - 20) / 19980 is 0.03065, which
    // equals 1 / (1 + sqrt (1000)). Raised to this skew, about 0.199, it gives 0.5. Another
    // frequency range needs another formula.
    return (float) (1.0 / std::log2 (1.0 + std::sqrt (1000.0)));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ParamIndex;
    using Float = juce::AudioParameterFloat;
    using Int = juce::AudioParameterInt;
    using Bool = juce::AudioParameterBool;
    using Choice = juce::AudioParameterChoice;
    using Range = juce::NormalisableRange<float>;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<Float> (juce::ParameterID { ParameterIDs[masterVolume], 2 }, "Master Volume",
                                         Range (0.0f, 2.0f, 0.01f, 1.0f), 1.0f));
    layout.add (std::make_unique<Float> (juce::ParameterID { ParameterIDs[masterPitch], 2 }, "Master Pitch",
                                         Range (-24.0f, 24.0f, 0.1f, 1.0f), 0.0f));

    const auto skew = cutoffSkew();
    for (int p = 0; p < 8; ++p)
    {
        const juce::String prefix = "Drum Pad " + juce::String (p + 1);
        // Pads count from 0 in the ID table but from 1 in the displayed names. The version is
        // JUCE's version hint, which Audio Unit builds use to order parameters, so an existing
        // parameter should keep its hint.
        auto id = [p] (PadKind kind, int version) { return juce::ParameterID { ParameterIDs[pad (kind, p)], version }; };

        layout.add (std::make_unique<Bool> (id (solo, 1), prefix + " Solo", false),
                    std::make_unique<Bool> (id (mute, 1), prefix + " Mute", false),
                    std::make_unique<Float> (id (gain, 1), prefix + " Gain", Range (-12.0f, 12.0f, 0.1f, 1.0f), 0.0f),
                    std::make_unique<Int> (id (pan, 1), prefix + " Pan", -100, 100, 0),
                    std::make_unique<Float> (id (pitch, 1), prefix + " Pitch", Range (-24.0f, 24.0f, 0.1f, 1.0f), 0.0f),
                    std::make_unique<Int> (id (velSens, 1), prefix + " Velocity Sensitivity", 0, 100, 100),
                    std::make_unique<Float> (id (low, 1), prefix + " Low Cut", Range (20.0f, 20000.0f, 0.1f, skew), 20.0f),
                    std::make_unique<Float> (id (high, 1), prefix + " High Cut", Range (20.0f, 20000.0f, 1.0f, skew), 20000.0f),
                    std::make_unique<Int> (id (variation, 1), prefix + " Variation", 1, 100, 100),
                    std::make_unique<Int> (id (importVar, 2), prefix + " Import Variation", 1, 10, 3),
                    std::make_unique<Choice> (id (choke, 1), prefix + " Choke",
                                              juce::StringArray { "None", "Group 1", "Group 2", "Group 3", "Group 4" }, 0),
                    std::make_unique<Bool> (id (genLock, 1), prefix + " Gen Lock", false));
    }

    layout.add (std::make_unique<Int> (juce::ParameterID { ParameterIDs[seqSwing], 1 }, "Sequencer Swing", 0, 100, 0));
    return layout;
}

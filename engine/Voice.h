#pragma once

#include <vector>

// One sounding trigger: one-shot, ended only by its last sample.
struct Voice
{
    std::vector<float> samples;
    float gain = 1.0f;
    float panAngle = 0.0f;
    float level = 1.0f;
    int bus = 0;
    int position = 0;
    int chokeGroup = 0;
    bool releasing = false;
    float releaseCoefficient = 1.0f;
};

#pragma once

#include <cmath>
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

    // The equal-power gains of panAngle (0 hard left, pi/2 hard right), kept with
    // it so the mixer does not take a cosine and a sine for every sample.
    float panLeft = 1.0f;
    float panRight = 0.0f;

    void setPanAngle (float angle)
    {
        panAngle = angle;
        panLeft = std::cos (angle);
        panRight = std::sin (angle);
    }
};

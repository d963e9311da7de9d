#include "Parameters.h"

Parameters::Parameters() : juce::Thread ("parameters") {}

Parameters::~Parameters()
{
    stopThread (-1);
}

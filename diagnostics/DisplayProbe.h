#pragma once

#include <string>

// Whether a graphical display can be reached: the X server named by DISPLAY,
// opened through the libX11 the framework itself loads. Plain C++ with no framework
// calls, so the standalone program can ask before anything else starts.
//
// Returns the one line to print when there is none ("Pelmora needs a graphical
// display; none was found (<reason>)."), or an empty text when a display opened.
std::string describeMissingDisplay();

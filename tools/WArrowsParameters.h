#pragma once
// The Arrows tool's parameters. The tool keeps one record for the whole run
// of the program, starting from these defaults; they are never stored in the
// settings file, only in the tool's own EPS files, whose keys are the field
// names.

#include "common/MColour.h"
#include "common/MString.h"

#include <cstdint>

struct WArrowsParameters
{
    // Number of arrows asked for.
    int32_t Strings = 10;
    // Radius of the arrows' tube in units (the picture is 250 units high).
    float Radius = 10.0f;
    // Shortest and longest arrow as fractions of the picture's diagonal.
    float MinLength = 0.1f;
    float MaxLength = 0.5f;
    // Largest turn in the picture plane and largest tilt out of it, degrees.
    float MaxRoll = 90.0f;
    float MaxPitch = 20.0f;
    // Colours of the arrows whose index modulo 3 is 0, 1, 2.
    MColour Colour[3] = {MColour(0xff99ff66u), MColour(0xff3e9adeu), MColour(0xffdeffffu)};
    // 0 "Square", 1 "Round".
    int32_t Shape = 1;
    // 0 "No animation", 1 "Synchronous", 2 "Asynchronous".
    int32_t Animation = 2;

    // The limits applied to values read from the dialog, in their order:
    // the length range is put in order first; Shape and Animation are not
    // limited.
    void ApplyLimits();
};

// The marker that opens every parameter line of the tool's EPS files.
extern const MString ArrowsMarker;

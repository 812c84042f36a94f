/*
 * Defines the text that marks the tool's parameter lines and brings parameter values into their
 * working ranges.
 */
#include "tools/WArrowsParameters.h"

namespace {

// Below lo gives lo, above hi gives hi; infinities land on a bound too.
float Clamp(float v, float lo, float hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

} // namespace

const MString ArrowsMarker = [] {
    MString marker;
    marker.SetMultiByte("%%QuandorexisArrowsTool", 0);
    return marker;
}();

void WArrowsParameters::ApplyLimits()
{
    // Swapping before clamping keeps the range in order: 6 and 0.01 become 0.01 and 6, then 0.05
    // and 5. Clamping first would give 5 and 0.05.
    if (MinLength > MaxLength) {
        const float t = MinLength;
        MinLength = MaxLength;
        MaxLength = t;
    }
    if (Strings < 1)
        Strings = 1;
    if (Strings > 250)
        Strings = 250;
    Radius = Clamp(Radius, 0.5f, 15.0f);
    MinLength = Clamp(MinLength, 0.05f, 5.0f);
    MaxLength = Clamp(MaxLength, 0.05f, 5.0f);
    MaxRoll = Clamp(MaxRoll, 0.0f, 360.0f);
    MaxPitch = Clamp(MaxPitch, 0.0f, 360.0f);
}

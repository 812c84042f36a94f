/*
 * Forces the numeric parameters into fixed ranges, working in place on the record's own fields
 * through two small templates.
 */
#include "tools/WSpaghettiParameters.h"

#include <utility>

const MString SpaghettiMarker(u"%%QuandorexisSpaghettiTool");

namespace {

template <typename T>
void Limit(T& value, T low, T high)
{
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
}

template <typename T>
void Order(T& low, T& high)
{
    if (low > high)
        std::swap(low, high);
}

} // namespace

void WSpaghettiParameters::ApplyLimits()
{
    // The pairs are ordered as read, before any limit.
    Order(MarginMin, MarginMax);
    Order(CurveLengthMin, CurveLengthMax);
    Order(BezierMin, BezierMax);
    Limit(Strings, 1, 100);
    Limit(CurvesPerString, 1, 1000);
    Limit(Radius, 0.5f, 5.0f);
    // Both ends of a pair share the same limits, so clamping cannot undo the order: 12 and -3
    // become -3 and 12, then 0 and 10.
    Limit(MarginMin, 0.0f, 10.0f);
    Limit(MarginMax, 0.0f, 10.0f);
    Limit(CurveLengthMin, 0.01f, 1.0f);
    Limit(CurveLengthMax, 0.01f, 1.0f);
    Limit(ShapeJumps, 0, 100);
    Limit(Depth, 0.0f, 100.0f);
    Limit(BezierMin, 0.1f, 10.0f);
    Limit(BezierMax, 0.1f, 10.0f);
}

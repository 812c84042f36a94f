/*
 * Sets up and copies a curve record; a refused resize is not reported, so callers check the point
 * count.
 */
#include "tools/WSpaghettiCurve.h"

#include <algorithm>

WSpaghettiCurve::WSpaghettiCurve()
{
    if (points.SetSize(4, false))
        std::fill(points.begin(), points.end(), MPoint3{0.0f, 0.0f, 0.0f});
}

WSpaghettiCurve& WSpaghettiCurve::operator=(const WSpaghettiCurve& other)
{
    // Self-assignment would otherwise resize the very array being copied from.
    if (&other == this)
        return *this;
    startsString = other.startsString;
    if (points.Count() > 0 || other.points.Count() > 0)
        if (points.SetSize(other.points.Count(), false))
            std::copy(other.points.begin(), other.points.end(), points.begin());
    endTangent = other.endTangent;
    return *this;
}

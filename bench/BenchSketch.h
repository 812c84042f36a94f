#pragma once
// The 100k-point sketch the sketch and save benchmarks share.

#include "sketch/WSketch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t CurveCount = 1000;
constexpr int32_t PointsPerCurve = 100;

// 1000 curves of 100 points: smooth Bezier spirals and zig-zag polylines, all
// distinct, nothing for the clean-up to report (so it writes no lines).
std::vector<WSketchPoint> MakeSketch()
{
    std::vector<WSketchPoint> points;
    points.reserve(size_t(CurveCount) * PointsPerCurve);
    for (int32_t c = 0; c < CurveCount; ++c) {
        const float cx = float(c % 40) * 50.0f, cy = float(c / 40) * 50.0f;
        const bool polyline = c % 4 == 3;
        for (int32_t i = 0; i < PointsPerCurve; ++i) {
            WSketchPoint p;
            const float a = float(i) * 0.3f, r = 5.0f + float(i) * 0.2f;
            p.Position = {cx + r * std::cos(a), cy + r * std::sin(a), float(i) * 0.1f};
            if (polyline)
                p.Position = {cx + float(i), cy + float(i % 2) * 3.0f, 0.0f};
            const MPoint3 t = polyline ? MPoint3{1.0f, 0.0f, 0.0f} : MPoint3{-std::sin(a), std::cos(a), 0.1f};
            p.HandleIn = p.Position - t * 0.4f;
            p.HandleOut = p.Position + t * 0.4f;
            p.Roll = {0.0f, 0.0f, 1.0f};
            p.Kind = i == 0 ? Move : polyline ? Line : Curve;
            points.push_back(p);
        }
    }
    return points;
}

void Load(WSketch& sketch, const std::vector<WSketchPoint>& points)
{
    sketch.EnsureCapacity(int32_t(points.size()));
    std::copy(points.begin(), points.end(), sketch.Points.begin());
    sketch.PointCount = int32_t(points.size());
}

} // namespace

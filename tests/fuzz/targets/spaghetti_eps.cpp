// The Spaghetti tool's "Open...": its EPS reader and the picture search,
// without the dialog. The parameters read and limited as the dialog limits
// them are finite and within the limits.

#include "tests/fuzz/support/ToolInputs.h"

#include "tools/WSpaghettiEps.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::OpenToolInput(data, size, SpaghettiMinimumMarkers, [](const MString& path, MString& picturePath) {
        WSpaghettiParameters p;
        // The count of lines found is kept aside, since the limits only change the parameters; it
        // decides afterwards whether the picture is searched.
        const int32_t lines = ReadSpaghettiEps(path, p, picturePath);
        p.ApplyLimits();
        qxfuzz::Require(p.Strings >= 1 && p.Strings <= 100 && p.CurvesPerString >= 1 && p.CurvesPerString <= 1000 &&
                            p.ShapeJumps >= 0 && p.ShapeJumps <= 100,
                        "a count outside its limits");
        // These must be finite once limited; the order within each pair of minimum and maximum is
        // not part of this check.
        for (float v : {p.Radius, p.MarginMin, p.MarginMax, p.CurveLengthMin, p.CurveLengthMax, p.Depth, p.BezierMin,
                        p.BezierMax})
            qxfuzz::Require(std::isfinite(v), "a limited parameter that is not finite");
        return lines;
    });
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    const MString picture = qxfuzz::SeedPicturePath();
    const WToolEpsMapping mapping(320, 200, 250.0f / 200.0f);
    MVector<WSpaghettiCurve> curves;
    // The curves must exist before they are filled by index below.
    curves.SetSize(3);
    const MPoint3 points[3][4] = {{{10, 10, 0}, {20, 0, 3}, {30, 20, 3}, {40, 10, 6}},
                                  {{40, 10, 6}, {50, 0, 3}, {60, 30, 0}, {70, 40, -6}},
                                  {{100, 100, 0}, {110, 90, 1}, {120, 110, 1}, {130, 100, 0}}};
    for (int i = 0; i < 3; ++i) {
        // True for curves 0 and 2, which makes two strings: curve 1 carries on from curve 0 at
        // their shared point (40, 10, 6), while curve 2 starts afresh at (100, 100, 0).
        curves[i].startsString = i != 1;
        for (int j = 0; j < 4; ++j)
            curves[i].points[j] = points[i][j];
        curves[i].endTangent = {1, 0, 0};
    }
    WSpaghettiParameters changed;
    changed.CollisionDetection = true;
    changed.Shape = 0;
    changed.Texture = 9;
    // The margins are reversed (5 before 1), so the seed brings a pair in the wrong order to the
    // reader and the limits.
    changed.MarginMin = 5;
    changed.MarginMax = 1;
    int n = 0;
    for (const WSpaghettiParameters& p : {WSpaghettiParameters(), changed}) {
        const std::string name = "spaghetti" + std::to_string(n++) + ".eps";
        const std::string path = qxfuzz::ScratchPath(name);
        // The 3 is the number of curves filled above and must change with them. A file that cannot
        // be written gives no seed.
        if (WriteSpaghettiEps(MString::FromUtf8(path), p, picture, curves, 3, mapping))
            seeds.push_back({name, qxfuzz::ReadBytes(path)});
    }
}

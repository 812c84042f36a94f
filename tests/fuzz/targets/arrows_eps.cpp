// The Arrows tool's "Open...": its EPS reader and the picture search, without
// the dialog. The parameters read and limited as the dialog limits them are
// finite and within the limits.

#include "tests/fuzz/support/ToolInputs.h"

#include "common/MTextFile.h"
#include "tools/WArrowsEps.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The checks run inside the reader callback, so they also cover files with too few lines for
    // the picture search. The line count is taken before the limits and handed back unchanged for
    // that decision.
    qxfuzz::OpenToolInput(data, size, ArrowsMinimumMarkers, [](const MString& path, MString& picturePath) {
        WArrowsParameters p;
        const int32_t lines = ReadArrowsEps(path, p, picturePath);
        p.ApplyLimits();
        qxfuzz::Require(p.Strings >= 1 && p.Strings <= 250, "Strings outside its limits");
        for (float v : {p.Radius, p.MinLength, p.MaxLength, p.MaxRoll, p.MaxPitch})
            qxfuzz::Require(std::isfinite(v), "a limited parameter that is not finite");
        qxfuzz::Require(p.MinLength <= p.MaxLength, "the length range out of order after the limits");
        return lines;
    });
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    const MString picture = qxfuzz::SeedPicturePath();
    const WToolEpsMapping mapping(320, 200, 250.0f / 200.0f);
    WArrow arrow;
    const MPoint3 points[WArrow::PointCount] = {{10, 20, 0}, {40, 10, 5}, {80, 30, -5}, {120, 60, 0}, {130, 70, 0}};
    for (int i = 0; i < WArrow::PointCount; ++i)
        arrow.points[i] = points[i];
    // Values at or across the limits: 250 is the highest count the target accepts, and the lengths
    // are reversed (0.7 before 0.2), so this seed leads straight to the check of their order.
    WArrowsParameters changed;
    changed.Strings = 250;
    changed.Shape = 0;
    changed.Animation = 1;
    changed.MinLength = 0.7f;
    changed.MaxLength = 0.2f;
    int n = 0;
    for (const WArrowsParameters& p : {WArrowsParameters(), changed}) {
        // Gives arrow0.eps for the defaults and arrow1.eps for the changed set. The seed is what
        // the file holds after saving; a failed save leaves that seed out.
        const std::string name = "arrow" + std::to_string(n++) + ".eps";
        const std::string path = qxfuzz::ScratchPath(name);
        if (SaveTextFile(ArrowsEpsText(p, picture, arrow, mapping), MString::FromUtf8(path), Encoding8Bit))
            seeds.push_back({name, qxfuzz::ReadBytes(path)});
    }
}

// Makes the sample sketches of Media/Sketches at build time with the
// program's own reader and writer: every element file of the source folder
// is read as the program opens it and saved beside it as an EPS sketch with
// its roll vectors, and the logo outline is drawn as one closed curve of
// Bezier segments and saved as a solid with roll, so that the Save sketch
// dialog offers every show for it.
//
// Usage: qx_make_sketches <Sketches folder> <folder of the element files>

#include "files/SketchEps.h"
#include "files/SketchImport.h"
#include "sketch/WElement.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr float Pi = 3.14159265f;

// A rounded five-pointed star, 200 units across, in the x-y plane (y up),
// drawn counter-clockwise; its rolls point away from the viewer, so a track
// along it is upright along the bottom of the star.
void DrawLogo(WSketch& sketch)
{
    const int corners = 10;
    sketch.PointCount = 0;
    sketch.EnsureCapacity(corners + 1);
    MPoint3 at[corners];
    for (int k = 0; k < corners; ++k) {
        const float a = Pi / 2 + Pi * float(k) / 5;
        const float r = k % 2 ? 45.0f : 100.0f;
        at[k] = {r * std::cos(a), r * std::sin(a), 0};
    }
    for (int k = 0; k <= corners; ++k) {
        const MPoint3 p = at[k % corners];
        const MPoint3 before = at[(k + corners - 1) % corners], after = at[(k + 1) % corners];
        // Handles along the chord between the neighbours: round tips and dents.
        const MPoint3 tangent = (after - before) * 0.18f;
        WSketchPoint point;
        point.Kind = k == 0 ? Move : Curve;
        point.Position = p;
        point.HandleIn = p - tangent;
        point.HandleOut = p + tangent;
        point.Roll = {0, 0, -1};
        point.Align = 1;
        sketch.Points[sketch.PointCount++] = point;
    }
}

bool Save(WSketch& sketch, const std::filesystem::path& path, bool solid)
{
    Settings->SaveSolid = solid;
    Settings->SaveRoll = true;
    Settings->SaveCentre = false;
    Settings->SaveNormalizeSize = false;
    Settings->MaxLinesPerCurve = 100;
    for (bool& t : Settings->Template)
        t = false;
    if (!SaveSketchEps(sketch, MString::FromUtf8(path.string()))) {
        std::fprintf(stderr, "qx_make_sketches: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qx_make_sketches <Sketches folder> <folder of the element files>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1], source = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    WSettings settings;
    WElement element;
    WSketch sketch;
    bool ok = true;
    for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
        if (entry.path().extension() != ".qs")
            continue;
        if (!LoadSketchFile(sketch, MString::FromUtf8(entry.path().string()))) {
            std::fprintf(stderr, "qx_make_sketches: cannot read %s\n", entry.path().string().c_str());
            ok = false;
            continue;
        }
        ok = Save(sketch, out / entry.path().filename().replace_extension(".eps"), false) && ok;
    }
    if (ec) {
        std::fprintf(stderr, "qx_make_sketches: cannot list %s\n", source.string().c_str());
        ok = false;
    }
    DrawLogo(sketch);
    ok = Save(sketch, out / "Logo.eps", true) && ok;
    return ok ? 0 : 1;
}

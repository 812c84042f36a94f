/*
 * Loads fuzz input into the shared sketch, holds the outcome to the rules of a finished or failed
 * load, and makes seeds for the sketch readers. ElementFileSeeds writes text sketches from
 * ElementTypeTable. SketchEpsSeeds loads those same texts back and saves the resulting sketches as
 * EPS, so its output depends on both the text reader and the EPS writer. Both paths work on the
 * one SharedSketch and overwrite what it held.
 */
#include "tests/fuzz/support/SketchInputs.h"

#include "common/MString.h"
#include "common/MTextFile.h"
#include "files/SketchEps.h"
#include "files/SketchImport.h"
#include "sketch/WElementType.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <charconv>

namespace qxfuzz {

void ImportSketchInput(const uint8_t* data, size_t size, const char* name)
{
    // The sketch may still hold the points of the previous input. A failed load must therefore
    // clear them, which the last check here enforces.
    WSketch& sketch = SharedSketch();
    static std::string path;
    path = ScratchPath(name);
    if (!WriteBytes(path, data, size))
        return;
    const bool loaded = LoadSketchFile(sketch, MString::FromUtf8(path));
    // The general check runs whatever the load returned, since a refused file must not leave a
    // damaged sketch behind either.
    CheckSketch(sketch, "LoadSketchFile");
    if (loaded) {
        Require(sketch.PointCount >= 2, "a load reported as done with fewer than two points");
        Require(sketch.Modified == 0, "a loaded sketch marked modified");
        // The undo history also outlives each input, so this holds only if a successful load drops
        // the earlier snapshots and takes one of its own.
        Require(sketch.Undo && sketch.Undo->UndoLevels == 1 && sketch.Undo->RedoLevels == 0,
                "a loaded sketch that is not the undo history's only snapshot");
    } else {
        Require(sketch.PointCount == 0, "a failed load left points in the sketch");
    }
}

namespace {

std::string Number(float x)
{
    char buffer[32];
    // to_chars gives the shortest text that reads back as the same float, with a point as decimal
    // sign in any locale. It writes no terminating zero, so the string is built up to end.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, end);
}

// Makes one tab-separated line of the quoted element name and its default parameters, in table
// order.
std::string ElementLine(const WElementType& row)
{
    std::string line = "Element\t\"" + row.Name.ToUtf8() + "\"";
    for (int j = 0; j < WElementType::ParameterCount; ++j)
        line += "\t" + Number(row.Default[j]);
    return line + "\r\n";
}

} // namespace

std::vector<Seed> ElementFileSeeds()
{
    const std::string head = ProductName.ToUtf8() + "\tfuzz seed\r\n";
    std::vector<Seed> seeds;
    std::string all = head + "Move\t0\t0\t0\t0\r\n";
    for (int i = 0; i < ElementTypeCount; ++i) {
        const WElementType& row = ElementTypeTable[i];
        // Each element type gets a file of its own, starting from a position and angle other than
        // zero, while all chains every type after a single Move at the origin.
        seeds.push_back({"element" + std::to_string(i) + ".qs", head + "Move\t10\t-5\t20\t45\r\n" + ElementLine(row)});
        all += ElementLine(row);
    }
    seeds.push_back({"all-elements.qs", all + "Close\r\n"});
    // Two Move lines make two separate tracks. They use spaces where the other seeds use tabs, so
    // the corpus holds both separators. The table must have at least five rows for index 4.
    seeds.push_back({"two-tracks.qs", head + "Move 0 0 0 0\r\n" + ElementLine(ElementTypeTable[0]) +
                                          "Move 100 0 0 90\r\n" + ElementLine(ElementTypeTable[4]) + "Close\r\n"});
    return seeds;
}

std::vector<Seed> SketchEpsSeeds()
{
    WSketch& sketch = SharedSketch();
    std::vector<Seed> seeds;
    // Sets the global Settings before each save and leaves them as they are afterwards. Two flags
    // drive four settings: SaveCentre is the opposite of solid, and SaveNormalizeSize follows
    // roll. Settings belongs to the objects SharedSketch makes, so that call has to come first.
    auto save = [&](const std::string& name, bool solid, bool roll) {
        Settings->SaveSolid = solid;
        Settings->SaveRoll = roll;
        Settings->SaveCentre = !solid;
        Settings->SaveNormalizeSize = roll;
        const std::string path = ScratchPath(name);
        if (SaveSketchEps(sketch, MString::FromUtf8(path)))
            seeds.push_back({name, ReadBytes(path)});
    };
    const std::vector<Seed> elements = ElementFileSeeds();
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::string qs = ScratchPath(elements[i].name);
        // A text seed that cannot be written or loaded is passed over; otherwise the EPS would
        // show something other than its own sketch.
        if (!WriteBytes(qs, elements[i].bytes) || !LoadSketchFile(sketch, MString::FromUtf8(qs)))
            continue;
        const std::string base = "sketch" + std::to_string(i);
        // The four forms for a few sketches; one form for the rest keeps the
        // corpus small.
        save(base + ".eps", false, i % 2 == 1);
        // Sketches 0, 4, 8 and so on get two solid files besides the centre form above, which has
        // no roll for them because i is even.
        if (i % 4 == 0) {
            save(base + "-solid.eps", true, false);
            save(base + "-solid-roll.eps", true, true);
        }
    }

    // A flat polyline and a curve: the writer's 2D operands.
    sketch.PointCount = 0;
    // The outline ends where it began, at 0, 0, and every z is zero.
    const float xy[][2] = {{0, 0}, {40, 0}, {40, 30}, {10, 50}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        WSketchPoint p;
        // Point 0 must be a Move point, the rule CheckSketch enforces. Point 3 is the one curve;
        // its handles lie 5 to either side in x, at 5, 50 and 15, 50.
        p.Kind = i == 0 ? Move : (i == 3 ? Curve : Line);
        p.Position = {xy[i][0], xy[i][1], 0};
        p.HandleIn = p.Position - MPoint3{5, 0, 0};
        p.HandleOut = p.Position + MPoint3{5, 0, 0};
        p.Roll = {0, 0, 1};
        sketch.AppendPoints(&p, 1);
    }
    save("flat.eps", false, false);
    save("flat-solid.eps", true, false);

    if (!seeds.empty()) {
        // The first EPS seed is saved again in two other encodings, so the corpus also reaches the
        // decoding of the text. Without a first seed there is nothing to convert, hence the test
        // for empty.
        const MString text = MString::FromUtf8(seeds.front().bytes);
        for (auto [name, encoding] : {std::pair{"utf16.eps", EncodingUtf16LE}, std::pair{"utf8.eps", EncodingUtf8}}) {
            const std::string path = ScratchPath(name);
            if (SaveTextFile(text, MString::FromUtf8(path), encoding))
                seeds.push_back({name, ReadBytes(path)});
        }
    }
    // The shape of a cairo file: a page flip after the page set-up, paths in
    // nested states, operators that do not end their lines.
    seeds.push_back({"cairo.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: cairo 1.16.0 (https://cairographics.org)\n"
                                  "%%BoundingBox: 0 0 100 100\n%%EndComments\n%%BeginProlog\n"
                                  "/cm { 6 array astore concat } bind def\n/l { lineto } bind def\n"
                                  "/c { curveto } bind def\n%%EndProlog\n%%Page: 1 1\n%%EndPageSetup\n"
                                  "q 0 0 100 100 rectclip\n1 0 0 -1 0 100 cm q\n0 g\n"
                                  "10 10 m 90 10 l 50 80 l h\nf\nQ q 2 w 20 20 m 30 40 50 60 70 20 c S Q\nQ\n"
                                  "showpage\n%%Trailer\n%%EOF\n"});
    return seeds;
}

} // namespace qxfuzz

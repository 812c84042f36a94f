#pragma once
// The EPS files of the generator tools. Besides its paths every file carries
// the tool's parameters in marker comment lines ("%%" + the tool's name), so
// that the tool's "Open..." restores them and finds the picture again. Both
// tools share the header, the marker-line form, the mapping of picture
// pixels to file units, the trailer, and the rules for reading a file back.
//
// Files are 8-bit text, every line ending CR LF, written atomically.

#include "common/MColour.h"
#include "common/MGeometry.h"
#include "common/MString.h"
#include "common/MTextFile.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

class WPathBitmap;

// Picture pixels (x right, y down, z toward the viewer) to file units: the
// picture's centre is the origin, y points up and the picture is 250 units
// high.
class WToolEpsMapping
{
public:
    WToolEpsMapping(int32_t width, int32_t height, float unitsPerPixel)
        : width_(float(width)), height_(float(height)), s_(unitsPerPixel)
    {
    }
    // From the shape picture's bitmap size and units per pixel.
    explicit WToolEpsMapping(const WPathBitmap& picture);

    MPoint3 Map(const MPoint3& pixel) const
    {
        return {(pixel.x - width_ * 0.5f) * s_, (pixel.y - height_ * 0.5f) * -s_, s_ * pixel.z};
    }

private:
    float width_, height_, s_;
};

// Builds one tool EPS file line by line.
class WToolEpsWriter
{
public:
    WToolEpsWriter(MString marker, const WToolEpsMapping& mapping) : marker_(std::move(marker)), mapping_(mapping)
    {
    }

    // The header up to the marker lines.
    void Head();
    // The marker, a blank, the key, then each value after one blank.
    void Marker(std::u16string_view key, std::initializer_list<MString> values);
    void MarkerText(std::u16string_view key, const MString& text); // between double quotes
    // A path between double quotes. A Latin-1 path is written as it is,
    // byte for byte, as 8-bit files always held it. A path beyond Latin-1
    // goes in as the UTF-8 byte-order mark (EF BB BF) and its UTF-8 bytes:
    // the file stays 8-bit text for PostScript readers, the line keeps its
    // place and form, and ToolEpsPath decodes UTF-8 only behind the mark.
    void MarkerPath(std::u16string_view key, const MString& path);
    void MarkerInt(std::u16string_view key, int32_t value);
    void MarkerReal(std::u16string_view key, float value);
    // Red, green and blue as three whole numbers; the alpha byte is left out.
    void MarkerColour(std::u16string_view key, MColour colour);
    // The lines between the marker lines and the paths.
    void BeginPaths();
    // The mapped points, each as "x y z " (EpsPoint3), then the operator.
    void PathLine(std::initializer_list<MPoint3> pixels, std::u16string_view op);
    // The same with a direction after the points, written as it is (not
    // mapped: it is no position).
    void PathLine(std::initializer_list<MPoint3> pixels, const MPoint3& direction, std::u16string_view op);
    // Stroke and trailer.
    void End();

    MString Text() const { return MString(text_.c_str()); }
    // SaveTextFile in the 8-bit encoding.
    bool Save(const MString& path) const;

private:
    void Line(std::u16string_view line);

    MString marker_;
    WToolEpsMapping mapping_;
    std::u16string text_;
};

// The file of item index (0-based) of an EPS base path: the base with the
// extension "eps" and the number index + 1 before it ("logo.eps" gives
// "logo1.eps", "logo2.eps", ...).
MString NumberedEpsPath(const MString& base, int32_t index);

// The values of a marker line, token n (token 0 is the marker, 1 the key).
// A missing or empty token gives 0 (the empty text for a path).
int32_t ToolEpsInt(const MTextFile& file, int32_t n);
float ToolEpsReal(const MTextFile& file, int32_t n); // a NaN gives 0
MString ToolEpsText(const MTextFile& file, int32_t n);
// A path written by MarkerPath: behind the UTF-8 mark, the UTF-8 text its
// bytes spell; any other token is the path as it stands (the 8-bit rule).
// In a file that is UTF-8 or UTF-16 as a whole, the mark has been decoded
// already: it is dropped.
MString ToolEpsPath(const MTextFile& file, int32_t n);
// Tokens 2, 3, 4: the low byte of each into red, green, blue; alpha stays.
void ToolEpsColour(const MTextFile& file, MColour& colour);

// Reads the file line by line and hands every line whose token 0 is the
// marker exactly to onMarker (as the line is read, so values are stored at
// once); returns how many such lines there were. A file that cannot be
// opened has none.
int32_t ReadToolEpsMarkers(const MString& path, const MString& marker,
                           const std::function<void(const MTextFile& line)>& onMarker);

// True when path names an existing entry that is not a folder.
bool IsExistingFile(const MString& path);

// Finds the picture named in a tool EPS file: the stored path itself when it
// is a full path of an existing file, else its file name in the EPS file's
// folder, else in the program's Media/Pictures folder. Returns true when one
// of them exists; picturePath is then that one, otherwise the last one tried
// and missingName the file name looked for.
bool FindToolPicture(MString& picturePath, const MString& epsPath, MString& missingName);

// The message shown when the picture is in none of the three places.
MString CouldNotFindText(const MString& name);
// The message for a tool file that could not be written.
MString CouldNotSaveText(const MString& path);

#include "tools/WToolEps.h"

#include "common/MFolders.h"
#include "tools/WPathBitmap.h"

#include <cmath>
#include <string>

#include <sys/stat.h>

WToolEpsMapping::WToolEpsMapping(const WPathBitmap& picture)
    : WToolEpsMapping(picture.PictureWidth(), picture.PictureHeight(), picture.unitsPerPixel)
{
}

void WToolEpsWriter::Line(std::u16string_view line)
{
    // Adds to whatever the text ends with: PathLine puts its points there first and lets this call
    // finish the same line.
    text_ += line;
    text_ += u"\r\n";
}

void WToolEpsWriter::Head()
{
    Line(u"%!PS-Adobe-3.0 EPSF-3.0");
    // Both tools write the same creator line.
    Line(u"%%Creator: Tamberlind Software Spaghetti Generator");
    Line(u"%%LanguageLevel: 2");
    Line(u"%%BoundingBox: -100 -100 100 100");
    // The titling product shall neither scale nor centre the paths: they are
    // already in its units.
    Line(u"%%Glimmerquay Scale N");
    Line(u"%%Glimmerquay Centre N");
}

void WToolEpsWriter::Marker(std::u16string_view key, std::initializer_list<MString> values)
{
    // Built piece by piece, for example "%%QuandorexisSpaghettiTool Strings 10" from that marker,
    // the key Strings and one value.
    text_ += marker_.View();
    text_ += u' ';
    text_ += key;
    for (const MString& v : values) {
        text_ += u' ';
        text_ += v.View();
    }
    text_ += u"\r\n";
}

void WToolEpsWriter::MarkerText(std::u16string_view key, const MString& text)
{
    Marker(key, {MString(u"\"") + text + u"\""});
}

namespace {

// The UTF-8 byte-order mark, as the three 8-bit units it is written as, at
// the start of a path between its quotes: the path after it is UTF-8.
constexpr std::u16string_view Utf8Mark = u"\u00EF\u00BB\u00BF";

} // namespace

void WToolEpsWriter::MarkerPath(std::u16string_view key, const MString& path)
{
    // A path that begins like the mark is marked too, so that no path reads
    // back as another.
    if (FindUnencodable(path, Encoding8Bit) < 0 && !path.View().starts_with(Utf8Mark)) {
        MarkerText(key, path);
        return;
    }
    std::u16string bytes(Utf8Mark);
    for (char c : path.ToUtf8())
        bytes += char16_t(static_cast<unsigned char>(c));
    MarkerText(key, MString(bytes.c_str()));
}

void WToolEpsWriter::MarkerInt(std::u16string_view key, int32_t value)
{
    Marker(key, {MString::FromInt(value)});
}

void WToolEpsWriter::MarkerReal(std::u16string_view key, float value)
{
    Marker(key, {MString::FromFloat(value)});
}

void WToolEpsWriter::MarkerColour(std::u16string_view key, MColour colour)
{
    Marker(key, {MString::FromInt(colour.r), MString::FromInt(colour.g), MString::FromInt(colour.b)});
}

void WToolEpsWriter::BeginPaths()
{
    Line(u"%%Pages: 1");
    // This line closes the header comments, so the marker lines have to be written before it.
    Line(u"%%EndComments");
    Line(u"%%Page: 1 1");
    Line(u"gsave");
    Line(u"1 1 scale");
}

void WToolEpsWriter::PathLine(std::initializer_list<MPoint3> pixels, std::u16string_view op)
{
    // With a picture of 200 by 100 pixels at 2.5 units per pixel, the top left pixel position (0,
    // 0) becomes (-250, 125).
    for (const MPoint3& p : pixels)
        text_ += EpsPoint3(mapping_.Map(p)).View();
    Line(op);
}

void WToolEpsWriter::PathLine(std::initializer_list<MPoint3> pixels, const MPoint3& direction,
                              std::u16string_view op)
{
    for (const MPoint3& p : pixels)
        text_ += EpsPoint3(mapping_.Map(p)).View();
    text_ += EpsPoint3(direction).View();
    Line(op);
}

void WToolEpsWriter::End()
{
    Line(u"0 setgray");
    Line(u"2 setlinewidth stroke");
    // Answers the gsave that BeginPaths wrote; the two must stay paired.
    Line(u"grestore");
    Line(u"%%EOF");
}

bool WToolEpsWriter::Save(const MString& path) const
{
    return SaveTextFile(Text(), path, Encoding8Bit);
}

MString NumberedEpsPath(const MString& base, int32_t index)
{
    MString path = base;
    path.SetExtension(u"eps");
    // The number goes before the extension. A folder whose name holds
    // ".eps" keeps its name: numbering it would send every file into a
    // folder of its own, most of them missing.
    if (path.Length() < 4) // an empty base stays empty
        return path;
    // Cuts the four characters of the extension from the end, so "a.eps/logo.eps" with index 9
    // gives "a.eps/logo10.eps".
    std::u16string numbered(path.View().substr(0, size_t(path.Length() - 4)));
    numbered += MString::FromInt(index + 1).View();
    numbered += u".eps";
    return MString(numbered.c_str());
}

int32_t ToolEpsInt(const MTextFile& file, int32_t n)
{
    // A line with fewer values than expected still reads: each missing one counts as 0.
    if (n >= file.GetTokenCount())
        return 0;
    return TextToInt(file.GetToken(n).View());
}

float ToolEpsReal(const MTextFile& file, int32_t n)
{
    if (n >= file.GetTokenCount())
        return 0.0f;
    const float value = float(TextToReal(file.GetToken(n).View()));
    // A NaN fails every ordered comparison, so a later clamp would let it through.
    return std::isnan(value) ? 0.0f : value;
}

MString ToolEpsText(const MTextFile& file, int32_t n)
{
    if (n >= file.GetTokenCount())
        return MString();
    return file.GetToken(n);
}

MString ToolEpsPath(const MTextFile& file, int32_t n)
{
    const MString text = ToolEpsText(file, n);
    const std::u16string_view units = text.View();
    // A file that is UTF-8 or UTF-16 as a whole has decoded the mark and the
    // path already.
    if (units.starts_with(u'\uFEFF'))
        return MString(std::u16string(units.substr(1)).c_str());
    if (!units.starts_with(Utf8Mark))
        return text;
    std::string bytes;
    for (char16_t unit : units.substr(Utf8Mark.size())) {
        if (unit > 0xFF)
            return text;
        bytes.push_back(char(unit));
    }
    // Valid UTF-8 is what encodes back to the same bytes (a broken sequence
    // decodes to U+FFFD, which does not). Marked bytes that are not UTF-8
    // were not written by MarkerPath: the token is read as it stands.
    const MString decoded = MString::FromUtf8(bytes);
    return decoded.ToUtf8() == bytes ? decoded : text;
}

void ToolEpsColour(const MTextFile& file, MColour& colour)
{
    // The cast keeps the low byte: 300 is stored as 44.
    colour.r = uint8_t(ToolEpsInt(file, 2));
    colour.g = uint8_t(ToolEpsInt(file, 3));
    colour.b = uint8_t(ToolEpsInt(file, 4));
}

int32_t ReadToolEpsMarkers(const MString& path, const MString& marker,
                           const std::function<void(const MTextFile& line)>& onMarker)
{
    MTextFile file(path, false, false, Encoding8Bit);
    if (!file.IsOk())
        return 0;
    int32_t count = 0;
    while (file.ReadLine()) {
        // The count is tested first because a blank line has no token 0 to compare.
        if (file.GetTokenCount() < 1 || file.GetRawToken(0) != marker.View())
            continue;
        ++count;
        onMarker(file);
    }
    file.Close();
    return count;
}

bool IsExistingFile(const MString& path)
{
    if (path.IsEmpty())
        return false;
    struct stat st;
    // stat follows symbolic links, so a link to a file counts as existing and a broken link does
    // not.
    return stat(path.ToUtf8().c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FindToolPicture(MString& picturePath, const MString& epsPath, MString& missingName)
{
    // A full path (one with a folder in it) of an existing file stays; a bare
    // name is never looked up in the working folder.
    const bool hasFolder = picturePath.Find(u"/") >= 0 || picturePath.Find(u"\\") >= 0;
    if (hasFolder && IsExistingFile(picturePath))
        return true;
    // The bare name has to be taken before picturePath is overwritten with the next place to try.
    MString name = FileNameOfPath(picturePath);
    picturePath = FolderOfPath(epsPath) + u"/" + name;
    if (IsExistingFile(picturePath))
        return true;
    name = FileNameOfPath(picturePath);
    picturePath = GetProgramFolder() + u"/Media/Pictures/" + name;
    if (IsExistingFile(picturePath))
        return true;
    // By now picturePath holds the last place tried, so the name goes back separately, ready for
    // CouldNotFindText.
    missingName = name;
    return false;
}

MString CouldNotFindText(const MString& name)
{
    return MString(u"Could not find:\n\n\"") + name + u"\"";
}

MString CouldNotSaveText(const MString& path)
{
    return MString(u"Could not save:\n\n\"") + path + "\"";
}

// Paths beyond Latin-1 in the tools' files: the show as UTF-16LE with its
// mark, the EPS file as 8-bit text carrying the path as UTF-8 behind the
// UTF-8 byte-order mark, both read back exactly; Latin-1 paths byte for byte
// as ever.

#include "tools/WArrowsEps.h"
#include "tools/WArrowsShow.h"
#include "tools/WSpaghettiEps.h"
#include "tools/WSpaghettiShow.h"
#include "tools/WToolEps.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <string>
#include <vector>

namespace {

MString M(const std::string& s)
{
    return MString::FromUtf8(s);
}

// The bytes a UTF-16LE file with its mark holds for a text.
std::string Utf16LE(const MString& text)
{
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text.View()) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

// The 8-bit bytes of a Latin-1 text.
std::string Latin1(const MString& text)
{
    std::string bytes;
    for (char16_t c : text.View())
        bytes.push_back(char(c));
    return bytes;
}

const char* const Cyrillic = "/\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB8\xD0\xBD\xD0\xBA\xD0\xB8"; // Картинки
const char* const Cjk = "/\xE5\x9B\xBE\xE7\x89\x87";                                           // 图片
const char* const Greek = "\xCE\xB4\xCE\xAF\xCF\x83\xCE\xBA\xCE\xBF\xCF\x82.png";                 // δίσκος.png

const WToolEpsMapping Mapping(100, 50, 5.0f);

// An arrow whose shaft runs across the picture.
WArrow Shaft()
{
    WArrow a;
    for (int i = 0; i < 4; ++i)
        a.points[i] = {float(20 * i), 25, 0};
    return a;
}

// Ghostscript's bbox device runs the whole file.
void ExpectGhostscriptReads(const std::string& path)
{
    if (QStandardPaths::findExecutable("gs").isEmpty())
        FAIL() << "Ghostscript is not installed (scripts/install-deps)";
    QProcess gs;
    gs.start("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", QString::fromStdString(path)});
    ASSERT_TRUE(gs.waitForFinished(60000));
    EXPECT_EQ(gs.exitCode(), 0) << gs.readAllStandardError().toStdString();
    EXPECT_NE(gs.readAllStandardError().indexOf("%%BoundingBox:"), -1);
}

} // namespace

namespace {

// The bytes of the path on a PathBitmap line, between its quotes.
std::string PathBitmapValue(const std::string& file)
{
    const std::string key = " PathBitmap \"";
    const size_t at = file.find(key);
    if (at == std::string::npos)
        return "(no PathBitmap line)";
    const size_t from = at + key.size();
    return file.substr(from, file.find("\"\r\n", from) - from);
}

// One arrow file and one Spaghetti file for the picture; both tools' readers
// must give the path back exactly. Returns the two files' paths.
std::vector<std::string> WriteBothTools(const std::string& folder, const MString& picture)
{
    std::vector<std::string> files;
    MVector<WArrow> arrows;
    if (!arrows.SetSize(1))
        return files;
    arrows[0] = Shaft();
    if (WriteArrowsEps(M(folder + "/logo.eps"), WArrowsParameters(), picture, arrows, 1, Mapping))
        files.push_back(folder + "/logo1.eps");

    MVector<WSpaghettiCurve> curves;
    if (!curves.SetSize(1) || !curves[0].points.SetSize(4))
        return files;
    curves[0].points[0] = {10, 10, 0};
    curves[0].points[1] = {20, 10, 0};
    curves[0].points[2] = {30, 20, 0};
    curves[0].points[3] = {40, 20, 0};
    curves[0].startsString = true;
    if (WriteSpaghettiEps(M(folder + "/knot.eps"), WSpaghettiParameters(), picture, curves, 1, Mapping))
        files.push_back(folder + "/knot.eps");
    return files;
}

// The picture path as the tool that wrote the file reads it.
MString ReadBack(const std::string& file, bool spaghetti)
{
    MString back;
    if (spaghetti) {
        WSpaghettiParameters q;
        EXPECT_EQ(ReadSpaghettiEps(M(file), q, back), 17);
    } else {
        WArrowsParameters p;
        EXPECT_EQ(ReadArrowsEps(M(file), p, back), 12);
    }
    return back;
}

} // namespace

TEST(ToolPathsTest, PicturePathsComeBackExactlyThroughBothToolsFiles)
{
    // Latin-1 paths are written byte for byte, as ever, also where their
    // bytes spell UTF-8 ("Maß·Bild" holds DF B7, UTF-8 for U+07F7; "Ã©" is
    // C3 A9, UTF-8 for "é"). A path beyond Latin-1 is its UTF-8 behind the
    // UTF-8 byte-order mark; so is one that begins like the mark.
    const std::string mark = "\xEF\xBB\xBF";
    const struct
    {
        const char* name;
        std::u16string folder, file; // below the test folder
        bool marked;
    } cases[] = {
        {"sharp s and middle dot", u"/Bilder", u"/Ma\u00DF\u00B7Bild.png", false},
        {"umlaut and sharp s", u"/Bilder", u"/Gr\u00F6\u00DFe.png", false},
        {"Latin-1 spelling UTF-8", u"/\u00C3\u00A9", u"/\u00E9t\u00E9.png", false},
        {"Cyrillic folder", u"/\u041A\u0430\u0440\u0442\u0438\u043D\u043A\u0438", u"/Logo.png", true},
        {"CJK folder", u"/\u56FE\u7247", u"/Gr\u00F6\u00DFe.png", true},
        {"Greek name", u"/Bilder", u"/\u03B4\u03AF\u03C3\u03BA\u03BF\u03C2.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = MakeTestFolder(c.name) + MString(c.folder.c_str()).ToUtf8();
        ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(folder)));
        const MString picture = M(folder) + c.file.c_str();
        WriteBytes(picture.ToUtf8(), "picture");

        const std::vector<std::string> files = WriteBothTools(folder, picture);
        ASSERT_EQ(files.size(), 2u);
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            const std::string bytes = ReadBytes(file);
            EXPECT_EQ(bytes.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u); // no byte-order mark
            EXPECT_EQ(PathBitmapValue(bytes), c.marked ? mark + picture.ToUtf8() : Latin1(picture));
            const MString back = ReadBack(file, file.ends_with("knot.eps"));
            EXPECT_EQ(back.View(), picture.View());
            // Open finds the picture where it is, not by its name elsewhere.
            MString found = back, missing;
            EXPECT_TRUE(FindToolPicture(found, M(file), missing));
            EXPECT_EQ(found.View(), picture.View());
        }
    }

    // Marked files stay EPS files every PostScript reader runs.
    const std::string folder = MakeTestFolder("gs") + Cyrillic + " " + Cjk;
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(folder)));
    for (const std::string& file : WriteBothTools(folder, M(folder + "/" + Greek)))
        ExpectGhostscriptReads(file);

    // A Latin-1 path that begins like the mark is marked, so it cannot read
    // back as the path behind a mark.
    const std::string odd = MakeTestFolder("odd");
    const MString lookalike = MString(u"\u00EF\u00BB\u00BF") + M(odd + "/x.png");
    const std::vector<std::string> files = WriteBothTools(odd, lookalike);
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        EXPECT_EQ(PathBitmapValue(ReadBytes(file)), mark + lookalike.ToUtf8());
        EXPECT_EQ(ReadBack(file, file.ends_with("knot.eps")).View(), lookalike.View());
    }
}

TEST(ToolPathsTest, FilesWrittenByTheEightBitRuleReadBackExactly)
{
    // Marker lines as 8-bit files hold them; the paths are bytes, each byte
    // one letter, unless the UTF-8 mark stands first.
    const std::string folder = MakeTestFolder("bytes");
    const struct
    {
        const char* name;
        std::string value;  // the bytes between the quotes
        std::u16string path; // what Open must read
    } cases[] = {
        {"sharp s, middle dot", "/p/Ma\xDF\xB7" "Bild.png", u"/p/Ma\u00DF\u00B7Bild.png"},
        {"umlaut, sharp s", "/p/Gr\xF6\xDF" "e.png", u"/p/Gr\u00F6\u00DF" u"e.png"},
        {"UTF-8 without the mark", "/p/\xD0\x9A.png", u"/p/\u00D0\u009A.png"},
        {"marked Cyrillic", "\xEF\xBB\xBF/p/\xD0\x9A.png", u"/p/\u041A.png"},
        {"marked CJK", "\xEF\xBB\xBF/p/\xE5\x9B\xBE.png", u"/p/\u56FE.png"},
        {"a mark before bytes that are no UTF-8", "\xEF\xBB\xBF/p/Ma\xDF.png", u"\u00EF\u00BB\u00BF/p/Ma\u00DF.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string arrows = folder + "/arrows.eps", spaghetti = folder + "/spaghetti.eps";
        std::string a = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%QuandorexisArrowsTool PathBitmap \"" + c.value + "\"\r\n";
        for (const char* key : {"Strings 20", "Radius 2", "MinLength 10", "MaxLength 20", "MaxRoll 90", "MaxPitch 45",
                                "Colour0 153 255 102", "Colour1 62 154 222", "Colour2 222 255 255", "Shape 0",
                                "Animation 0"})
            a += std::string("%%QuandorexisArrowsTool ") + key + "\r\n";
        WriteBytes(arrows, a + "%%EOF\r\n");
        std::string s = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%QuandorexisSpaghettiTool PathBitmap \"" + c.value + "\"\r\n";
        for (const char* key : {"Strings 10", "CurvesPerString 20", "Radius 1", "MarginMin 1", "MarginMax 2",
                                "CurveLengthMin 0.05", "CurveLengthMax 0.5", "ShapeJumps 0", "Depth 6", "BezierMin 0.2",
                                "BezierMax 0.3", "CollisionDetection N", "Shape 2", "Texture 3", "Particle 0",
                                "Animation 1"})
            s += std::string("%%QuandorexisSpaghettiTool ") + key + "\r\n";
        WriteBytes(spaghetti, s + "%%EOF\r\n");
        EXPECT_EQ(ReadBack(arrows, false).View(), std::u16string_view(c.path));
        EXPECT_EQ(ReadBack(spaghetti, true).View(), std::u16string_view(c.path));
    }

    // A tool file saved again as UTF-16 as a whole holds the mark as a
    // letter of its own.
    const std::string utf16 = folder + "/utf16.eps";
    std::u16string text = u"%%QuandorexisArrowsTool PathBitmap \"\uFEFF/p/\u041A.png\"\r\n";
    ASSERT_TRUE(SaveTextFile(MString(text.c_str()), M(utf16), EncodingUtf16LE));
    WArrowsParameters p;
    MString back;
    ReadArrowsEps(M(utf16), p, back);
    EXPECT_EQ(back.View(), u"/p/\u041A.png");
}

TEST(ToolPathsTest, ShowsBeyondLatin1AreUtf16WithTheirMark)
{
    const std::string folder = MakeTestFolder("shows") + Cyrillic;
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(folder)));
    const MColour colours[3] = {MColour(0xFF99FF66u), MColour(0xFF3E9ADEu), MColour(0xFFDEFFFFu)};
    for (const std::string& picture : {folder + "/" + Greek, std::string("/p/logo.png")}) {
        SCOPED_TRACE(picture);
        const MString eps = M(folder + "/logo.eps"), path = M(picture);

        ASSERT_TRUE(WriteArrowsShow(M(folder + "/arrows.gq"), eps, 2, path, 10.0f, colours, 1, 0));
        const std::string arrows = ReadBytes(folder + "/arrows.gq");
        ASSERT_TRUE(WriteSpaghettiShow(M(folder + "/spaghetti.gq"), eps, path, 3, 1, 1.0f, 2, 1));
        const std::string spaghetti = ReadBytes(folder + "/spaghetti.gq");
        for (const std::string& show : {arrows, spaghetti}) {
            // The EPS path lies in the Cyrillic folder: the whole show is
            // UTF-16LE with its mark.
            ASSERT_GT(show.size(), 2u);
            EXPECT_EQ(show.compare(0, 2, "\xFF\xFE"), 0);
        }
        // The same lines, with the real paths in them.
        const std::string mpa = "MPA\t\"" + picture + "\"\r\n";
        const std::string fna = "FNA\t\"" + folder + "/logo1.eps\"\t19";
        EXPECT_NE(arrows.find(Utf16LE(M(mpa)).substr(2)), std::string::npos);
        EXPECT_NE(arrows.find(Utf16LE(M(fna)).substr(2)), std::string::npos);
        EXPECT_EQ(arrows.find(Utf16LE(u"Glimmerquay Show 4 7\r\n").substr(2)), 2u);
    }

    // A show with nothing beyond Latin-1 stays 8-bit, byte for byte.
    const std::string latin = MakeTestFolder("latinshow");
    const MString picture = M(latin) + u"/\u00E9t\u00E9.png";
    ASSERT_TRUE(WriteArrowsShow(M(latin + "/a.gq"), M(latin + "/a.eps"), 1, picture, 10.0f, colours, 1, 0));
    const std::string bytes = ReadBytes(latin + "/a.gq");
    EXPECT_EQ(bytes.rfind("Glimmerquay Show 4 7\r\n", 0), 0u);
    EXPECT_NE(bytes.find("MPA\t\"" + Latin1(picture) + "\"\r\n"), std::string::npos);
    ASSERT_TRUE(WriteSpaghettiShow(M(latin + "/s.gq"), M(latin + "/s.eps"), picture, 3, 0, 1.0f, 2, 1));
    EXPECT_EQ(ReadBytes(latin + "/s.gq").rfind("Glimmerquay Show 4 7\r\n", 0), 0u);
}

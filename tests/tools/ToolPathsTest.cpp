// Paths beyond Latin-1 in the tools' files: the show as UTF-16LE with its
// mark, the EPS file as 8-bit text carrying the path as UTF-8, both read
// back exactly; Latin-1 paths byte for byte as ever.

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

TEST(ToolPathsTest, EpsFilesCarryPathsBeyondLatin1AsUtf8AndReadThemBack)
{
    const std::string folder = MakeTestFolder("paths") + Cyrillic + " " + Cjk;
    const MString picture = M(folder + "/" + Greek);
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(folder)));

    MVector<WArrow> arrows;
    ASSERT_TRUE(arrows.SetSize(1));
    arrows[0] = Shaft();
    const MString arrowsBase = M(folder + "/logo.eps");
    ASSERT_TRUE(WriteArrowsEps(arrowsBase, WArrowsParameters(), picture, arrows, 1, Mapping));
    const std::string arrowsFile = folder + "/logo1.eps";
    const std::string bytes = ReadBytes(arrowsFile);
    EXPECT_NE(bytes.find("%%QuandorexisArrowsTool PathBitmap \"" + folder + "/" + Greek + "\"\r\n"), std::string::npos);
    EXPECT_EQ(bytes.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u); // no byte-order mark
    WArrowsParameters p;
    MString back;
    EXPECT_EQ(ReadArrowsEps(M(arrowsFile), p, back), 12);
    EXPECT_EQ(back.View(), picture.View());
    ExpectGhostscriptReads(arrowsFile);

    MVector<WSpaghettiCurve> curves;
    ASSERT_TRUE(curves.SetSize(1));
    ASSERT_TRUE(curves[0].points.SetSize(4));
    curves[0].points[0] = {10, 10, 0};
    curves[0].points[1] = {20, 10, 0};
    curves[0].points[2] = {30, 20, 0};
    curves[0].points[3] = {40, 20, 0};
    curves[0].startsString = true;
    const std::string spaghettiFile = folder + "/knot.eps";
    ASSERT_TRUE(WriteSpaghettiEps(M(spaghettiFile), WSpaghettiParameters(), picture, curves, 1, Mapping));
    WSpaghettiParameters q;
    back = MString();
    EXPECT_EQ(ReadSpaghettiEps(M(spaghettiFile), q, back), 17);
    EXPECT_EQ(back.View(), picture.View());
    ExpectGhostscriptReads(spaghettiFile);
}

TEST(ToolPathsTest, LatinOnePathsAreWrittenAndReadAsEver)
{
    // Latin-1 letters stay single bytes, also where their bytes would spell
    // a UTF-8 sequence ("Ã©" is C3 A9, UTF-8 for "é", which is Latin-1 itself).
    const std::string folder = MakeTestFolder("latin");
    for (const char16_t* name : {u"/Bilder \u00E4/\u00E9t\u00E9.png", u"/\u00C3\u00A9/x.png"}) {
        const MString picture = M(folder) + name;
        MVector<WArrow> arrows;
        ASSERT_TRUE(arrows.SetSize(1));
        arrows[0] = Shaft();
        ASSERT_TRUE(WriteArrowsEps(M(folder + "/latin.eps"), WArrowsParameters(), picture, arrows, 1, Mapping));
        const std::string bytes = ReadBytes(folder + "/latin1.eps");
        EXPECT_NE(bytes.find("PathBitmap \"" + Latin1(picture) + "\"\r\n"), std::string::npos);
        WArrowsParameters p;
        MString back;
        ReadArrowsEps(M(folder + "/latin1.eps"), p, back);
        EXPECT_EQ(back.View(), picture.View());
    }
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

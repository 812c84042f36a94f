// The generator tools' EPS files as the Arrows tool writes them, and the
// reading back of their parameter lines with the search for the picture.

#include "tools/WArrowsEps.h"
#include "tools/WToolEps.h"

#include "common/QtText.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

MString M(const std::string& s)
{
    return MString::FromUtf8(s);
}

std::string U8(const MString& s)
{
    return s.ToUtf8();
}

// The file lines as the tables give them, each closed by CR LF.
std::string Lines(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\r\n";
    return s;
}

// Transcribed from the file table with the default parameters.
const std::string DefaultMarkerLines = Lines({
    "%%QuandorexisArrowsTool PathBitmap \"/pics/logo.png\"",
    "%%QuandorexisArrowsTool Strings 10",
    "%%QuandorexisArrowsTool Radius 10",
    "%%QuandorexisArrowsTool MinLength 0.1",
    "%%QuandorexisArrowsTool MaxLength 0.5",
    "%%QuandorexisArrowsTool MaxRoll 90",
    "%%QuandorexisArrowsTool MaxPitch 20",
    "%%QuandorexisArrowsTool Colour0 153 255 102",
    "%%QuandorexisArrowsTool Colour1 62 154 222",
    "%%QuandorexisArrowsTool Colour2 222 255 255",
    "%%QuandorexisArrowsTool Shape 1",
    "%%QuandorexisArrowsTool Animation 2",
});

// The expected file is put together as FileHead, marker lines, PathsHead, path lines and FileTail.
// The creator line names the Spaghetti Generator in an Arrows file too, so it cannot tell the two
// tools' files apart; the marker lines do that.
const std::string FileHead = Lines({
    "%!PS-Adobe-3.0 EPSF-3.0",
    "%%Creator: Tamberlind Software Spaghetti Generator",
    "%%LanguageLevel: 2",
    "%%BoundingBox: -100 -100 100 100",
    "%%Glimmerquay Scale N",
    "%%Glimmerquay Centre N",
});

// The marker lines come before this block and so before %%EndComments, which keeps the parameters
// among the file's header comments.
const std::string PathsHead = Lines({"%%Pages: 1", "%%EndComments", "%%Page: 1 1", "gsave", "1 1 scale"});
const std::string FileTail = Lines({"0 setgray", "2 setlinewidth stroke", "grestore", "%%EOF"});

// A 100 x 50 picture: 5 units per pixel, its centre at (50, 25).
const WToolEpsMapping Mapping(100, 50, 5.0f);

// Points in picture pixels. With Mapping, point 1 becomes (60 - 50) * 5 = 50, (25 - 20) * 5 = 25
// and 2 * 5 = 10, and point 3 becomes -47.5 -25 2.5. The huge fifth point would stand out in the
// text if the head were written by mistake.
WArrow SampleArrow()
{
    WArrow a;
    a.points[0] = {50, 25, 0};
    a.points[1] = {60, 20, 2};
    a.points[2] = {70, 25, -1};
    a.points[3] = {40.5f, 30, 0.5f};
    a.points[4] = {1000, 1000, 1000}; // the head is not written
    return a;
}

// An existing folder is accepted and keeps its files. Tests that use the same name in one process,
// as two below do with "shows", therefore share a folder, and what one leaves there the other
// finds.
std::string Folder(const std::string& name)
{
    return MakeTestFolder(name);
}

} // namespace

// The centre is taken off, y is turned over and all three coordinates are multiplied by the scale,
// z included: (0, 0, 0) gives x = -50 * 5 = -250 and y = 25 * 5 = 125. These products are exact in
// float, so the checks need no tolerance.
TEST(WToolEpsTest, MappingCentresFlipsAndScales)
{
    struct Case
    {
        MPoint3 pixel, want;
    };
    const Case cases[] = {
        {{50, 25, 0}, {0, 0, 0}},      // the centre is the origin
        {{0, 0, 0}, {-250, 125, 0}},   // top left: y points up
        {{100, 50, 1}, {250, -125, 5}},
        {{60, 20, -2}, {50, 25, -10}},
    };
    for (const Case& c : cases) {
        const MPoint3 p = Mapping.Map(c.pixel);
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        EXPECT_EQ(p.z, c.want.z);
    }
}

TEST(WToolEpsTest, NumberedPaths)
{
    struct Case
    {
        const char* base;
        int index;
        const char* want;
    };
    const Case cases[] = {
        {"/shows/logo.eps", 0, "/shows/logo1.eps"},
        {"/shows/logo.eps", 1, "/shows/logo2.eps"},
        {"/shows/logo.eps", 249, "/shows/logo250.eps"},
        {"/shows/logo.gq", 0, "/shows/logo1.eps"},
        {"/shows/logo", 2, "/shows/logo3.eps"},
        // A folder named like an EPS file keeps its name: the files stay
        // beside the show.
        {"/shows/old.eps/logo.eps", 0, "/shows/old.eps/logo1.eps"},
        {"/a.eps.d/b.eps", 4, "/a.eps.d/b5.eps"},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8(NumberedEpsPath(M(c.base), c.index)), c.want) << c.base;
}

TEST(WArrowsEpsTest, FileTextAsTheTablesGiveIt)
{
    // Point 0 goes into the moveto and points 1 to 3 into a single curveto, each as x y z: 50 25
    // 10, then 100 0 -5, then -47.5 -25 2.5.
    const std::string want = FileHead + DefaultMarkerLines + PathsHead
                             + Lines({"0 0 0 moveto", "50 25 10 100 0 -5 -47.5 -25 2.5 curveto"}) + FileTail;
    EXPECT_EQ(U8(ArrowsEpsText(WArrowsParameters(), u"/pics/logo.png", SampleArrow(), Mapping)), want);
}

TEST(WArrowsEpsTest, OneFilePerArrowWrittenAsEightBitText)
{
    const std::string folder = Folder("eps");
    MVector<WArrow> arrows;
    arrows.SetSize(1000); // capacity beyond the count is not written
    arrows[0] = SampleArrow();
    arrows[1] = SampleArrow();
    // Pixel (0, 0) maps to -250 125 0, so the second file's moveto shows that it was made from the
    // second arrow and not from the first again.
    arrows[1].points[0] = {0, 0, 0};
    const MString base = M(folder + "/logo.eps");
    ASSERT_TRUE(WriteArrowsEps(base, WArrowsParameters(), u"/pics/logo.png", arrows, 2, Mapping));

    const std::string first = ReadBytes(folder + "/logo1.eps");
    const std::string second = ReadBytes(folder + "/logo2.eps");
    // The text here is plain ASCII, so its UTF-8 form equals the 8-bit bytes in the file.
    EXPECT_EQ(first, U8(ArrowsEpsText(WArrowsParameters(), u"/pics/logo.png", arrows[0], Mapping)));
    EXPECT_NE(second.find("\r\n-250 125 0 moveto\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder + "/logo3.eps"));
    // The base path only lends its folder and stem to the numbered names; no file is written under
    // it.
    EXPECT_FALSE(std::filesystem::exists(folder + "/logo.eps"));
    EXPECT_EQ(first.substr(0, 3), "%!P"); // no byte-order mark
}

TEST(WArrowsEpsTest, NoArrowsWritesNothingAndSucceeds)
{
    const std::string folder = Folder("none");
    MVector<WArrow> arrows;
    // The result tells whether a file failed, so a count of 0 is a success even with an empty
    // vector and an empty picture path.
    EXPECT_TRUE(WriteArrowsEps(M(folder + "/logo.eps"), WArrowsParameters(), u"", arrows, 0, Mapping));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(WArrowsEpsTest, AFailedFileDoesNotStopTheOthers)
{
    const std::string folder = Folder("blocked");
    // A folder standing where the first file should go.
    std::filesystem::create_directory(folder + "/logo1.eps");
    MVector<WArrow> arrows;
    arrows.SetSize(3);
    for (int i = 0; i < 3; ++i)
        arrows[i] = SampleArrow();
    // False means that at least one file failed, not that nothing was written: the files after the
    // blocked one are still made, so a caller that gets false may find part of the set on disk.
    EXPECT_FALSE(WriteArrowsEps(M(folder + "/logo.eps"), WArrowsParameters(), u"", arrows, 3, Mapping));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/logo2.eps"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/logo3.eps"));
}

TEST(WArrowsEpsTest, RoundTripRestoresEveryValue)
{
    const std::string folder = Folder("round trip");
    // Each value differs from its default, so a line that was not read back would show. The
    // fractions, such as 2.25 and 0.125, are exact in binary and short in decimal, which lets the
    // checks below compare without tolerance.
    WArrowsParameters written;
    written.Strings = 37;
    written.Radius = 2.25f;
    written.MinLength = 0.125f;
    written.MaxLength = 3.5f;
    written.MaxRoll = 45.5f;
    written.MaxPitch = 0;
    written.Colour[0] = MColour(0xff010203u);
    written.Colour[1] = MColour(0xff000000u);
    written.Colour[2] = MColour(0xffffffffu);
    written.Shape = 0;
    written.Animation = 1;
    const MString picture = M(folder + "/my picture.png"); // a blank inside the quotes
    const MString path = M(folder + "/arrows.eps");
    // Saved straight from the text, not through WriteArrowsEps, so the file keeps this exact name
    // without a number.
    ASSERT_TRUE(SaveTextFile(ArrowsEpsText(written, picture, SampleArrow(), Mapping), path, Encoding8Bit));

    WArrowsParameters read;
    read.Colour[0].a = 0x12; // the alpha byte is not in the file and stays
    MString readPicture;
    // One line for the picture path, six for the numbers from Strings to MaxPitch, three for the
    // colours and two for Shape and Animation make 12.
    EXPECT_EQ(ReadArrowsEps(path, read, readPicture), 12);
    EXPECT_EQ(U8(readPicture), U8(picture));
    EXPECT_EQ(read.Strings, 37);
    EXPECT_EQ(read.Radius, 2.25f);
    EXPECT_EQ(read.MinLength, 0.125f);
    EXPECT_EQ(read.MaxLength, 3.5f);
    EXPECT_EQ(read.MaxRoll, 45.5f);
    EXPECT_EQ(read.MaxPitch, 0.0f);
    // The file gives 1 2 3 for red, green and blue; the 0x12 set before reading is still the top
    // byte.
    EXPECT_EQ(read.Colour[0].Value(), 0x12010203u);
    EXPECT_EQ(read.Colour[1].Value(), 0xff000000u);
    EXPECT_EQ(read.Colour[2].Value(), 0xffffffffu);
    EXPECT_EQ(read.Shape, 0);
    EXPECT_EQ(read.Animation, 1);
}

// The result of ReadArrowsEps counts the lines whose first token is exactly the marker, whether or
// not their key is known. A field changes only when its key matches in capitals as well; otherwise
// it keeps the value the caller passed in.
TEST(WArrowsEpsTest, ReadingCountsMarkerLinesAndReadsOnlyExactKeys)
{
    const std::string folder = Folder("read");
    struct Case
    {
        const char* what;
        std::string text;
        int markers;
        std::function<void(const WArrowsParameters&, const MString&)> check;
    };
    // In the case of unknown keys, the third line starts with x, so it is neither counted nor
    // read: the count is 2 and Shape keeps its default 1. In the low-byte case 256 is 0x100 and
    // leaves 0, while 511 and -1 both leave 0xff, which with the default alpha makes 0xff00ffff.
    const Case cases[] = {
        {"the other tool's marker is not counted",
         Lines({"%%QuandorexisSpaghettiTool Strings 5", "%%QuandorexisSpaghettiTool Radius 3"}), 0,
         [](const WArrowsParameters& p, const MString&) { EXPECT_EQ(p.Strings, 10); }},
        {"a key in other capitals is counted but not read",
         Lines({"%%QuandorexisArrowsTool strings 5", "%%QuandorexisArrowsTool Strings 7"}), 2,
         [](const WArrowsParameters& p, const MString&) { EXPECT_EQ(p.Strings, 7); }},
        {"a marker in other capitals is no marker", Lines({"%%quandorexisarrowstool Strings 5"}), 0,
         [](const WArrowsParameters& p, const MString&) { EXPECT_EQ(p.Strings, 10); }},
        {"a longer first token is no marker", Lines({"%%QuandorexisArrowsTools Strings 5"}), 0,
         [](const WArrowsParameters& p, const MString&) { EXPECT_EQ(p.Strings, 10); }},
        {"unknown keys and bare markers are counted",
         Lines({"%%QuandorexisArrowsTool Wobble 3", "%%QuandorexisArrowsTool", "x %%QuandorexisArrowsTool Shape 0"}),
         2, [](const WArrowsParameters& p, const MString&) { EXPECT_EQ(p.Shape, 1); }},
        {"missing values become 0 and the empty text",
         Lines({"%%QuandorexisArrowsTool Radius", "%%QuandorexisArrowsTool Strings", "%%QuandorexisArrowsTool PathBitmap",
                "%%QuandorexisArrowsTool Colour1 9"}),
         4,
         [](const WArrowsParameters& p, const MString& picture) {
             EXPECT_EQ(p.Radius, 0.0f);
             // Reading stores the 0 as it is. ApplyLimits would raise it to 1, so limiting is a
             // separate step after reading.
             EXPECT_EQ(p.Strings, 0);
             EXPECT_TRUE(picture.IsEmpty());
             // The single 9 is the red part, and the missing green and blue become 0; the alpha ff
             // comes from the default colour.
             EXPECT_EQ(p.Colour[1].Value(), 0xff090000u);
         }},
        {"colours keep their low byte",
         Lines({"%%QuandorexisArrowsTool Colour2 256 511 -1"}), 1,
         [](const WArrowsParameters& p, const MString&) { EXPECT_EQ(p.Colour[2].Value(), 0xff00ffffu); }},
        {"numbers by the text-to-number rules",
         Lines({"%%QuandorexisArrowsTool Strings 12abc", "%%QuandorexisArrowsTool MaxRoll 1.5e1x",
                "%%QuandorexisArrowsTool MaxPitch junk", "%%QuandorexisArrowsTool Animation -3"}),
         4,
         [](const WArrowsParameters& p, const MString&) {
             // A number ends at the first character that does not fit it: 12abc gives 12, and
             // 1.5e1x keeps its exponent and gives 15. Text without a number, such as junk, gives
             // 0 and so replaces the default pitch of 20.
             EXPECT_EQ(p.Strings, 12);
             EXPECT_EQ(p.MaxRoll, 15.0f);
             EXPECT_EQ(p.MaxPitch, 0.0f);
             EXPECT_EQ(p.Animation, -3);
         }},
        {"the last of repeated keys holds", Lines({"%%QuandorexisArrowsTool Shape 0", "%%QuandorexisArrowsTool Shape 5"}),
         2, [](const WArrowsParameters& p, const MString&) { EXPECT_EQ(p.Shape, 5); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/case" + std::to_string(n++) + ".eps";
        WriteBytes(path, c.text);
        WArrowsParameters p;
        // A non-empty start value lets the missing-value case show that an empty text was really
        // stored, since an untouched picture would still read "unchanged".
        MString picture = u"unchanged";
        EXPECT_EQ(ReadArrowsEps(M(path), p, picture), c.markers);
        c.check(p, picture);
    }
}

TEST(WArrowsEpsTest, ReadsFilesWithAByteOrderMark)
{
    const std::string folder = Folder("utf16");
    const MString path = M(folder + "/a.eps");
    // The reader is not told the encoding; it has to recognise UTF-16LE from the file itself, or
    // the marker would not match and the count would be 0.
    ASSERT_TRUE(SaveTextFile(MString(u"%%QuandorexisArrowsTool Strings 42\r\n"), path, EncodingUtf16LE));
    WArrowsParameters p;
    MString picture;
    EXPECT_EQ(ReadArrowsEps(path, p, picture), 1);
    EXPECT_EQ(p.Strings, 42);
}

TEST(WArrowsEpsTest, AMissingFileHasNoMarkerLines)
{
    WArrowsParameters p;
    MString picture;
    // A missing file and a folder give the same 0 as a file without marker lines, so the count
    // alone does not tell a caller which of them it met.
    EXPECT_EQ(ReadArrowsEps(M(TestTempFolder() + "/missing.eps"), p, picture), 0);
    EXPECT_EQ(ReadArrowsEps(M(TestTempFolder()), p, picture), 0); // a folder
}

TEST(WToolEpsTest, PictureFoundInThreePlacesInOrder)
{
    const std::string pictures = Folder("original");
    const std::string shows = Folder("shows");
    const std::string program = Folder("program");
    std::filesystem::create_directories(program + "/Media/Pictures");
    // The third place searched is Media/Pictures below the platform's program folder, so this must
    // be set before the first search.
    FakePlatform::Get().programFolder = M(program);
    const MString eps = M(shows + "/logo1.eps");
    // The content is no image: the search goes by whether a file is there and does not decode it.
    WriteBytes(pictures + "/logo.png", "x");

    MString path = M(pictures + "/logo.png");
    MString missing;
    // Where it was saved.
    EXPECT_TRUE(FindToolPicture(path, eps, missing));
    EXPECT_EQ(U8(path), pictures + "/logo.png");

    // Moved beside the EPS file.
    std::filesystem::rename(pictures + "/logo.png", shows + "/logo.png");
    // A successful search overwrites path with the place found, so each step sets it back to the
    // saved location before searching again.
    path = M(pictures + "/logo.png");
    EXPECT_TRUE(FindToolPicture(path, eps, missing));
    EXPECT_EQ(U8(path), shows + "/logo.png");

    // Moved into the program's pictures.
    std::filesystem::rename(shows + "/logo.png", program + "/Media/Pictures/logo.png");
    path = M(pictures + "/logo.png");
    EXPECT_TRUE(FindToolPicture(path, eps, missing));
    EXPECT_EQ(U8(path), program + "/Media/Pictures/logo.png");

    // Gone: the last place tried stays, with the name looked for.
    std::filesystem::remove(program + "/Media/Pictures/logo.png");
    path = M(pictures + "/logo.png");
    EXPECT_FALSE(FindToolPicture(path, eps, missing));
    // On failure path is changed as well. A caller that still needs the saved location has to keep
    // its own copy, and takes the bare name for its message from missing.
    EXPECT_EQ(U8(path), program + "/Media/Pictures/logo.png");
    EXPECT_EQ(U8(missing), "logo.png");
    EXPECT_EQ(U8(CouldNotFindText(missing)), "Could not find:\n\n\"logo.png\"");
}

TEST(WToolEpsTest, PictureSearchSkipsFoldersAndBareNames)
{
    const std::string shows = Folder("shows");
    FakePlatform::Get().programFolder = M(Folder("program"));
    const MString eps = M(shows + "/logo1.eps");
    MString missing;

    // A folder of the picture's name is no picture.
    std::filesystem::create_directory(shows + "/dir.png");
    MString path = M(shows + "/dir.png");
    // The folder stands both at the given path and beside the EPS file, as these are the same
    // place here, and it must be passed over each time.
    EXPECT_FALSE(FindToolPicture(path, eps, missing));
    EXPECT_EQ(U8(missing), "dir.png");

    // A bare name is looked for beside the EPS file, not in the working folder.
    WriteBytes(shows + "/bare.png", "x");
    path = u"bare.png";
    EXPECT_TRUE(FindToolPicture(path, eps, missing));
    EXPECT_EQ(U8(path), shows + "/bare.png");

    // An empty path names nothing.
    path = MString();
    EXPECT_FALSE(FindToolPicture(path, eps, missing));
    // The first search in this test left "dir.png" in missing, so an empty value here shows that
    // the old name does not linger.
    EXPECT_TRUE(missing.IsEmpty());
}

TEST(WArrowsEpsTest, SavedListNamesAtMostTenFiles)
{
    const MString show = u"/s/logo.gq";
    const MString base = u"/s/logo.eps";
    // The headline counts the show as well as the EPS files, so 1 arrow gives 2 files. The show is
    // entry 1, which puts logo1.eps at entry 2.
    EXPECT_EQ(U8(ArrowsSavedText(show, base, 1)),
              "The following 2 files have been generated:\n\n1 /s/logo.gq\n2 /s/logo1.eps\n");
    std::string nine = "The following 10 files have been generated:\n\n1 /s/logo.gq\n";
    for (int i = 1; i <= 9; ++i)
        nine += std::to_string(i + 1) + " /s/logo" + std::to_string(i) + ".eps\n";
    EXPECT_EQ(U8(ArrowsSavedText(show, base, 9)), nine);
    // 12 arrows and the show make 13 in the headline, but the list stops after ten entries, at
    // logo9.eps, and closes with dots that have no line end. Nine arrows fill the ten entries
    // exactly and get no dots.
    std::string twelve = "The following 13 files have been generated:\n\n1 /s/logo.gq\n";
    for (int i = 1; i <= 9; ++i)
        twelve += std::to_string(i + 1) + " /s/logo" + std::to_string(i) + ".eps\n";
    twelve += "...";
    EXPECT_EQ(U8(ArrowsSavedText(show, base, 12)), twelve);
}

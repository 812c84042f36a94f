/*
 * Checks the show files made from templates by filling in placeholders such as [EPS] and [LEN].
 * The fixture lays out a program folder for templates and models and a separate output folder, and
 * points the fake platform at the first. A test ticks entries of settings.Template, puts a sketch
 * in place, calls Write and compares the resulting text. WriteTemplateShows gets no settings
 * argument, so choices reach it through the fixture's settings and must be made before the call.
 * The random seed comes from the fake clock and run-time draw, which lets a test repeat or change
 * the trees.
 */
#include "files/TemplateShows.h"

#include "common/MRandom.h"
#include "files/SketchEps.h"
#include "sketch/WSettings.h"
#include "tests/files/ShowText.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string U8(const MString& s)
{
    return s.ToUtf8();
}

// The text of a UTF-16LE file with its mark, as UTF-8; "" when missing or
// without the mark.
std::string ReadShow(const std::string& path)
{
    if (!std::filesystem::exists(path))
        return "";
    // When ShowText yields no value the result is "<no mark>", which tells a file without the mark
    // apart from one that was not written.
    return ShowText(ReadBytes(path)).value_or("<no mark>");
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The next search starts one character on, not past the match, so overlapping matches count
    // too: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class TemplateShowsTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        program = MakeTestFolder("program");
        // Emptied before each test, because several tests take the absence of a file as proof that
        // nothing was written.
        std::filesystem::remove_all(program);
        std::filesystem::create_directories(program + "/Media/Templates");
        std::filesystem::create_directories(program + "/Media/Models");
        FakePlatform::Get().programFolder = MString::FromUtf8(program);
        shows = MakeTestFolder("shows");
        std::filesystem::remove_all(shows);
        std::filesystem::create_directories(shows);
        settings.MaxLinesPerCurve = 100;
        settings.Smooth = 0;
        for (bool& t : settings.Template)
            t = false;
    }

    void Template(const std::string& name, const std::string& text)
    {
        WriteBytes(program + "/Media/Templates/" + name, text);
    }
    // A level track of length 100 at y 50, banked so that it gets no supports.
    void LoadTrack()
    {
        WSketchPoint a = Pt(Move, 0, 50), b = Pt(Line, 100, 50);
        // The path runs along +x and the roll points to +z, so path cross roll is (1, 0, 0) x (0,
        // 0, 1) = (0, -1, 0). With up pointing down the track counts as inverted and gets no
        // supports, while trees are still placed.
        a.Roll = b.Roll = {0, 0, 1};
        Load({a, b});
    }
    void Write(const std::string& sketchPath)
    {
        // A new record for each call keeps one save's base level and trees out of the next. Within
        // a call the ticked shows share it, so a later show can use what an earlier one measured.
        WTrackStructure record;
        WriteTemplateShows(sketch, record, MString::FromUtf8(sketchPath));
        last = record;
    }

    WSettings settings;
    std::string program, shows;
    WTrackStructure last;
};

TEST_F(TemplateShowsTest, PathsOfTemplatesShowsAndModels)
{
    struct Case
    {
        ShowType type;
        const char* templateFile;
        const char* output;
    };
    const Case cases[] = {
        {SpinningLogo, "SpinningLogo.gq", "/tmp/x/Loop_SpinningLogo.gq"},
        {HandwrittenText, "HandwrittenText.gq", "/tmp/x/Loop_HandwrittenText.gq"},
        {Rollercoaster1stPerson, "Rollercoaster1stPerson.gq", "/tmp/x/Loop_Rollercoaster1stPerson.gq"},
        {Rollercoaster3rdPerson, "Rollercoaster3rdPerson.gq", "/tmp/x/Loop_Rollercoaster3rdPerson.gq"},
        {Road1stPerson, "Road1stPerson.gq", "/tmp/x/Loop_Road1stPerson.gq"},
        {Road3rdPerson, "Road3rdPerson.gq", "/tmp/x/Loop_Road3rdPerson.gq"},
        {Bob1stPerson, "Bob1stPerson.gq", "/tmp/x/Loop_Bob1stPerson.gq"},
        {Bob3rdPerson, "Bob3rdPerson.gq", "/tmp/x/Loop_Bob3rdPerson.gq"},
        {Tunnel, "Tunnel.gq", "/tmp/x/Loop_Tunnel.gq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateFile);
        EXPECT_EQ(U8(TemplateShowPath(c.type)), program + "/Media/Templates/" + c.templateFile);
        EXPECT_EQ(U8(OutputShowPath(c.type, u"/tmp/x/Loop.eps")), c.output);
        // Ties the ride shows to the enum values 2 to 7, so moving an enumerator across either end
        // fails here.
        EXPECT_EQ(IsRideShow(c.type), c.type >= 2 && c.type <= 7);
    }
    EXPECT_EQ(U8(TemplateShowPath(ShowType(9))), program + "/Media/Templates/");
    EXPECT_EQ(U8(OutputShowPath(Tunnel, u"/tmp/my.gq/Loop.eps")), "/tmp/my.gq/Loop_Tunnel.gq");

    settings.SaveSolid = true;
    // The solid setting picks another template for the logo, but the output keeps its plain name.
    EXPECT_EQ(U8(TemplateShowPath(SpinningLogo)), program + "/Media/Templates/SpinningLogoSolid.gq");
    EXPECT_EQ(U8(OutputShowPath(SpinningLogo, u"/tmp/x/Loop.eps")), "/tmp/x/Loop_SpinningLogo.gq");

    EXPECT_EQ(U8(TreeModelPath(3)), program + "/Media/Models/Fir.obj");
    EXPECT_EQ(U8(TreeModelPath(7)), program + "/Media/Models/Spruce.obj");
    EXPECT_EQ(U8(TreeModelPath(12)), program + "/Media/Models/Spruce.obj");
}

TEST_F(TemplateShowsTest, ReplacingPlaceholders)
{
    struct Case
    {
        const char16_t *text, *placeholder, *value, *expected;
    };
    // Matching is by exact case. A value that itself holds the placeholder leaves the text alone,
    // since replacing until none is left would never end. In the nested case "[V" + "[VVV]" + "V]"
    // becomes "[V" + "V" + "V]", which is "[VVV]" again and then becomes "V".
    const Case cases[] = {
        {u"a [EPS] b [EPS]", u"[EPS]", u"\"p\"", u"a \"p\" b \"p\""},
        {u"[eps] [Eps]", u"[EPS]", u"x", u"[eps] [Eps]"},
        {u"keep [EPS]", u"[EPS]", u"[EPS]", u"keep [EPS]"},
        {u"keep [EPS]", u"[EPS]", u"<[EPS]>", u"keep [EPS]"},
        // A replacement that completes a new occurrence is replaced again.
        {u"[V[VVV]V]", u"[VVV]", u"V", u"V"},
        {u"", u"[EPS]", u"x", u""},
    };
    for (const Case& c : cases) {
        MString text = c.text;
        ReplacePlaceholder(text, c.placeholder, c.value);
        EXPECT_EQ(text.View(), std::u16string_view(c.expected)) << U8(MString(c.text));
    }
}

TEST_F(TemplateShowsTest, TunnelShowValuesInOrder)
{
    settings.Template[Tunnel] = true;
    settings.Smooth = 0;
    // [TRO] in a folder name: the EPS path goes in first, its [TRO] after.
    std::string folder = shows + "/in [TRO]";
    std::filesystem::create_directories(folder);
    Template("Tunnel.gq", "EPS [EPS]\r\nEP2 [EP2] [EP3] [EP4] [EP5]\r\nVI [VI4][VI5]\r\nSMO [SMO]\r\nLEN [LEN]\r\n"
                          "VVV [VVV]\r\nSPP [SPP]\r\nTEX [TRO] [TTU] [TBO]\r\nlow [len]\n");
    LoadTrack();
    Write(folder + "/Loop.eps");
    const std::string road = "\"" + program + "/Media/Textures/Road.png\"";
    const std::string tex = road + " \"" + program + "/Media/Textures/Tunnel.png\" \"" + program +
                            "/Media/Textures/Bob.png\"";
    // The [TRO] of the folder name has turned into the quoted road texture, so replacement also
    // runs over values already put in; filling textures before the path would give another text. A
    // tunnel show has no structure files, hence the empty quotes, and no base level, hence 0 for
    // [SPP].
    EXPECT_EQ(ReadShow(folder + "/Loop_Tunnel.gq"),
              "EPS \"" + shows + "/in " + road + "/Loop.eps\"\r\nEP2 \"\" \"\" \"\" \"\"\r\nVI YY\r\nSMO 0\r\n"
              "LEN 3000\r\nVVV " + std::string(31, 'V') + "\r\nSPP 0\r\nTEX " + tex + "\r\nlow [len]\n");
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/Loop_Structure.eps"));
}

TEST_F(TemplateShowsTest, LengthValuesOfTheShow)
{
    struct Case
    {
        float length;
        const char* len;
        size_t vees;
    };
    // The [LEN] values fit 30 per unit of length, cut down to whole thousands: 33.2 gives 996 and
    // so 0, 1234.5 gives 37035 and so 37000. The count of V grows with the length too, but is
    // capped: at the rate of the 1234.5 case a length of 5000 would need about 1500, and it gets
    // 1000.
    const Case cases[] = {
        {100.0f, "3000", 31}, {33.2f, "0", 11}, {1234.5f, "37000", 373}, {0.5f, "0", 1}, {5000.0f, "150000", 1000},
    };
    settings.Template[HandwrittenText] = true;
    settings.Smooth = 7;
    Template("HandwrittenText.gq", "[SMO] [LEN] [VVV]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Load({Pt(Move, 0, 20), Pt(Line, c.length, 20)});
        Write(shows + "/Text.eps");
        EXPECT_EQ(ReadShow(shows + "/Text_HandwrittenText.gq"),
                  std::string("7 ") + c.len + " " + std::string(c.vees, 'V'));
    }
}

TEST_F(TemplateShowsTest, ReseedingAndTheBaseLevelOfAnEarlierRideShow)
{
    // The seed is the sum of both values, 5000 + 17 = 5017.
    FakePlatform::Get().timeMs = 5000;
    FakePlatform::Get().runTimeRand = 17;
    Write(shows + "/Loop.eps");
    EXPECT_EQ(RandomSeed.load(), 5017u) << "only the reseeding happens when no show is ticked";

    Template("Tunnel.gq", "[SPP]");
    Template("Bob3rdPerson.gq", "[SPP] [EP2]");
    settings.Template[Tunnel] = true;
    LoadTrack();
    // The tunnel show on its own has the path measured but no structure computed, so nothing sets
    // a base level and [SPP] stays 0.
    Write(shows + "/Alone.eps");
    EXPECT_EQ(ReadShow(shows + "/Alone_Tunnel.gq"), "0");

    settings.Template[Bob3rdPerson] = true;
    // The bob show is written before the tunnel show and sets the base level in their shared
    // record: the track's lowest point 50, less 5 down to the ground, less another 0.5, gives
    // 44.5.
    Write(shows + "/Loop.eps");
    EXPECT_EQ(ReadShow(shows + "/Loop_Tunnel.gq"), "44.5") << "the bob show's base level";
    EXPECT_EQ(ReadShow(shows + "/Loop_Bob3rdPerson.gq"), "44.5 \"" + shows + "/Loop_Structure.eps\"");
    EXPECT_TRUE(std::filesystem::exists(shows + "/Loop_Trunks.eps"));
    EXPECT_FALSE(std::filesystem::exists(shows + "/Loop_Structure.eps")) << "upside down: no supports";

    // The same clock and run-time draw give the same trees.
    std::string trunks = ReadBytes(shows + "/Loop_Trunks.eps");
    Write(shows + "/Loop.eps");
    EXPECT_EQ(ReadBytes(shows + "/Loop_Trunks.eps"), trunks);
    FakePlatform::Get().runTimeRand = 18;
    Write(shows + "/Loop.eps");
    EXPECT_NE(ReadBytes(shows + "/Loop_Trunks.eps"), trunks);
}

TEST_F(TemplateShowsTest, MissingTemplateSkipsThatShowOnly)
{
    settings.Template[Road1stPerson] = true;
    settings.Template[Tunnel] = true;
    Template("Tunnel.gq", "[EPS]");
    // The name exists but cannot be opened as a file, so a test for existence alone would not
    // catch it. The failure costs this show and its structure files, and the tunnel show is still
    // written.
    std::filesystem::create_directories(program + "/Media/Templates/Road1stPerson.gq"); // a folder, not a file
    LoadTrack();
    Write(shows + "/Loop.eps");
    auto& messages = FakePlatform::Get().messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].style, MessageStyle::Error);
    EXPECT_EQ(U8(MString(messages[0].text.c_str())),
              "Could not open the template show:\n\n\"" + program + "/Media/Templates/Road1stPerson.gq\"");
    EXPECT_FALSE(std::filesystem::exists(shows + "/Loop_Road1stPerson.gq"));
    EXPECT_FALSE(std::filesystem::exists(shows + "/Loop_Trunks.eps")) << "nor its track structure";
    EXPECT_EQ(ReadShow(shows + "/Loop_Tunnel.gq"), "\"" + shows + "/Loop.eps\"");

    // A show that cannot be written is said so.
    messages.clear();
    settings.Template[Road1stPerson] = false;
    // The folder "gone" does not exist and is not made on demand, so the output cannot be opened.
    // Just the tunnel show is still ticked, hence one message.
    Write(shows + "/gone/Loop.eps");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(U8(MString(messages[0].text.c_str())), "Could not save:\n\n\"" + shows + "/gone/Loop_Tunnel.gq\"");
    messages.clear();

    // An empty template writes nothing; a path of length 0 leaves group A.
    Template("Tunnel.gq", "");
    Write(shows + "/Empty.eps");
    EXPECT_FALSE(std::filesystem::exists(shows + "/Empty_Tunnel.gq"));
    Template("Tunnel.gq", "[EPS] [TTU]");
    // Both points coincide, so the path has length 0 and [EPS] stays in the text as it was. [TTU]
    // is filled all the same, because a texture path depends on the program folder and not on the
    // track.
    Load({Pt(Move, 5, 5), Pt(Line, 5, 5)});
    Write(shows + "/Point.eps");
    EXPECT_EQ(ReadShow(shows + "/Point_Tunnel.gq"), "[EPS] \"" + program + "/Media/Textures/Tunnel.png\"");
}

// A road template with six "LAY\t" layers (and one "LAY " line that does not
// count), ending in blank lines.
const char* const RoadTemplate = "Glimmerquay Show 4 7\r\nLEN\t[LEN]\r\n\r\n"
                                 "LAY\tCamera\r\n\r\nLAY\tLight\r\n\r\nLAY\tContainer\r\n\r\n"
                                 "LAY\tSketch\r\nMPA\t[EPS]\r\nVIS\t[VI4]\r\n\r\nLAY\tSketch\r\nVIS\t[VI5]\r\n\r\n"
                                 "LAY Media\r\nLAY\tMedia\r\n\r\n\r\n\r\n";

TEST_F(TemplateShowsTest, RideShowWithTreeModels)
{
    settings.Template[Road1stPerson] = true;
    settings.TreeType = 3;
    Template("Road1stPerson.gq", RoadTemplate);
    WriteBytes(program + "/Media/Models/Fir.obj", "o Fir\n");
    LoadTrack();
    Write(shows + "/Loop.eps");
    ASSERT_TRUE(FakePlatform::Get().messages.empty());
    // Without trees the loop below would check nothing. This track, 100 wide and 0 deep, gives
    // (200 + 0) x (200 + 100) x 0.0005 = 30 candidates, and the last of them is placed untested if
    // no other stood.
    ASSERT_GE(last.TreeCount, 1);

    std::string show = ReadShow(shows + "/Loop_Road1stPerson.gq");
    std::string head = RoadTemplate;
    // "LAY\tMedia" and its line end are 11 characters; 2 come off again because the template's
    // blank end is trimmed before the tree block is added. The search needs the tab, so the
    // earlier "LAY Media" does not match.
    head = head.substr(0, head.find("LAY\tMedia\r\n") + 11 - 2); // trimmed
    size_t at = head.find("[EPS]");
    head.replace(at, 5, "\"" + shows + "/Loop.eps\"");
    head.replace(head.find("[LEN]"), 5, "3000");
    head.replace(head.find("[VI4]"), 5, "N");
    head.replace(head.find("[VI5]"), 5, "N");
    ASSERT_EQ(show.substr(0, head.size()), head);
    std::string rest = show.substr(head.size());
    // The container carries the base level as its height, which is why the tree layers after it
    // give 0 for y.
    const std::string container = "\r\n\r\nLAY\tContainer\r\nNAM \"Realistic trees\"\r\nPHY\t0\r\nVIS\tY\r\nKEY\t0\r\n"
                                  "POS\t0\t44.5\t0\r\nROT\t0\t0\t0\r\nROC\t0\t0\t0\r\nSCA\t1\t1\t1\r\nALP\t0\r\nPAR\t0\r\n";
    ASSERT_EQ(rest.substr(0, container.size()), container);
    rest = rest.substr(container.size());
    for (int32_t i = 0; i < last.TreeCount; ++i) {
        SCOPED_TRACE(i);
        const WTreePlacement& t = last.Trees[i];
        // A tree 50 high gets the scale 50 / 200 = 0.25 on all three axes.
        const std::string s = U8(MString::FromFloat(t.Height / 200.0f));
        const std::string before = "\r\nLAY Model\r\nTP1 0\r\nTP2 2\r\nPHY 0\r\nVIS Y\r\nMOP \"" + program +
                                   "/Media/Models/Fir.obj\"\r\nKEY 0\r\nPOS " + U8(MString::FromFloat(t.X)) + " 0 " +
                                   U8(MString::FromFloat(t.Z)) + "\r\nROT ";
        // This has to stop the test on a mismatch: taking the rest from before.size() on throws
        // when the text is shorter than that.
        ASSERT_EQ(rest.substr(0, before.size()), before);
        rest = rest.substr(before.size());
        size_t end = rest.find(" 0 0\r\n");
        ASSERT_NE(end, std::string::npos);
        // The turn is read back and checked for its range, 0 to one full turn in radians, instead
        // of being compared with a fixed text. The marker found after it is six characters long,
        // hence end + 6.
        const double turn = std::stod(rest.substr(0, end));
        EXPECT_GE(turn, 0.0);
        EXPECT_LT(turn, 6.2832);
        rest = rest.substr(end + 6);
        // The 7 in the last line matches the container's place after the template's six counted
        // layers.
        const std::string after = "ROC 0\t0 0\r\nSCA " + s + " " + s + " " + s +
                                  "\r\nCOL 1\t1 1\r\nCOS 0\t0 0\r\nSPE 0\r\nALP 0\r\nSUB 0\r\nBIA 0\r\nPAL 7\r\n";
        ASSERT_EQ(rest.substr(0, after.size()), after);
        rest = rest.substr(after.size());
    }
    EXPECT_EQ(rest, "") << "the file ends with the last tree's PAL line";
}

TEST_F(TemplateShowsTest, TreeLayersAreLeftOutWhenTheyCannotBeHad)
{
    settings.Template[Road3rdPerson] = true;
    Template("Road3rdPerson.gq", RoadTemplate);
    LoadTrack();
    const std::string out = shows + "/Loop_Road3rdPerson.gq";

    // Abstract trees: the structure files only, "Y" and the template as it was.
    settings.TreeType = 0;
    Write(shows + "/Loop.eps");
    std::string show = ReadShow(out);
    // The tree container has a "VIS\tY" line of its own, so a count of exactly 2 also shows that
    // the block is absent.
    EXPECT_EQ(Occurrences(show, "VIS\tY\r\n"), 2u);
    EXPECT_EQ(show.substr(show.size() - 8), "\r\n\r\n\r\n\r\n") << "empty lines kept without the tree block";
    EXPECT_EQ(show.find("Realistic trees"), std::string::npos);

    // A model that is missing: said so, written without trees, still "N".
    settings.TreeType = 9;
    Write(shows + "/Loop.eps");
    auto& messages = FakePlatform::Get().messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(U8(MString(messages[0].text.c_str())),
              "Could not find model file:\n\n\"" + program + "/Media/Models/Spruce.obj\"");
    show = ReadShow(out);
    EXPECT_EQ(Occurrences(show, "VIS\tN\r\n"), 2u);
    EXPECT_EQ(show.find("LAY Model"), std::string::npos);

    // One "LAY\t" line only: no block even with trees placed (the text was
    // trimmed before its layers were counted).
    WriteBytes(program + "/Media/Models/Spruce.obj", "o Spruce\n");
    // The model can now be found, so the layer count is what keeps the trees out. "LAY Model" has
    // a space where the tab should be and does not count.
    Template("Road3rdPerson.gq", "LAY\tSketch\r\nLAY Model\r\n[VI4]\r\n\r\n");
    Write(shows + "/Loop.eps");
    EXPECT_EQ(ReadShow(out), "LAY\tSketch\r\nLAY Model\r\nN");
}

TEST_F(TemplateShowsTest, SavingTheSketchWritesTheChosenShows)
{
    settings.Template[Tunnel] = true;
    Template("Tunnel.gq", "SHOW [EPS]");
    LoadTrack();
    ASSERT_TRUE(SaveSketchEps(sketch, MString::FromUtf8(shows + "/Ride")));
    EXPECT_EQ(ReadShow(shows + "/Ride_Tunnel.gq"), "SHOW \"" + shows + "/Ride.eps\"");
    std::string bytes = ReadBytes(shows + "/Ride_Tunnel.gq");
    // FF FE is the UTF-16LE byte order mark, and S follows as the bytes 'S' and 0. The length is
    // passed because the literal holds a zero byte, where the string would otherwise end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFES\0", 4));
}

TEST_F(TemplateShowsTest, EveryRideShowDrawsItsOwnStructureFromTheSamePath)
{
    // A helix: supports stand under its lowest turn, the others search at
    // random and give up.
    ASSERT_TRUE(sketch.EnsureCapacity(300));
    sketch.PointCount = 0;
    for (int i = 0; i < 300; ++i) {
        // 0.0628318 is a hundredth of a full turn, so the 300 points make three turns, each 100 x
        // 0.12 = 12 above the one before. The roll points away from the axis, which keeps the
        // track upright and so open to supports.
        const float a = float(i) * 0.0628318f;
        WSketchPoint p = Pt(i == 0 ? Move : Line, 30.0f * std::cos(a), 20.0f + float(i) * 0.12f, 30.0f * std::sin(a));
        p.Roll = {std::cos(a), 0.0f, std::sin(a)};
        sketch.Points[sketch.PointCount++] = p;
    }
    settings.Smooth = 4;
    settings.Template[Road1stPerson] = settings.Template[Bob3rdPerson] = true;
    Template("Road1stPerson.gq", "[LEN] [SPP]");
    Template("Bob3rdPerson.gq", "[LEN] [SPP]");

    // The structures two calls in a row draw from the save's seed.
    const std::string alone = MakeTestFolder("alone");
    std::filesystem::create_directories(alone);
    auto path = [&](const std::string& folder, int k) {
        const char* names[4] = {"_Structure.eps", "_Foundation.eps", "_Trunks.eps", "_Leaves.eps"};
        return folder + "/Loop" + names[k];
    };
    auto writeAlone = [&] {
        WTrackStructure record;
        EXPECT_TRUE(WriteTrackStructure(sketch, record, MString::FromUtf8(path(alone, 0)),
                                        MString::FromUtf8(path(alone, 1)), MString::FromUtf8(path(alone, 2)),
                                        MString::FromUtf8(path(alone, 3))));
        std::vector<std::string> files;
        for (int k = 0; k < 4; ++k)
            files.push_back(ReadBytes(path(alone, k)));
        return files;
    };
    FakePlatform::Get().timeMs = 700;
    FakePlatform::Get().runTimeRand = 3;
    // 700 + 3 is the seed Write will take from the fake clock and run-time draw, so the two direct
    // calls below and the two ride shows of the save start from the same state.
    RandomSeed = 703;
    const std::vector<std::string> first = writeAlone(), second = writeAlone();
    const uint32_t seedAfter = RandomSeed;
    ASSERT_FALSE(first[0].empty());
    EXPECT_NE(first[0], second[0]) << "each show draws its own supports";
    EXPECT_NE(first[2], second[2]) << "and its own trees";

    Write(shows + "/Loop.eps");
    EXPECT_EQ(RandomSeed.load(), seedAfter) << "the save draws as two calls in a row";
    // Both ride shows write to the same four paths, so the later one overwrites the earlier one's
    // files and the second call's contents are left.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ReadBytes(path(shows, k)), second[k]) << "the last ride show's files remain, " << k;
    // Length and base level come from the path and not from random draws, so the texts agree
    // although the structures differ.
    EXPECT_EQ(ReadShow(shows + "/Loop_Road1stPerson.gq"), ReadShow(shows + "/Loop_Bob3rdPerson.gq"));
}

} // namespace

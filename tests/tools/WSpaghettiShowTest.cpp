// The Spaghetti show: the whole file for the defaults, and the lines that
// follow the shape, texture, particle, radius and animation.

#include "tools/WSpaghettiShow.h"

#include "common/MFolders.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Ends each element with CR LF, the last one included. An empty element therefore makes a blank
// line: "PAL\t0" followed by "" gives "PAL\t0\r\n\r\n", the way a layer is closed in the expected
// texts.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

// Built from the program folder at run time, because the show holds full texture paths that differ
// with where the tests run.
std::string Textures()
{
    return GetProgramFolder().ToUtf8() + "/Media/Textures/";
}

// Keeps the writer's return value apart from what was found on disk, so a refusal can be checked
// both as a false result and as no text left behind.
struct Show
{
    bool written = false;
    std::string text;
};

// Writes one show into the temporary folder and reads it back. The arguments keep the writer's
// order of texture, particle, radius, shape, animation, so (3, 0, 1, 2, 1) stands for the tool's
// defaults.
Show Write(int texture, int particle, float radius, int shape, int animation)
{
    const std::string path = TestTempFolder() + "/knot.gq";
    // Every call uses the same file name, so an earlier show has to go first; otherwise a refused
    // write would read back the old text. Removing a file that isn't there is no error.
    std::filesystem::remove(path);
    Show show;
    // The two fixed paths should come back unchanged, the first in the Sketch layer's FNA line and
    // the second in the Media layer's MPA line.
    show.written = WriteSpaghettiShow(MString::FromUtf8(path), u"/s/knot.eps", u"/p/logo.png", texture, particle,
                                      radius, shape, animation);
    if (std::filesystem::exists(path))
        show.text = ReadBytes(path);
    return show;
}

// Matches whole lines, since the line break on both sides is part of the search: "BIA\t-1" isn't
// found inside "BIA\t-10". The very first line of a show can't be found, as no break precedes it.
// A search text may itself contain a break, which tests that two lines follow each other directly.
bool Has(const Show& show, const std::string& line)
{
    return show.text.find("\r\n" + line + "\r\n") != std::string::npos;
}

// The Sketch layer's text, from its LAY line to the blank line after it.
std::string SketchLayer(const Show& show)
{
    const size_t from = show.text.find("LAY\tSketch\r\n");
    if (from == std::string::npos)
        return {};
    const size_t to = show.text.find("\r\n\r\n", from);
    // The second argument is a length, so the start is subtracted, and the 4 takes in both line
    // breaks that form the closing blank line. Without a blank line the rest of the text is
    // returned.
    return show.text.substr(from, to == std::string::npos ? std::string::npos : to + 4 - from);
}

} // namespace

TEST(SpaghettiShowTest, TheDefaultsWriteTheWholeShow)
{
    const Show show = Write(3, 0, 1.0f, 2, 1);
    ASSERT_TRUE(show.written);
    // Compared byte for byte, so layer order, number format and separators all count; some lines
    // part their values with spaces and others with tabs. The arguments show in the Sketch layer:
    // texture 3 gives the Rope files, radius 1 gives "PFS\t1 1" and "TES\t-1\t0.1", and shape 2
    // gives "TP1\t0". Animation 1 starts at "STA\t0 0" and adds a second key at 30000 with "STA\t1
    // 0".
    const std::string expected =
        Lines({"Glimmerquay Show 4 7", "LEN\t30000", "SIZ\t1920\t1080", "PAR\t1", "BGC\t-1 -1 -1", ""})
        + Lines({"LAY\tCamera", "TP1\t0", "TP2\t0", "TP3\t0", "PHY\t0", "VIS\tY", "KEY\t0", "POS\t0\t0\t0",
                 "ROT\t0\t0\t0", "FOV\t1.047198", "SIZ\t250", "DRC\t0\t0\t0", "TAR\t0", "BRI\t1", "GAM\t1",
                 "KLE\t1\t1\t1", "COL\t1", "FOR\t0\t0", "FOC\t0\t0\t0", "GWI\t1", "GWR\t50", "GCO\t1\t1\t1", "FAS\t0",
                 "FAC\t0\t0\t0", "ACA\t1", "PUD\t0", "PAL\t0", ""})
        + Lines({"LAY\tLight", "TP1\t1", "TP2\t0", "TP3\t3", "PHY\t0", "VIS\tY", "KEY\t0", "POS\t-200 200 -200",
                 "DIR\t-200 200 -700", "COL\t1\t1\t1", "COS\t0\t0\t0", "INT\t1", "BEA\t0", "BER\t500",
                 "BEC\t0.5\t0.5\t0.5", "SHA\t0.2", "SSO\t1\t1", "SMQ\t0.5\t0.5", "SPP\t-25", "FLS\t100",
                 "FLC\t1\t1\t1", "PAL\t0", ""})
        + Lines({"LAY\tContainer", "PHY\t0", "VIS\tY", "KEY\t0", "POS\t0\t0\t250", "ROT\t0\t0\t0", "ROC\t0\t0\t0",
                 "SCA\t1\t1\t1", "ALP\t0", "JOI\t0", "PAR\t0", ""})
        + Lines({"LAY\tMedia", "TP1\t0", "TP2\t2", "TP3\t0", "PHY\t0", "VIS\tY", "MPA\t\"/p/logo.png\"", "KEY\t0",
                 "POS\t0\t0\t0", "ROT\t0\t0\t0", "ROC\t0\t0\t0", "SCA\t1\t1\t1", "COL\t1\t1\t1", "COS\t0\t0\t0",
                 "SPE\t0", "ALP\t0", "BEV\t1\t1\t0", "TRE\t0\t0", "ORE\t1\t1\t1", "FLE\t0.25\t1\t0", "FRA\t1\t1",
                 "FPS\t10", "RAD\t0.2", "STA\t12\t30\t0", "DEC\t0\t0\t0", "DES\t50", "XPL\t0\t0", "MAX\t0\t0",
                 "VOL\t1", "MOS\t1", "BIA\t-1", "PAL\t3", ""})
        + Lines({"LAY\tSketch", "TP1\t0", "TP2\t10", "TP3\t0", "PHY\t0", "VIS\tY",
                 "MPA\t\"" + Textures() + "Rope.png\"", "MPB\t\"" + Textures() + "Rope_Normalmap.png\"",
                 "FXP\t\"PBR.cfx\"", "FNA\t\"/s/knot.eps\"\t19\t1\t0\tN\t0\tN", "KEY\t0", "POS\t0\t0\t0",
                 "ROT\t0\t0\t0", "SCA\t1\t1\t1", "PFS\t1 1", "RAD\t1\t1\t0", "PRO\t1.570796", "COL\t1\t1\t1",
                 "COS\t0\t0\t0", "SPE\t0", "ALP\t0", "OFF\t0\t0\t0", "SHE\t0\t0\t0", "STA\t0 0", "TRA\t0",
                 "TEP\t0\t0", "TES\t-1\t0.1", "SMO\t0", "SLE\t0", "GRA\t0", "FRI\t1", "MSP\t1\t1", "ESP\t0", "BIA\t0",
                 "PAL\t3", "EF0\t-1 -1", "EF1\t1", "EF2\t1", "EF3\t0\t0\t0", "EF4\t1", "EF5\t0.5", "EF6\t0.5",
                 "EF7\t-1", "KEY\t30000", "STA\t1 0", ""});
    EXPECT_EQ(show.text, expected);
}

TEST(SpaghettiShowTest, TexturesAnimationsAndShapesChooseTheirLines)
{
    // Knitting with Light snake: the gradient effect, no texture files, the
    // scale both times ten.
    const Show snake = Write(4, 0, 2.0f, 2, 4);
    ASSERT_TRUE(snake.written);
    // With radius 2 the TES value is 20, where Rope takes a tenth of the radius. The animation
    // adds the LPR line and sets "STA\t1 0" at key 0, and the layer ends without a second key.
    EXPECT_EQ(SketchLayer(snake),
              Lines({"LAY\tSketch", "LPR\tN\tN\tN\tN\tN\tX\tN\tN\tY", "TP1\t0", "TP2\t10", "TP3\t0", "PHY\t0",
                     "VIS\tY", "MPA\t\"\"", "MPB\t\"\"", "FXP\t\"Gradient.cfx\"",
                     "FNA\t\"/s/knot.eps\"\t19\t1\t0\tN\t0\tN", "KEY\t0", "POS\t0\t0\t0", "ROT\t0\t0\t0",
                     "SCA\t1\t1\t1", "PFS\t2 2", "RAD\t1\t1\t0", "PRO\t1.570796", "COL\t1\t1\t1", "COS\t0\t0\t0",
                     "SPE\t0", "ALP\t0", "OFF\t0\t0\t0", "SHE\t0\t0\t0", "STA\t1 0", "TRA\t0", "TEP\t0\t0",
                     "TES\t-1\t20", "SMO\t0", "SLE\t0", "GRA\t0", "FRI\t1", "MSP\t1\t1", "ESP\t0", "BIA\t0", "PAL\t3",
                     "EF0\t0\t0\t0", "EF1\t1\t0\t0", "EF2\t1.570796", "EF3\t0.2", "EF4\t0", "EF5\t1", "EF6\t1",
                     "EF7\t0.9\t0.9", "EF8\t1", "EF9\t0", "EF10\t0.5", "EF11\t1\t1\t1", "EF12\t0", ""}));
    // The length stays at 30000 although the Sketch layer has a single key, so it can't be worked
    // out from the number of keys.
    EXPECT_TRUE(Has(snake, "LEN\t30000"));

    struct Case
    {
        const char* name;
        int texture, particle;
        float radius;
        int shape, animation;
        // Both lists are searched through the whole show, not one layer, and the order of the
        // lines isn't tested. A line counts as absent only if no layer has it.
        std::vector<std::string> present, absent;
    };
    // The BIA rows depend on that: Media always has -1 here and Sketch normally 0. Mummy turns the
    // Sketch value into -2, so no 0 is left until the leaves bring their own. Texture 12 and
    // animation 9 fall back to no texture and no animation. The radius 0.75 row shows the scale
    // following the radius, 0.75 / 10 = 0.075.
    const Case cases[] = {
        {"Stripes is shiny", 8, 0, 1.0f, 2, 1, {"TES\t-1\t5", "SPE\t0.8", "EF0\t0.3 1"}, {"EF0\t-1 -1"}},
        {"Snake is shiny", 6, 0, 1.0f, 2, 1,
         {"SPE\t0.8", "MPB\t\"" + Textures() + "Snake_Normalmap.png\"", "TES\t-1\t0.1"}, {}},
        {"Mummy biases the sketch only", 5, 0, 1.0f, 2, 1, {"BIA\t-2", "BIA\t-1"}, {"BIA\t0"}},
        {"Mummy with leaves", 5, 1, 1.0f, 2, 1, {"BIA\t-2", "BIA\t-1", "BIA\t0"}, {}},
        {"Bamboo has no normal map", 1, 0, 1.0f, 2, 1, {"MPA\t\"" + Textures() + "Bamboo.png\"", "MPB\t\"\""}, {}},
        {"No texture", 0, 0, 1.0f, 2, 1, {"MPA\t\"\"", "MPB\t\"\""}, {}},
        {"a texture outside the list", 12, 0, 1.0f, 2, 1, {"MPA\t\"\"", "MPB\t\"\""}, {}},
        {"Cleaner", 3, 0, 1.0f, 2, 2, {"STA\t1 0", "KEY\t30000", "STA\t0 0", "LEN\t30000"}, {}},
        {"Walker", 3, 0, 1.0f, 2, 3, {"STA\t0.1 0", "KEY\t30000", "STA\t1 0.9"}, {}},
        {"No animation", 3, 0, 1.0f, 2, 0, {"LEN\t1000", "STA\t1 0"}, {"KEY\t1000", "KEY\t30000"}},
        {"Light snake keeps one key", 3, 0, 1.0f, 2, 4, {"STA\t1 0"}, {"KEY\t30000"}},
        {"an animation outside the list", 3, 0, 1.0f, 2, 9, {"LEN\t1000", "FXP\t\"PBR.cfx\""}, {"KEY\t1000"}},
        {"Flat", 3, 0, 1.0f, 0, 1, {"LAY\tSketch\r\nTP1\t1"}, {"LAY\tSketch\r\nTP1\t0"}},
        {"Square", 3, 0, 1.0f, 1, 1, {"LAY\tSketch\r\nTP1\t3"}, {"LAY\tSketch\r\nTP1\t0"}},
        {"a fractional radius", 3, 0, 0.75f, 2, 1, {"PFS\t0.75 0.75", "TES\t-1\t0.075"}, {}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to each failure below, since the checks themselves print only the
        // line searched for.
        SCOPED_TRACE(c.name);
        const Show show = Write(c.texture, c.particle, c.radius, c.shape, c.animation);
        // Ends the whole test, not just this case, because the line checks mean nothing without a
        // written show.
        ASSERT_TRUE(show.written);
        for (const std::string& line : c.present)
            EXPECT_TRUE(Has(show, line)) << line;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(Has(show, line)) << line;
        // Without leaves the show ends with the Sketch layer's blank line.
        if (c.particle == 0) {
            EXPECT_EQ(show.text.find("LAY\tParticle"), std::string::npos);
            // Two line breaks at the very end: one closes the last line and one is the blank line.
            EXPECT_EQ(show.text.substr(show.text.size() - 4), "\r\n\r\n");
        }
    }
}

TEST(SpaghettiShowTest, LeavesAddTheParticleLayerLast)
{
    const Show show = Write(3, 1, 1.0f, 2, 0);
    ASSERT_TRUE(show.written);
    const size_t at = show.text.find("LAY\tParticle\r\n");
    // Has to stop the test when the layer is missing, as both the step back by 4 and the cut below
    // start from this position.
    ASSERT_NE(at, std::string::npos);
    // After the Sketch layer's blank line, and nothing after its own last line.
    EXPECT_EQ(show.text.substr(at - 4, 4), "\r\n\r\n");
    // Runs to the end of the file, so anything written after the particle layer makes the
    // comparison fail.
    const std::string particle = show.text.substr(at);
    // The list has no empty element at its end, so unlike the other layers this one closes with a
    // single line break. Its FXP value stands without quotes, while the Sketch layer puts the same
    // name in quotes; the comparison holds the writer to both forms.
    EXPECT_EQ(particle,
              Lines({"LAY\tParticle", "LPR\tN\tN\tN\tN\tN\tX\tN\tY\tN", "TP1\t10", "TP2\t11", "TP3\t12", "PHY\t0",
                     "VIS\tY", "MPA\t\"" + Textures() + "Leaf.png\"", "FXP\tPBR.cfx", "KEY\t0", "POS\t0\t-100\t300",
                     "ARE\t0\t0\t0", "DIR\t0\t1.5708\t0", "SPE\t0.01", "RSP\t1", "SPR\t0\t0\t0", "EMI\t100",
                     "MMP\t0\t10000", "GRA\t0\t0\t0", "LIF\t10", "SIZ\t5\t0\t0", "EFS\t1", "CO1\t1\t1\t1",
                     "CO2\t0.8 0.8 0.8", "COS\t0\t0\t0", "SCL\t0", "GLW\t1", "ALP\t0", "CHA\t0", "LCO\t0\t0\t1",
                     "LCT\t1", "LNO\t0\t1\t0", "LNT\t1", "MRO\t0\t0\t0", "ROT\t0\t0\t0", "TRA\t0", "DEN\t5",
                     "GRI\t0\t0\t0", "MDI\t0", "VAR\t0.3", "TUR\t0", "WFP\t0\t0\t0", "WFR\t1.5708\t0\t0", "WFS\t-1",
                     "FLO\t-2000", "DAM\t0.8", "TAR\t0", "ANI\t1\t0\t0", "ANS\t1\t0", "BIA\t0", "PAL\t5", "EF0\t-1 -1",
                     "EF1\t1", "EF2\t1", "EF3\t0\t0\t0", "EF4\t1", "EF5\t0.5", "EF6\t0.5", "EF7\t-1"}));
}

// Unlike an unknown texture or animation, which still gives a show, an unknown shape makes the
// writer return false.
TEST(SpaghettiShowTest, AShapeOutsideTheListOrAnUnwritablePathWritesNothing)
{
    // The values just outside the accepted shapes 0 to 2, one on each side.
    for (int shape : {-1, 3}) {
        const Show show = Write(3, 0, 1.0f, shape, 1);
        EXPECT_FALSE(show.written);
        EXPECT_TRUE(show.text.empty());
    }
    // The test never creates this subfolder, so the writer is expected to report failure and not
    // to make the folder.
    EXPECT_FALSE(WriteSpaghettiShow(MString::FromUtf8(TestTempFolder() + "/missing/knot.gq"), u"/s/knot.eps",
                                    u"/p/logo.png", 3, 0, 1.0f, 2, 1));
    // A show already there stays as it was when the new one is refused.
    const std::string path = TestTempFolder() + "/knot.gq";
    // Calls the writer directly, because the Write helper deletes the file first and would hide
    // whether a refused call touched it.
    ASSERT_TRUE(WriteSpaghettiShow(MString::FromUtf8(path), u"/s/knot.eps", u"/p/logo.png", 3, 0, 1.0f, 2, 1));
    const std::string before = ReadBytes(path);
    // The shape has to be judged before the target is opened for writing; opening it first would
    // empty the earlier show.
    EXPECT_FALSE(WriteSpaghettiShow(MString::FromUtf8(path), u"/s/knot.eps", u"/p/logo.png", 3, 0, 1.0f, 5, 1));
    EXPECT_EQ(ReadBytes(path), before);
}

// The Arrows show: its length, the shaft and head layers of every arrow and
// their key frames for the three animations.

#include "tools/WArrowsShow.h"

#include "tools/WArrowsParameters.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Ends every given string with CR LF, the last one too, so blocks built with it can be joined with
// + and compared byte for byte with the file's text.
std::string Lines(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\r\n";
    return s;
}

// The effect values that close a layer's first key frame. The expected texts below are built from
// this constant, so it has to stay defined ahead of them: constants in one source file are
// initialised in the order they are written.
const std::string Pbr = Lines({"EF0\t0.3 1", "EF1\t1", "EF2\t1", "EF3\t0\t0\t0", "EF4\t1", "EF5\t0.5", "EF6\t0.5",
                               "EF7\t-1"});

// One arrow, no animation, Round, radius 10, the default colours:
// transcribed from the layer tables.
const std::string StillRoundShaft =
    Lines({"LAY\tSketch", "NAM\t\"Arrow Shaft 1\"", "FXP\t\"PBR.cfx\"", "TP1\t0", "TP2\t11", "TP3\t0", "PHY\t2",
           "VIS\tY", "FNA\t\"/s/logo1.eps\"\t19\t1\t0\tN\t0\tN", "KEY\t0", "POS\t0\t0\t0", "ROT\t0\t0\t0",
           "SCA\t1\t1\t1", "RAD\t1\t1\t0", "PRO\t0", "COL\t0.6 1 0.4", "COS\t0\t0\t0", "SPE\t0.8", "ALP\t0",
           "OFF\t0\t0\t0", "SHE\t0\t0\t0", "STA\t1 0", "PFS\t10 10", "TRA\t0", "TEP\t0\t0", "TES\t-1\t1", "SMO\t0",
           "SLE\t0", "GRA\t0", "FRI\t1", "MSP\t1\t1", "ESP\t0", "PAL\t3"})
    + Pbr + "\r\n";
// The head writes POS twice, before and after its rotation, and both count when values are
// collected by key. The lone CR LF added after the effect values is the blank line that ends a
// layer.
const std::string StillRoundHead =
    Lines({"LAY\tMedia", "NAM\t\"Arrow Head 1\"", "FXP\t\"PBR.cfx\"", "TP1\t33", "TP2\t2", "TP3\t13", "PHY\t2",
           "VIS\tY", "KEY\t0", "POS\t20 0 0", "ROT\t0\t0\t4.712389", "ROC\t0\t0\t0", "POS\t20 0 0",
           "SCA\t0.226274 0.226274 0.226274", "COL\t0.6 1 0.4", "COS\t0\t0\t0", "SPE\t0", "ALP\t0", "BEV\t1\t1\t0",
           "TRE\t0\t0", "ORE\t1\t1\t1", "FLE\t0.25\t1\t0", "FRA\t1\t1", "FPS\t10", "RAD\t0.2", "STA\t64 30\t0",
           "DEC\t0\t0\t0", "DES\t50", "XPL\t0\t0", "MAX\t0\t0", "VOL\t1", "MOS\t1", "BIA\t0", "PAL\t5"})
    + Pbr + "\r\n";

struct Show
{
    bool written = false;
    std::string text;
};

// Runs the writer with fixed file names, so the tests differ only in count, radius, shape,
// animation and colours. Without colours, those of a default WArrowsParameters are used.
Show Write(int count, float radius, int shape, int animation, const MColour* colours = nullptr)
{
    const WArrowsParameters defaults;
    const std::string path = TestTempFolder() + "/show.gq";
    // Every call shares one path. A file left by an earlier call would otherwise be read back as
    // the result of a call that writes nothing.
    std::filesystem::remove(path);
    Show show;
    show.written = WriteArrowsShow(MString::FromUtf8(path), u"/s/logo.eps", count, u"/p/logo.png", radius,
                                   colours ? colours : defaults.Colour, shape, animation);
    // With no file the text stays empty, which is what the refusal test looks for.
    if (std::filesystem::exists(path))
        show.text = ReadBytes(path);
    return show;
}

// The text from the first arrow layer on.
std::string ArrowLayers(const std::string& text)
{
    // The layers ahead of the first arrow have keys such as POS and KEY as well; cutting them off
    // keeps their values out of the lists the tests compare.
    const size_t at = text.find("LAY\tSketch\r\n");
    return at == std::string::npos ? std::string() : text.substr(at);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    // Blank lines are kept as empty strings, while text after the last CR LF is dropped.
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

// The values of every line with the given key, in order.
std::vector<std::string> Values(const std::string& text, const std::string& key)
{
    // The tab is part of the match, so a key matches only as a whole word at the start of a line:
    // "STA" on "STA\t1 0" gives "1 0".
    std::vector<std::string> values;
    for (const std::string& line : SplitLines(text))
        if (line.rfind(key + "\t", 0) == 0)
            values.push_back(line.substr(key.size() + 1));
    return values;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(WArrowsShowTest, OneStillRoundArrowAsTheTablesGiveIt)
{
    const Show show = Write(1, 10.0f, 1, 0);
    ASSERT_TRUE(show.written);
    // The 34 characters are 20 for the title, 8 for the length line, 2 for each of the two line
    // ends and the first 2 letters of the third line.
    EXPECT_EQ(show.text.substr(0, 34), "Glimmerquay Show 4 7\r\nLEN\t1000\r\nSI");
    EXPECT_NE(show.text.find("LAY\tContainer\r\nPHY\t0\r\nVIS\tY\r\nKEY\t0\r\nPOS\t0\t0\t750\r\n"), std::string::npos);
    EXPECT_NE(show.text.find("MPA\t\"/p/logo.png\"\r\nFXP\t\"PBR.cfx\"\r\n"), std::string::npos);
    // The arrow's two layers close the file.
    EXPECT_EQ(ArrowLayers(show.text), StillRoundShaft + StillRoundHead);
}

TEST(WArrowsShowTest, SquareShapeAndRadius)
{
    struct Case
    {
        float radius;
        int shape;
        const char *type, *profile, *headStart, *offset, *scale;
    };
    // Shape 0 has profile type 3 and half the radius as its profile, shape 1 has type 0 and the
    // full radius. The head's offset is twice the radius and its scale 0.0226274 times it: radius
    // 10 gives 20 and 0.226274 for both shapes.
    const Case cases[] = {
        {10.0f, 0, "3", "5 5", "4 30\t0", "20 0 0", "0.226274 0.226274 0.226274"},
        {10.0f, 1, "0", "10 10", "64 30\t0", "20 0 0", "0.226274 0.226274 0.226274"},
        // The head's offset goes through its scale in single precision.
        {15.0f, 1, "0", "15 15", "64 30\t0", "29.999998 0 0", "0.339411 0.339411 0.339411"},
        {15.0f, 0, "3", "7.5 7.5", "4 30\t0", "29.999998 0 0", "0.339411 0.339411 0.339411"},
        {0.5f, 0, "3", "0.25 0.25", "4 30\t0", "1 0 0", "0.011314 0.011314 0.011314"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " shape " << c.shape);
        const std::string text = ArrowLayers(Write(1, c.radius, c.shape, 0).text);
        EXPECT_EQ(Values(text, "TP1"), (Strings{c.type, "33"}));
        EXPECT_EQ(Values(text, "PFS"), (Strings{c.profile}));
        EXPECT_EQ(Values(text, "STA"), (Strings{"1 0", c.headStart}));
        // One position from the shaft, then the head's two, which are equal as long as nothing is
        // animated.
        EXPECT_EQ(Values(text, "POS"), (Strings{"0\t0\t0", c.offset, c.offset}));
        EXPECT_EQ(Values(text, "SCA"), (Strings{"1\t1\t1", c.scale}));
    }
}

TEST(WArrowsShowTest, LengthAndKeyFramesByAnimation)
{
    struct Case
    {
        int count, animation;
        const char* length;
    };
    // The asynchronous rows fit (count + 5) x 100, cut to whole thousands, plus 1000. Four arrows
    // give 900 and so 1000; five give exactly 1000 and so 2000; 250 give 25500 and so 26000.
    const Case lengths[] = {
        {1, 0, "1000"},  {1, 1, "4000"},  {3, 2, "1000"},   {4, 2, "1000"}, {5, 2, "2000"},
        {10, 2, "2000"}, {15, 2, "3000"}, {250, 2, "26000"}, {3, 7, "1000"},
    };
    for (const Case& c : lengths) {
        const Show show = Write(c.count, 10.0f, 1, c.animation);
        ASSERT_TRUE(show.written);
        EXPECT_EQ(Values(show.text, "LEN"), (Strings{c.length})) << c.count << " arrows, animation " << c.animation;
    }

    // Asynchronous: arrow i from i x 100 to (i + 5) x 100.
    const std::string async = ArrowLayers(Write(3, 10.0f, 1, 2).text);
    // Each arrow adds four times: start and end of its shaft, then the same pair for its head.
    EXPECT_EQ(Values(async, "KEY"),
              (Strings{"0", "500", "0", "500", "100", "600", "100", "600", "200", "700", "200", "700"}));
    // One value per layer although each has two key frames, so PAL belongs to the first frame
    // only. Shafts keep 3, heads go up by 2 from 5.
    EXPECT_EQ(Values(async, "PAL"), (Strings{"3", "5", "3", "7", "3", "9"}));

    // Synchronous: every layer from 0 to the end of the show.
    const std::string sync = ArrowLayers(Write(2, 10.0f, 1, 1).text);
    // Two arrows with two layers of two key frames each make eight times; 4000 is also the LEN of
    // this animation.
    EXPECT_EQ(Values(sync, "KEY"), (Strings{"0", "4000", "0", "4000", "0", "4000", "0", "4000"}));

    // An animation out of the list is still.
    const std::string other = ArrowLayers(Write(2, 10.0f, 1, 5).text);
    // Four zeros for four layers: a still layer has no second key frame.
    EXPECT_EQ(Values(other, "KEY"), (Strings{"0", "0", "0", "0"}));
}

TEST(WArrowsShowTest, AnimatedLayersGrowFromNothing)
{
    const std::string text = ArrowLayers(Write(1, 10.0f, 0, 2).text);
    // The end frame separates the STA values with a tab, where the first frame has a blank between
    // them.
    const std::string shaftEnd = Pbr + "KEY\t500\r\nSTA\t1\t0\r\nPFS\t5 5\r\n\r\n";
    const std::string headEnd = Pbr + "KEY\t500\r\nPOS\t20 0 0\r\nSCA\t0.226274 0.226274 0.226274\r\n\r\n";
    EXPECT_NE(text.find("STA\t0 0\r\nPFS\t0 0\r\nTRA\t0\r\n"), std::string::npos);
    // The first POS already holds the full offset; the second one, after the rotation, puts the
    // head at the origin with no size.
    EXPECT_NE(text.find("POS\t20 0 0\r\nROT\t0\t0\t4.712389\r\nROC\t0\t0\t0\r\nPOS\t0 0 0\r\nSCA\t0 0 0\r\n"),
              std::string::npos);
    // Including the next layer's first line proves that nothing stands between the shaft's end
    // frame and the head.
    EXPECT_NE(text.find(shaftEnd + "LAY\tMedia\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - headEnd.size()), headEnd);
}

TEST(WArrowsShowTest, ColoursTakenInTurnAndNamesNumbered)
{
    // Opaque black, red and a blue whose green part is 0x33, that is 51 / 255 = 0.2 in the COL
    // line.
    const MColour colours[3] = {MColour(0xff000000u), MColour(0xffff0000u), MColour(0xff0033ffu)};
    const std::string text = ArrowLayers(Write(5, 10.0f, 1, 0, colours).text);
    // Five arrows on three colours, so the fourth starts again at the first colour.
    const Strings perArrow = {"0 0 0", "1 0 0", "0 0.2 1", "0 0 0", "1 0 0"};
    Strings expected;
    for (const std::string& c : perArrow) {
        expected.push_back(c); // shaft
        expected.push_back(c); // head
    }
    EXPECT_EQ(Values(text, "COL"), expected);
    EXPECT_EQ(Values(text, "NAM"), (Strings{"\"Arrow Shaft 1\"", "\"Arrow Head 1\"", "\"Arrow Shaft 2\"",
                                            "\"Arrow Head 2\"", "\"Arrow Shaft 3\"", "\"Arrow Head 3\"",
                                            "\"Arrow Shaft 4\"", "\"Arrow Head 4\"", "\"Arrow Shaft 5\"",
                                            "\"Arrow Head 5\""}));
    const Strings files = Values(text, "FNA");
    ASSERT_EQ(files.size(), 5u);
    // The number goes between the name and the extension of the path handed in, counted from 1:
    // logo.eps becomes logo5.eps for the fifth arrow.
    EXPECT_EQ(files[4], "\"/s/logo5.eps\"\t19\t1\t0\tN\t0\tN");
}

TEST(WArrowsShowTest, NothingWrittenWithoutArrowsOrForAnUnknownShape)
{
    // The first two pairs have a bad count with a valid shape, the last two a valid count with a
    // shape on either side of 0 and 1, so each condition is tested by itself.
    for (auto [count, shape] : {std::pair{0, 1}, std::pair{-3, 0}, std::pair{2, 2}, std::pair{2, -1}}) {
        const Show show = Write(count, 10.0f, shape, 0);
        EXPECT_FALSE(show.written) << count << " " << shape;
        EXPECT_TRUE(show.text.empty());
    }
}

TEST(WArrowsShowTest, EveryLineEndsWithCrLfAndNoMark)
{
    const std::string text = Write(3, 10.0f, 1, 2).text;
    ASSERT_FALSE(text.empty());
    // A byte order mark would come before the title's first letter.
    EXPECT_EQ(text[0], 'G');
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
    // Both directions are checked, since a lone CR would pass a test that looks only at what
    // precedes each LF. The index comparisons come first to keep the neighbour inside the text.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "at " << i;
        }
        if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "at " << i;
        }
    }
}

/*
 * Compares the text a WShowWriter builds with layouts held as constants, down to separators and
 * line ends. A writer gathers the lines of its calls in order, and Narrow turns the result into a
 * plain string; the last test saves it and looks at the bytes on disk instead. The media layout is
 * kept in pieces because the effect adds lines in two places: one between MediaStart and
 * MediaKeys, and PbrBlock just before the closing blank line.
 */
#include "files/ShowLayout.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps the low byte of each UTF-16 unit, which is exact for the ASCII layouts compared here.
// Beyond U+00FF different characters would fall together: U+0141 would come out as 0x41, the
// letter A.
std::string Narrow(const MString& text)
{
    std::string s;
    for (char16_t c : text.View())
        s += char(c);
    return s;
}

// Transcribed line by line from the layout tables.
const char* const HeadText = "Glimmerquay Show 4 7\r\n"
                             "LEN\t1200\r\n"
                             "SIZ\t1920\t1080\r\n"
                             "PAR\t1\r\n"
                             "BGC\t-1 -1 -1\r\n"
                             "\r\n";

const char* const CameraText = "LAY\tCamera\r\nTP1\t0\r\nTP2\t0\r\nTP3\t0\r\nPHY\t0\r\nVIS\tY\r\nKEY\t0\r\n"
                               "POS\t0\t0\t0\r\nROT\t0\t0\t0\r\nFOV\t1.047198\r\nSIZ\t250\r\nDRC\t0\t0\t0\r\n"
                               "TAR\t0\r\nBRI\t1\r\nGAM\t1\r\nKLE\t1\t1\t1\r\nCOL\t1\r\nFOR\t0\t0\r\n"
                               "FOC\t0\t0\t0\r\nGWI\t1\r\nGWR\t50\r\nGCO\t1\t1\t1\r\nFAS\t0\r\nFAC\t0\t0\t0\r\n"
                               "ACA\t1\r\nPUD\t0\r\nPAL\t0\r\n\r\n";

// Unlike the camera's, the POS and DIR values here are parted by spaces, while the key itself is
// still followed by a tab.
const char* const LightText = "LAY\tLight\r\nTP1\t1\r\nTP2\t0\r\nTP3\t3\r\nPHY\t0\r\nVIS\tY\r\nKEY\t0\r\n"
                              "POS\t-200 200 -200\r\nDIR\t-200 200 -700\r\nCOL\t1\t1\t1\r\nCOS\t0\t0\t0\r\n"
                              "INT\t1\r\nBEA\t0\r\nBER\t500\r\nBEC\t0.5\t0.5\t0.5\r\nSHA\t0.2\r\nSSO\t1\t1\r\n"
                              "SMQ\t0.5\t0.5\r\nSPP\t-25\r\nFLS\t100\r\nFLC\t1\t1\t1\r\nPAL\t0\r\n\r\n";

// The last POS value, 750, is the argument the test gives to ContainerLayer.
const char* const ContainerText = "LAY\tContainer\r\nPHY\t0\r\nVIS\tY\r\nKEY\t0\r\nPOS\t0\t0\t750\r\n"
                                  "ROT\t0\t0\t0\r\nROC\t0\t0\t0\r\nSCA\t1\t1\t1\r\nALP\t0\r\nJOI\t0\r\nPAR\t0\r\n\r\n";

const char* const MediaStart = "LAY\tMedia\r\nTP1\t0\r\nTP2\t2\r\nTP3\t0\r\nPHY\t0\r\nVIS\tY\r\n";
const char* const MediaKeys = "KEY\t0\r\nPOS\t0\t0\t0\r\nROT\t0\t0\t0\r\nROC\t0\t0\t0\r\nSCA\t1\t1\t1\r\n"
                              "COL\t1\t1\t1\r\nCOS\t0\t0\t0\r\nSPE\t0\r\nALP\t0\r\nBEV\t1\t1\t0\r\nTRE\t0\t0\r\n"
                              "ORE\t1\t1\t1\r\nFLE\t0.25\t1\t0\r\nFRA\t1\t1\r\nFPS\t10\r\nRAD\t0.2\r\n"
                              "STA\t12\t30\t0\r\nDEC\t0\t0\t0\r\nDES\t50\r\nXPL\t0\t0\r\nMAX\t0\t0\r\nVOL\t1\r\n"
                              "MOS\t1\r\nBIA\t-1\r\nPAL\t3\r\n";
const char* const PbrBlock = "EF0\t0.3 1\r\nEF1\t1\r\nEF2\t1\r\nEF3\t0\t0\t0\r\nEF4\t1\r\nEF5\t0.5\r\nEF6\t0.5\r\n"
                             "EF7\t-1\r\n";

TEST(ShowLayoutTest, HeadAndFixedLayersAsWritten)
{
    WShowWriter head;
    head.Head(1200);
    EXPECT_EQ(Narrow(head.Text()), HeadText);

    WShowWriter camera, light, container;
    camera.CameraLayer();
    light.LightLayer();
    container.ContainerLayer(750);
    EXPECT_EQ(Narrow(camera.Text()), CameraText);
    EXPECT_EQ(Narrow(light.Text()), LightText);
    EXPECT_EQ(Narrow(container.Text()), ContainerText);

    WShowWriter spaghettiContainer;
    spaghettiContainer.ContainerLayer(250);
    EXPECT_NE(Narrow(spaghettiContainer.Text()).find("POS\t0\t0\t250\r\n"), std::string::npos);
}

TEST(ShowLayoutTest, MediaLayerWithAndWithoutTheEffect)
{
    WShowWriter plain;
    plain.MediaLayer(u"/pics/logo.png", false);
    EXPECT_EQ(Narrow(plain.Text()), std::string(MediaStart) + "MPA\t\"/pics/logo.png\"\r\n" + MediaKeys + "\r\n");

    WShowWriter arrows;
    // An empty path still gives an MPA line, with nothing between its quotes.
    arrows.MediaLayer(MString(), true);
    EXPECT_EQ(Narrow(arrows.Text()), std::string(MediaStart) + "MPA\t\"\"\r\nFXP\t\"PBR.cfx\"\r\n" + MediaKeys +
                                         PbrBlock + "\r\n");
}

TEST(ShowLayoutTest, KeyLinesKeepTheirSeparatorsAndValueForms)
{
    WShowWriter w;
    // Real drops a trailing .0 and the sign of a negative zero, and gives 0.2262742 as 0.226274.
    w.Key(u"POS", {WShowWriter::Real(2.0f), WShowWriter::Real(-0.0f), WShowWriter::Real(0.2262742f)});
    // The last argument parts the values from each other; the tab after the key stays.
    w.Key(u"DIR", {WShowWriter::Real(-200.0f), WShowWriter::Real(0.5f), WShowWriter::Whole(-7)}, u' ');
    // Quotes inside a quoted value go out as they are, without an escape.
    w.Key(u"NAM", {WShowWriter::Quoted(u"a \"b\" c")});
    w.Layer(u"Sketch");
    w.EndLayer();
    EXPECT_EQ(Narrow(w.Text()), "POS\t2\t0\t0.226274\r\n"
                                "DIR\t-200 0.5 -7\r\n"
                                "NAM\t\"a \"b\" c\"\r\n"
                                "LAY\tSketch\r\n"
                                "\r\n");
}

TEST(ShowLayoutTest, SavedWithoutMarkAndWithCrLfLineEnds)
{
    std::string folder = MakeTestFolder("layout");
    WShowWriter w;
    w.Head(50);
    w.ContainerLayer(250);
    ASSERT_TRUE(w.Save(MString::FromUtf8(folder + "/a.gq"), Encoding8Bit));
    std::string bytes = ReadBytes(folder + "/a.gq");
    EXPECT_EQ(bytes.substr(0, 20), "Glimmerquay Show 4 7");
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            // The i > 0 test comes first so that a file starting with LF fails here instead of
            // reading before the first byte.
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
    }

    EXPECT_FALSE(w.Save(MString::FromUtf8(folder + "/missing/a.gq"), Encoding8Bit));

    // A picture path beyond Latin-1 cannot be held by the 8-bit file: the
    // save fails and leaves the old file, rather than writing other characters.
    WShowWriter wide;
    // Cut to their low bytes, U+03A9 would become 0xA9 and U+010A a line feed, which would split
    // the MPA line in two.
    wide.MediaLayer(u"/pics/\u03A9\u010A.png", false);
    EXPECT_FALSE(wide.Save(MString::FromUtf8(folder + "/a.gq"), Encoding8Bit));
    EXPECT_EQ(ReadBytes(folder + "/a.gq"), bytes);
}

} // namespace

// The whole show export with the media that ship with the program: a sample
// sketch saved with every show ticked writes every show from its template,
// with every placeholder replaced, naming only files that exist, and the
// track-structure files that Ghostscript runs.

#include "files/SketchEps.h"
#include "files/SketchImport.h"
#include "files/TemplateShows.h"

#include "sketch/WElement.h"
#include "sketch/WSettings.h"
#include "tests/files/RealTools.h"
#include "tests/files/ShowText.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <filesystem>
#include <regex>
#include <string>

namespace {

size_t CountLines(const std::string& text, const std::string& start)
{
    size_t n = 0;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0)
            ++n;
        const size_t end = text.find("\r\n", at);
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return n;
}

const char* const ShowFiles[9] = {"SpinningLogo", "HandwrittenText", "Rollercoaster1stPerson",
                                  "Rollercoaster3rdPerson", "Road1stPerson", "Road3rdPerson",
                                  "Bob1stPerson", "Bob3rdPerson", "Tunnel"};

class ShowExportTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        // The program folder is the build folder: the Media tree beside the program.
        std::string folder = BinaryPath("");
        folder.pop_back();
        FakePlatform::Get().programFolder = MString::FromUtf8(folder);
        ASSERT_TRUE(std::filesystem::exists(folder + "/Media/Templates/Tunnel.gq")) << "build qx_generated_media";
    }

    WSettings settings;
    WElement element;
};

TEST_F(ShowExportTest, SampleSketchesAreOneClosedCurveWithTheirRoll)
{
    // So the Save sketch dialog offers the ride shows for every one of them,
    // and for the logo, a flat solid, the spinning logo too.
    for (const char* name : {"Logo.eps", "Coaster.eps", "Road.eps", "Coaster.qs", "Road.qs"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(LoadSketchFile(sketch, MString::FromUtf8(BinaryPath(std::string("Media/Sketches/") + name))));
        int32_t curves = 0;
        for (int32_t i = 0; i < sketch.PointCount; ++i)
            curves += sketch.Points[i].Kind == Move;
        EXPECT_EQ(curves, 1);
        EXPECT_GE(sketch.ClosingTwin(0), 1) << "closed";
        EXPECT_TRUE(settings.SaveRoll);
        EXPECT_EQ(settings.SaveSolid, std::string(name) == "Logo.eps");
        EXPECT_EQ(IsSketch2D(sketch), std::string(name) == "Logo.eps");
    }
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST_F(ShowExportTest, EverySampleShowIsWrittenWholeAndNamesOnlyFilesThatExist)
{
    if (QStandardPaths::findExecutable("gs").isEmpty())
        FAIL() << "Ghostscript is not installed (scripts/install-deps)";
    struct Case
    {
        const char* sketch;
        bool solid;
        int32_t treeType;
    };
    const Case cases[] = {
        {"Logo.eps", true, 3},  // a solid logo with firs
        {"Logo.eps", false, 0}, // an outline, abstract trees
        {"Coaster.eps", false, 6}, // a circuit in three dimensions, palms
        {"Road.qs", false, 7},  // an element file, spruces
    };
    static const std::regex placeholder("\\[(EPS|EP2|EP3|EP4|EP5|VI4|VI5|SMO|LEN|VVV|SPP|TRO|TTU|TBO)\\]");
    static const std::regex quoted("\"([^\"]*)\"");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sketch) + (c.solid ? " solid" : " outline") + " trees " +
                     std::to_string(c.treeType));
        ASSERT_TRUE(LoadSketchFile(sketch, MString::FromUtf8(BinaryPath(std::string("Media/Sketches/") + c.sketch))));
        EXPECT_TRUE(settings.SaveRoll) << "the sample sketches carry their roll";
        settings.SaveSolid = c.solid;
        settings.TreeType = c.treeType;
        for (bool& t : settings.Template)
            t = true;
        const std::string folder = MakeTestFolder(std::string("export-") + c.sketch + (c.solid ? "-solid" : ""));
        const std::string base = folder + "/Sample";
        ASSERT_TRUE(SaveSketchEps(sketch, MString::FromUtf8(base)));
        EXPECT_TRUE(FakePlatform::Get().messages.empty())
            << "an error box: " << MString(FakePlatform::Get().messages.at(0).text.c_str()).ToUtf8();

        for (int type = 0; type < 9; ++type) {
            SCOPED_TRACE(ShowFiles[type]);
            const std::string show = ShowText(ReadBytes(base + "_" + ShowFiles[type] + ".gq")).value_or("");
            ASSERT_FALSE(show.empty()) << "missing, empty or without its mark";
            EXPECT_FALSE(std::regex_search(show, placeholder)) << show;
            for (std::sregex_iterator m(show.begin(), show.end(), quoted), end; m != end; ++m) {
                const std::string text = (*m)[1];
                if (text.find('/') != std::string::npos) { // a path, not a name
                    EXPECT_TRUE(std::filesystem::is_regular_file(text)) << text;
                }
            }

            const std::string templateFile =
                BinaryPath("Media/Templates/") + (type == 0 && c.solid ? "SpinningLogoSolid" : ShowFiles[type]) + ".gq";
            const size_t layers = CountLines(ReadBytes(templateFile), "LAY\t");
            const bool ride = IsRideShow(ShowType(type));
            const size_t models = CountLines(show, "LAY Model");
            if (ride && c.treeType >= 1) {
                EXPECT_EQ(CountLines(show, "LAY\t"), layers + 1) << "the trees' container";
                EXPECT_GE(models, 1u);
                EXPECT_EQ(CountLines(show, "MOP "), models);
                EXPECT_EQ(CountLines(show, "PAL " + std::to_string(layers + 1) + "\r"), models);
                EXPECT_EQ(CountLines(show, "MOP \"" + MString(TreeModelPath(c.treeType)).ToUtf8() + "\""), models);
                EXPECT_EQ(CountLines(show, "VIS\tN"), 2u) << "the abstract trees hidden";
            } else {
                EXPECT_EQ(CountLines(show, "LAY\t"), layers);
                EXPECT_EQ(models, 0u);
            }
        }
        // The structure files of the last ride show, each a PostScript file
        // that Ghostscript runs to its end and finds ink in.
        for (const char* part : {"_Structure.eps", "_Foundation.eps", "_Trunks.eps", "_Leaves.eps"}) {
            SCOPED_TRACE(part);
            const std::string path = base + part;
            ASSERT_TRUE(std::filesystem::is_regular_file(path));
            const ToolRun run = RunGhostscriptBox(path);
            ASSERT_TRUE(run.started);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
            double box[4];
            EXPECT_TRUE(FindBox(run.output, "%%HiResBoundingBox:", box)) << run.output;
        }
    }
}

} // namespace

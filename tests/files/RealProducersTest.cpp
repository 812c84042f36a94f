// Our files against real PostScript software, and real producers' files
// against our import. Every file is made here at test time.

#include "files/SketchEps.h"

#include "sketch/WSettings.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <string>

namespace {

struct ToolRun
{
    bool started = false;
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

ToolRun RunTool(const QString& program, const QStringList& arguments)
{
    ToolRun r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return r;
    r.started = true;
    p.waitForFinished(60000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAll().toStdString();
    return r;
}

// The four numbers after key (e.g. "%%HiResBoundingBox:") in text.
bool FindBox(const std::string& text, const std::string& key, double box[4])
{
    size_t at = text.find(key);
    if (at == std::string::npos)
        return false;
    std::string_view rest = std::string_view(text).substr(at + key.size());
    for (int i = 0; i < 4; ++i) {
        size_t used = ScanReal(rest, box[i]);
        if (used == 0)
            return false;
        rest.remove_prefix(used);
    }
    return true;
}

class GhostscriptTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        if (QStandardPaths::findExecutable("gs").isEmpty())
            FAIL() << "Ghostscript is not installed (scripts/install-deps)";
    }

    // A closed square and a closed round curve of four cubics, all inside
    // the page so the ink box is the whole drawing.
    void LoadDrawing()
    {
        WSketchPoint round[5];
        const float cx = 250, cy = 300, r = 40, k = 0.5523f * r;
        const MPoint3 at[4] = {{cx, cy + r, 0}, {cx + r, cy, 0}, {cx, cy - r, 0}, {cx - r, cy, 0}};
        const MPoint3 dir[4] = {{k, 0, 0}, {0, -k, 0}, {-k, 0, 0}, {0, k, 0}};
        for (int i = 0; i < 5; ++i) {
            round[i] = Pt(i == 0 ? Move : Curve, at[i % 4].x, at[i % 4].y);
            round[i].HandleIn = at[i % 4] - dir[i % 4];
            round[i].HandleOut = at[i % 4] + dir[i % 4];
        }
        Load({Pt(Move, 60, 80), Pt(Line, 160, 80), Pt(Line, 160, 180), Pt(Line, 60, 180), Pt(Line, 60, 80),
              round[0], round[1], round[2], round[3], round[4]});
    }

    void ExpectInkInsideTheBox(bool solid)
    {
        settings.SaveSolid = solid;
        LoadDrawing();
        std::string path = MakeTestFolder("gs") + (solid ? "/solid.eps" : "/outline.eps");
        ASSERT_TRUE(SaveSketchEps(sketch, MString::FromUtf8(path)));
        ToolRun run = RunTool("gs", {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", QString::fromStdString(path)});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;

        double ink[4], declared[4];
        ASSERT_TRUE(FindBox(run.output, "%%HiResBoundingBox:", ink)) << run.output;
        ASSERT_TRUE(FindBox(ReadBytes(path), "%%BoundingBox:", declared));
        EXPECT_GE(ink[0], declared[0]);
        EXPECT_GE(ink[1], declared[1]);
        EXPECT_LE(ink[2], declared[2]);
        EXPECT_LE(ink[3], declared[3]);
        // And it drew the whole drawing, from the square's corner to the top
        // of the round curve (the stroke adds one unit on either side).
        const double slack = solid ? 0.5 : 1.5;
        EXPECT_NEAR(ink[0], 60, slack);
        EXPECT_NEAR(ink[1], 80, slack);
        EXPECT_NEAR(ink[2], 290, slack);
        EXPECT_NEAR(ink[3], 340, slack);
    }

    WSettings settings;
};

TEST_F(GhostscriptTest, RunsOurOutlineFile) { ExpectInkInsideTheBox(false); }

TEST_F(GhostscriptTest, RunsOurSolidFile) { ExpectInkInsideTheBox(true); }

} // namespace

// The Spaghetti tool's dialog driven offscreen: its first showing, the limits
// applied at GENERATE, a run painted into the preview, stopping a run,
// saving the show with its EPS file and opening the file again.

#include "common/QtText.h"
#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "common/widgets/DialogHelpers.h"
#include "sketch/WSettings.h"
#include "tests/support/FakePlatform.h"
#include "tests/shell/ToolDialogFixture.h"
#include "tools/WPathBitmap.h"
#include "tools/WSpaghettiEps.h"
#include "tools/widgets/WDialog_Spaghetti.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using S = WDialog_Spaghetti;

using namespace tool_dialog_test;

// A 200 x 200 picture with a disc of radius 70 in its middle.
MString WriteDisc(const std::string& path)
{
    // Radius 70 leaves a 30 pixel border on each side of the 200 pixel picture, so the disc
    // touches no edge.
    return WriteDiscOfRadius(path, 70);
}

class SpaghettiDialogTest : public ToolDialogFixture<WDialog_Spaghetti>
{
protected:
    // qobject_cast gives null when the control does not exist or is no check box. The test of the
    // defaults asserts that it is not null; the other tests use the result directly.
    QCheckBox* Collision() const { return qobject_cast<QCheckBox*>(GetDlgItem(tool.dialog, S::IdCollisionDetection)); }
};

} // namespace

TEST_F(SpaghettiDialogTest, FirstOpeningShowsTheDefaults)
{
    // The test body is a lambda handed to Open. A failed ASSERT inside it returns from the lambda
    // alone, so statements after the Open call still run.
    Open([&] {
        EXPECT_EQ(U8(FromQString(tool.dialog->windowTitle())), "Quandorexis - Spaghetti tool");
        // The values are compared as text, so the number format is checked as well: 0.05 shown as
        // 0.050 would fail.
        const std::pair<int, const char*> fields[] = {
            {S::IdStrings, "10"},        {S::IdCurvesPerString, "20"}, {S::IdRadius, "1"},
            {S::IdMarginMin, "1"},       {S::IdMarginMax, "2"},        {S::IdCurveLengthMin, "0.05"},
            {S::IdCurveLengthMax, "0.5"}, {S::IdShapeJumps, "0"},      {S::IdDepth, "6"},
            {S::IdBezierMin, "0.2"},     {S::IdBezierMax, "0.3"},
        };
        for (const auto& [id, text] : fields)
            EXPECT_EQ(U8(Text(id)), text) << id;
        ASSERT_NE(Collision(), nullptr);
        EXPECT_FALSE(Collision()->isChecked());
        // Each row holds the control, its number of entries, the text of entry 0 and the text of
        // the entry selected at first.
        const std::tuple<int, int, const char*, const char*> lists[] = {
            {S::IdShape, 3, "Flat", "Round"},
            {S::IdTexture, 10, "No texture", "Rope"},
            {S::IdParticle, 2, "No particles", "No particles"},
            {S::IdAnimation, 5, "No animation", "Writer"},
        };
        for (const auto& [id, count, first, current] : lists) {
            ASSERT_NE(List(id), nullptr) << id;
            EXPECT_EQ(List(id)->count(), count) << id;
            EXPECT_EQ(List(id)->itemText(0), first) << id;
            EXPECT_EQ(List(id)->currentText(), current) << id;
        }
        // Indexes 9 and 4 are the last of the 10 and 5 entries counted above. Tests pick entries
        // by index and the record keeps the texture as an index, so the order of the lists
        // matters.
        EXPECT_EQ(List(S::IdTexture)->itemText(9), "Wood");
        EXPECT_EQ(List(S::IdAnimation)->itemText(4), "Light snake");
        // The lists are filled as the dialog expects: no error at set-up.
        EXPECT_TRUE(platform.messages.empty());

        // The canvas takes the full height of the dialog and ends 12 pixels before the vector
        // group. With the group at x = 400 its right edge would be 388.
        const QRect group = GetDlgItem(tool.dialog, S::IdVectorGroup)->geometry();
        EXPECT_EQ(tool.canvasRect, (MRect{0, 0, group.left() - 12, tool.dialog->height()}));
        // The mask drops the alpha byte, so only red, green and blue are compared. With no picture
        // loaded, a point near the corner shows plain background.
        EXPECT_EQ(Screen().pixel(20, 20) & 0xFFFFFF, settings.ColourBackground.Value() & 0xFFFFFF);
    });
}

TEST_F(SpaghettiDialogTest, GenerateLimitsTheParametersAndShowsThem)
{
    const MString disc = WriteDisc(TestTempFolder() + "/disc.png");
    Open([&] {
        // The picture has to be loaded first, because GENERATE gives up before reading the
        // controls when there is none.
        ASSERT_TRUE(tool.LoadPicture(disc));
        Type(S::IdStrings, u"500");
        Type(S::IdCurvesPerString, u"5000");
        Type(S::IdRadius, u"1.5x");
        // The margins are typed in the wrong order and must come back exchanged: 5 and 2 become 2
        // and 5.
        Type(S::IdMarginMin, u"5");
        Type(S::IdMarginMax, u"2");
        // These two are both out of range and in the wrong order. 3 is limited to 1 and 0.001 to
        // 0.01, and the smaller one must end up as the minimum: 0.01 and 1.
        Type(S::IdCurveLengthMin, u"3");
        Type(S::IdCurveLengthMax, u"0.001");
        Type(S::IdShapeJumps, u"-5");
        Type(S::IdDepth, u"250");
        Type(S::IdBezierMin, u"0");
        Type(S::IdBezierMax, u"20");
        Collision()->setChecked(true);
        List(S::IdTexture)->setCurrentIndex(8);
        Generate();
        // The radius is left out of this table because its text is not rewritten; it is checked on
        // its own below.
        const std::pair<int, const char*> shown[] = {
            {S::IdStrings, "100"},        {S::IdCurvesPerString, "1000"},
            {S::IdMarginMin, "2"},        {S::IdMarginMax, "5"},          {S::IdCurveLengthMin, "0.01"},
            {S::IdCurveLengthMax, "1"},   {S::IdShapeJumps, "0"},         {S::IdDepth, "100"},
            {S::IdBezierMin, "0.1"},      {S::IdBezierMax, "10"},
        };
        for (const auto& [id, text] : shown)
            EXPECT_EQ(U8(Text(id)), text) << id;
        // The radius reads as 1.5; the text of the same value stays as typed.
        EXPECT_EQ(tool.parameters.Radius, 1.5f);
        EXPECT_EQ(U8(Text(S::IdRadius)), "1.5x");
        EXPECT_TRUE(tool.parameters.CollisionDetection);
        EXPECT_EQ(tool.parameters.Texture, 8);
        EXPECT_GT(tool.curveCount, 0);
        // 100 strings of 1000 curves would allow 100000 curves, so 10000 is a separate cap on the
        // whole run.
        EXPECT_LE(tool.curveCount, 10000);

        // Text that is no number is raised to the lower limits.
        Type(S::IdStrings, u"");
        Type(S::IdRadius, u"abc");
        Type(S::IdCurvesPerString, u"x");
        Generate();
        EXPECT_EQ(U8(Text(S::IdStrings)), "1");
        EXPECT_EQ(U8(Text(S::IdRadius)), "0.5");
        EXPECT_EQ(U8(Text(S::IdCurvesPerString)), "1");
        // One string of one curve allows one curve at most. A run that places none passes too.
        EXPECT_LE(tool.curveCount, 1);
    });
}

TEST_F(SpaghettiDialogTest, GenerateWithoutAPictureOnlySaysSo)
{
    Open([&] {
        // 300 is above the limit of 100, so three outcomes can be told apart below: 300 if taken
        // as typed, 100 if limited, 10 if not read at all.
        Type(S::IdStrings, u"300");
        Click(S::IdGenerate);
        EXPECT_FALSE(tool.IsRunGoingOn());
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, u"Click on the canvas to load a picture");
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Error);
        // The record still holds the default, which shows that the check for a picture comes
        // before the controls are read.
        EXPECT_EQ(tool.parameters.Strings, 10);
        EXPECT_EQ(tool.curveCount, 0);
    });
}

TEST_F(SpaghettiDialogTest, ARunPaintsItsCurvesAndCaption)
{
    const MString disc = WriteDisc(TestTempFolder() + "/logo.png");
    // The sketch colour is set to opaque red before the dialog opens, so that the painted curves
    // can be recognised by colour below.
    settings.ColourSketch = MColour(0xFFFF0000u);
    Open([&] {
        ASSERT_TRUE(tool.LoadPicture(disc));
        Type(S::IdStrings, u"3");
        Type(S::IdCurvesPerString, u"4");
        // A large radius gives a wide preview line, so the pixel sampled below still falls on it
        // after its coordinates are cut to whole numbers.
        Type(S::IdRadius, u"5");
        Generate();
        ASSERT_GT(tool.curveCount, 0);
        // The button is back to GENERATE, so the run is over and the curves and the painted canvas
        // can be read together.
        EXPECT_EQ(GetWindowTextString(GetDlgItem(tool.dialog, S::IdGenerate), 0), MString(u"GENERATE"));
        const QImage screen = Screen();
        const WPathBitmap& shape = *tool.shapePicture;
        for (int j = 0; j < tool.curveCount; ++j) {
            // The middle of each curve's straight line.
            const MPoint3& a = tool.curves[j].points[0];
            const MPoint3& b = tool.curves[j].points[3];
            // Curve points are in picture units: scale turns them into canvas pixels and placed
            // adds the picture's offset. Ends at x = 100 and 140 with scale 0.5 and left 20 give
            // 120 * 0.5 + 20 = 80.
            const int x = int((a.x + b.x) * 0.5f * shape.scale + float(shape.placed.left));
            const int y = int((a.y + b.y) * 0.5f * shape.scale + float(shape.placed.top));
            const QColor got(screen.pixel(x, y));
            // Limits are used instead of an exact colour, which leaves room for blended edges. A
            // white pixel would pass the test on red, so it is the test on green that tells a
            // curve from a light background.
            EXPECT_GT(got.red(), 200) << "curve " << j;
            EXPECT_LT(got.green(), 60) << "curve " << j;
        }
    });
    // Caption needs no open dialog. It keeps the part after the last slash or backslash, leaves
    // out the second line when there are no curves, and uses the plural for 1 as well.
    EXPECT_EQ(WDialog_Spaghetti::Caption(u"/pictures/logo.png", 37), MString(u"logo.png\n37 curves"));
    EXPECT_EQ(WDialog_Spaghetti::Caption(u"C:\\pictures\\logo.png", 0), MString(u"logo.png"));
    EXPECT_EQ(WDialog_Spaghetti::Caption(u"logo.png", 1), MString(u"logo.png\n1 curves"));
}

TEST(SpaghettiPreviewTest, LineWidthIsTheRadiusInCanvasPixelsFromOneToTen)
{
    // The rows follow radius / unitsPerPixel * scale, held between 1 and 10. Row three gives 2 / 1
    // * 1.5 = 3. In the last row the formula has no defined value, so a clamp made of plain
    // comparisons could let a NaN through; 1 is required.
    struct Case
    {
        float radius, unitsPerPixel, scale, width;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 0.25f, 1.0f}, // 0.5 raised
        {5.0f, 0.1f, 1.0f, 10.0f}, // 50 clamped
        {2.0f, 1.0f, 1.5f, 3.0f},
        {1.0f, 0.0f, 1.0f, 10.0f}, // no units per pixel: the widest
        {1.0f, 0.0f, 0.0f, 1.0f},  // nothing to scale by: the narrowest
    };
    for (const Case& c : cases)
        EXPECT_EQ(WDialog_Spaghetti::PreviewLineWidth(c.radius, c.unitsPerPixel, c.scale), c.width)
            << c.radius << " " << c.unitsPerPixel << " " << c.scale;
}

TEST_F(SpaghettiDialogTest, DuringARunTheButtonStopsAndOpenAndSaveAreRefused)
{
    const MString disc = WriteDisc(TestTempFolder() + "/disc.png");
    Open([&] {
        ASSERT_TRUE(tool.LoadPicture(disc));
        // Both counts are at their upper limits, which gives the run as much to do as the dialog
        // permits.
        Type(S::IdStrings, u"100");
        Type(S::IdCurvesPerString, u"1000");
        // Hops that can never be found: the run makes no curves. (Stopping
        // itself is tested on the generator, where it cannot race the run.)
        Type(S::IdCurveLengthMin, u"1");
        Type(S::IdCurveLengthMax, u"1");
        Click(S::IdGenerate);
        // The run goes on after the click has returned, so the dialog stays usable and the clicks
        // below reach it in the middle of a run.
        ASSERT_TRUE(tool.IsRunGoingOn());
        EXPECT_EQ(GetWindowTextString(GetDlgItem(tool.dialog, S::IdGenerate), 0), MString(u"STOP"));
        // Save and Open are refused during the run.
        Click(S::IdSaveAs);
        Click(S::IdOpen);
        // The refusal is silent: neither a message nor a file dialog appears. No answer was queued
        // for a file dialog either.
        EXPECT_TRUE(platform.messages.empty());
        EXPECT_TRUE(platform.fileDialogRequests.empty());
        Click(S::IdGenerate);
        // The click only asks for a stop. Events are handled until the run has ended, and only
        // then is the label expected to change back.
        EXPECT_TRUE(PumpUntil([&] { return !tool.IsRunGoingOn(); }));
        EXPECT_EQ(GetWindowTextString(GetDlgItem(tool.dialog, S::IdGenerate), 0), MString(u"GENERATE"));
        EXPECT_EQ(tool.curveCount, 0);
    });
}

TEST_F(SpaghettiDialogTest, SaveNeedsAPictureAndCurves)
{
    Open([&] {
        Click(S::IdSaveAs);
        // Loading a file that does not exist adds no message, as the total of two below shows. The
        // picture still counts as chosen, so the second Save asks for curves instead of a picture.
        tool.LoadPicture(M(TestTempFolder() + "/missing.png"));
        Click(S::IdSaveAs);
        ASSERT_EQ(platform.messages.size(), 2u);
        EXPECT_EQ(platform.messages[0].text, u"Click on the canvas to load a picture");
        EXPECT_EQ(platform.messages[1].text, u"Click on the 'GENERATE' button to generate strings");
        // Both conditions are checked before the user is asked for a file name.
        EXPECT_TRUE(platform.fileDialogRequests.empty());
    });
}

TEST_F(SpaghettiDialogTest, AFileThatCannotBeWrittenIsReported)
{
    const MString disc = WriteDisc(TestTempFolder() + "/disc.png");
    Open([&] {
        ASSERT_TRUE(tool.LoadPicture(disc));
        Type(S::IdStrings, u"3");
        Generate();
        ASSERT_GT(tool.curveCount, 0);
        // The folder does not exist, so the file cannot be created there whatever rights the test
        // runs with.
        const std::string show = TestTempFolder() + "/no-such-folder/knot.gq";
        // The answer is queued before the click, because the fake platform hands it out while the
        // click is being handled.
        platform.fileDialogAnswers.push_back({true, M(show), 1});
        Click(S::IdSaveAs);
        // Exactly one message: the error replaces the list of generated files and does not come on
        // top of it.
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Error);
        EXPECT_EQ(U8(MString(platform.messages[0].text.c_str())), "Could not save:\n\n\"" + show + "\"");
    });
}

TEST_F(SpaghettiDialogTest, SavedFilesOpenAgainWithTheirParametersAndPicture)
{
    // The picture and the saved files start in different folders, so that the picture's move
    // further down changes its path.
    const std::string folder = MakeTestFolder("saved");
    const std::string pictures = MakeTestFolder("pictures");
    const MString disc = WriteDisc(pictures + "/disc.png");
    Open([&] {
        ASSERT_TRUE(tool.LoadPicture(disc));
        Type(S::IdStrings, u"4");
        Type(S::IdRadius, u"2.5");
        Type(S::IdDepth, u"7.25");
        List(S::IdAnimation)->setCurrentIndex(2);
        Collision()->setChecked(true);
        Generate();
        // The count is kept here for the comparison with the EPS file, since opening a file sets
        // curveCount back to 0.
        const int count = tool.curveCount;
        ASSERT_GT(count, 0);

        platform.fileDialogAnswers.push_back({true, M(folder + "/knot.gq"), 1});
        Click(S::IdSaveAs);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Information);
        // The user names only the .gq file; the .eps file gets the same folder and base name.
        EXPECT_EQ(U8(MString(platform.messages[0].text.c_str())),
                  "The following 2 files have been generated:\n\n1 " + folder + "/knot.gq\n2 " + folder + "/knot.eps");
        const std::string show = ReadBytes(folder + "/knot.gq");
        // The show refers to the picture and the EPS file by full path, and the typed radius of
        // 2.5 is written into it as well.
        EXPECT_NE(show.find("MPA\t\"" + pictures + "/disc.png\"\r\n"), std::string::npos);
        EXPECT_NE(show.find("FNA\t\"" + folder + "/knot.eps\"\t19"), std::string::npos);
        EXPECT_NE(show.find("PFS\t2.5 2.5\r\n"), std::string::npos);
        const std::string eps = ReadBytes(folder + "/knot.eps");
        size_t curvetos = 0;
        // Each curve must appear as one curveto in the EPS file. Going on at at + 1 counts nothing
        // twice, because the searched text cannot overlap itself.
        for (size_t at = eps.find("curveto\r\n"); at != std::string::npos; at = eps.find("curveto\r\n", at + 1))
            ++curvetos;
        EXPECT_EQ(curvetos, size_t(count));

        // Everything changed, then the file opened again; the picture has
        // moved beside the EPS file meanwhile.
        tool.parameters = WSpaghettiParameters();
        // 99 differs from both the saved 4 and the default 10, so a control that Open fails to
        // fill cannot pass by chance.
        tool.parameters.Strings = 99;
        tool.ParametersToDialog();
        // The path stored at saving is now dead. Open has to find the picture by its file name in
        // the folder of the EPS file, and picturePath must give the new place.
        std::filesystem::rename(pictures + "/disc.png", folder + "/disc.png");
        platform.fileDialogAnswers.push_back({true, M(folder + "/knot.eps"), 1});
        Click(S::IdOpen);
        // The one message is still that of the save, so opening was silent in spite of the moved
        // picture.
        EXPECT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(U8(Text(S::IdStrings)), "4");
        EXPECT_EQ(U8(Text(S::IdRadius)), "2.5");
        EXPECT_EQ(U8(Text(S::IdDepth)), "7.25");
        EXPECT_EQ(List(S::IdAnimation)->currentIndex(), 2);
        EXPECT_TRUE(Collision()->isChecked());
        EXPECT_EQ(U8(tool.picturePath), folder + "/disc.png");
        ASSERT_TRUE(tool.shapePicture);
        EXPECT_TRUE(tool.shapePicture->HasPicture());
        // The curves of the file are not read back.
        EXPECT_EQ(tool.curveCount, 0);
    });
}

TEST_F(SpaghettiDialogTest, OpenRefusesOtherFiles)
{
    const std::string folder = MakeTestFolder("open");
    // This file is a valid EPS with a parameter line, but the line carries another tool's prefix.
    WriteBytes(folder + "/other.eps", "%!PS-Adobe-3.0 EPSF-3.0\r\n%%QuandorexisArrowsTool Strings 5\r\n");
    // The second file has the right prefix and sixteen parameter lines, but none for the
    // animation. An incomplete set is refused just like a foreign file.
    std::string sixteen = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
    for (const char* line : {"PathBitmap \"a.png\"", "Strings 3", "CurvesPerString 4", "Radius 1", "MarginMin 1",
                             "MarginMax 2", "CurveLengthMin 0.05", "CurveLengthMax 0.5", "ShapeJumps 0", "Depth 6",
                             "BezierMin 0.2", "BezierMax 0.3", "CollisionDetection Y", "Shape 2", "Texture 3",
                             "Particle 0"})
        sixteen += std::string("%%QuandorexisSpaghettiTool ") + line + "\r\n";
    WriteBytes(folder + "/short.eps", sixteen);
    Open([&] {
        platform.fileDialogAnswers.push_back({true, M(folder + "/other.eps"), 1});
        Click(S::IdOpen);
        platform.fileDialogAnswers.push_back({true, M(folder + "/short.eps"), 1});
        Click(S::IdOpen);
        ASSERT_EQ(platform.messages.size(), 2u);
        for (const auto& m : platform.messages) {
            EXPECT_EQ(m.text, u"This EPS file has not been generated by the spaghetti tool");
            EXPECT_EQ(m.style, MessageStyle::Error);
        }
        // The values read stay in the record; the controls keep the old ones.
        EXPECT_EQ(tool.parameters.Strings, 3);
        EXPECT_EQ(U8(Text(S::IdStrings)), "10");
        // The refused file names a picture, a.png, but no picture is set up for it.
        EXPECT_EQ(tool.shapePicture, nullptr);
    });
}

TEST(SpaghettiCommandTest, TheMenuCommandOpensTheProgramsToolOverTheMainWindow)
{
    ASSERT_TRUE(StartUp({QStringLiteral("quandorexis")}));
    ASSERT_TRUE(MainWindow->IsCommandEnabled(CmdSpaghetti));
    bool opened = false;
    // The timer is started before the command, because trigger() returns only once the modal
    // dialog has closed. The lambda then runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        WDialog_Spaghetti& tool = SpaghettiTool();
        ASSERT_NE(tool.dialog, nullptr);
        EXPECT_TRUE(tool.dialog->isModal());
        EXPECT_EQ(tool.dialog->parentWidget(), MainWindow);
        EXPECT_EQ(U8(FromQString(tool.dialog->windowTitle())), "Quandorexis - Spaghetti tool");
        opened = true;
        // Closing the dialog ends its event loop and lets trigger() below return.
        tool.dialog->close();
    });
    MainWindow->CommandAction(CmdSpaghetti)->trigger();
    // Without this check the test would pass even if the command opened nothing and the lambda had
    // not run.
    EXPECT_TRUE(opened);
    // The tool object outlives its dialog and clears the pointer on closing.
    EXPECT_EQ(SpaghettiTool().dialog, nullptr);
    ShutDown();
}

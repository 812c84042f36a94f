/*
 * Starts the whole program inside the test and checks its title, menu, edit modes, settings file
 * and the handling of files named on the command line. The fixture's Start runs StartUp with
 * chosen arguments and its TearDown runs ShutDown; the globals MainWindow, Settings and Sketch are
 * used between these two. Settings pass from one start to the next through a file in the fake
 * platform's data folder, so the tests of stored values start twice. The title builder and the
 * accelerator filter are tested without a start.
 */
#include "resources/Commands.h"
#include "shell/AcceleratorFilter.h"
#include "shell/WApp.h"
#include "shell/WCommands.h"
#include "shell/WMainWindow.h"
#include "shell/WTitleMenus.h"
#include "sketch/EditMode.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace {

std::string SettingsFile()
{
    // This has to match the path the program builds itself. It lies below the fake's folder, so
    // the tests leave the user's own settings alone.
    return FakePlatform::Get().appDataFolder.ToUtf8() + "/Tamberlind Software/Quandorexis/Quandorexis.txt";
}

class StartupTest : public ::testing::Test
{
protected:
    void Start(QStringList args = {QStringLiteral("quandorexis")})
    {
        // A failed ASSERT ends only Start, and the test that called it carries on.
        ASSERT_TRUE(StartUp(args));
        ASSERT_NE(MainWindow, nullptr);
    }
    // TearDown also runs after an ASSERT has ended a test early, so the next test does not inherit
    // a running program.
    void TearDown() override { ShutDown(); }
};

TEST(TitleTest, BuildTitle)
{
    // The arguments are path, changed flag, number of points and mode. The folder is cut off after
    // the last slash or, as in C:loop.eps, after the colon; a changed sketch gets a star; 7
    // matches no mode.
    EXPECT_EQ(BuildTitle(MString(), false, 0, DrawFreehand), u"Quandorexis - Untitled (0 points) [DRAW FREEHAND]");
    EXPECT_EQ(BuildTitle(MString(u"/home/u/tracks/loop.eps"), true, 12, EditRoll), u"Quandorexis - loop.eps * (12 points) [EDIT ROLL]");
    EXPECT_EQ(BuildTitle(MString(u"C:loop.eps"), false, 1, EditSketch), u"Quandorexis - loop.eps (1 points) [EDIT SKETCH]");
    EXPECT_EQ(BuildTitle(MString(u"loop.eps"), false, 3, 7), u"Quandorexis - loop.eps (3 points) [UNKNOWN MODE]");
}

TEST_F(StartupTest, FirstStartShowsUntitledAndGreysUndo)
{
    Start();
    EXPECT_EQ(MainWindow->windowTitle(), QStringLiteral("Quandorexis - Untitled (0 points) [DRAW FREEHAND]"));
    EXPECT_FALSE(MainWindow->IsCommandEnabled(CmdUndo));
    EXPECT_FALSE(MainWindow->IsCommandEnabled(CmdRedo));
    EXPECT_TRUE(MainWindow->CommandAction(CmdDrawFreehand)->isChecked());
    EXPECT_FALSE(MainWindow->CommandAction(CmdEditSketch)->isChecked());
    EXPECT_EQ(CurrentEditMode, DrawFreehand);
    ASSERT_NE(Settings, nullptr);
    EXPECT_EQ(Settings->MaxLinesPerCurve, 100);
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST_F(StartupTest, TitleIsSetOnlyWhenItChanges)
{
    Start();
    // Starting has already set the title, so the test compares with the count at this point
    // instead of with zero.
    int before = MainWindow->TitleChanges();
    UpdateTitle();
    UpdateTitle();
    EXPECT_EQ(MainWindow->TitleChanges(), before);
    // Assigning the mode does not touch the title. The first UpdateTitle then sets the new text
    // and the second finds it unchanged, hence one change and not two.
    CurrentEditMode = EditRoll;
    UpdateTitle();
    UpdateTitle();
    EXPECT_EQ(MainWindow->TitleChanges(), before + 1);
}

TEST_F(StartupTest, MenuHoldsEveryItemWithItsId)
{
    Start();
    const int commands[] = {CmdNew, CmdOpen, CmdSave, CmdSaveAs, CmdTraceBitmap, CmdLoadBackground, CmdExit,
                            CmdDrawFreehand, CmdEditSketch, CmdEditRoll, CmdGrid, CmdFlipHorizontal, CmdFlipVertical,
                            CmdCentre, CmdNormalizeSize, CmdUndo, CmdRedo, CmdViewFront, CmdViewBack, CmdViewRight,
                            CmdViewLeft, CmdViewTop, CmdViewBottom, CmdZoomIn, CmdZoomOut, CmdWindowPoint,
                            CmdWindowElement, CmdWindowMode, CmdArrows, CmdSpaghetti, CmdOptions, CmdUserGuide,
                            CmdCommunity, CmdAbout};
    for (int c : commands) {
        // The actions carry "id" and their command number as object name, which is how they are
        // found here.
        QAction* a = MainWindow->findChild<QAction*>(QStringLiteral("id%1").arg(c));
        ASSERT_NE(a, nullptr) << c;
        // An item is enabled exactly when its command is built. Undo and Redo are grey at the
        // start although they are built, so for these two only IsCommandBuilt is checked.
        EXPECT_EQ(a->isEnabled() || c == CmdUndo || c == CmdRedo, IsCommandBuilt(c)) << c;
    }
    EXPECT_EQ(MainWindow->CommandAction(CmdFlipVertical)->text(), QStringLiteral("Flip Vertical"));
    // The tab divides the label from the key shown at the right of the menu.
    EXPECT_EQ(MainWindow->CommandAction(CmdZoomIn)->text(), QStringLiteral("Zoom in\t+"));
}

TEST(AcceleratorTest, KeysMapToCommands)
{
    // Command 0 means that the key is not an accelerator and goes on to the focused control.
    // Modifiers must match exactly: Ctrl+Shift+Z is not taken for Ctrl+Z.
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        int command;
    } cases[] = {
        {Qt::Key_Z, Qt::ControlModifier, CmdUndo},
        {Qt::Key_Y, Qt::ControlModifier, CmdRedo},
        {Qt::Key_N, Qt::ControlModifier, CmdNew},
        {Qt::Key_S, Qt::ControlModifier, CmdSave},
        {Qt::Key_O, Qt::ControlModifier, CmdOpen},
        {Qt::Key_F1, Qt::NoModifier, CmdViewFront},
        {Qt::Key_F6, Qt::NoModifier, CmdViewBottom},
        {Qt::Key_F11, Qt::NoModifier, CmdOptions},
        {Qt::Key_Plus, Qt::KeypadModifier, CmdZoomIn},
        {Qt::Key_Minus, Qt::KeypadModifier, CmdZoomOut},
        {Qt::Key_Plus, Qt::NoModifier, 0},  // the main keyboard's + scales the sketch
        {Qt::Key_Minus, Qt::NoModifier, 0},
        {Qt::Key_Z, Qt::NoModifier, 0},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 0},
    };
    for (const Case& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(WAcceleratorFilter::CommandForKey(e), c.command) << c.key;
    }
}

TEST(AcceleratorTest, ReachesMainWindowFromAnotherWindowsEditButNotDuringAModalDialog)
{
    std::vector<int> sent;
    WAcceleratorFilter filter([&](int c) { sent.push_back(c); });
    // Installed on the application, the filter sees the keys of every window, including those of a
    // separate tool window.
    qApp->installEventFilter(&filter);

    QWidget tool;
    QLineEdit* edit = new QLineEdit(&tool);
    tool.show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(sent, (std::vector<int>{CmdUndo, CmdZoomIn}));
    // Only the plain A reached the edit. The keypad plus was swallowed by the filter, otherwise
    // the text would be "a" with a plus before it.
    EXPECT_EQ(edit->text(), QStringLiteral("a"));

    sent.clear();
    QDialog dialog;
    QLineEdit* inDialog = new QLineEdit(&dialog);
    // exec() blocks, so the key press is queued first and happens while the dialog is modal. F1
    // would otherwise send CmdViewFront; reject() then lets exec() return.
    QTimer::singleShot(0, [&] {
        inDialog->setFocus();
        QTest::keyClick(inDialog, Qt::Key_F1);
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(sent.empty());
    qApp->removeEventFilter(&filter);
}

TEST_F(StartupTest, ModeCommandsToggle)
{
    Start();
    MainWindow->OnCommand(CmdEditSketch);
    EXPECT_EQ(CurrentEditMode, EditSketch);
    // Giving the same mode command again leaves the mode: EditSketch falls back to DrawFreehand,
    // with nothing selected.
    MainWindow->OnCommand(CmdEditSketch);
    EXPECT_EQ(CurrentEditMode, DrawFreehand);
    EXPECT_EQ(Sketch->Selected, -1);
    MainWindow->OnCommand(CmdEditRoll);
    // Leaving EditRoll leads to EditSketch, even though the mode before it was DrawFreehand.
    MainWindow->OnCommand(CmdEditRoll);
    EXPECT_EQ(CurrentEditMode, EditSketch);
    EXPECT_TRUE(MainWindow->CommandAction(CmdEditSketch)->isChecked());
    EXPECT_NE(MainWindow->windowTitle().indexOf(QStringLiteral("[EDIT SKETCH]")), -1);
}

TEST_F(StartupTest, StoredMaxLinesPerCurveIsResetAtStart)
{
    // A settings file written by an earlier run with 50 lines per curve.
    {
        Start();
        Settings->MaxLinesPerCurve = 50;
        SaveWindowLayout();
        ShutDown();
    }
    // Without a stored file the second start would show 100 simply as the default, and the test
    // would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(SettingsFile()));
    Start();
    EXPECT_EQ(Settings->MaxLinesPerCurve, 100);
}

TEST_F(StartupTest, ClosingWritesTheSettingsFileWithTheWindowRectangle)
{
    Start();
    MainWindow->setGeometry(40, 60, 700, 500);
    // The file must not exist yet, so that its presence afterwards can be put down to
    // CloseRequest.
    ASSERT_FALSE(std::filesystem::exists(SettingsFile()));
    EXPECT_TRUE(MainWindow->CloseRequest());
    ASSERT_TRUE(std::filesystem::exists(SettingsFile()));
    ShutDown();
    Start();
    EXPECT_EQ(Settings->WindowRect.left, 40);
    EXPECT_EQ(Settings->WindowRect.top, 60);
    // The file keeps edges, not sizes: 40 + 700 = 740 and 60 + 500 = 560.
    EXPECT_EQ(Settings->WindowRect.right, 740);
    EXPECT_EQ(Settings->WindowRect.bottom, 560);
}

// Files named on the command line.
std::string WriteTestFile(const std::string& name, const std::string& bytes)
{
    std::string path = MakeTestFolder("cmdline") + "/" + name;
    WriteBytes(path, bytes);
    return path;
}

// One moveto and four linetos give 5 points; the last repeats the first to close the square and is
// counted too.
const char* const SquareEps = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\n0 0 moveto\r\n10 0 lineto\r\n"
                              "10 10 lineto\r\n0 10 lineto\r\n0 0 lineto\r\nstroke\r\n%%EOF\r\n";

TEST_F(StartupTest, CommandLineOpensEpsInAnyCaseAndTakesOnlyTheFirstName)
{
    std::string eps = WriteTestFile("LOOP.EPS", SquareEps);
    std::string other = WriteTestFile("other.eps", SquareEps);
    Start({QStringLiteral("quandorexis"), QString::fromStdString(eps), QString::fromStdString(other)});
    // 5 points and not 10: the second file is neither added to the first nor opened in its place.
    EXPECT_EQ(Sketch->PointCount, 5);
    EXPECT_EQ(CurrentSketchPath.ToUtf8(), eps);
    EXPECT_EQ(CurrentEditMode, EditSketch);
    EXPECT_EQ(MainWindow->windowTitle(), QStringLiteral("Quandorexis - LOOP.EPS (5 points) [EDIT SKETCH]"));
}

TEST_F(StartupTest, CommandLineElementFileOpensUntitled)
{
    std::string qs = WriteTestFile("track.qs", "Quandorexis\r\nElement\t\"Straight line\"\t10\r\n");
    Start({QStringLiteral("quandorexis"), QString::fromStdString(qs)});
    EXPECT_GT(Sketch->PointCount, 1);
    // An element file yields points but does not become the current sketch path, so the title
    // stays Untitled.
    EXPECT_TRUE(CurrentSketchPath.IsEmpty());
    EXPECT_NE(MainWindow->windowTitle().indexOf(QStringLiteral("Untitled")), -1);
}

TEST_F(StartupTest, CommandLinePictureIsIgnoredWithoutAMessage)
{
    // The content is no picture, so an attempt to load it would fail. No points, an unchanged mode
    // and no message show that the name is passed over.
    std::string png = WriteTestFile("photo.png", "not really a picture");
    Start({QStringLiteral("quandorexis"), QString::fromStdString(png)});
    EXPECT_EQ(Sketch->PointCount, 0);
    EXPECT_EQ(CurrentEditMode, DrawFreehand);
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

} // namespace

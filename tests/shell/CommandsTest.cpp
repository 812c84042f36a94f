// The commands a user relies on, on the real windows offscreen: New, Undo
// and the modified mark, the flips, the standard views, Grid, Centre and
// Normalize size; the Point window following every change of the points or
// the selection; and Save after a generator tool has opened its own file.

#include "common/widgets/DialogHelpers.h"
#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "shell/WToolWindows.h"
#include "sketch/EditMode.h"
#include "sketch/SelectFile.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"
#include "sketch/WView.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/FakePlatform.h"
#include "tools/WArrowsEps.h"
#include "tools/WToolEps.h"
#include "tools/widgets/WDialog_Arrows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

class CommandsTest : public shell_test::ShellFixture
{
protected:
    // The fixed window size keeps view coordinates the same from test to test, and RenderNow draws
    // once at that size. The fake platform is cleared last, so messages and requests from starting
    // up are not counted by a test.
    void SetUp() override
    {
        Start();
        MainWindow->resize(800, 600);
        MainWindow->RenderNow();
        fake().Clear();
    }
    static FakePlatform& fake() { return FakePlatform::Get(); }

    // One open polyline with a tilted roll (so the flips show on it).
    static void SetPolyline(std::initializer_list<MPoint3> positions)
    {
        // The roll has length 1, since 0.36 + 0.64 = 1, and its x is not zero, so a horizontal
        // flip visibly turns 0.6 into -0.6.
        shell_test::SetPolyline(positions, {0.6f, 0, 0.8f});
    }
    static std::vector<WSketchPoint> Points()
    {
        // PointCount says how many entries are in use, so the copy stops there and not at the end
        // of the container. Being a copy, it stays valid while commands change the sketch.
        return std::vector<WSketchPoint>(Sketch->Points.begin(), Sketch->Points.begin() + Sketch->PointCount);
    }
    static bool Same(const std::vector<WSketchPoint>& a, const std::vector<WSketchPoint>& b)
    {
        // The sizes are compared first because this form of std::equal reads as many elements from
        // b as a has, and would run past the end of a shorter b.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SamePoint);
    }
    static int Levels() { return Sketch->Undo->UndoLevels; }
    static bool Starred() { return MainWindow->windowTitle().contains(QStringLiteral(" *")); }
    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(MainWindow->ViewWidget(), Qt::Key(key), modifiers);
    }
    // The Point window shows no point: every field empty and disabled.
    static bool PointWindowEmpty()
    {
        QWidget* w = DialogInfo->Window();
        for (int id : {1001, 1002, 1003, 1005, 1011, 1013}) {
            // A missing control or one of another type gives null and counts as not empty, so a
            // wrong id cannot pass as an empty window.
            auto* e = qobject_cast<QLineEdit*>(GetDlgItem(w, id));
            if (!e || !e->text().isEmpty() || e->isEnabled())
                return false;
        }
        return true;
    }
    static QString PointWindowX() { return qobject_cast<QLineEdit*>(GetDlgItem(DialogInfo->Window(), 1001))->text(); }
    static void Select(int32_t i)
    {
        // Setting the field alone does not update the Point window, so the refresh follows it.
        // Tests that check whether a command refreshes the window by itself must not call this
        // afterwards.
        Sketch->Selected = i;
        RefreshPointWindow();
    }
    static void AnswerFile(const std::string& path)
    {
        MFileDialogAnswer answer;
        answer.accepted = true;
        answer.path = MString::FromUtf8(path);
        // Answers wait in a queue, so this has to be called before the action that opens the file
        // dialog.
        fake().fileDialogAnswers.push_back(answer);
    }
};

TEST_F(CommandsTest, UndoAfterSaveMarksTheSketchModifiedAndCloseAsks)
{
    const std::string path = TestTempFolder() + "/undo.eps";
    SetPolyline({{0, 0, 0}, {100, 0, 0}});
    // The second polyline is a step of its own in the undo history, so one undo goes back from
    // three points to two.
    SetPolyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    // With a path set, Ctrl+S writes straight to it. With an empty path it would ask for a file
    // first.
    CurrentSketchPath = MString::FromUtf8(path);
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(Sketch->Modified);
    EXPECT_FALSE(Starred());

    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Sketch->PointCount, 2);
    EXPECT_TRUE(Sketch->Modified);
    EXPECT_TRUE(Starred());

    // Closing asks; Cancel keeps the program and the points.
    fake().answers.push_back(AnswerCancel);
    // False means the window stays open. The queued Cancel answers the question about unsaved
    // changes.
    EXPECT_FALSE(MainWindow->CloseRequest());
    ASSERT_EQ(fake().messages.size(), 1u);
    EXPECT_EQ(fake().messages[0].style, MessageStyle::Question);
    EXPECT_TRUE(MainWindow->isVisible());

    // Redo brings back exactly what was saved, still a change since the save
    // as far as anyone can tell: the star stays.
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Sketch->PointCount, 3);
    EXPECT_TRUE(Starred());
}

TEST_F(CommandsTest, NewKeepsThePathAndUndoBringsThePointsBackModified)
{
    SetPolyline({{-50, 0, 0}, {50, 0, 0}, {50, 80, 0}});
    const std::vector<WSketchPoint> drawn = Points();
    CurrentSketchPath = MString(u"/tracks/loop.eps");
    // With the sketch marked as unmodified, New asks nothing. The single message counted at the
    // end of the test therefore belongs to the close request.
    Sketch->Modified = 0;
    Settings->SaveCentre = Settings->SaveNormalizeSize = false;
    // These values all differ from what New has to set, such as 7 against 100 lines and a zoom of
    // 3 against 0.2, so a value left untouched would be noticed.
    Settings->MaxLinesPerCurve = 7;
    View->Zoom = 3;
    View->Centre = {5, 6, 7};
    CurrentEditMode = EditRoll;
    const int levels = Levels();

    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Sketch->PointCount, 0);
    // New is an undo step itself, which is why the old points can be brought back although the
    // sketch is not marked as modified.
    EXPECT_EQ(Levels(), levels + 1);
    EXPECT_FALSE(Sketch->Modified);
    EXPECT_EQ(CurrentSketchPath, u"/tracks/loop.eps");
    EXPECT_TRUE(Settings->SaveCentre);
    EXPECT_TRUE(Settings->SaveNormalizeSize);
    EXPECT_EQ(Settings->MaxLinesPerCurve, 100);
    EXPECT_EQ(View->Zoom, 0.2f);
    EXPECT_EQ(View->Centre.x, 0.0f);
    EXPECT_EQ(CurrentEditMode, DrawFreehand);
    EXPECT_EQ(MainWindow->windowTitle(), QStringLiteral("Quandorexis - loop.eps (0 points) [DRAW FREEHAND]"));

    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Same(Points(), drawn));
    // Undo brings back the points but not the edit mode, which stays at DRAW FREEHAND. The star
    // appears because the sketch no longer matches the empty one that New left.
    EXPECT_EQ(MainWindow->windowTitle(), QStringLiteral("Quandorexis - loop.eps * (3 points) [DRAW FREEHAND]"));
    // Quitting now asks rather than losing them.
    fake().answers.push_back(AnswerCancel);
    EXPECT_FALSE(MainWindow->CloseRequest());
    EXPECT_EQ(fake().messages.size(), 1u);
}

TEST_F(CommandsTest, FlipTwiceGivesTheSamePointsAndTwoSteps)
{
    for (int command : {CmdFlipHorizontal, CmdFlipVertical}) {
        SCOPED_TRACE(command);
        SetPolyline({{10, 20, 30}, {-40, 50, 60}, {70, -80, 90}});
        const std::vector<WSketchPoint> before = Points();
        const int levels = Levels();
        MainWindow->OnCommand(command);
        // The middle point starts at (-40, 50, 60). A horizontal flip negates x and the roll's x,
        // a vertical one negates y and leaves this roll's x alone, and neither touches z.
        const WSketchPoint& p = Sketch->Points[1];
        if (command == CmdFlipHorizontal) {
            EXPECT_EQ(p.Position.x, 40.0f);
            EXPECT_EQ(p.Position.y, 50.0f);
            EXPECT_EQ(p.Roll.x, -0.6f);
        } else {
            EXPECT_EQ(p.Position.x, -40.0f);
            EXPECT_EQ(p.Position.y, -50.0f);
            EXPECT_EQ(p.Roll.x, 0.6f);
        }
        EXPECT_EQ(p.Position.z, 60.0f);
        MainWindow->OnCommand(command);
        // Changing a sign twice loses nothing in floating point, so the points can be compared
        // exactly. The second flip is recorded as a new step and does not take the first one back.
        EXPECT_TRUE(Same(Points(), before));
        EXPECT_EQ(Levels(), levels + 2);
    }
}

TEST_F(CommandsTest, StandardViewsCentreOnTheSelectedPointOrFitTheSketch)
{
    struct Case
    {
        int key;
        const char16_t* name;
    };
    const Case cases[] = {{Qt::Key_F1, u"Front view"}, {Qt::Key_F2, u"Back view"},  {Qt::Key_F3, u"Right view"},
                          {Qt::Key_F4, u"Left view"},  {Qt::Key_F5, u"Top view"},   {Qt::Key_F6, u"Bottom view"}};
    // The box around these points runs from 0 to 300, 0 to 100 and 0 to 50, so its middle is (150,
    // 50, 25). Point 1 lies at (300, 0, 0), well away from it, which keeps the two cases apart.
    SetPolyline({{0, 0, 0}, {300, 0, 0}, {300, 100, 50}});
    CurrentEditMode = EditSketch;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(MString(c.name).ToUtf8()));
        // A point selected: the view centres on it and keeps its zoom.
        Select(1);
        View->Zoom = 0.5f;
        // No expected centre has these coordinates, so a view that merely turned without moving
        // would fail. The centre is set again before the second case for the same reason.
        View->Centre = {-9, -9, -9};
        Key(c.key);
        EXPECT_EQ(View->StandardViewName(), std::u16string_view(c.name));
        EXPECT_EQ(View->Centre.x, 300.0f);
        EXPECT_EQ(View->Centre.y, 0.0f);
        EXPECT_EQ(View->Zoom, 0.5f);

        // Nothing selected: the sketch is fitted, its middle in the centre.
        Select(-1);
        View->Centre = {-9, -9, -9};
        Key(c.key);
        EXPECT_EQ(View->StandardViewName(), std::u16string_view(c.name));
        EXPECT_EQ(View->Centre.x, 150.0f);
        EXPECT_EQ(View->Centre.y, 50.0f);
        EXPECT_EQ(View->Centre.z, 25.0f);
        // Fitting has to work out a new zoom, so the 0.5 set above must be gone.
        EXPECT_NE(View->Zoom, 0.5f);
    }
}

TEST_F(CommandsTest, GridCentreAndNormalizeSize)
{
    const bool grid = Settings->UseGrid;
    MainWindow->OnCommand(CmdGrid);
    EXPECT_EQ(Settings->UseGrid, !grid);
    EXPECT_EQ(MainWindow->CommandAction(CmdGrid)->isChecked(), !grid);
    MainWindow->OnCommand(CmdGrid);
    EXPECT_EQ(Settings->UseGrid, grid);
    EXPECT_EQ(MainWindow->CommandAction(CmdGrid)->isChecked(), grid);

    // The middle is (120, 205, 10) and the extents are 40, 10 and 20. Centring moves x to -20 to
    // 20, y to -5 to 5 and z to -10 to 10.
    SetPolyline({{100, 200, 0}, {140, 200, 0}, {140, 210, 20}});
    int levels = Levels();
    MainWindow->OnCommand(CmdCentre);
    BoundingBox b = Sketch->GetBounds();
    EXPECT_EQ(b.MinX + b.MaxX, 0.0f);
    EXPECT_EQ(b.MinY + b.MaxY, 0.0f);
    EXPECT_EQ(b.MinZ + b.MaxZ, 0.0f);
    EXPECT_EQ(b.MaxX - b.MinX, 40.0f); // the size stays
    EXPECT_EQ(Levels(), levels + 1);

    levels = Levels();
    MainWindow->OnCommand(CmdNormalizeSize);
    b = Sketch->GetBounds();
    // The largest extent grows from 40 to 200, a factor of 5, and the same factor takes y from 10
    // to 50, so the proportions stay.
    EXPECT_FLOAT_EQ(b.MaxX - b.MinX, 200.0f); // the largest extent
    EXPECT_FLOAT_EQ(b.MaxY - b.MinY, 50.0f);
    EXPECT_FLOAT_EQ(b.MinX + b.MaxX, 0.0f); // scaled about the origin
    EXPECT_EQ(Levels(), levels + 1);
    // Already centred and of that size: nothing more is recorded.
    levels = Levels();
    // The C key centres as well. A command that would move nothing must not add an undo step, or
    // the user would have to undo steps without any effect.
    Key(Qt::Key_C);
    EXPECT_EQ(Levels(), levels);
}

TEST_F(CommandsTest, PointWindowFollowsUndoNewOpenAndEverySelectionChange)
{
    ASSERT_NE(DialogInfo, nullptr);
    const std::string eps = TestTempFolder() + "/follow.eps";
    {
        // The inner block closes the stream, so the whole file is on disk before a case opens it.
        std::ofstream f(eps, std::ios::binary);
        f << "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 100 100\r\n0 0 moveto\r\n100 0 lineto\r\n"
             "100 100 lineto\r\nstroke\r\n%%EOF\r\n";
    }
    struct Case
    {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"undo", [] { Key(Qt::Key_Z, Qt::ControlModifier); }},
        {"redo", [] {
             // The undo clears the selection, so a point is selected again before the redo.
             // Otherwise the redo would have nothing left to clear.
             Key(Qt::Key_Z, Qt::ControlModifier);
             Select(1);
             Key(Qt::Key_Y, Qt::ControlModifier);
         }},
        {"New", [] { Key(Qt::Key_N, Qt::ControlModifier); }},
        {"Open", [&eps] {
             AnswerFile(eps);
             Key(Qt::Key_O, Qt::ControlModifier);
         }},
        {"the D key", [] { Key(Qt::Key_D); }},
        {"Draw freehand in the menu", [] { MainWindow->OnCommand(CmdEditSketch); }},
        {"a click on the Mode window's top icon", [] {
             QWidget* w = DialogMode->Window();
             // The fake cursor is put in screen coordinates on the very spot of the click, so the
             // cursor position and the mouse event agree.
             fake().cursorX = w->mapToGlobal(QPoint(10, 10)).x();
             fake().cursorY = w->mapToGlobal(QPoint(10, 10)).y();
             QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sketch->Modified = 0;
        // Point 1 is at x = 25 in both polylines. After an undo it still exists, so an empty
        // window shows that the selection was dropped and not that the point is gone.
        SetPolyline({{0, 0, 0}, {25, 0, 0}});
        SetPolyline({{0, 0, 0}, {25, 0, 0}, {25, 75, 0}});
        // Drawing marks the sketch as modified, so the mark is cleared once more before New and
        // Open act on it.
        Sketch->Modified = 0;
        CurrentEditMode = EditSketch;
        Select(1);
        // The window has to show the point beforehand, or finding it empty afterwards would prove
        // nothing.
        ASSERT_EQ(PointWindowX(), QStringLiteral("25"));
        c.act();
        EXPECT_EQ(Sketch->Selected, -1);
        EXPECT_TRUE(PointWindowEmpty());
    }
    // A new selection by a click on the view shows that point at once.
    CurrentEditMode = EditSketch;
    Sketch->Selected = -1;
    SetPolyline({{0, 0, 0}, {40, 0, 0}});
    // The picture is drawn before View->Transform is read, so that the click is worked out for the
    // view as it stands on the screen.
    MainWindow->RenderNow();
    const MPoint3 at = View->Transform.Transform({40, 0, 0});
    const float k = ViewUnitsPerPixel();
    // The transform gives view units, and dividing by the units per pixel gives the widget pixel:
    // 300 units at 0.5 units per pixel is pixel 600. Rounding picks the nearest pixel instead of
    // cutting off.
    QTest::mouseClick(MainWindow->ViewWidget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(std::lround(at.x / k)), int(std::lround(at.y / k))));
    EXPECT_EQ(Sketch->Selected, 1);
    EXPECT_EQ(PointWindowX(), QStringLiteral("40"));
}

TEST_F(CommandsTest, ToolOpenLeavesTheSketchsSaveTargetAlone)
{
    const std::string folder = TestTempFolder() + "/toolfiles";
    std::filesystem::create_directories(folder);
    const std::string toolEps = folder + "/arrow1.eps";
    {
        WArrowsParameters p;
        WArrow arrow;
        std::ofstream f(toolEps, std::ios::binary);
        f << ArrowsEpsText(p, MString::FromUtf8(folder + "/logo.png"), arrow, WToolEpsMapping(100, 100, 2.5f)).ToUtf8();
    }
    // The bytes are kept to show at the end that the main window's save did not touch the tool's
    // file.
    const std::string toolBytes = ReadBytes(toolEps);
    ASSERT_FALSE(toolBytes.empty());
    SetPolyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});

    // In the Arrows dialog: "Open..." on the tool's own file.
    bool opened = false;
    // Set before the command, because OnCommand does not return until the dialog is closed. The
    // flag carries the result out, since a failed ASSERT in here would leave just the lambda.
    QTimer::singleShot(0, [&] {
        WDialog_Arrows& tool = ArrowsTool();
        ASSERT_NE(tool.dialog, nullptr);
        AnswerFile(toolEps);
        qobject_cast<QPushButton*>(GetDlgItem(tool.dialog, WDialog_Arrows::IdOpen))->click();
        opened = fake().fileDialogRequests.size() == 1;
        tool.dialog->close();
    });
    MainWindow->OnCommand(CmdArrows);
    ASSERT_TRUE(opened);
    // Opening a file inside the tool must not make it the sketch's own path, or the next Ctrl+S
    // would write the sketch over it.
    EXPECT_TRUE(CurrentSketchPath.IsEmpty());
    EXPECT_EQ(MainWindow->windowTitle().indexOf(QStringLiteral("arrow1")), -1);
    // The folder is remembered for the next file dialog.
    EXPECT_EQ(Settings->FolderOpenSketch.ToUtf8(), folder);

    // Ctrl+S in the main window asks where to save; cancelled, nothing is
    // written, and the tool's file is as it was.
    fake().fileDialogRequests.clear();
    Key(Qt::Key_S, Qt::ControlModifier);
    // No answer is queued for this dialog, so it counts as cancelled. The earlier request was
    // cleared, which leaves exactly the one for saving.
    ASSERT_EQ(fake().fileDialogRequests.size(), 1u);
    EXPECT_EQ(fake().fileDialogRequests[0].title, u"Save sketch");
    EXPECT_EQ(ReadBytes(toolEps), toolBytes);
    EXPECT_TRUE(CurrentSketchPath.IsEmpty());
}

} // namespace

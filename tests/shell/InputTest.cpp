// The main window driven like a user: mouse, wheel, keys and drops on the
// real window (offscreen), with the modifier keys from the platform double.

#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WCommands.h"
#include "shell/WInput.h"
#include "shell/WMainWindow.h"
#include "sketch/EditMode.h"
#include "sketch/SelectFile.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WSketchPick.h"
#include "sketch/WView.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <filesystem>

namespace {

// Starts the whole program afresh for each test, sends mouse, wheel, key and drop input to its
// real widgets, and then checks the program's global state: Sketch, View, CurrentEditMode and the
// window title. SetUp fixes the view so that world points turn into known pixels through Px. The
// helpers deliver Qt events synchronously, so a result can be checked as soon as they return.
// Modifier keys come from flags on FakePlatform, which also records message boxes and hands out
// answers that a test must queue before the input that asks for them.
class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs, so
        // ShutDown is also called after a start that failed.
        ASSERT_TRUE(StartUp({QStringLiteral("quandorexis")}));
        view = MainWindow->ViewWidget();
        MainWindow->resize(800, 600);
        MainWindow->RenderNow();
        // Unrotated, centred on the origin, one world unit per pixel.
        View->Centre = {0, 0, 0};
        View->Zoom = 1;
        // Px reads View->Transform, so the matrix has to be rebuilt after Centre or Zoom is set by
        // hand; otherwise the pixels would belong to the old view.
        View->UpdateTransform();
        // Drops what the start has recorded, so the message counts in the tests begin at zero.
        fake().Clear();
    }
    void TearDown() override { ShutDown(); }

    static FakePlatform& fake() { return FakePlatform::Get(); }

    // The pixel of a world point.
    QPointF Px(float x, float y, float z = 0) const
    {
        MPoint3 p = View->Transform.Transform({x, y, z});
        return {p.x, p.y};
    }

    void Send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // The event carries no modifiers; a test that needs Ctrl, Shift or Alt sets the flag on
        // fake() around the call and resets it afterwards. As in Qt itself, button is the one that
        // changed and held is the state after the change, hence NoButton for a release.
        QMouseEvent e(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    void Press(QPointF at, Qt::MouseButton b = Qt::LeftButton) { Send(QEvent::MouseButtonPress, at, b, b); }
    void Release(QPointF at, Qt::MouseButton b = Qt::LeftButton) { Send(QEvent::MouseButtonRelease, at, b, Qt::NoButton); }
    void MoveTo(QPointF at, Qt::MouseButtons held = Qt::LeftButton) { Send(QEvent::MouseMove, at, Qt::NoButton, held); }
    // A press, moves in steps of at most 3 pixels, and a release.
    void Drag(QPointF from, QPointF to)
    {
        Press(from);
        QPointF d = to - from;
        // From (100, 100) to (123, 77) is about 32.5 pixels, which gives 11 steps. The minimum of
        // 1 avoids a division by zero and still sends one move when both ends are the same. The
        // last step lands on the target.
        int steps = std::max(1, int(std::ceil(std::hypot(d.x(), d.y()) / 3)));
        for (int i = 1; i <= steps; ++i)
            MoveTo(from + d * (double(i) / steps));
        Release(to);
    }
    // The character is also sent as the event's text, so 'g' and 'G' stay different keys without
    // the shift flag.
    void Key(char c) { QTest::keyClick(view, c); }
    void Wheel(int delta)
    {
        // The angle delta counts eighths of a degree, so 120 is one notch of a usual wheel. The
        // pixel delta is left empty.
        QWheelEvent e(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
    }

    // A sketch set from world points: the first a Move, the rest Lines.
    static void SetPolyline(std::initializer_list<MPoint3> positions) { shell_test::SetPolyline(positions); }
    void Mode(EditMode m)
    {
        // Writes the global directly and so skips what the mode keys do besides, such as the 'd'
        // key letting go of the selection.
        CurrentEditMode = m;
    }

    QWidget* view = nullptr;
};

TEST_F(InputTest, FreehandStrokeBecomesBezierPointsAndWithCtrlAPolyline)
{
    ASSERT_EQ(CurrentEditMode, DrawFreehand);
    // A wide arc, sampled every 4 pixels.
    auto stroke = [&] {
        // The arc runs from x = -150 to 150 and peaks near (0, 120) at half way.
        Press(Px(-150, 0));
        for (int i = 1; i <= 75; ++i) {
            float t = float(i) / 75;
            MoveTo(Px(-150 + 300 * t, 120 * std::sin(3.14159f * t)));
        }
        Release(Px(150, 0));
    };
    stroke();
    // Fatal on a short result, because the lines below index into the points.
    ASSERT_GE(Sketch->PointCount, 3);
    EXPECT_EQ(Sketch->Points[0].Kind, Move);
    for (int i = 1; i < Sketch->PointCount; ++i)
        EXPECT_EQ(Sketch->Points[i].Kind, Curve) << i;
    EXPECT_NEAR(Sketch->Points[0].Position.x, -150, 1);
    EXPECT_TRUE(Sketch->Modified);
    EXPECT_TRUE(MainWindow->IsCommandEnabled(CmdUndo));
    EXPECT_NE(MainWindow->windowTitle().indexOf(QStringLiteral(" *")), -1);

    // The second stroke is added behind the first, so its points begin at this index.
    int first = Sketch->PointCount;
    fake().ctrl = true;
    stroke();
    fake().ctrl = false;
    // At least two new points are needed, a Move and one more; with fewer, the loop below would
    // check nothing and still pass.
    ASSERT_GT(Sketch->PointCount, first + 1);
    EXPECT_EQ(Sketch->Points[first].Kind, Move);
    for (int i = first + 1; i < Sketch->PointCount; ++i)
        EXPECT_EQ(Sketch->Points[i].Kind, Line) << i;
}

TEST_F(InputTest, PicksWithinPointSizeAndTiesFirstOrWithShiftLast)
{
    // Two points on top of each other (the ends of a closed square).
    SetPolyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 0, 0}});
    Mode(EditSketch);
    int ps = Settings->PointSize;

    // One pixel inside the pick radius, on the side away from the segments that meet there.
    Press(Px(100, 0) + QPointF(ps - 1, 0));
    Release(Px(100, 0) + QPointF(ps - 1, 0));
    EXPECT_EQ(Sketch->Selected, 1);
    EXPECT_EQ(Sketch->SelectedPart, PickPoint);

    // Far from every point and segment: nothing.
    Press(Px(50, 80));
    // The nearest part of the sketch is the diagonal from (100, 100) back to (0, 0), about 21
    // pixels away.
    Release(Px(50, 80));
    EXPECT_EQ(Sketch->Selected, -1);

    Press(Px(0, 0));
    Release(Px(0, 0));
    EXPECT_EQ(Sketch->Selected, 0);
    // Points 0 and 3 are equally near, so the modifier alone decides between them.
    fake().shift = true;
    Press(Px(0, 0));
    Release(Px(0, 0));
    fake().shift = false;
    EXPECT_EQ(Sketch->Selected, 3);
}

TEST_F(InputTest, DragMovesThePointAndTheGridSnapsOnlyThePoint)
{
    SetPolyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    Mode(EditSketch);
    Settings->UseGrid = true;
    Settings->GridSize = 10;
    // With a grid of 10, the drop at (123, 77) rounds to (120, 80), which is also where the next
    // drag has to pick the point up.
    Drag(Px(100, 100), Px(123, 77));
    EXPECT_EQ(Sketch->Selected, 2);
    EXPECT_FLOAT_EQ(Sketch->Points[2].Position.x, 120);
    EXPECT_FLOAT_EQ(Sketch->Points[2].Position.y, 80);

    // Without the grid the point lands where the mouse let go.
    Settings->UseGrid = false;
    Drag(Px(120, 80), Px(133, 71));
    EXPECT_NEAR(Sketch->Points[2].Position.x, 133, 0.01);
    EXPECT_NEAR(Sketch->Points[2].Position.y, 71, 0.01);

    // A handle dragged with the grid on is not snapped, but the edit is recorded.
    Sketch->Points[2].Kind = Curve; // its in-handle is shown now
    Sketch->Points[2].HandleIn = {110, 50, 0};
    Sketch->Points[1].HandleOut = {100, 20, 0};
    // Records the fields written by hand before the undo count is read, so that a higher count
    // afterwards comes from the handle drag.
    Sketch->RecordEdit();
    Press(Px(133, 71));
    Release(Px(133, 71)); // select the point first
    Settings->UseGrid = true;
    int undoBefore = Sketch->Undo->UndoLevels;
    // Snapping would turn (113, 53) back into (110, 50), the place where the handle started, so
    // the checks below tell the two cases apart.
    Drag(Px(110, 50), Px(113, 53));
    EXPECT_EQ(Sketch->SelectedPart, PickHandleIn);
    EXPECT_NEAR(Sketch->Points[2].HandleIn.x, 113, 0.01);
    EXPECT_NEAR(Sketch->Points[2].HandleIn.y, 53, 0.01);
    EXPECT_GT(Sketch->Undo->UndoLevels, undoBefore);
}

TEST_F(InputTest, AltClickInsertsAPointOnTheSegment)
{
    SetPolyline({{0, 0, 0}, {100, 0, 0}});
    Mode(EditSketch);
    fake().alt = true;
    Press(Px(40, 0));
    Release(Px(40, 0));
    fake().alt = false;
    // The new point takes index 1 and the old end moves up to index 2.
    ASSERT_EQ(Sketch->PointCount, 3);
    EXPECT_NEAR(Sketch->Points[1].Position.x, 40, 0.5);
}

TEST_F(InputTest, DeleteOnlyInTheEditModesAndCtrlDeleteBreaks)
{
    SetPolyline({{0, 0, 0}, {100, 50, 0}, {200, 0, 0}, {300, 50, 0}, {400, 0, 0}});
    Sketch->Selected = 1;
    Sketch->SelectedPart = PickPoint;
    // The selection set above stays in place, so it is the mode that keeps Delete from working
    // here.
    Mode(DrawFreehand);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(Sketch->PointCount, 5);

    Mode(EditSketch);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(Sketch->PointCount, 4);
    EXPECT_EQ(Sketch->Selected, -1);

    // Break at a middle point: two curves.
    Sketch->Selected = 2;
    // After the first deletion four points are left, and index 2 is the one at (300, 50), with a
    // neighbour on both sides.
    Sketch->SelectedPart = PickPoint;
    fake().ctrl = true;
    QTest::keyClick(view, Qt::Key_Delete);
    fake().ctrl = false;
    int moves = 0;
    // Each curve starts with a Move, so counting them counts the curves, wherever the break puts
    // the second one.
    for (int i = 0; i < Sketch->PointCount; ++i)
        moves += Sketch->Points[i].Kind == Move;
    EXPECT_EQ(moves, 2);
}

TEST_F(InputTest, RightClickDeletesThePointUnderTheMouse)
{
    SetPolyline({{0, 0, 0}, {100, 50, 0}, {200, 0, 0}});
    Mode(EditSketch);
    // Nothing is selected beforehand: the right click has to find its point by itself.
    Press(Px(100, 50), Qt::RightButton);
    Release(Px(100, 50), Qt::RightButton);
    EXPECT_EQ(Sketch->PointCount, 2);
    EXPECT_EQ(Sketch->Selected, -1);
}

TEST_F(InputTest, DraggingAnEndOntoTheOtherClosesTheCurve)
{
    SetPolyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {10, 10, 0}});
    Mode(EditSketch);
    // The drag closes the curve as soon as the end comes within PointSize
    // of the start: both meet halfway and the selection is let go.
    Drag(Px(10, 10), Px(0, 0));
    const WSketchPoint& first = Sketch->Points[0];
    const WSketchPoint& last = Sketch->Points[Sketch->PointCount - 1];
    // Closing does not merge the ends; both points stay and share one position.
    EXPECT_EQ(Sketch->PointCount, 4);
    EXPECT_EQ(Sketch->ClosingTwin(0), Sketch->PointCount - 1);
    EXPECT_EQ(last.Position, first.Position);
    // The drag takes five steps of 2 units along each axis, so the end passes x = 8, 6, 4 and 2.
    // Meeting the start halfway from one of these gives x = 4, 3, 2 or 1, which is why a range is
    // checked and not one value.
    EXPECT_GT(first.Position.x, 0);
    EXPECT_LT(first.Position.x, 5);
    EXPECT_EQ(Sketch->Selected, -1);
}

TEST_F(InputTest, RollDragInEditRoll)
{
    SetPolyline({{0, 0, 0}, {100, 0, 0}});
    // Banked in the screen's plane, so the roll marker lies beside the point.
    for (int i = 0; i < 2; ++i) {
        WSketchPoint& p = Sketch->Points[i];
        // With the handles along x, a roll along y is at right angles to the curve and lies flat
        // in the unrotated view.
        p.Roll = {0, 1, 0};
        p.HandleIn = p.Position - MPoint3{30, 0, 0};
        p.HandleOut = p.Position + MPoint3{30, 0, 0};
    }
    Sketch->RecordEdit();
    Mode(EditRoll);
    Press(Px(100, 0));
    Release(Px(100, 0));
    ASSERT_EQ(Sketch->Selected, 1);
    MPoint3 marker = RollMarker(Sketch->Points[1]);
    MPoint3 before = Sketch->Points[1].Roll;
    QPointF m = Px(marker.x, marker.y, marker.z);
    // One move: the marker goes 15 pixels sideways.
    Press(m);
    MoveTo(m + QPointF(15, 0));
    Release(m + QPointF(15, 0));
    EXPECT_EQ(Sketch->SelectedPart, PickRoll);
    // Towards the marker's new place, unit length.
    MPoint3 after = Sketch->Points[1].Roll;
    // One pixel is one world unit here, so 15 pixels sideways are 15 units along x. The expected
    // roll is the direction from the point to that new place.
    MPoint3 want = (marker + MPoint3{15, 0, 0}) - Sketch->Points[1].Position;
    Normalise3(want);
    EXPECT_FALSE(after == before);
    EXPECT_NEAR(after.x, want.x, 1e-3);
    EXPECT_NEAR(after.y, want.y, 1e-3);
    EXPECT_NEAR(Length3(after), 1, 1e-3);
}

TEST_F(InputTest, CtrlDragRotatesAndAnEmptyDragPans)
{
    Mode(EditSketch);
    fake().ctrl = true;
    // No sketch is set in this test, so the press does not land on a point and the drag acts on
    // the view.
    Drag(QPointF(300, 300), QPointF(420, 300));
    fake().ctrl = false;
    EXPECT_FALSE(View->Rotation.identity);
    EXPECT_EQ(std::u16string(View->StandardViewName()), u"");

    // Undoes the rotation so that screen and world axes agree again; the lines below then restore
    // the scale of one unit per pixel for the pan.
    MainWindow->OnCommand(CmdViewFront);
    View->Centre = {0, 0, 0};
    View->Zoom = 1;
    View->UpdateTransform();
    Drag(QPointF(300, 300), QPointF(330, 280));
    // The world moves with the mouse: the centre moves the other way.
    EXPECT_NEAR(View->Centre.x, -30, 0.01);
    // World y counts upwards and screen y downwards. The mouse goes 20 pixels up, the world
    // follows it, and the centre drops by 20.
    EXPECT_NEAR(View->Centre.y, -20, 0.01);
}

TEST_F(InputTest, WheelZoomsByNotchesAndKeepsItsLimits)
{
    View->Zoom = 1;
    Wheel(120);
    EXPECT_FLOAT_EQ(View->Zoom, 0.88f);
    Wheel(-120);
    // A notch in and a notch out do not cancel: 0.88 * 1.12 is 0.9856. The product is formed in
    // double and then narrowed so that the comparison allows for the rounding.
    EXPECT_FLOAT_EQ(View->Zoom, float(double(0.88f) * 1.12));
    View->Zoom = 0.001f;
    Wheel(120);
    EXPECT_FLOAT_EQ(View->Zoom, 0.001f);
    // A huge turn in one event never makes the zoom zero or negative.
    View->Zoom = 500;
    // Ten notches in one event. A single linear factor, 1 - 10 * 0.12, would be -0.2; notch by
    // notch it is 0.88 to the power of 10, about 0.279, which takes 500 to about 139, below the
    // limit of 150.
    Wheel(1200);
    EXPECT_GT(View->Zoom, 0.001f);
    EXPECT_LT(View->Zoom, 500 * 0.3f);
    // More than 800 notches outwards end exactly at the upper limit.
    Wheel(-100000);
    EXPECT_FLOAT_EQ(View->Zoom, 1000);
}

TEST_F(InputTest, MakeTwoDAsksOrSaysItAlreadyIs)
{
    // Being 2D means that the points share one z, not that z is 0: both lie at 5 here.
    SetPolyline({{0, 0, 5}, {100, 0, 5}});
    Key('2');
    ASSERT_EQ(fake().messages.size(), 1u);
    EXPECT_EQ(fake().messages[0].text, u"The sketch is already 2D!");
    EXPECT_EQ(fake().messages[0].style, MessageStyle::Information);

    fake().Clear();
    SetPolyline({{0, 0, 5}, {100, 0, 9}});
    // The question is answered while the key is being handled, so the answer has to be queued
    // before the key is sent.
    fake().answers.push_back(AnswerNo);
    Key('2');
    ASSERT_EQ(fake().messages.size(), 1u);
    EXPECT_EQ(fake().messages[0].text, u"Are you sure you want to make your sketch 2D?");
    EXPECT_EQ(fake().messages[0].style, MessageStyle::Question);
    EXPECT_FLOAT_EQ(Sketch->Points[1].Position.z, 9);

    fake().answers.push_back(AnswerYes);
    Key('2');
    for (int i = 0; i < Sketch->PointCount; ++i) {
        // Flattening goes to z = 0, not to the height of one of the points, and takes the handles
        // along.
        EXPECT_FLOAT_EQ(Sketch->Points[i].Position.z, 0);
        EXPECT_FLOAT_EQ(Sketch->Points[i].HandleOut.z, 0);
    }
    EXPECT_EQ(Sketch->PointCount, 2);
}

TEST_F(InputTest, CircleOrArcAndGhostKeys)
{
    // A closed curve becomes a circle.
    SetPolyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}});
    // The selected point tells the command which curve to convert.
    Sketch->Selected = 0;
    Key('o');
    ASSERT_GT(Sketch->PointCount, 0);
    EXPECT_EQ(Sketch->Points[1].Kind, Curve);

    // Read after the conversion, since 'o' may change the number of points.
    int before = Sketch->PointCount;
    Key('g');
    EXPECT_EQ(Sketch->GhostCount, before);
    Key('G');
    EXPECT_EQ(Sketch->GhostCount, 0);
}

TEST_F(InputTest, ModeKeysAndScaleKeys)
{
    SetPolyline({{0, 0, 0}, {100, 0, 0}});
    Key('e');
    EXPECT_EQ(CurrentEditMode, EditSketch);
    Key('r');
    EXPECT_EQ(CurrentEditMode, EditRoll);
    // Gives the 'd' key a selection to let go of.
    Sketch->Selected = 1;
    Key('d');
    EXPECT_EQ(CurrentEditMode, DrawFreehand);
    EXPECT_EQ(Sketch->Selected, -1);
    Key('+');
    EXPECT_FLOAT_EQ(Sketch->Points[1].Position.x, 100 * 1.1f);
}

TEST_F(InputTest, UndoAndRedoThroughTheMenuRestoreTheSketch)
{
    SetPolyline({{0, 0, 0}, {100, 0, 0}});
    SetPolyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    // Index 2 does not exist in the two-point sketch that Undo brings back, so the selection must
    // be dropped with it.
    Sketch->Selected = 2;
    MainWindow->CommandAction(CmdUndo)->trigger();
    EXPECT_EQ(Sketch->PointCount, 2);
    EXPECT_EQ(Sketch->Selected, -1);
    EXPECT_TRUE(MainWindow->IsCommandEnabled(CmdRedo));
    MainWindow->CommandAction(CmdRedo)->trigger();
    EXPECT_EQ(Sketch->PointCount, 3);
}

// A small sketch file of the system's own form.
std::string WriteSquare(const std::string& name)
{
    std::string path = MakeTestFolder("files") + "/" + name;
    // The last lineto returns to the start, so the square is read as five points, the number
    // expected in the window title later.
    WriteBytes(path, "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\n0 0 moveto\r\n10 0 lineto\r\n"
                     "10 10 lineto\r\n0 10 lineto\r\n0 0 lineto\r\nstroke\r\n%%EOF\r\n");
    return path;
}

TEST_F(InputTest, DroppedEpsOpensAfterThePromptAndOtherFilesAreIgnored)
{
    SetPolyline({{0, 0, 0}, {100, 0, 0}}); // modified
    std::string eps = WriteSquare("Dropped.eps");

    OnDroppedFile(MString::FromUtf8(MakeTestFolder("files") + "/picture.png"));
    // The handling of a dropped file is put off to the event loop; without this call the check
    // below would pass before anything could have happened.
    QApplication::processEvents();
    EXPECT_TRUE(fake().messages.empty());

    fake().answers.push_back(AnswerNo); // do not save the old one
    // The enter and drop events just point to this data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(eps))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainWindow, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainWindow, &drop);
    // The prompt and the open come after the drop returned.
    EXPECT_TRUE(fake().messages.empty());
    QApplication::processEvents();
    ASSERT_EQ(fake().messages.size(), 1u);
    EXPECT_EQ(fake().messages[0].style, MessageStyle::Question);
    EXPECT_EQ(Sketch->PointCount, 5);
    EXPECT_EQ(CurrentSketchPath.ToUtf8(), eps);
    // Opening a file also switches from the freehand mode of the start to editing.
    EXPECT_EQ(CurrentEditMode, EditSketch);
    EXPECT_NE(MainWindow->windowTitle().indexOf(QStringLiteral("Dropped.eps (5 points)")), -1);
}

TEST_F(InputTest, ClosePromptCancelAndFailedSaveKeepTheProgramRunning)
{
    SetPolyline({{0, 0, 0}, {100, 0, 0}});
    fake().answers.push_back(AnswerCancel);
    EXPECT_FALSE(MainWindow->CloseRequest());
    EXPECT_TRUE(MainWindow->isVisible());

    // Yes with no file name, then Cancel in the save dialog.
    fake().answers.push_back(AnswerYes);
    // No file dialog answer is queued, which the platform double treats as Cancel, so the close is
    // called off as well.
    EXPECT_FALSE(MainWindow->CloseRequest());
    EXPECT_TRUE(MainWindow->isVisible());
    EXPECT_EQ(fake().fileDialogRequests.size(), 1u);

    // A save that fails says so and keeps the program running.
    CurrentSketchPath = MString::FromUtf8(TestTempFolder() + "/no-such-folder/x.eps");
    fake().answers.push_back(AnswerYes);
    fake().messages.clear();
    EXPECT_FALSE(MainWindow->CloseRequest());
    // The first message is the question whether to save, the second the report of the failure.
    ASSERT_EQ(fake().messages.size(), 2u);
    EXPECT_EQ(fake().messages[1].style, MessageStyle::Error);
    // Compares just the 15 characters of the fixed beginning and leaves the rest of the text open.
    EXPECT_EQ(std::u16string(fake().messages[1].text).substr(0, 15), u"Could not save:");

    // No: the program ends without saving.
    fake().answers.push_back(AnswerNo);
    EXPECT_TRUE(MainWindow->CloseRequest());
    EXPECT_FALSE(MainWindow->isVisible());
}

TEST_F(InputTest, SaveWritesTheCurrentFileAndClearsTheStar)
{
    SetPolyline({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    std::string path = MakeTestFolder("save") + "/Track.eps";
    MFileDialogAnswer answer;
    answer.accepted = true;
    answer.path = MString::FromUtf8(path);
    // The sketch has no path yet, so the save command asks for one and gets this answer.
    fake().fileDialogAnswers.push_back(answer);
    MainWindow->OnCommand(CmdSave);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(Sketch->Modified);
    EXPECT_EQ(MainWindow->windowTitle().indexOf(QStringLiteral(" *")), -1);
    EXPECT_NE(MainWindow->windowTitle().indexOf(QStringLiteral("Track.eps")), -1);

    // An empty sketch is not saved.
    Sketch->PointCount = 0;
    MainWindow->OnCommand(CmdSave);
    // Guards the call of back() below, which is undefined on an empty list.
    ASSERT_FALSE(fake().messages.empty());
    EXPECT_EQ(fake().messages.back().text, u"The sketch is empty");
}

TEST_F(InputTest, MouseMovesThatAreNotLiveChangeNothing)
{
    Mode(EditSketch);
    Press(QPointF(300, 300));
    // If it were live, the move would pan the view by 50 pixels and bring Centre.x to -50.
    MouseMovesLive = false;
    MoveTo(QPointF(350, 330));
    // The flag is a global, so it is set back before the checks and the release.
    MouseMovesLive = true;
    // The ignored move is not remembered as the last mouse position either, so it cannot add to a
    // later step.
    EXPECT_FLOAT_EQ(InputState.LastMouseX, 300);
    EXPECT_FLOAT_EQ(View->Centre.x, 0);
    Release(QPointF(300, 300));
}

} // namespace

// The three tool windows driven on the real main window (offscreen): the
// Point window's write-back, the Element window's Add, the Mode window's
// icons and clicks, and how the windows come back at the next start.

#include "common/MString.h"
#include "common/QtText.h"
#include "common/widgets/DialogHelpers.h"
#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "shell/WToolWindows.h"
#include "sketch/EditMode.h"
#include "sketch/WElement.h"
#include "sketch/WElementType.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"
#include "sketch/WView.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <filesystem>
#include <vector>

namespace {

// Gives null when the control with this id is not a T, so a wrong type shows up in the callers'
// null checks.
template <typename T>
T* Control(WToolWindow* w, int id)
{
    return qobject_cast<T*>(GetDlgItem(w, id));
}

// -1 stands for no sketch or no history and so differs from an empty history. The tests compare
// differences, not absolute levels.
int UndoLevels() { return Sketch && Sketch->Undo ? Sketch->Undo->UndoLevels : -1; }

// The handles lie 10 to either side along x: a point at x 100 gets handles at 90 and 110, the
// numbers the Point window is later expected to show.
WSketchPoint MakePoint(uint8_t kind, float x, float y, float z)
{
    WSketchPoint p;
    p.Kind = kind;
    p.Position = {x, y, z};
    p.HandleIn = {x - 10.0f, y, z};
    p.HandleOut = {x + 10.0f, y, z};
    p.Roll = {0.0f, 1.0f, 0.0f};
    p.Align = 1;
    return p;
}

// A sketch of three points recorded as one edit.
void MakeSketch()
{
    // An ASSERT in a helper leaves only the helper; the calling test goes on with its failure
    // noted.
    ASSERT_NE(Sketch, nullptr);
    // Most tests select point 1: its three coordinates differ, so a value written to the wrong one
    // is noticed.
    const WSketchPoint points[3] = {MakePoint(Move, 0.0f, 0.0f, 0.0f), MakePoint(Curve, 100.0f, 50.0f, -20.0f),
                                    MakePoint(Line, 200.0f, 0.0f, 0.0f)};
    // Makes the appended points start at index 0, whatever the sketch held before.
    Sketch->PointCount = 0;
    ASSERT_TRUE(Sketch->AppendPoints(points, 3));
    // Gives the tests a recorded state to begin with, so the undo levels they read afterwards
    // count only their own edits.
    Sketch->RecordEdit();
}

// A copy, so it keeps the old values while the sketch changes. Empty when there is no sketch.
std::vector<WSketchPoint> Points()
{
    std::vector<WSketchPoint> v;
    for (int32_t i = 0; Sketch && i < Sketch->PointCount; ++i)
        v.push_back(Sketch->Points[i]);
    return v;
}

// Compares floats exactly, with no tolerance: a value that was merely rounded on its way through a
// window must count as changed.
bool SamePoints(const std::vector<WSketchPoint>& a, const std::vector<WSketchPoint>& b)
{
    if (a.size() != b.size())
        return false;
    auto same = [](const MPoint3& p, const MPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Kind != b[i].Kind || a[i].Align != b[i].Align || !same(a[i].Position, b[i].Position) ||
            !same(a[i].HandleIn, b[i].HandleIn) || !same(a[i].HandleOut, b[i].HandleOut) || !same(a[i].Roll, b[i].Roll))
            return false;
    }
    return true;
}

// Each test calls Start itself, which lets it change the fake platform or the program folder
// before the application comes up.
class ToolWindowsTest : public shell_test::ShellFixture
{
protected:
    // A first start unless told otherwise: no settings file from a test before.
    void SetUp() override
    {
        // With an error code, remove does not throw. A missing file is the normal case and the
        // result is not looked at.
        std::error_code ec;
        std::filesystem::remove(FakePlatform::Get().appDataFolder.ToUtf8() +
                                    "/Tamberlind Software/Quandorexis/Quandorexis.txt", ec);
    }
    // The user types text into an edit, replacing what it held.
    static void Type(QLineEdit* edit, const char* text)
    {
        ASSERT_NE(edit, nullptr);
        // With everything selected the first key replaces the old text. The keys are sent one by
        // one, so the edit reports a change after each of them, as with a real user.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    // Reads the check mark of the main window's action, which has to follow the tool window
    // however that was closed.
    bool Checked(int command) { return MainWindow->CommandAction(command)->isChecked(); }
};

// ---- start-up and the commands ---------------------------------------------

TEST_F(ToolWindowsTest, FirstStartOpensAllThreeWithTheirCaptionsAndChecks)
{
    Start();
    ASSERT_NE(DialogInfo, nullptr);
    ASSERT_NE(DialogElement, nullptr);
    ASSERT_NE(DialogMode, nullptr);
    EXPECT_TRUE(DialogInfo->Window()->isVisible());
    EXPECT_EQ(DialogInfo->Window()->windowTitle(), QStringLiteral("Quandorexis - Point"));
    EXPECT_EQ(DialogElement->Window()->windowTitle(), QStringLiteral("Quandorexis - Element"));
    EXPECT_EQ(DialogMode->Window()->windowTitle(), QString());
    // Three icon cells of 64 x 64, one above the other.
    EXPECT_EQ(DialogMode->Window()->size(), QSize(64, 192));
    EXPECT_TRUE(Checked(CmdWindowPoint));
    EXPECT_TRUE(Checked(CmdWindowElement));
    EXPECT_TRUE(Checked(CmdWindowMode));
    for (int command : {CmdWindowPoint, CmdWindowElement, CmdWindowMode})
        EXPECT_TRUE(MainWindow->IsCommandEnabled(command));
    // The skin beside the program was found: no message.
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST_F(ToolWindowsTest, CommandsToggleTheWindowsAndKeepTheirPlace)
{
    Start();
    // The lambdas read the global pointers anew at each call. A toggle destroys the window object
    // and makes another, so a pointer kept from before would dangle.
    struct Case
    {
        int command;
        std::function<bool()> open;
        std::function<WToolWindow*()> window;
        MScreenRect WSettings::*rect;
    };
    const Case cases[] = {
        {CmdWindowPoint, [] { return DialogInfo != nullptr; }, [] { return DialogInfo ? DialogInfo->Window() : nullptr; },
         &WSettings::WindowRect_Info},
        {CmdWindowElement, [] { return DialogElement != nullptr; },
         [] { return DialogElement ? DialogElement->Window() : nullptr; }, &WSettings::WindowRect_Element},
        {CmdWindowMode, [] { return DialogMode != nullptr; }, [] { return DialogMode ? DialogMode->Window() : nullptr; },
         &WSettings::WindowRect_Mode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(c.open());
        c.window()->move(123, 234);
        // Taken before the command, because the window is gone after it. Place and size include
        // the window frame, as the stored rectangle does.
        const QRect frame = c.window()->frameGeometry();
        MainWindow->OnCommand(c.command);
        EXPECT_FALSE(c.open());
        EXPECT_FALSE(Checked(c.command));
        // The pointer to member picks the settings field that belongs to this window.
        const MScreenRect& stored = Settings->*c.rect;
        EXPECT_EQ(stored.left, frame.left());
        EXPECT_EQ(stored.top, frame.top());
        // The stored right edge is exclusive, so it is one more than QRect::right() would give.
        EXPECT_EQ(stored.right, frame.left() + frame.width());

        MainWindow->OnCommand(c.command);
        ASSERT_TRUE(c.open());
        EXPECT_TRUE(Checked(c.command));
        // The position comes back from the settings, since this is a new window object.
        EXPECT_EQ(c.window()->frameGeometry().topLeft(), QPoint(123, 234));
    }
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST_F(ToolWindowsTest, ElementCommandSwitchesToEditSketchAlsoWhenClosing)
{
    Start();
    ASSERT_NE(DialogElement, nullptr);
    // Starts from another mode, so that the switch to EditSketch made by the closing command can
    // be seen.
    CurrentEditMode = EditRoll;
    MainWindow->OnCommand(CmdWindowElement);
    EXPECT_EQ(DialogElement, nullptr);
    EXPECT_EQ(CurrentEditMode, EditSketch);
    // A different mode again, so the opening command has to make the switch itself.
    CurrentEditMode = DrawFreehand;
    MainWindow->OnCommand(CmdWindowElement);
    EXPECT_NE(DialogElement, nullptr);
    EXPECT_EQ(CurrentEditMode, EditSketch);
    EXPECT_TRUE(Checked(CmdEditSketch));
}

TEST_F(ToolWindowsTest, SecondObjectIsRefusedAndTheOpenWindowStays)
{
    Start();
    // The published pointers are remembered first; both the constructors and the destructors of
    // the extra objects must leave them alone.
    WDialog_Info* info = DialogInfo;
    WDialog_Element* element = DialogElement;
    WDialog_Mode* mode = DialogMode;
    {
        // The inner block ends the lives of these three before the second round of checks.
        WDialog_Info a;
        WDialog_Element b;
        WDialog_Mode c;
        EXPECT_EQ(DialogInfo, info);
        EXPECT_EQ(DialogElement, element);
        EXPECT_EQ(DialogMode, mode);
    }
    // The refused objects go without touching the published ones.
    EXPECT_EQ(DialogInfo, info);
    EXPECT_EQ(DialogElement, element);
    EXPECT_EQ(DialogMode, mode);
    // One message for each refused object, in the order they were made.
    ASSERT_EQ(FakePlatform::Get().messages.size(), 3u);
    EXPECT_EQ(FakePlatform::Get().messages[0].text, u"There can only be 1 WDialog_Info object");
    EXPECT_EQ(FakePlatform::Get().messages[1].text, u"There can only be 1 WDialog_Element object");
    EXPECT_EQ(FakePlatform::Get().messages[2].text, u"There can only be 1 WDialog_Mode object");
    for (const auto& m : FakePlatform::Get().messages)
        EXPECT_EQ(m.style, MessageStyle::Error);
    EXPECT_TRUE(DialogInfo->Window()->isVisible());
}

// The window's own close button stores the layout with the window still
// counted as open; the main window's close then stores it as closed, and the
// next start opens only what was open at that moment.
TEST_F(ToolWindowsTest, CloseButtonStoresTheLayoutAndTheNextStartFollowsTheFlags)
{
    Start();
    ASSERT_NE(DialogInfo, nullptr);
    DialogInfo->Window()->move(345, 156);
    // Read while the window still exists; it is compared with the file now and with the reopened
    // window at the end.
    const QPoint at = DialogInfo->Window()->frameGeometry().topLeft();
    DialogInfo->Window()->close();
    EXPECT_EQ(DialogInfo, nullptr);
    EXPECT_FALSE(Checked(CmdWindowPoint));

    // What the file holds now.
    Settings->WindowRect_Info = {};
    // Both fields are overwritten in memory first, so what Load leaves in them can only come from
    // the file.
    Settings->ShowWindow_Point = false;
    Settings->Load();
    EXPECT_TRUE(Settings->ShowWindow_Point);
    EXPECT_EQ(Settings->WindowRect_Info.left, at.x());
    EXPECT_EQ(Settings->WindowRect_Info.top, at.y());

    // Closed by its button, closed with the mode window's own too.
    ASSERT_NE(DialogMode, nullptr);
    DialogMode->Window()->close();
    EXPECT_EQ(DialogMode, nullptr);
    // This close writes the flags again, now with the Point and Mode windows counted as closed,
    // and replaces what the close button had stored.
    ASSERT_TRUE(MainWindow->CloseRequest());
    ShutDown();
    // Deferred deletes wait for an event loop, and none runs here. Sending them by hand removes
    // the old windows before the second start.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // SetUp ran only once, before the test, so this start finds the settings file the first one
    // left.
    Start();
    EXPECT_EQ(DialogInfo, nullptr);
    EXPECT_NE(DialogElement, nullptr);
    EXPECT_EQ(DialogMode, nullptr);
    EXPECT_FALSE(Checked(CmdWindowPoint));
    EXPECT_TRUE(Checked(CmdWindowElement));
    EXPECT_FALSE(Checked(CmdWindowMode));
    EXPECT_EQ(Settings->WindowRect_Info.left, at.x());

    // Reopened where it was when its button closed it.
    MainWindow->OnCommand(CmdWindowPoint);
    ASSERT_NE(DialogInfo, nullptr);
    EXPECT_EQ(DialogInfo->Window()->frameGeometry().topLeft(), at);
}

// ---- Point window ----------------------------------------------------------

TEST_F(ToolWindowsTest, PointWindowWithoutSelectionIsEmptyAndDisabled)
{
    Start();
    MakeSketch();
    WToolWindow* w = DialogInfo->Window();
    Sketch->Selected = 1;
    RefreshPointWindow();
    // Shows that the window was really filled, so the emptiness checked below comes from the lost
    // selection.
    EXPECT_EQ(Control<QLineEdit>(w, 1001)->text(), QStringLiteral("100"));

    Sketch->Selected = -1;
    RefreshPointWindow();
    auto* kind = Control<QComboBox>(w, 1000);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->count(), 3);
    EXPECT_EQ(kind->currentText(), QStringLiteral("Move"));
    EXPECT_FALSE(kind->isEnabled());
    // The edits only: 1000 is the kind list and 1004 the align box, each checked on its own.
    for (int id : {1001, 1002, 1003, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013}) {
        auto* edit = Control<QLineEdit>(w, id);
        ASSERT_NE(edit, nullptr) << id;
        EXPECT_TRUE(edit->text().isEmpty()) << id;
        EXPECT_FALSE(edit->isEnabled()) << id;
    }
    auto* align = Control<QCheckBox>(w, 1004);
    ASSERT_NE(align, nullptr);
    EXPECT_FALSE(align->isChecked());
    EXPECT_FALSE(align->isEnabled());
}

TEST_F(ToolWindowsTest, RefreshShowsThePointAndWritesNothingBack)
{
    Start();
    MakeSketch();
    // A value the window can show only rounded.
    Sketch->Points[1].HandleIn.y = 0.12345678f;
    // Differs from the 1 that MakePoint gives, so the box has to follow the point and not a
    // default.
    Sketch->Points[1].Align = 0;
    Sketch->RecordEdit();
    const std::vector<WSketchPoint> before = Points();
    // Taken after the edit above was recorded: any further level would come from the window.
    const int levels = UndoLevels();

    Sketch->Selected = 1;
    RefreshPointWindow();
    WToolWindow* w = DialogInfo->Window();
    EXPECT_EQ(Control<QComboBox>(w, 1000)->currentText(), QStringLiteral("Curve"));
    const struct
    {
        int id;
        const char* text;
    } shown[] = {{1001, "100"}, {1002, "50"}, {1003, "-20"}, {1005, "90"}, {1006, "0.123457"}, {1007, "-20"},
                 {1008, "110"}, {1009, "50"}, {1010, "-20"}, {1011, "0"}, {1012, "1"}, {1013, "0"}};
    for (const auto& s : shown)
        EXPECT_EQ(Control<QLineEdit>(w, s.id)->text(), QString::fromLatin1(s.text)) << s.id;
    EXPECT_FALSE(Control<QCheckBox>(w, 1004)->isChecked());
    EXPECT_TRUE(DialogInfo->AcceptEdits);

    // Showing another point and coming back changes every control again:
    // still nothing reaches the sketch.
    Sketch->Selected = 2;
    RefreshPointWindow();
    EXPECT_EQ(Control<QComboBox>(w, 1000)->currentText(), QStringLiteral("Line"));
    Sketch->Selected = 1;
    RefreshPointWindow();
    // The exact comparison catches the rounded HandleIn.y, should a refresh write its own text
    // back.
    EXPECT_TRUE(SamePoints(Points(), before));
    EXPECT_EQ(UndoLevels(), levels);
    EXPECT_FALSE(Sketch->Undo && Sketch->Undo->RecordFailed);
}

TEST_F(ToolWindowsTest, TypedNumberIsWrittenAtOnceAndUndoneInOneStep)
{
    Start();
    MakeSketch();
    Sketch->Selected = 1;
    RefreshPointWindow();
    WToolWindow* w = DialogInfo->Window();
    QLineEdit* x = Control<QLineEdit>(w, 1001);
    // Cleared so that the check below sees only what the typing sets.
    Sketch->Modified = 0;
    const float x0 = Sketch->Points[1].Position.x;
    const int levels = UndoLevels();

    // "1", "1e" (still 1), "1e3": the point follows every key, the history
    // gets one step.
    Type(x, "1e3");
    EXPECT_EQ(Sketch->Points[1].Position.x, 1000.0f);
    // The other two coordinates must survive a change of x.
    EXPECT_EQ(Sketch->Points[1].Position.y, 50.0f);
    EXPECT_EQ(Sketch->Points[1].Position.z, -20.0f);
    // Three keys, each written to the point, but a single level: later keys amend the step the
    // first one recorded.
    EXPECT_EQ(UndoLevels(), levels + 1);
    EXPECT_TRUE(Sketch->Modified);
    EXPECT_EQ(x->text(), QStringLiteral("1e3"));

    // Ctrl+Z typed into the field itself undoes the whole number at once,
    // and the window no longer shows a point that is not selected.
    QTest::keyClick(x, Qt::Key_Z, Qt::ControlModifier);
    // The shortcut reaches the sketch's history and not the edit's own text undo, which would only
    // change the text.
    EXPECT_EQ(Sketch->Points[1].Position.x, x0);
    EXPECT_EQ(Sketch->Selected, -1);
    EXPECT_TRUE(x->text().isEmpty());
    EXPECT_FALSE(x->isEnabled());

    // Enter commits: the next number is a step of its own.
    Sketch->Selected = 1;
    // The undo dropped the selection, so the point is picked again before the field can take keys.
    RefreshPointWindow();
    const int before = UndoLevels();
    Type(x, "7");
    // Ends the running step. Without it the 8 would amend the step of the 7, and only one level
    // would be added.
    QTest::keyClick(x, Qt::Key_Return);
    Type(x, "8");
    EXPECT_EQ(UndoLevels(), before + 2);
    MainWindow->OnCommand(CmdUndo);
    // Undo goes back to 7 and not to the value before it, so the two numbers are separate steps.
    EXPECT_EQ(Sketch->Points[1].Position.x, 7.0f);

    // Leaving the field commits too.
    Sketch->Selected = 1;
    RefreshPointWindow();
    // Qt gives a widget the keyboard focus only in the active window; without this the setFocus
    // calls would bring no focus change to react to.
    QApplication::setActiveWindow(w);
    x->setFocus();
    Type(x, "9");
    EXPECT_TRUE(DialogInfo->IsTyping());
    // Moving the focus to a neighbouring edit is what ends the typing.
    Control<QLineEdit>(w, 1002)->setFocus();
    EXPECT_FALSE(DialogInfo->IsTyping());

    // A step recorded elsewhere while typing is never amended by the next
    // key: the flip stays undoable on its own.
    Type(x, "4");
    MainWindow->OnCommand(CmdFlipVertical);
    const int flipped = UndoLevels();
    Type(x, "5");
    // The 5 gets a level of its own on top of the flip. Amending would have put the typed value
    // into the flip's step.
    EXPECT_EQ(UndoLevels(), flipped + 1);
}

// Each case sets its whole text at once and names the field it ends up in. The text is read as far
// as it forms a number, and an unusable one gives 0.
TEST_F(ToolWindowsTest, TextThatIsNoFiniteNumberWritesZero)
{
    Start();
    MakeSketch();
    Sketch->Selected = 1;
    RefreshPointWindow();
    WToolWindow* w = DialogInfo->Window();
    struct Case
    {
        int id;
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {1002, "", 0.0f},           // cleared
        {1003, "abc", 0.0f},        // no number
        {1005, "1e39", 0.0f},       // beyond a float: never an infinite coordinate
        {1008, "  -2.5x", -2.5f},   // the number's prefix
        {1011, "1234567890123456789", 1.23456789e14f}, // only 15 characters are read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* edit = Control<QLineEdit>(w, c.id);
        // setText reports the change just as typing does, but once for the whole text, so no
        // half-typed number gets in between.
        edit->setText(QString::fromLatin1(c.text));
        const WSketchPoint& p = Sketch->Points[1];
        // Maps the control id to the field it edits: 1002 and 1003 are y and z of the position,
        // 1005 and 1008 the x of the two handles, 1011 the x of the roll.
        const float got = c.id == 1002 ? p.Position.y : c.id == 1003 ? p.Position.z : c.id == 1005 ? p.HandleIn.x
                                                       : c.id == 1008 ? p.HandleOut.x : p.Roll.x;
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(std::isfinite(got));
    }
}

TEST_F(ToolWindowsTest, KindListAndAlignAreWrittenBack)
{
    Start();
    MakeSketch();
    Sketch->Selected = 1;
    RefreshPointWindow();
    WToolWindow* w = DialogInfo->Window();
    const int levels = UndoLevels();

    auto* kind = Control<QComboBox>(w, 1000);
    // Setting the index from code does not emit activated, which Qt keeps for the user's choice,
    // so the next line emits it by hand.
    kind->setCurrentIndex(1);
    emit kind->activated(1);
    EXPECT_EQ(Sketch->Points[1].Kind, Line);
    EXPECT_EQ(UndoLevels(), levels + 1);

    // Bent handles, then Align: the handles are lined up again.
    Sketch->Points[1].Align = 0;
    // The handle now stands straight above the point while the other still lies along x, so the
    // two are out of line.
    Sketch->Points[1].HandleIn = {100.0f, 60.0f, -20.0f};
    Sketch->RecordEdit();
    // No refresh is called here: recording the edit has already brought the new Align value into
    // the window.
    EXPECT_FALSE(Control<QCheckBox>(w, 1004)->isChecked());
    Control<QCheckBox>(w, 1004)->click();
    EXPECT_EQ(Sketch->Points[1].Align, 1);
    // One level for the kind, one for the bent handles recorded above, one for Align.
    EXPECT_EQ(UndoLevels(), levels + 3);
}

// The keypad's minus zooms even while an edit has the focus; the main
// keyboard's types the sign. F7 typed there closes the window it is typed in.
TEST_F(ToolWindowsTest, AcceleratorsReachTheMainWindowFromThePointWindow)
{
    Start();
    MakeSketch();
    Sketch->Selected = 1;
    RefreshPointWindow();
    auto* edit = Control<QLineEdit>(DialogInfo->Window(), 1001);
    edit->setFocus();
    // The zoom before the key; the test asks only that it changes, not by how much.
    const float zoom = View->Zoom;
    QTest::keyClick(edit, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_NE(View->Zoom, zoom);
    // The keypad's minus must not reach the text as well, or the point would change along with the
    // zoom.
    EXPECT_EQ(edit->text(), QStringLiteral("100"));
    EXPECT_EQ(Sketch->Points[1].Position.x, 100.0f);

    Type(edit, "-5");
    EXPECT_EQ(Sketch->Points[1].Position.x, -5.0f);

    // The window closes while its own edit is still handling this key, so its widgets can be
    // deleted only later.
    QTest::keyClick(edit, Qt::Key_F7);
    EXPECT_EQ(DialogInfo, nullptr);
    EXPECT_FALSE(Checked(CmdWindowPoint));
    // Runs that delayed deletion now; the next line then finds no edit of the old window left
    // below the main window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(MainWindow->findChild<QLineEdit*>(QStringLiteral("id1001")), nullptr);
    MainWindow->OnCommand(CmdWindowPoint);
    ASSERT_NE(DialogInfo, nullptr);
    // The selection outlived the window, so the new one opens on the same point and its present
    // value.
    EXPECT_EQ(Control<QLineEdit>(DialogInfo->Window(), 1001)->text(), QStringLiteral("-5"));
}

TEST_F(ToolWindowsTest, ChangesElsewhereAndNewPicksShowInThePointWindow)
{
    Start();
    MakeSketch();
    Sketch->Selected = 1;
    RefreshPointWindow();
    WToolWindow* w = DialogInfo->Window();
    // A recorded change from a menu command.
    MainWindow->OnCommand(CmdFlipHorizontal);
    // The flip negates x, 100 to -100, and the window follows without a refresh from the test.
    EXPECT_EQ(Control<QLineEdit>(w, 1001)->text(), QStringLiteral("-100"));
    // A pick in the view (unrotated, one world unit per pixel).
    MainWindow->resize(800, 600);
    // Lays out and draws at the new size first, so that the transform set up below fits the view
    // the click goes to.
    MainWindow->RenderNow();
    View->Centre = {0, 0, 0};
    View->Zoom = 1;
    // Centre and Zoom take effect in Transform only through this call, so it has to come before
    // the point is projected.
    View->UpdateTransform();
    CurrentEditMode = EditSketch;
    const MPoint3 at = View->Transform.Transform(Sketch->Points[2].Position);
    WViewWidget* view = MainWindow->ViewWidget();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // As Qt does it, the held buttons include the left one at the press and none at the
        // release.
        QMouseEvent e(type, QPointF(at.x, at.y), view->mapToGlobal(QPointF(at.x, at.y)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    ASSERT_EQ(Sketch->Selected, 2);
    // Point 2 was at x 200 before the flip. The pick alone made the window change over to it.
    EXPECT_EQ(Control<QLineEdit>(w, 1001)->text(), QStringLiteral("-200"));
    EXPECT_EQ(Control<QComboBox>(w, 1000)->currentText(), QStringLiteral("Line"));
}

// ---- Element window --------------------------------------------------------

TEST_F(ToolWindowsTest, ElementWindowOpensOnLiftHill)
{
    Start();
    WToolWindow* w = DialogElement->Window();
    auto* list = Control<QComboBox>(w, 1014);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), ElementTypeCount);
    EXPECT_EQ(list->itemText(0), ToQString(ElementTypeTable[0].Name));
    // Opens on the second row of the table, not the first.
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(list->currentText(), QStringLiteral("Lift hill"));
    const WElementType& row = ElementTypeTable[1];
    // Label and value ids are paired by index: labels[i] names the number in values[i].
    const int labels[4] = {1016, 1021, 1022, 1023};
    const int values[4] = {1015, 1017, 1018, 1019};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Control<QLabel>(w, labels[i])->text(), ToQString(row.Label[i])) << i;
        auto* edit = Control<QLineEdit>(w, values[i]);
        // An empty label in the table means the type has no such value, and its edit is disabled.
        EXPECT_EQ(edit->isEnabled(), !row.Label[i].IsEmpty()) << i;
        if (!row.Label[i].IsEmpty()) {
            EXPECT_EQ(edit->text(), ToQString(MString::FromFloat(row.Default[i]))) << i;
        }
    }
    MString description = row.Description;
    // The text box gives its lines back separated by a single newline, so the table's text is
    // brought to the same form first.
    description.ReplaceNewlines(u"\n");
    EXPECT_EQ(Control<QPlainTextEdit>(w, 1026)->toPlainText(), ToQString(description));
    EXPECT_TRUE(Control<QPlainTextEdit>(w, 1026)->isReadOnly());
    EXPECT_TRUE(Control<QPushButton>(w, 1025)->isDefault());
}

// Add passes the type and the typed values: the sketch gets exactly what a
// direct AddElement with those values makes.
TEST_F(ToolWindowsTest, AddAppendsTheElementWithTheTypedValues)
{
    Start();
    WToolWindow* w = DialogElement->Window();
    // The straight line takes one value, the circular loop three, the turn
    // four; a value that is no number is passed as 0.
    struct Case
    {
        int type;
        // A null entry leaves the edit as it is; here it marks values the type does not have.
        const char* typed[4];
        float passed[4];
    };
    const Case cases[] = {
        {0, {"40", nullptr, nullptr, nullptr}, {40.0f, 0.0f, 0.0f, 0.0f}},
        {7, {"35", "12", "1", nullptr}, {35.0f, 12.0f, 1.0f, 0.0f}},
        {5, {"45", "25", "abc", "5"}, {45.0f, 25.0f, 0.0f, 5.0f}},
    };
    const int values[4] = {1015, 1017, 1018, 1019};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Empties the sketch, so that the Add button and the direct call below both start from the
        // same state.
        Sketch->PointCount = 0;
        Sketch->RecordEdit();
        // Add has to switch to EditSketch, which would not show if that mode were already set.
        CurrentEditMode = DrawFreehand;
        auto* list = Control<QComboBox>(w, 1014);
        list->setCurrentIndex(c.type);
        // Emitted by hand, since setCurrentIndex does not; this is what brings in the labels and
        // defaults of the type.
        emit list->activated(c.type);
        for (int i = 0; i < 4; ++i) {
            auto* edit = Control<QLineEdit>(w, values[i]);
            if (ElementTypeTable[c.type].Label[i].IsEmpty()) {
                // Also checks that an unused edit was emptied, so no value of the case before is
                // left in it.
                EXPECT_FALSE(edit->isEnabled());
                EXPECT_TRUE(edit->text().isEmpty());
            } else if (c.typed[i]) {
                edit->setText(QString::fromLatin1(c.typed[i]));
            }
        }
        const float* expected = c.passed;

        QTest::mouseClick(Control<QPushButton>(w, 1025), Qt::LeftButton);
        // Copied before the sketch is emptied again for the direct call.
        const std::vector<WSketchPoint> added = Points();
        EXPECT_GT(added.size(), 1u);
        EXPECT_EQ(CurrentEditMode, EditSketch);

        Sketch->PointCount = 0;
        Sketch->RecordEdit();
        // Gets the numbers Add should have read: for type 5 the text abc becomes 0 as the third
        // value.
        Element->AddElement(c.type, expected[0], expected[1], expected[2], expected[3]);
        EXPECT_TRUE(SamePoints(added, Points()));
    }
}

TEST_F(ToolWindowsTest, ChoosingATypeReplacesTheTypedValues)
{
    Start();
    WToolWindow* w = DialogElement->Window();
    auto* value = Control<QLineEdit>(w, 1015);
    // Not the default of the type chosen next, so a value left standing would be noticed.
    value->setText(QStringLiteral("777"));
    auto* list = Control<QComboBox>(w, 1014);
    list->setCurrentIndex(0);
    emit list->activated(0);
    EXPECT_EQ(value->text(), ToQString(MString::FromFloat(ElementTypeTable[0].Default[0])));
    EXPECT_EQ(Control<QLabel>(w, 1016)->text(), ToQString(ElementTypeTable[0].Label[0]));
    // A type outside the table changes nothing.
    DialogElement->ShowElementType(ElementTypeCount);
    // These are the two values just outside the table, one on either side, and both leave the list
    // on row 0.
    DialogElement->ShowElementType(-1);
    EXPECT_EQ(list->currentIndex(), 0);
}

// ---- Mode window -----------------------------------------------------------

TEST(ModeWindowPixels, WhiteSkinGivesInkAndWhiteBlackGivesFaceAndBlue)
{
    // Face 0xF0F0F0: the ink is the face at 0.95 (228) pushed on to 91. A
    // dark face 0x202020: at 0.95 it is 43, pushed on to 170.
    struct Case
    {
        uint32_t face;
        // The grey level of a skin pixel. 0 gives the face or the highlight blue, 255 the ink or
        // white, and what lies between is blended with t = s / 255.
        uint8_t s;
        // Fractions are dropped, not rounded: for s 51 the green is 122 x 0.8 + 51 = 148.6 and
        // becomes 148, or 0x94.
        uint32_t normal, highlighted;
    };
    const Case cases[] = {
        {0xF0F0F0, 0, 0xFFF0F0F0u, 0xFF007AD9u},
        {0xF0F0F0, 255, 0xFF5B5B5Bu, 0xFFFFFFFFu},
        // t = 0.2: 240 x 0.8 + 91 x 0.2; 122 x 0.8 + 51, 217 x 0.8 + 51
        {0xF0F0F0, 51, 0xFFD2D2D2u, 0xFF3394E0u},
        {0x202020, 0, 0xFF202020u, 0xFF007AD9u},
        {0x202020, 255, 0xFFAAAAAAu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.s));
        // The colours are derived from the platform's button face, so it has to be set before the
        // calls.
        FakePlatform::Get().buttonFace = c.face;
        EXPECT_EQ(WDialog_Mode::NormalPixel(c.s).Value(), c.normal);
        EXPECT_EQ(WDialog_Mode::HighlightedPixel(c.s).Value(), c.highlighted);
    }
}

TEST(ModeWindowFit, StoredPlaceOffTheScreenIsPulledBackInside)
{
    const MScreenRect screen{-100, 0, 1820, 1080};
    struct Case
    {
        // fx and fy are what the window frame adds to the width and the height.
        int left, top, fx, fy;
        int wantLeft, wantTop;
        bool moved;
    };
    const Case cases[] = {
        {10, 20, 8, 30, 10, 20, false},
        {-500, -5, 8, 30, -100, 0, true},
        {5000, 5000, 8, 30, 1820 - 8 - 65, 1080 - 30 - 193, true},
        {1820 - 8 - 64, 100, 8, 30, 1820 - 8 - 65, 100, true}, // touching the edge is one too far
        {1820 - 8 - 65, 1080 - 30 - 193, 8, 30, 1820 - 8 - 65, 1080 - 30 - 193, false},
    };
    for (const Case& c : cases) {
        int left = c.left, top = c.top;
        // left and top are changed in place, and the result tells whether either of them moved.
        EXPECT_EQ(WDialog_Mode::FitToScreen(left, top, c.fx, c.fy, screen), c.moved) << c.left << "," << c.top;
        EXPECT_EQ(left, c.wantLeft);
        EXPECT_EQ(top, c.wantTop);
    }
    // A screen smaller than the window keeps its top-left corner.
    int left = 50, top = 50;
    // The far limit would be 40 - 8 - 65 = -33, left of the screen; the near edge wins, so the
    // window starts at 0.
    EXPECT_TRUE(WDialog_Mode::FitToScreen(left, top, 8, 30, MScreenRect{0, 0, 40, 40}));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
}

TEST_F(ToolWindowsTest, ModeWindowPlacedOffTheScreenOpensInsideIt)
{
    Start();
    // Closed first, because closing stores the window's place and would overwrite the rectangle
    // set below.
    MainWindow->OnCommand(CmdWindowMode);
    ASSERT_EQ(DialogMode, nullptr);
    // Too far right and too high. Width and height of this rectangle are useless, yet the window
    // keeps its fixed size.
    Settings->WindowRect_Mode = {5000, -300, 0, 0};
    FakePlatform::Get().virtualScreen = {0, 0, 1600, 900};
    MainWindow->OnCommand(CmdWindowMode);
    ASSERT_NE(DialogMode, nullptr);
    const QRect frame = DialogMode->Window()->frameGeometry();
    EXPECT_EQ(frame.top(), 0);
    // One pixel short of the screen's right edge, as FitToScreen treats touching it as too far.
    EXPECT_EQ(frame.left() + frame.width(), 1600 - 1);
    EXPECT_EQ(DialogMode->Window()->size(), QSize(64, 192));
}

// Every icon pixel comes from its own cell of the skin file, in the normal
// and the highlighted colours.
TEST_F(ToolWindowsTest, IconsAreCutFromTheSkinCells)
{
    Start();
    ASSERT_NE(DialogMode, nullptr);
    const QImage skin(ToQString(ModeSkinPath()));
    // Three cells of 64 x 64 side by side, in the order of the icons.
    ASSERT_EQ(skin.size(), QSize(192, 64));
    int bright = 0;
    for (int cell = 0; cell < 3; ++cell) {
        // Two icons for each cell: the normal one at the even index, the highlighted one right
        // after it.
        const MImage* normal = DialogMode->Icon(2 * cell);
        const MImage* highlighted = DialogMode->Icon(2 * cell + 1);
        ASSERT_NE(normal, nullptr);
        ASSERT_NE(highlighted, nullptr);
        ASSERT_EQ(normal->Width(), 64u);
        ASSERT_EQ(normal->Type(), MPixelType::Bgr8);
        // Mismatches are counted and checked once per cell; an expectation for each pixel could
        // print thousands of lines.
        int wrong = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // The red channel alone serves as the grey level.
                const uint8_t s = uint8_t(qRed(skin.pixel(64 * cell + x, y)));
                // Tallied over all cells. A skin that is black throughout would match everywhere
                // and prove nothing about the cutting.
                bright += s == 255;
                const MColour n = MImage::PixelToColour(normal->PixelAddress(x, y), MPixelType::Bgr8);
                const MColour h = MImage::PixelToColour(highlighted->PixelAddress(x, y), MPixelType::Bgr8);
                wrong += n.Value() != WDialog_Mode::NormalPixel(s).Value();
                wrong += h.Value() != WDialog_Mode::HighlightedPixel(s).Value();
            }
        }
        EXPECT_EQ(wrong, 0) << "cell " << cell;
    }
    // The skin has a drawing in it.
    EXPECT_GT(bright, 0);
}

// A click on an icon switches the mode; the window then shows that mode's
// icon highlighted (a black skin pixel: highlight blue against the face).
TEST_F(ToolWindowsTest, IconClickSwitchesTheModeAndTheHighlightFollows)
{
    Start();
    MakeSketch();
    ASSERT_NE(DialogMode, nullptr);
    WToolWindow* w = DialogMode->Window();
    const MColour face = ButtonFaceColour(1.0f);
    // Gives the row of the highlighted icon, -1 for none and 99 for more than one. It looks at one
    // pixel near the top left of each cell, which is black in the skin.
    auto highlightedRow = [w]() {
        const QImage& frame = w->Frame();
        int row = -1;
        for (int mode = 0; mode < 3; ++mode)
            if (frame.pixel(1, 64 * mode + 1) == 0xFF007AD9u)
                row = row < 0 ? mode : 99;
        return row;
    };
    struct Case
    {
        // The rows lie at the borders of the icons: 63 is the last of the first, 64 the first of
        // the second, 128 and 191 the first and last of the third.
        int y;
        EditMode mode;
        int selectedAfter;
    };
    const Case cases[] = {
        {128, EditRoll, 1},
        {64, EditSketch, 1},
        {191, EditRoll, 1},
        {63, DrawFreehand, -1},
    };
    FakePlatform& fake = FakePlatform::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        // Selected anew for each case, since switching to freehand drawing drops the selection
        // while the other two keep it.
        Sketch->Selected = 1;
        const QPoint global = w->mapToGlobal(QPoint(10, c.y));
        // The platform's cursor is put where the mouse event happens, so both give the same
        // position.
        fake.cursorX = global.x();
        fake.cursorY = global.y();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, c.y));
        EXPECT_EQ(CurrentEditMode, c.mode);
        EXPECT_EQ(Sketch->Selected, c.selectedAfter);
        // The mode's number is also its row in the window, counted from the top.
        EXPECT_EQ(highlightedRow(), int(c.mode));
        EXPECT_TRUE(Checked(c.mode == DrawFreehand ? CmdDrawFreehand : c.mode == EditSketch ? CmdEditSketch : CmdEditRoll));
    }
    // A mode change by a command shows at once.
    MainWindow->OnCommand(CmdEditRoll);
    EXPECT_EQ(highlightedRow(), int(EditRoll));
    // The first icon is no longer highlighted, so its black skin pixel shows the plain face
    // colour, written here as an opaque pixel.
    EXPECT_EQ(w->Frame().pixel(1, 1), 0xFF000000u | (uint32_t(face.r) << 16) | (uint32_t(face.g) << 8) | face.b);
}

TEST_F(ToolWindowsTest, ModeToolTipsNameTheIcons)
{
    EXPECT_EQ(WDialog_Mode::ToolTipText(100), u"Draw freehand");
    EXPECT_EQ(WDialog_Mode::ToolTipText(101), u"Edit sketch");
    EXPECT_EQ(WDialog_Mode::ToolTipText(102), u"Edit roll");
    // An id past the three icons gives an empty text.
    EXPECT_TRUE(WDialog_Mode::ToolTipText(103).IsEmpty());
    Start();
    WToolWindow* w = DialogMode->Window();
    // Row 100 lies between 64 and 127, which is the second icon.
    QHelpEvent help(QEvent::ToolTip, QPoint(20, 100), w->mapToGlobal(QPoint(20, 100)));
    QApplication::sendEvent(w, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Edit sketch"));
    // The tip is shared by the whole application and would otherwise stay up for the next test.
    QToolTip::hideText();
}

TEST_F(ToolWindowsTest, MissingSkinSaysSoAndClicksStillSwitch)
{
    FakePlatform& fake = FakePlatform::Get();
    // Has to be set before Start, which creates the Mode window and looks for the skin in this
    // folder.
    fake.programFolder = MString::FromUtf8(MakeTestFolder("bare-program"));
    Start();
    ASSERT_NE(DialogMode, nullptr);
    // The missing skin is reported once, not for each icon.
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, u"Could not open:\n\n\"" + std::u16string((fake.programFolder + "/Media/Skins/Skin.png").View()) + u"\"");
    EXPECT_EQ(fake.messages[0].style, MessageStyle::Error);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(DialogMode->Icon(i), nullptr);
    // The empty face only.
    const MColour face = ButtonFaceColour(1.0f);
    // Row 130 lies in the third icon, where only the background is left.
    EXPECT_EQ(DialogMode->Window()->Frame().pixel(1, 130), 0xFF000000u | (uint32_t(face.r) << 16) | (uint32_t(face.g) << 8) | face.b);

    WToolWindow* w = DialogMode->Window();
    // Row 150 belongs to the third icon as well, so the click must choose EditRoll even with
    // nothing drawn there.
    const QPoint global = w->mapToGlobal(QPoint(10, 150));
    fake.cursorX = global.x();
    fake.cursorY = global.y();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 150));
    EXPECT_EQ(CurrentEditMode, EditRoll);
}

TEST_F(ToolWindowsTest, SkinOfAnotherSizeBuildsNoIconsQuietly)
{
    FakePlatform& fake = FakePlatform::Get();
    const std::string folder = MakeTestFolder("odd-program");
    std::filesystem::create_directories(folder + "/Media/Skins");
    // Two cells wide instead of three. The file itself can be read, so only its size is out of the
    // ordinary.
    QImage odd(128, 64, QImage::Format_RGB32);
    odd.fill(Qt::white);
    ASSERT_TRUE(odd.save(QString::fromStdString(folder + "/Media/Skins/Skin.png")));
    fake.programFolder = MString::FromUtf8(folder);
    Start();
    ASSERT_NE(DialogMode, nullptr);
    // Unlike a missing file, a skin of the wrong size brings up no message; the window opens
    // without icons.
    EXPECT_TRUE(fake.messages.empty());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(DialogMode->Icon(i), nullptr);
}

} // namespace

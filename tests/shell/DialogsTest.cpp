// The modal dialogs (Save sketch, Options, About) and the commands that run
// them, on the real main window offscreen; the "user" acts on each dialog as
// soon as it is up.

#include "common/canvas/MCanvas.h"
#include "common/MediaKinds.h"
#include "common/QtText.h"
#include "common/widgets/DialogHelpers.h"
#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WCommands.h"
#include "shell/WDialog_About.h"
#include "shell/WDialog_Options.h"
#include "shell/WDialog_SaveSketch.h"
#include "shell/WMainWindow.h"
#include "shell/WToolWindows.h"
#include "shell/WWebPages.h"
#include "sketch/EditMode.h"
#include "sketch/SelectFile.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"
#include "tests/support/FakePlatform.h"
#include "tools/widgets/WDialog_Arrows.h"
#include "tools/widgets/WDialog_Spaghetti.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

// Each test starts the application and shuts it down again. OnCommand blocks while a modal dialog
// is open, so whatever happens inside it must be arranged beforehand: set Settings and Sketch,
// queue the platform's answers, call WhenModal, then OnCommand, then check the results.
class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, which uses MainWindow
        // without checking it.
        ASSERT_TRUE(StartUp({QStringLiteral("quandorexis")}));
        MainWindow->resize(800, 600);
        // Cleared after the start, so that requests or messages recorded while starting do not
        // count in the tests.
        fake().Clear();
        timers = std::make_unique<QObject>();
    }
    void TearDown() override
    {
        // A timer whose dialog did not come up is still running here, and its action may refer to
        // locals of the finished test body. The timers therefore go before the shutdown can
        // process events.
        timers.reset();
        ShutDown();
    }

    static FakePlatform& fake() { return FakePlatform::Get(); }

    // Acts on the modal dialog of type T as soon as it is up. Should the
    // action leave it open, it is closed after a few seconds and the test
    // fails instead of hanging.
    template <typename T>
    void WhenModal(std::function<void(T*)> act)
    {
        // Owned by timers, so one that is still waiting at the end of the test is deleted in
        // TearDown.
        auto* timer = new QTimer(timers.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act]() {
            // The cast checks the type too: while another modal widget is active, or none, the
            // timer just tries again 10 ms later.
            if (T* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // Stopped before the action, because the action may run an event loop of its own,
                // in which the timer would start it a second time.
                timer->stop();
                act(d);
                if (d->isVisible()) {
                    // The dialog is the context object of this shot: if it is destroyed within the
                    // three seconds, Qt drops the call and d is not used after its end.
                    QTimer::singleShot(3000, d, [d] {
                        ADD_FAILURE() << "the dialog was left open";
                        d->done(0);
                    });
                }
            }
        });
        timer->start(10);
    }

    // Curves of straight segments, each of two or more points.
    void SetCurves(std::initializer_list<std::initializer_list<MPoint3>> curves)
    {
        Sketch->PointCount = 0;
        // ASSERT leaves this helper only, not the calling test. The capacity of 100 bounds the
        // points of all curves together, as the loop below does not check it.
        ASSERT_TRUE(Sketch->EnsureCapacity(100));
        for (const auto& curve : curves) {
            bool first = true;
            for (const MPoint3& p : curve) {
                WSketchPoint& q = Sketch->Points[Sketch->PointCount++];
                // The slot may hold a point of an earlier curve, so it is reset as a whole before
                // its fields are filled in.
                q = WSketchPoint();
                // Move begins a curve and Line continues it: two curves of three and two points
                // are stored as Move, Line, Line, Move, Line. With both handles on the position
                // the segments stay straight.
                q.Kind = first ? Move : Line;
                q.Position = q.HandleIn = q.HandleOut = p;
                q.Roll = {0, 0, 1};
                first = false;
            }
        }
        // Called once, after the last point is in place. The tests of cancelled saves then expect
        // the sketch to count as modified.
        Sketch->RecordEdit();
    }

    // Queues one accepted answer for the next file dialog. Tests that want the user to cancel
    // queue nothing.
    static void AnswerFile(const std::string& path)
    {
        MFileDialogAnswer answer;
        answer.accepted = true;
        answer.path = MString::FromUtf8(path);
        fake().fileDialogAnswers.push_back(answer);
    }

    template <typename T = QWidget>
    static T* Item(QWidget* dialog, int id)
    {
        // Null when the id is unknown or the control is of another type. That is reported as a
        // failure but does not end the test, so Click and Type check the pointer before using it.
        T* item = qobject_cast<T*>(GetDlgItem(dialog, id));
        EXPECT_NE(item, nullptr) << id;
        return item;
    }
    static void Click(QWidget* dialog, int id)
    {
        // QAbstractButton covers push buttons and check boxes alike. As with a real mouse, click()
        // does nothing on a disabled one.
        if (auto* b = Item<QAbstractButton>(dialog, id))
            b->click();
    }
    static void Type(QWidget* dialog, int id, const char16_t* text)
    {
        // setText sends no key events, so text that a number edit would refuse from the keyboard,
        // such as "x96", still arrives.
        if (auto* e = Item<QLineEdit>(dialog, id))
            e->setText(QString::fromUtf16(text));
    }

    std::unique_ptr<QObject> timers;
};

// --- Save sketch ----------------------------------------------------------------

constexpr int IdSolid = 1046, IdRoll = 1047, IdCentre = 1048, IdNormalize = 1052;
// These ids hold within the Save sketch dialog only; the Options dialog uses some of the same
// numbers for other controls.
constexpr int IdMaxLines = 1051, IdSmooth = 1049, IdTrees = 1050;
constexpr int IdLogo = 1042, IdText = 1040, IdCoaster1 = 1039, IdCoaster3 = 1037, IdTunnel = 1043;

TEST_F(DialogsTest, SaveSketchEnableRules)
{
    const std::initializer_list<MPoint3> a = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    const std::initializer_list<MPoint3> b = {{50, 0, 0}, {60, 0, 0}};
    // Each row stores its settings, builds the dialog from them, replays the clicks and compares
    // the boxes. The dialog is not shown: its constructor must already have applied the rules to
    // the stored values.
    struct Case
    {
        const char* name;
        int curves;
        bool solid, roll, centre, normalize;
        unsigned templates; // bit i: Template[i]
        // Clicks in order; a negative id ticks that box without a click
        // (a state the rules cannot make themselves).
        std::vector<int> clicks;
        // Nine bits for nine shows: 0x1FF is all of them, 0x1FE all but show 0, and 0x003 shows 0
        // and 1 alone. In the row with two curves all nine templates are stored, and only the two
        // that stay enabled remain ticked.
        unsigned enabled, ticked; // bit i: show box i
        // The two size boxes follow the rides: ticking IdCoaster1 clears both, while IdTunnel
        // leaves them as they were.
        bool centreAfter, normalizeAfter;
    } cases[] = {
        {"one curve with roll enables every show", 1, true, true, true, true, 0, {}, 0x1FF, 0, true, true},
        {"two curves: the track shows and Tunnel are off, even with Roll", 2, true, true, true, true, 0x1FF, {}, 0x003,
         0x003, false, false},
        {"no curve at all", 0, true, true, true, true, 0x100, {}, 0x003, 0, true, true},
        {"Solid cleared: Spinning logo off and cleared", 1, true, false, true, true, 0x001, {IdSolid}, 0x002, 0, true,
         true},
        {"Solid ticked again: Spinning logo on, still cleared", 1, true, false, true, true, 0x001, {IdSolid, IdSolid},
         0x003, 0, true, true},
        {"Roller coaster 1st person clears Centre and Normalize size", 1, false, true, true, true, 0, {IdCoaster1}, 0x1FE,
         0x004, false, false},
        {"Tunnel does not", 1, false, true, true, true, 0, {IdTunnel}, 0x1FE, 0x100, true, true},
        {"Centre cannot be ticked beside a ride", 1, false, true, false, false, 0, {IdCoaster3, IdCentre}, 0x1FE, 0x008,
         false, false},
        {"Roll cleared under a ride: the ride and Centre again", 1, false, true, false, false, 0x008,
         {-IdCentre, -IdNormalize, IdRoll}, 0x002, 0, false, false},
        {"Handwritten text is always there", 2, false, false, true, true, 0x002, {IdText, IdText}, 0x002, 0x002, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without points no curve is left. The sketch keeps its contents from one row to the next,
        // so every row sets them anew.
        if (c.curves == 0)
            Sketch->PointCount = 0;
        else if (c.curves == 1)
            SetCurves({a});
        else
            SetCurves({a, b});
        Settings->SaveSolid = c.solid;
        Settings->SaveRoll = c.roll;
        Settings->SaveCentre = c.centre;
        Settings->SaveNormalizeSize = c.normalize;
        // Unpacks the mask into the settings: 0x008 sets Template[3], 0x100 sets Template[8].
        for (int i = 0; i < 9; ++i)
            Settings->Template[i] = (c.templates >> i) & 1;
        WDialog_SaveSketch dialog(MainWindow);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quandorexis - Save sketch"));
        for (int id : c.clicks) {
            // setChecked works on a disabled box as well and sends no clicked signal, so the row
            // can start from a combination that clicking could not reach.
            if (id < 0)
                Item<QCheckBox>(&dialog, -id)->setChecked(true);
            else
                Click(&dialog, id);
        }
        for (int i = 0; i < 9; ++i) {
            // ShowBoxIds links a bit to its box: ticking IdCoaster3 must give 0x008, so entry 3 is
            // that box.
            QCheckBox* box = Item<QCheckBox>(&dialog, WDialog_SaveSketch::ShowBoxIds[i]);
            EXPECT_EQ(box->isEnabled(), bool((c.enabled >> i) & 1)) << "show " << i;
            EXPECT_EQ(box->isChecked(), bool((c.ticked >> i) & 1)) << "show " << i;
        }
        EXPECT_EQ(Item<QCheckBox>(&dialog, IdCentre)->isChecked(), c.centreAfter);
        EXPECT_EQ(Item<QCheckBox>(&dialog, IdNormalize)->isChecked(), c.normalizeAfter);
        // The smoothing and tree choices depend on neither the curves nor the ticked shows.
        EXPECT_TRUE(Item(&dialog, IdSmooth)->isEnabled());
        EXPECT_TRUE(Item(&dialog, IdTrees)->isEnabled());
        // Nothing reaches the settings without OK.
        EXPECT_EQ(Settings->SaveSolid, c.solid);
        // The dialog is destroyed without OK, so its cleared boxes must not have reached Settings.
        EXPECT_EQ(Settings->SaveCentre, c.centre);
    }
}

TEST_F(DialogsTest, SaveSketchOpensWithTheStoredChoices)
{
    struct Case
    {
        // A stored index outside the eight entries is moved to the nearest one: 12 selects 7 and
        // -3 selects 0.
        int treeType;
        int selected;
    } cases[] = {{0, 0}, {5, 5}, {7, 7}, {12, 7}, {-3, 0}};
    for (const Case& c : cases) {
        Settings->TreeType = c.treeType;
        Settings->Smooth = 0;
        Settings->MaxLinesPerCurve = 0;
        WDialog_SaveSketch dialog(MainWindow);
        QComboBox* trees = Item<QComboBox>(&dialog, IdTrees);
        ASSERT_EQ(trees->count(), 8);
        EXPECT_EQ(trees->itemText(0), QStringLiteral("Abstract"));
        EXPECT_EQ(trees->itemText(7), QStringLiteral("Spruce"));
        EXPECT_EQ(trees->currentIndex(), c.selected) << c.treeType;
        // A zero is shown as "0" here, whereas the grid size in Options leaves its field empty.
        EXPECT_EQ(Item<QLineEdit>(&dialog, IdSmooth)->text(), QStringLiteral("0"));
        EXPECT_EQ(Item<QLineEdit>(&dialog, IdMaxLines)->text(), QStringLiteral("0"));
    }
}

TEST_F(DialogsTest, SaveAsStoresTheChoicesOnOkAndWritesTheFile)
{
    // Three points in one curve: enough for the dialog to open, and the count that the window
    // title repeats below.
    SetCurves({{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}});
    Settings->SaveSolid = false;
    Settings->SaveRoll = false;
    Settings->Smooth = 200;
    const std::string path = MakeTestFolder("saveas") + "/Ride.eps";
    // The handwritten-text show ticked below needs its template.
    const std::string templates = fake().programFolder.ToUtf8() + "/Media/Templates";
    std::filesystem::create_directories(templates);
    WriteBytes(templates + "/HandwrittenText.gq", "[EPS]");
    // Queued before the command runs, because the file dialog follows OK within the same OnCommand
    // call.
    AnswerFile(path);
    WhenModal<WDialog_SaveSketch>([](WDialog_SaveSketch* d) {
        Click(d, IdRoll);
        Click(d, IdText);
        Type(d, IdSmooth, u"5000");
        Type(d, IdMaxLines, u"0");
        Item<QComboBox>(d, IdTrees)->setCurrentIndex(3);
        // In these dialogs id 1 is the OK button and id 2 is Cancel.
        Click(d, 1);
    });
    MainWindow->OnCommand(CmdSaveAs);

    EXPECT_TRUE(Settings->SaveRoll);
    // This box was not clicked, so OK must store it unchanged beside the ones that were.
    EXPECT_FALSE(Settings->SaveSolid);
    EXPECT_TRUE(Settings->Template[1]);
    EXPECT_FALSE(Settings->Template[0]);
    // The typed 5000 is limited to 1000, while the 0 typed for the line count is stored as it is.
    EXPECT_EQ(Settings->Smooth, 1000);
    EXPECT_EQ(Settings->MaxLinesPerCurve, 0);
    EXPECT_EQ(Settings->TreeType, 3);
    ASSERT_EQ(fake().fileDialogRequests.size(), 1u);
    EXPECT_EQ(fake().fileDialogRequests[0].title, u"Save sketch");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(CurrentSketchPath.ToUtf8(), path);
    EXPECT_FALSE(Sketch->Modified);
    EXPECT_EQ(MainWindow->windowTitle(), QStringLiteral("Quandorexis - Ride.eps (3 points) [DRAW FREEHAND]"));
    EXPECT_TRUE(fake().messages.empty());
    // The show is written beside the sketch: dropping the four characters of ".eps" leaves "Ride",
    // so the file is "Ride_HandwrittenText.gq".
    EXPECT_TRUE(std::filesystem::exists(path.substr(0, path.size() - 4) + "_HandwrittenText.gq"));
}

TEST_F(DialogsTest, SaveAsCancelledStoresNothingAndAsksNoFileName)
{
    SetCurves({{{0, 0, 0}, {100, 0, 0}}});
    Settings->SaveSolid = true;
    Settings->Smooth = 200;
    // Template[1] is the show that IdText ticks, so the click below would turn it on if Cancel
    // stored anything.
    Settings->Template[1] = false;
    WhenModal<WDialog_SaveSketch>([](WDialog_SaveSketch* d) {
        Click(d, IdSolid);
        Click(d, IdText);
        Type(d, IdSmooth, u"7");
        Click(d, 2);
    });
    MainWindow->OnCommand(CmdSaveAs);
    EXPECT_TRUE(Settings->SaveSolid);
    EXPECT_FALSE(Settings->Template[1]);
    EXPECT_EQ(Settings->Smooth, 200);
    // Cancel ends the command before a file name is asked for.
    EXPECT_TRUE(fake().fileDialogRequests.empty());
    EXPECT_TRUE(CurrentSketchPath.IsEmpty());
    EXPECT_TRUE(Sketch->Modified);

    // The close button is a Cancel too.
    WhenModal<WDialog_SaveSketch>([](WDialog_SaveSketch* d) {
        // SaveSolid is still true, so this click clears the box; a close that stored the choices
        // would turn the setting off.
        Click(d, IdSolid);
        d->close();
    });
    MainWindow->OnCommand(CmdSaveAs);
    EXPECT_TRUE(Settings->SaveSolid);
    EXPECT_TRUE(fake().fileDialogRequests.empty());
}

TEST_F(DialogsTest, SaveAsOfAnEmptySketchSaysSoAndShowsNoDialog)
{
    bool dialogShown = false;
    // This action is expected not to run. Should the dialog come up after all, reject() closes it
    // at once and the test fails without hanging.
    WhenModal<WDialog_SaveSketch>([&](WDialog_SaveSketch* d) {
        dialogShown = true;
        d->reject();
    });
    MainWindow->OnCommand(CmdSaveAs);
    ASSERT_EQ(fake().messages.size(), 1u);
    EXPECT_EQ(fake().messages[0].text, u"The sketch is empty");
    EXPECT_EQ(fake().messages[0].style, MessageStyle::Error);
    // Gives the 10 ms timer several more chances to fire, which also catches a dialog that comes
    // up after the command has returned.
    QTest::qWait(50);
    EXPECT_FALSE(dialogShown);
}

TEST_F(DialogsTest, SaveAsWithTheFileDialogCancelledKeepsThePath)
{
    SetCurves({{{0, 0, 0}, {100, 0, 0}}});
    CurrentSketchPath = MString(u"/somewhere/Old.eps");
    // No file answer is queued, so OK here is followed by a cancelled file dialog.
    WhenModal<WDialog_SaveSketch>([](WDialog_SaveSketch* d) { Click(d, 1); });
    MainWindow->OnCommand(CmdSaveAs);
    EXPECT_EQ(fake().fileDialogRequests.size(), 1u);
    // The file dialog is offered the name of the current sketch without its folder; the file
    // itself need not exist.
    EXPECT_EQ(fake().fileDialogRequests[0].fileName, u"Old.eps");
    EXPECT_EQ(CurrentSketchPath, u"/somewhere/Old.eps");
    EXPECT_TRUE(Sketch->Modified);
}

// --- Options ----------------------------------------------------------------------

constexpr int IdPen = 1033, IdPoint = 1034, IdGrid = 1038, IdDisplay = 1039, IdHelp = 1048;
// Ids are unique only within one dialog: 1039 and 1048 are IdDisplay and IdHelp here, but
// IdCoaster1 and IdCentre in Save sketch.
constexpr int IdTracer = 1026, IdBrowse = 1027, IdReset = 1032;

// Parsing needs no application, so this test does without the fixture.
TEST(DisplaySizeTest, TypedAndPastedForms)
{
    struct Case
    {
        // Percent signs are dropped wherever they stand. A small x starts a hex number, a capital
        // X does not. Reading stops at the first character that is no digit: "x1G" gives 16 and
        // "12ab" gives 12. Of sixteen digits the first fifteen count, so the 9 at the end is lost
        // and 0 remains.
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"150", 150}, {u"150%", 150}, {u"%1%5%0", 150}, {u"x96", 150}, {u"x96%", 150}, {u"xFF", 255},
        {u"xff", 255}, {u"x1G", 16},   {u"x", 0},        {u"", 0},      {u"%", 0},      {u"0", 0},
        {u"  75", 75}, {u"-20", -20},  {u"12ab", 12},    {u"X96", 0},   {u"0000000000000009", 0},
        // Hex text longer than eight digits wraps, never overflows.
        {u"x100000000", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDisplaySize(MString(c.text)), c.value) << MString(c.text).ToUtf8();
}

TEST_F(DialogsTest, OptionsOkStoresTheLimitedValues)
{
    struct Case
    {
        const char16_t *pen, *point, *grid, *display;
        // The pen is held to 1..10 and the point to 1..20, so 0 and 25 become 1 and 10, and 0 and
        // 21 become 1 and 20. An empty pen field also becomes 1. The grid may be 0, and "x96" is
        // read as hex: 9 * 16 + 6 = 150.
        int32_t penSize, pointSize, gridSize, displaySize;
    } cases[] = {
        {u"0", u"0", u"10", u"150", 1, 1, 10, 150},
        {u"25", u"21", u"0", u"x96", 10, 20, 0, 150},
        {u"3", u"7", u"250", u"", 3, 7, 250, 0},
        {u"", u"20", u"5", u"80%", 1, 20, 5, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MString(c.display).ToUtf8());
        WhenModal<WDialog_Options>([&c](WDialog_Options* d) {
            Type(d, IdPen, c.pen);
            Type(d, IdPoint, c.point);
            Type(d, IdGrid, c.grid);
            Type(d, IdDisplay, c.display);
            // Clicks toggle the box and the setting carries over from row to row, so the expected
            // value is the opposite of what was stored before this run.
            Click(d, IdHelp);
            Type(d, IdTracer, u"/no/check/here");
            Click(d, 1);
        });
        const bool help = Settings->ShowHelpTexts;
        MainWindow->OnCommand(CmdOptions);
        EXPECT_EQ(Settings->PenSize, c.penSize);
        EXPECT_EQ(Settings->PointSize, c.pointSize);
        EXPECT_EQ(Settings->GridSize, c.gridSize);
        EXPECT_EQ(Settings->DisplaySize, c.displaySize);
        EXPECT_EQ(Settings->ShowHelpTexts, !help);
        // A typed tracer is stored as it is; the trace command checks it.
        EXPECT_EQ(Settings->ExternalTracer, u"/no/check/here");
    }
    // No row may raise a message, even though the tracer's path does not exist.
    EXPECT_TRUE(fake().messages.empty());
}

TEST_F(DialogsTest, OptionsOpensWithTheSettings)
{
    // The fields are filled when the dialog is constructed, so the settings must be in place
    // before it.
    Settings->PenSize = 4;
    Settings->GridSize = 0;
    Settings->DisplaySize = 125;
    Settings->ExternalTracer = MString(u"/usr/bin/potrace");
    WDialog_Options dialog(MainWindow);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quandorexis - Options"));
    EXPECT_EQ(Item<QLineEdit>(&dialog, IdPen)->text(), QStringLiteral("4"));
    EXPECT_EQ(Item<QLineEdit>(&dialog, IdGrid)->text(), QString()); // no zero shown
    // The display size is shown with a percent sign; reading drops it again, as the "80%" stored
    // as 80 shows.
    EXPECT_EQ(Item<QLineEdit>(&dialog, IdDisplay)->text(), QStringLiteral("125%"));
    EXPECT_EQ(Item<QLineEdit>(&dialog, IdTracer)->text(), QStringLiteral("/usr/bin/potrace"));
}

TEST_F(DialogsTest, OptionsSwatchesSitBesideTheirLabelsAndShowTheWorkingColours)
{
    WDialog_Options dialog(MainWindow);
    dialog.show();
    QImage shot = dialog.grab().toImage();
    // The order is that of the swatch indexes. The tests below rely on it too: 0 is the
    // background, 1 the grid, 3 the sketch and 5 the roll colour.
    const MColour expected[7] = {Settings->ColourBackground, Settings->ColourGrid,  Settings->ColourInfo,
                                 Settings->ColourSketch,     Settings->ColourBezier, Settings->ColourRoll,
                                 Settings->ColourGhost};
    for (int j = 0; j < 7; ++j) {
        const QRect label = GetDlgItem(&dialog, WDialog_Options::ColourLabelIds[j])->geometry();
        const MRect r = dialog.SwatchRect(j);
        // MRect's right edge lies one past the last pixel, hence x() + width(); QRect's own
        // right() would be one less.
        EXPECT_EQ(r.left, label.x() + label.width());
        EXPECT_EQ(r.top, label.y());
        EXPECT_EQ(r.bottom, label.y() + label.height());
        // The swatch is a square as high as its label.
        EXPECT_EQ(r.right - r.left, r.bottom - r.top);
        // Sampled in the middle, away from a border that may be drawn around the swatch.
        const QColor shown = shot.pixelColor((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_EQ(shown.rgb(), QColor(expected[j].r, expected[j].g, expected[j].b).rgb()) << j;
    }
    // Index 7 is one past the last swatch and gives an empty rectangle.
    EXPECT_TRUE(dialog.SwatchRect(7).IsEmpty());
}

TEST_F(DialogsTest, OptionsColourChosenOnASwatchIsStoredOnlyByOk)
{
    const MColour background = Settings->ColourBackground;
    const MColour roll = Settings->ColourRoll;
    // Cancel drops the chosen colour.
    fake().pickedColours.push_back(0x00123456u);
    WhenModal<WDialog_Options>([](WDialog_Options* d) {
        const MRect r = d->SwatchRect(0);
        // The click opens the colour chooser, which answers with the colour queued above.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        // The picked value has an alpha of 0; the dialog keeps the colour parts and makes it
        // opaque.
        EXPECT_EQ(d->WorkingColour(0).Value(), 0xFF123456u);
        Click(d, 2);
    });
    MainWindow->OnCommand(CmdOptions);
    ASSERT_EQ(fake().colourRequests.size(), 1u);
    // The chooser must start from the colour in use. The mask leaves out the top byte, as the
    // alpha does not matter to it.
    EXPECT_EQ(fake().colourRequests[0] & 0xFFFFFFu, background.Value() & 0xFFFFFFu);
    EXPECT_EQ(Settings->ColourBackground, background);

    // OK keeps it, opaque; a cancelled chooser changes nothing; a click
    // beside the swatches opens none.
    fake().pickedColours.push_back(0x7F0A0B0Cu);
    WhenModal<WDialog_Options>([](WDialog_Options* d) {
        const MRect r = d->SwatchRect(5);
        // The first and last pixel of the swatch both count as inside. One colour is queued, so
        // this click takes it and the next one finds the chooser cancelled.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(r.left, r.top));
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(r.right - 1, r.bottom - 1)); // cancelled
        // The right edge is exclusive: x = r.right is already beside the swatch, just as r.left -
        // 1 is.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(r.right, r.top));
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(r.left - 1, r.top));
        Click(d, 1);
    });
    MainWindow->OnCommand(CmdOptions);
    // One request comes from the cancelled dialog above and two from the clicks inside the swatch;
    // the two clicks beside it add none.
    EXPECT_EQ(fake().colourRequests.size(), 3u);
    EXPECT_EQ(Settings->ColourRoll.Value(), 0xFF0A0B0Cu);
    EXPECT_NE(Settings->ColourRoll, roll);
    EXPECT_EQ(Settings->ColourBackground, background);
}

TEST_F(DialogsTest, OptionsClickOnTheWindowReachesASwatchInsideTheColoursBox)
{
    // Delivered to the window, found by Qt under the mouse (the "Colours"
    // group box or the swatch surface above it) and passed up from there.
    fake().pickedColours.push_back(0x00112233u);
    bool throughChild = false;
    WhenModal<WDialog_Options>([&throughChild](WDialog_Options* d) {
        const MRect r = d->SwatchRect(3);
        const QPoint middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        QWidget* under = d->childAt(middle);
        // Shows that a child really covers the point. Without one the click would go straight to
        // the dialog, and passing it up would not be tested.
        throughChild = under && under != d;
        // Sent to the native window, so Qt itself picks the widget under the mouse. Clicking on d
        // directly, as the test above does, would skip that step.
        QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {}, middle);
        Click(d, 1);
    });
    MainWindow->OnCommand(CmdOptions);
    EXPECT_TRUE(throughChild);
    ASSERT_EQ(fake().colourRequests.size(), 1u);
    EXPECT_EQ(Settings->ColourSketch.Value(), 0xFF112233u);
}

TEST_F(DialogsTest, OptionsResetAllHoldsEvenAfterCancel)
{
    // Moves settings of several kinds away from their defaults, so that the reset shows in each of
    // them.
    Settings->PenSize = 7;
    Settings->DisplaySize = 300;
    Settings->ColourGrid = MColour(0xFF010203u);
    Settings->ShowWindow_Point = false;
    Settings->Template[4] = true;
    Settings->ExternalTracer = MString(u"/usr/bin/potrace");
    WhenModal<WDialog_Options>([](WDialog_Options* d) {
        // Typed before the reset and not stored; the final point size of 8 proves that this 9 went
        // nowhere.
        Type(d, IdPoint, u"9");
        Click(d, IdReset);
        // The reset refills the open dialog too, so OK after it would not write the old values
        // back.
        EXPECT_EQ(Item<QLineEdit>(d, IdPen)->text(), QStringLiteral("2"));
        EXPECT_EQ(Item<QLineEdit>(d, IdDisplay)->text(), QStringLiteral("100%"));
        EXPECT_EQ(Item<QLineEdit>(d, IdTracer)->text(), QString());
        // The working colour is reloaded from Settings as well; otherwise it would still be
        // 0xFF010203.
        EXPECT_EQ(d->WorkingColour(1), Settings->ColourGrid);
        Click(d, 2);
    });
    MainWindow->OnCommand(CmdOptions);
    // The defaults, the typed point size dropped with the Cancel.
    EXPECT_EQ(Settings->PenSize, 2);
    // Cancel can drop what was typed but not the reset, which writes to Settings at the moment of
    // the click.
    EXPECT_EQ(Settings->PointSize, 8);
    EXPECT_EQ(Settings->DisplaySize, 100);
    EXPECT_EQ(Settings->ColourGrid.Value(), 0xFF3C3C3Cu);
    EXPECT_TRUE(Settings->ShowWindow_Point);
    EXPECT_FALSE(Settings->Template[4]);
    EXPECT_TRUE(Settings->ExternalTracer.IsEmpty());
}

TEST_F(DialogsTest, OptionsBrowseAcceptsOnlyTheKnownTracer)
{
    struct Case
    {
        const char* path;
        bool accepted;
        // The check looks at the file name without its folder and ignores case: "Potrace.EXE" and
        // "potrace" pass. "potrace.exe.bak" fails, so the name must match to its end.
        const char16_t* name; // as the message names it
    } cases[] = {
        {"/opt/tools/Potrace.EXE", true, nullptr},
        {"/usr/bin/potrace", true, nullptr},
        {"/usr/bin/inkscape", false, u"inkscape"},
        {"/opt/tools/potrace.exe.bak", false, u"potrace.exe.bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The request and message counts below are per row, so the records of the previous row
        // have to go.
        fake().Clear();
        // A recognisable old value: a refused file must leave it in the field, and Cancel must
        // leave it in the settings.
        Settings->ExternalTracer = MString(u"/before");
        AnswerFile(c.path);
        QString shown;
        WhenModal<WDialog_Options>([&shown](WDialog_Options* d) {
            Click(d, IdBrowse);
            // Read while the dialog is open, because Cancel then discards the field.
            shown = Item<QLineEdit>(d, IdTracer)->text();
            Click(d, 2);
        });
        MainWindow->OnCommand(CmdOptions);
        ASSERT_EQ(fake().fileDialogRequests.size(), 1u);
        EXPECT_EQ(fake().fileDialogRequests[0].title, u"Select executable");
        // Only OK stores the field.
        EXPECT_EQ(Settings->ExternalTracer, u"/before");
        if (c.accepted) {
            EXPECT_EQ(shown, QString::fromUtf8(c.path));
            EXPECT_TRUE(fake().messages.empty());
        } else {
            EXPECT_EQ(shown, QStringLiteral("/before"));
            ASSERT_EQ(fake().messages.size(), 1u);
            EXPECT_EQ(fake().messages[0].style, MessageStyle::Error);
            // The message names the refused file without its folder, then adds the fixed sentence
            // and the help page.
            EXPECT_EQ(fake().messages[0].text, std::u16string(c.name) +
                                                   u" is not a known external tracer.\n\nFor more info visit:\n" +
                                                   ExternalTracerHelpPage);
        }
    }
    // A cancelled file dialog changes nothing.
    fake().Clear();
    WhenModal<WDialog_Options>([](WDialog_Options* d) {
        Click(d, IdBrowse);
        // OK stores the field, which must still hold "/before" after the cancelled file dialog.
        Click(d, 1);
    });
    MainWindow->OnCommand(CmdOptions);
    EXPECT_TRUE(fake().messages.empty());
    EXPECT_EQ(Settings->ExternalTracer, u"/before");
}

TEST_F(DialogsTest, OptionsSetsTheCanvasScaleWhicheverButtonEndsIt)
{
    struct Case
    {
        int32_t before;        // DisplaySize when the dialog opens
        const char16_t* typed; // null: left as shown
        int button;
        // The scale is 100 divided by the display size: 200 gives 0.5 and "x96", which is 150,
        // gives 0.667. In the row with 125, Cancel ignores the typed 50 and 100 / 125 = 0.8
        // applies. The comparison is exact, so the expected value is divided as double and then
        // narrowed.
        float scale;           // expected afterwards; the canvas starts at 1
    } cases[] = {
        {100, u"200", 1, 0.5f},
        {100, u"x96", 1, float(100.0 / 150.0)},
        {125, u"50", 2, 0.8f},      // Cancel: the current display size still applies
        {100, u"0", 1, 1.0f},       // 0 keeps the scale
        {0, nullptr, 2, 1.0f},
        {300, nullptr, IdReset, 1.0f}, // Reset all and Cancel: the default 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Builds a known start: without a canvas and with a size of 100, the next frame makes one
        // of scale 1.
        ReleaseMainCanvas();
        Settings->DisplaySize = 100;
        MainWindow->RenderNow();
        ASSERT_NE(MainCanvas, nullptr);
        ASSERT_EQ(MainCanvas->Scale(), 1.0f);
        // Changed behind the canvas's back, with no frame drawn in between, so the scale is still
        // 1 when the dialog opens and a change afterwards comes from the dialog.
        Settings->DisplaySize = c.before;
        WhenModal<WDialog_Options>([&c](WDialog_Options* d) {
            if (c.typed)
                Type(d, IdDisplay, c.typed);
            if (c.button == IdReset) {
                // The reset leaves the dialog open, so Cancel has to end it.
                Click(d, IdReset);
                Click(d, 2);
            } else {
                Click(d, c.button);
            }
        });
        MainWindow->OnCommand(CmdOptions);
        EXPECT_EQ(MainCanvas->Scale(), c.scale);
    }
    // Before the first frame there is no canvas: nothing to scale, no crash.
    // (A busy machine may draw a frame while the dialog is open, for a
    // redraw asked for before or by the command: that canvas is made at the
    // display size already set.) The next frame draws at the new size.
    QTest::qWait(50);
    // Released after the wait, so that redraws still pending from the loop are done and do not
    // make the canvas anew right away.
    ReleaseMainCanvas();
    Settings->DisplaySize = 150;
    WhenModal<WDialog_Options>([](WDialog_Options* d) { Click(d, 1); });
    MainWindow->OnCommand(CmdOptions);
    // Both outcomes are allowed here; a canvas made in the meantime must have the new scale.
    if (MainCanvas) {
        EXPECT_EQ(MainCanvas->Scale(), float(100.0 / 150.0));
    }
    MainWindow->RenderNow();
    ASSERT_NE(MainCanvas, nullptr);
    EXPECT_EQ(MainCanvas->Scale(), float(100.0 / 150.0));
}

// Where the frame drew the sketch's ink (red on black) inside a part of it:
// the red pixels' box; an empty box when there are none.
QRect InkBox(const QImage& frame, const QRect& part)
{
    // A default QRect is null, and uniting it with a pixel gives just that pixel, so the first hit
    // needs no special case.
    QRect box;
    // QRect's bottom() and right() are the last row and column inside, hence <= in both loops.
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb c = frame.pixel(x, y);
            // Accepts the darker red of smoothed edges but no grey: (40, 0, 0) counts, (40, 40,
            // 40) does not.
            if (qRed(c) > 20 && qGreen(c) < qRed(c) / 4 && qBlue(c) < qRed(c) / 4)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

TEST_F(DialogsTest, PointIsHitWhereItIsDrawnAtEveryDisplaySize)
{
    // Only the sketch is drawn in red; the view, grid and texts are black.
    Settings->ColourBackground = Settings->ColourGrid = Settings->ColourInfo = MColour(0xFF000000u);
    Settings->ColourSketch = Settings->ColourBezier = MColour(0xFFFF0000u);
    Settings->PointSize = 5;
    // Two lone Move points, right below and left above the centre: their
    // markers are the only ink.
    Sketch->PointCount = 0;
    ASSERT_TRUE(Sketch->EnsureCapacity(2));
    // The sketch's y axis points up and the screen's down, so y = -10 lies below the centre. The
    // point at the lower right is stored first and has index 0.
    for (const MPoint3& at : {MPoint3{20, -10, 0}, MPoint3{-20, 10, 0}}) {
        WSketchPoint& p = Sketch->Points[Sketch->PointCount++];
        p = WSketchPoint();
        p.Kind = Move;
        p.Position = p.HandleIn = p.HandleOut = at;
        p.Roll = {0, 0, 1};
    }
    // Clicks must select points rather than draw, which is the mode after the start.
    CurrentEditMode = EditSketch;
    MainWindow->show();

    struct Case
    {
        int size;
        bool throughOptions; // the dialog rescales the canvas that exists
    };
    // The first four rows make a new canvas at the given size, the last four rescale an existing
    // one through Options. Their order, 50 after 300 and then 150, 300 and 100, makes every one of
    // those a real change of scale.
    const Case cases[] = {{50, false}, {100, false}, {150, false}, {300, false},
                          {50, true},  {150, true},  {300, true},  {100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "%" << (c.throughOptions ? " set in Options" : ""));
        if (c.throughOptions) {
            MainWindow->RenderNow(); // the canvas exists before the dialog
            // Builds the text as a user would type it, for example "150%".
            const std::u16string text = std::u16string(MString::FromInt(c.size).View()) + u"%";
            WhenModal<WDialog_Options>([&text](WDialog_Options* d) {
                Type(d, IdDisplay, text.c_str());
                Click(d, 1);
            });
            MainWindow->OnCommand(CmdOptions);
        } else {
            Settings->DisplaySize = c.size;
            ReleaseMainCanvas(); // the next frame makes it with this size
        }
        ASSERT_EQ(Settings->DisplaySize, c.size);
        // The clicks of the previous row may have changed the view and the selection, and the
        // expected positions hold for a reset view only.
        View->Reset();
        Sketch->Selected = -1;
        MainWindow->RenderNow();
        ASSERT_NE(MainCanvasImage(), nullptr);
        const QImage frame = *MainCanvasImage();
        // The view keeps its centre in the middle of the window.
        const QPoint middle(frame.width() / 2, frame.height() / 2);
        // Searches the lower right quarter alone, so the second marker at the upper left does not
        // widen the box.
        const QRect ink = InkBox(frame, QRect(middle, frame.rect().bottomRight()));
        ASSERT_FALSE(ink.isEmpty());
        const float unitsPerPixel = float(c.size) / 100.0f;
        // After the reset 0.2 sketch units make one pixel at 100%: x = 20 lies 100 pixels right of
        // the middle and y = -10 lies 50 below. At 50% the offsets double to 200 and 100; at 300%
        // they shrink to about 33 and 17. Two pixels are allowed for rounding.
        EXPECT_NEAR(ink.center().x(), middle.x() + 20 / 0.2f / unitsPerPixel, 2.0);
        EXPECT_NEAR(ink.center().y(), middle.y() + 10 / 0.2f / unitsPerPixel, 2.0);

        // A real click where the marker was drawn selects the point; a click
        // where it would lie at 100% does not (unless that is the same place).
        QWidget* view = MainWindow->ViewWidget();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, ink.center());
        EXPECT_EQ(Sketch->Selected, 0);
        if (c.size != 100) {
            // Cleared first, so that a wrong hit would show as 0 instead of passing for the
            // earlier selection.
            Sketch->Selected = -1;
            // (100, 50) is the marker's offset at 100%. A click that ignored the scale would
            // select the point here.
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, middle + QPoint(100, 50));
            EXPECT_EQ(Sketch->Selected, -1);
        }
        // The sketch is not panned by the click on the point.
        EXPECT_EQ(View->Centre.x, 0.0f);
        EXPECT_EQ(View->Centre.y, 0.0f);
    }
}

TEST_F(DialogsTest, BackgroundPictureFillsTheViewAtEveryDisplaySize)
{
    const std::string picture = TestTempFolder() + "/green.png";
    // A plain picture of 4:3, in a colour that is easy to tell from whatever else the view draws.
    QImage green(80, 60, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(QString::fromStdString(picture)));
    MainWindow->show();
    for (int size : {50, 100, 150, 300}) {
        SCOPED_TRACE(size);
        Settings->DisplaySize = size;
        ReleaseMainCanvas();
        // The canvas exists at this size before the picture is loaded, so the picture is fitted to
        // it.
        MainWindow->RenderNow();
        // One answer serves one file dialog, and the command is run once per size.
        AnswerFile(picture);
        MainWindow->OnCommand(CmdLoadBackground);
        MainWindow->RenderNow();
        ASSERT_NE(MainCanvasImage(), nullptr);
        const QImage frame = *MainCanvasImage();
        // Fitted with its aspect kept, the picture's box is centred in the
        // canvas and as high or as wide as it.
        QRect box;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (qGreen(frame.pixel(x, y)) > 200 && qRed(frame.pixel(x, y)) < 100)
                    box |= QRect(x, y, 1, 1);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_NEAR(box.center().x(), frame.width() / 2, 2);
        EXPECT_NEAR(box.center().y(), frame.height() / 2, 2);
        // With its 4:3 shape kept, the picture need not reach both borders, so a match in width or
        // in height is enough. Two pixels are allowed for rounding by the scale.
        EXPECT_TRUE(std::abs(box.width() - frame.width()) <= 2 || std::abs(box.height() - frame.height()) <= 2)
            << box.width() << " x " << box.height() << " in " << frame.width() << " x " << frame.height();
    }
}

// Every control that a group box frames stands clear of its title and of
// its frame line: nothing touches the frame.
void ExpectControlsClearOfTheirGroupBoxes(QWidget* window, const char* name)
{
    SCOPED_TRACE(name);
    const QList<QGroupBox*> groups = window->findChildren<QGroupBox*>();
    ASSERT_FALSE(groups.isEmpty());
    for (QGroupBox* g : groups) {
        SCOPED_TRACE(g->title().toStdString());
        // QGroupBox fills this option in a protected method, so the fields that the style needs
        // are set by hand.
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = g->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect frame = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, g);
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        // Brings the limit into the window's coordinates: the lower of the frame's top line and
        // the title's bottom, plus two pixels. A box at y = 40 with its frame at 8 and its title
        // ending at 16 gives 58.
        const int clearOf = g->y() + std::max(frame.top(), label.bottom()) + 2;
        int framed = 0;
        // The controls are siblings of the group boxes and not their children, so their geometries
        // share one coordinate system.
        for (QWidget* c : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // A control belongs to the box that contains its centre. Asking for the whole control
            // to be inside would skip just those that overlap the frame, which this check must
            // catch.
            if (c == g || qobject_cast<QGroupBox*>(c) || !g->geometry().contains(c->geometry().center()))
                continue;
            if (c->objectName().isEmpty() && !qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c))
                continue; // painting layers, not controls
            ++framed;
            EXPECT_GE(c->y(), clearOf) << c->objectName().toStdString() << " at " << c->y();
            EXPECT_LE(c->geometry().bottom(), g->geometry().bottom() - 2) << c->objectName().toStdString();
        }
        // Guards against a box for which no control was found and therefore nothing was checked.
        EXPECT_GT(framed, 0);
    }
}

TEST_F(DialogsTest, EveryTemplatesControlsStandClearOfTheirGroupBoxes)
{
    {
        WDialog_SaveSketch dialog(MainWindow);
        ExpectControlsClearOfTheirGroupBoxes(&dialog, "Save sketch");
    }
    {
        WDialog_Options dialog(MainWindow);
        ExpectControlsClearOfTheirGroupBoxes(&dialog, "Options");
    }
    // The Point window is not built here: it must exist once the application has started.
    ASSERT_NE(DialogInfo, nullptr);
    ExpectControlsClearOfTheirGroupBoxes(DialogInfo->Window(), "Point");
    for (WDialog_Tool* tool : {static_cast<WDialog_Tool*>(&ArrowsTool()), static_cast<WDialog_Tool*>(&SpaghettiTool())}) {
        bool checked = false;
        // Exec blocks until the tool's dialog is closed, so the check is queued first and runs
        // from the event loop inside Exec, when tool->dialog is up.
        QTimer::singleShot(0, [tool, &checked] {
            ExpectControlsClearOfTheirGroupBoxes(tool->dialog, "generator tool");
            checked = true;
            tool->dialog->close();
        });
        tool->Exec(MainWindow);
        // Fails if Exec returned without the queued check having run.
        EXPECT_TRUE(checked);
    }
}

// --- About ------------------------------------------------------------------------

TEST_F(DialogsTest, AboutIsCentredOnThePrimaryScreenWithItsFixedClientArea)
{
    struct Case
    {
        MScreenRect screen;
        // The place of a 680 x 420 client area in the middle of the screen: (1920 - 680) / 2 = 620
        // and (1080 - 420) / 2 = 330. For 1025 x 769 the halves are dropped, giving 172 and 174.
        int x, y;
    } cases[] = {{{0, 0, 1920, 1080}, 620, 330}, {{0, 0, 1280, 1024}, 300, 302}, {{0, 0, 1025, 769}, 172, 174}};
    for (const Case& c : cases) {
        // Set before the dialog is built, which takes its position from this screen.
        fake().primaryScreen = c.screen;
        WDialog_About box(MainWindow);
        box.show();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Quandorexis - About"));
        EXPECT_EQ(box.width(), 680);
        EXPECT_EQ(box.height(), 420);
        const QRect frame = box.frameGeometry();
        // The frame around the client area is centred too: half of its extra width lies left of
        // the client's x, and likewise half of the extra height above its y.
        EXPECT_EQ(frame.x(), c.x - (frame.width() - 680) / 2);
        EXPECT_EQ(frame.y(), c.y - (frame.height() - 420) / 2);
        const QRect ok = GetDlgItem(&box, 1)->geometry();
        // The OK button ends 40 pixels from the right edge and 40 from the bottom: 680 - 40 and
        // 420 - 40.
        EXPECT_EQ(ok.x() + ok.width(), 640);
        EXPECT_EQ(ok.y() + ok.height(), 380);
    }
}

TEST_F(DialogsTest, AboutEndsOnOkOnAClickAnywhereAndOnClose)
{
    // The two plain clicks lie at opposite corners, (30, 400) and (670, 10), both outside the OK
    // button, which ends at (640, 380).
    const std::function<void(WDialog_About*)> ends[] = {
        [](WDialog_About* d) { Click(d, 1); },
        [](WDialog_About* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(30, 400)); },
        [](WDialog_About* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(670, 10)); },
        [](WDialog_About* d) { d->close(); },
    };
    for (const auto& end : ends) {
        bool shown = false;
        WhenModal<WDialog_About>([&](WDialog_About* d) {
            // Proves that the dialog came up; otherwise a command that did nothing would pass the
            // last check.
            shown = true;
            end(d);
        });
        MainWindow->OnCommand(CmdAbout);
        EXPECT_TRUE(shown);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(DialogsTest, AboutDrawsItsSkinOrWhiteWithoutOne)
{
    // Far from the texts (right-aligned at the top) and from the button.
    const QPoint quiet(10, 410);
    {
        // The skin is not yet in the fake program folder, so the dialog must fall back to white.
        WDialog_About box(MainWindow);
        box.show();
        EXPECT_EQ(box.grab().toImage().pixelColor(quiet).rgb(), QColor(Qt::white).rgb());
    }
    const std::string skins = fake().programFolder.ToUtf8() + "/Media/Skins";
    std::filesystem::create_directories(skins);
    QImage skin(680, 420, QImage::Format_RGB32);
    skin.fill(QColor(32, 96, 160));
    // Saved before the next dialog is constructed, so that it finds the picture.
    ASSERT_TRUE(skin.save(QString::fromStdString(skins + "/About.png")));
    EXPECT_EQ(WDialog_About::SkinPath().ToUtf8(), skins + "/About.png");
    {
        WDialog_About box(MainWindow);
        box.show();
        const QImage shot = box.grab().toImage();
        EXPECT_EQ(shot.pixelColor(quiet).rgb(), QColor(32, 96, 160).rgb());
        // A second point in the opposite corner shows that the skin covers the whole area.
        EXPECT_EQ(shot.pixelColor(670, 10).rgb(), QColor(32, 96, 160).rgb());
    }
    // A folder of that name is no picture.
    std::filesystem::remove(skins + "/About.png");
    // Possible only after the file is removed, since both have the same name. The path then exists
    // but holds no picture, and the dialog must turn white again.
    std::filesystem::create_directories(skins + "/About.png");
    {
        WDialog_About box(MainWindow);
        box.show();
        EXPECT_EQ(box.grab().toImage().pixelColor(quiet).rgb(), QColor(Qt::white).rgb());
    }
}

TEST(AboutSkinTest, TheBuildDrawsTheSkinBesideTheProgram)
{
    QImage skin(QString::fromStdString(BinaryPath("Media/Skins/About.png")));
    ASSERT_FALSE(skin.isNull());
    // Exactly the client size of the About dialog.
    EXPECT_EQ(skin.size(), QSize(680, 420));
    // A picture, not a blank.
    EXPECT_NE(skin.pixelColor(5, 5).rgb(), skin.pixelColor(5, 415).rgb());
}

// --- Web pages --------------------------------------------------------------------

TEST_F(DialogsTest, WebPagesOpenOnlyWithoutAnExtensionOrAsServerScripts)
{
    struct Case
    {
        const char16_t* address;
        // Accepted are addresses without an extension and those ending in php, htm or html,
        // whatever their case. A query does not count as part of the extension, so
        // "news.htm?page=2" opens. An empty address is refused.
        bool opened;
    } cases[] = {
        {u"", false},
        {CommunityPage, true},
        {u"https://quandorexis.example/", true},
        {u"https://quandorexis.example/forum/index.php", true},
        {u"https://quandorexis.example/guide.HTML", true},
        {u"https://quandorexis.example/news.htm?page=2", true},
        {u"https://quandorexis.example/logo.png", false},
        {u"https://quandorexis.example/track.EPS", false},
        {u"https://quandorexis.example/show.gqf", false},
        {u"https://quandorexis.example/setup.exe", false},
        {u"/home/user/notes.txt", false},
    };
    for (const Case& c : cases) {
        fake().Clear();
        EXPECT_EQ(OpenWebPage(MString(c.address)), c.opened) << MString(c.address).ToUtf8();
        // A refused address must not reach the platform, and as the last check of the test shows,
        // it raises no message either.
        EXPECT_EQ(fake().openedUrls.size(), c.opened ? 1u : 0u) << MString(c.address).ToUtf8();
    }
    EXPECT_TRUE(fake().messages.empty());
}

// The guide is a file beside Media; its address keeps the extension check
// happy wherever the program lies, dots, blanks and '#' in folder names included.
TEST_F(DialogsTest, UserGuideIsTheShippedFileAndPassesTheExtensionCheck)
{
    for (const char* folder : {"/usr/share/quandorexis", "/home/a.b/Quandorexis 1.0#2/share/quandorexis"}) {
        fake().Clear();
        fake().programFolder = MString::FromUtf8(folder);
        const MString page = UserGuidePage();
        // Strict parsing rejects a blank that is not escaped, and a plain '#' would start the
        // fragment and cut the path short. The second folder contains both.
        const QUrl url(ToQString(page), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << page.ToUtf8();
        EXPECT_TRUE(url.isLocalFile()) << page.ToUtf8();
        // Decoding must give back the exact folder, with its blank and '#'.
        EXPECT_EQ(url.toLocalFile().toStdString(), std::string(folder) + "/Guide/UserGuide");
        // The guide's file name has no extension, and the dots in "a.b" and "1.0#2" must not be
        // taken for one; otherwise OpenWebPage would refuse the page.
        EXPECT_TRUE(page.GetExtension().IsEmpty()) << page.ToUtf8();
        EXPECT_TRUE(OpenWebPage(page)) << page.ToUtf8();
    }
    fake().programFolder = MString();
    // Without a program folder there is no guide, and the address is empty rather than a relative
    // path.
    EXPECT_TRUE(UserGuidePage().IsEmpty());
}

TEST_F(DialogsTest, HelpCommandsOpenTheirPages)
{
    EXPECT_TRUE(MainWindow->IsCommandEnabled(CmdUserGuide));
    MainWindow->OnCommand(CmdUserGuide);
    MainWindow->OnCommand(CmdCommunity);
    ASSERT_EQ(fake().openedUrls.size(), 2u);
    // The requests are recorded in the order of the commands, the guide first.
    EXPECT_EQ(fake().openedUrls[0], UserGuidePage().View());
    EXPECT_EQ(fake().openedUrls[1], std::u16string(CommunityPage));
    // Save as is enabled although the sketch is still empty after the start; the command itself
    // then tells the user so.
    for (int command : {CmdSaveAs, CmdOptions, CmdAbout, CmdCommunity})
        EXPECT_TRUE(MainWindow->IsCommandEnabled(command)) << command;
}

} // namespace

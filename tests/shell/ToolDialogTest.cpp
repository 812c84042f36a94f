// The generator tools' common dialog, driven offscreen with a tiny tool
// whose run counts steps: GENERATE/STOP with one worker at a time, what a
// run refuses, closing during a run, the canvas click, and loading a picture.

#include "common/QtText.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/DialogTemplate.h"
#include "sketch/WSettings.h"
#include "tests/support/FakePlatform.h"
#include "tools/widgets/WDialog_Tool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The same ids go to the WDialog_Tool constructor, to the buttons made in SetUpDialog and to the
// clicks in the tests, so they have to stay in step.
constexpr int IdGenerate = 1054, IdOpen = 1053, IdSave = 1052;

// Written by the worker in CountJob::Run and read by the tests on the UI thread, which is why each
// field is atomic.
struct Probe
{
    // live counts the runs inside Run at this moment, mostLive the highest value live has reached,
    // runs how often Run was entered.
    std::atomic<int> live{0}, mostLive{0}, runs{0};
    // Step i waits as long as gate <= i. With gate 1, step 0 passes and step 1 waits; with 0
    // nothing is counted. The default lies far above the step counts used here, so a run passes
    // freely.
    std::atomic<int> gate{1 << 30};
    // Set once and not cleared by a later run, so it speaks only for the first run of a tool.
    std::atomic<bool> returned{false};
};

// Carries the count reached to the dialog; TestTool::ShowSnapshot casts back to this type.
class CountSnapshot : public WToolSnapshot
{
public:
    CountSnapshot(float progress, int count_) : WToolSnapshot(progress), count(count_) {}
    int count;
};

// Counts to steps_ on the worker and posts a snapshot after each step. The gate lets a test hold
// it at a chosen step, and a stop request ends it there.
class CountJob : public WToolJob
{
public:
    CountJob(Probe& probe, int steps) : probe_(probe), steps_(steps) {}
    void Run(WToolRunContext& context) override
    {
        const int now = ++probe_.live;
        int most = probe_.mostLive.load();
        // Raises mostLive to now without a lock. A failed exchange reloads most, so the loop ends
        // once the stored value is at least now, even if another run raised it in between.
        while (now > most && !probe_.mostLive.compare_exchange_weak(most, now)) {
        }
        ++probe_.runs;
        for (int i = 0; i < steps_ && !context.StopRequested(); ++i) {
            // The stop request is polled here too: a run held at a closed gate could otherwise not
            // be stopped or joined.
            while (probe_.gate.load() <= i && !context.StopRequested())
                std::this_thread::sleep_for(1ms);
            // The wait ends either because the gate opened or because a stop came. Without this
            // check a stopped run would still count the step it was held at.
            if (context.StopRequested())
                break;
            ++count;
            // Counted first, so progress starts at 1 / steps_ and not at 0: with five steps it
            // runs 0.2, 0.4 and so on to 1.
            context.PostProgress(std::make_unique<CountSnapshot>(float(count) / float(steps_), count));
        }
        // Posted after a stop as well, so even a run held at step 0 sends one snapshot, with
        // progress 1 and count 0.
        context.PostProgress(std::make_unique<CountSnapshot>(1.0f, count));
        // Lowered before returned is set, so whoever sees returned true also sees this run gone
        // from live.
        --probe_.live;
        probe_.returned = true;
    }
    // A plain int, as the worker alone writes it; RunFinished reads it once the job has been
    // handed back.
    int count = 0;

private:
    // Only referenced: the probe belongs to the TestTool and must outlive the job.
    Probe& probe_;
    int steps_;
};

// Paints one bar per counted step and keeps a tally of the calls the base class makes, which the
// tests then compare. The script is set before Exec and drives the open dialog from inside it.
class TestTool final : public WDialog_Tool
{
public:
    TestTool() : WDialog_Tool(0.9f, {IdGenerate, IdOpen, IdSave}) {}

    void Reset() override
    {
        ++resets;
        shown = 0;
        WDialog_Tool::Reset();
    }
    void Paint(MCanvasWindow* window, float progress) override
    {
        // Recorded before any early return, so a call counts even when there is nothing to draw
        // on.
        paintThreads.push_back(std::this_thread::get_id());
        paintProgress.push_back(progress);
        MCanvasWindow* target = PaintTarget(window);
        if (!target)
            return;
        MCanvas canvas(target, canvasRect);
        // EndDraw belongs only to a BeginDraw that succeeded, so a failure leaves before it.
        if (!canvas.IsValid() || !canvas.BeginDraw())
            return;
        // Wipes the bars of the paint before; a smaller count would otherwise leave old ones
        // standing.
        canvas.Clear(MColour(0xFF202020u));
        if (shapePicture)
            shapePicture->Draw(&canvas);
        // One bar per result shown.
        for (int i = 0; i < shown; ++i)
            canvas.FillRect(MRect{canvasRect.left + 4 * i, canvasRect.top, canvasRect.left + 4 * i + 2,
                                  canvasRect.top + 10},
                            MColour(0xFFFF0000u));
        canvas.EndDraw();
    }

    std::function<void(TestTool&)> script;
    Probe probe;
    int steps = 5;
    int resets = 0, opens = 0, saves = 0, jobsMade = 0, finishes = 0, shown = 0;
    std::vector<std::thread::id> paintThreads;
    std::vector<float> paintProgress;
    std::vector<int> snapshotCounts;

    // Needs the open dialog. The result is null for a control that is no push button, and the
    // callers use it unchecked.
    QPushButton* Button(int id) const { return qobject_cast<QPushButton*>(GetDlgItem(dialog, id)); }
    MString GenerateText() const { return FromQString(Button(IdGenerate)->text()); }

protected:
    void SetUpDialog(WToolDialog* window) override
    {
        MDialogTemplate t(window, 400, 200);
        t.Button(IdGenerate, u"GENERATE", 300, 170, 80, 16, true);
        t.Button(IdOpen, u"Open...", 300, 20, 80, 14);
        t.Button(IdSave, u"Save as...", 300, 40, 80, 14);
        // Right and bottom are exclusive: the last pixel inside is 209, 159.
        canvasRect = MRect{10, 10, 210, 160};
        // The zero timer fires only once events are being processed, so the script finds the
        // dialog running. With window as its context, the call is dropped if the window goes
        // first.
        if (script)
            QTimer::singleShot(0, window, [this] { script(*this); });
    }
    std::unique_ptr<WToolJob> MakeJob() override
    {
        ++jobsMade;
        return std::make_unique<CountJob>(probe, steps);
    }
    void ShowSnapshot(std::unique_ptr<WToolSnapshot> snapshot) override
    {
        // Read before the pointer is moved on to the base class, after which snapshot is null. The
        // cast holds because CountJob posts no other type.
        shown = static_cast<CountSnapshot&>(*snapshot).count;
        snapshotCounts.push_back(shown);
        WDialog_Tool::ShowSnapshot(std::move(snapshot));
    }
    void RunFinished(std::unique_ptr<WToolJob> job) override
    {
        ++finishes;
        // Taken from the job itself, so the final count does not depend on which snapshots were
        // shown.
        shown = static_cast<CountJob&>(*job).count;
    }
    void OpenEps() override { ++opens; }
    void Save() override { ++saves; }
};

// Handles events until the condition holds, or gives false after ten seconds. A condition that
// holds at the start returns true without handling an event.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The disc has radius 20 and excludes its rim: 49, 30 gives 361 and is filled, 50, 30 gives 400
// and stays transparent.
MString WriteDisc(const std::string& name)
{
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if ((x - 30) * (x - 30) + (y - 30) * (y - 30) < 400)
                image.setPixel(x, y, 0xFF00FF00u);
    const std::string path = TestTempFolder() + "/" + name + ".png";
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return FromQString(QString::fromStdString(path));
}

class ToolDialogTest : public ::testing::Test
{
protected:
    WSettings settings;
    TestTool tool;
};

} // namespace

TEST_F(ToolDialogTest, GenerateStartsOneRunAndAgainStopsIt)
{
    // Holds the run at its second step, so it cannot end by itself before the clicks below reach
    // it.
    tool.probe.gate = 1;
    bool checked = false;
    tool.script = [&](TestTool& t) {
        t.Button(IdGenerate)->click();
        EXPECT_TRUE(t.IsRunGoingOn());
        EXPECT_EQ(t.GenerateText(), MString(u"STOP"));
        // Quick clicks while it runs only ask it to stop.
        t.Button(IdGenerate)->click();
        t.Button(IdGenerate)->click();
        EXPECT_TRUE(PumpUntil([&] { return !t.IsRunGoingOn(); }));
        EXPECT_EQ(t.GenerateText(), MString(u"GENERATE"));
        EXPECT_EQ(t.jobsMade, 1);
        EXPECT_EQ(t.probe.runs, 1);
        EXPECT_EQ(t.finishes, 1);
        EXPECT_LE(t.shown, 1);  // stopped at its gate

        // The next GENERATE is a new run, which ends by itself.
        t.probe.gate = 100;
        // Five steps all pass a gate of 100.
        t.Button(IdGenerate)->click();
        EXPECT_TRUE(PumpUntil([&] { return !t.IsRunGoingOn(); }));
        EXPECT_EQ(t.probe.runs, 2);
        EXPECT_EQ(t.shown, 5);
        // Covers both runs: the second worker did not start while the first was still in Run.
        EXPECT_EQ(t.probe.mostLive, 1);
        checked = true;
        t.dialog->close();
    };
    tool.Exec(nullptr);
    // Proves that the script got to its end; a failed ASSERT leaves only the lambda.
    EXPECT_TRUE(checked);
    EXPECT_EQ(tool.dialog, nullptr);
}

TEST_F(ToolDialogTest, SnapshotsArePaintedOnTheUiThread)
{
    tool.steps = 8;
    bool checked = false;
    tool.script = [&](TestTool& t) {
        // Paints from the opening would spoil the check below that each progress is above 0.
        t.paintThreads.clear();
        t.paintProgress.clear();
        t.Button(IdGenerate)->click();
        EXPECT_TRUE(PumpUntil([&] { return !t.IsRunGoingOn(); }));
        ASSERT_FALSE(t.paintThreads.empty());
        for (std::thread::id id : t.paintThreads)
            EXPECT_EQ(id, std::this_thread::get_id());
        ASSERT_FALSE(t.snapshotCounts.empty());
        // Only the last snapshot is fixed; the test leaves open how many are shown before it.
        EXPECT_EQ(t.snapshotCounts.back(), 8);
        EXPECT_FLOAT_EQ(t.paintProgress.back(), 1.0f);
        for (float p : t.paintProgress)
            EXPECT_TRUE(p > 0.0f && p <= 1.0f) << p;
        // The snapshot's results are what the dialog shows: eight red bars.
        const QImage frame = static_cast<WToolDialog*>(t.dialog)->Frame();
        ASSERT_FALSE(frame.isNull());
        // The frame starts at the canvas corner. Bar 7 covers x 28 and 29 there, so 29 is red; a
        // ninth bar would cover 32 and 33.
        EXPECT_EQ(QColor(frame.pixel(4 * 7 + 1, 5)), QColor(Qt::red));
        EXPECT_NE(QColor(frame.pixel(4 * 8 + 1, 5)), QColor(Qt::red));
        checked = true;
        t.dialog->close();
    };
    tool.Exec(nullptr);
    EXPECT_TRUE(checked);
}

TEST_F(ToolDialogTest, ARunRefusesNewPicturesOpenAndSaveUntilItEnds)
{
    // Holds the run before its first step while the refused actions are tried.
    tool.probe.gate = 0;
    bool checked = false;
    tool.script = [&](TestTool& t) {
        t.Button(IdGenerate)->click();
        ASSERT_TRUE(t.IsRunGoingOn());
        QTest::mouseClick(t.dialog, Qt::LeftButton, {}, QPoint(50, 50));
        t.Button(IdOpen)->click();
        t.Button(IdSave)->click();
        EXPECT_TRUE(FakePlatform::Get().fileDialogRequests.empty());
        EXPECT_EQ(t.opens, 0);
        EXPECT_EQ(t.saves, 0);
        EXPECT_EQ(t.resets, 0);

        t.Button(IdGenerate)->click();
        EXPECT_TRUE(PumpUntil([&] { return !t.IsRunGoingOn(); }));
        QTest::mouseClick(t.dialog, Qt::LeftButton, {}, QPoint(50, 50));
        t.Button(IdOpen)->click();
        t.Button(IdSave)->click();
        // Only the canvas click counts here, as TestTool's own OpenEps opens no file dialog.
        EXPECT_EQ(FakePlatform::Get().fileDialogRequests.size(), 1u);
        EXPECT_EQ(t.opens, 1);
        EXPECT_EQ(t.saves, 1);
        EXPECT_EQ(t.resets, 0);  // the picture dialog was cancelled: nothing changed
        checked = true;
        t.dialog->close();
    };
    tool.Exec(nullptr);
    EXPECT_TRUE(checked);
    EXPECT_EQ(tool.resets, 1);  // the close
}

TEST_F(ToolDialogTest, ClosingDuringARunStopsAndJoinsIt)
{
    tool.probe.gate = 0;  // would never end by itself
    bool closed = false;
    tool.script = [&](TestTool& t) {
        t.Button(IdGenerate)->click();
        ASSERT_TRUE(t.IsRunGoingOn());
        // Escape is not a close.
        QTest::keyClick(t.dialog, Qt::Key_Escape);
        EXPECT_TRUE(t.dialog->isVisible());
        EXPECT_TRUE(t.IsRunGoingOn());
        t.dialog->close();
        // Joined before the close returned.
        EXPECT_TRUE(t.probe.returned);
        // No events are pumped after the close, so stopping, joining and RunFinished must all
        // happen inside it.
        EXPECT_EQ(t.probe.live, 0);
        EXPECT_FALSE(t.IsRunGoingOn());
        EXPECT_EQ(t.finishes, 1);
        closed = true;
    };
    tool.Exec(nullptr);
    EXPECT_TRUE(closed);
    EXPECT_EQ(tool.resets, 1);
}

TEST_F(ToolDialogTest, OnlyAClickInsideTheCanvasAsksForAPicture)
{
    // The canvas is 10..209 across and 10..159 down.
    const struct
    {
        int x, y;
        bool asks;
    } cases[] = {
        {10, 10, true},   {209, 159, true}, {100, 80, true}, {210, 80, false},
        {100, 160, false}, {9, 80, false},   {100, 9, false},
    };
    tool.script = [&](TestTool& t) {
        for (const auto& c : cases) {
            // Emptied for each click, so the size below belongs to this case alone.
            FakePlatform::Get().fileDialogRequests.clear();
            QTest::mouseClick(t.dialog, Qt::LeftButton, {}, QPoint(c.x, c.y));
            EXPECT_EQ(FakePlatform::Get().fileDialogRequests.size(), c.asks ? 1u : 0u) << c.x << ", " << c.y;
        }
        t.dialog->close();
    };
    tool.Exec(nullptr);
}

TEST_F(ToolDialogTest, LoadingAPictureResetsAndPaintsAndReopeningShowsNone)
{
    const MString disc = WriteDisc("disc");
    tool.script = [&](TestTool& t) {
        // Through the canvas click and the picture dialog.
        FakePlatform::Get().fileDialogAnswers.push_back({true, disc, 1});
        // Whatever is recorded from here on was painted by the load.
        t.paintProgress.clear();
        QTest::mouseClick(t.dialog, Qt::LeftButton, {}, QPoint(100, 80));
        EXPECT_EQ(t.picturePath, disc);
        EXPECT_EQ(t.resets, 1);
        ASSERT_TRUE(t.shapePicture);
        EXPECT_GT(t.shapePicture->sampleCount, 0);
        EXPECT_EQ(t.shapePicture->target, t.canvasRect);
        ASSERT_FALSE(t.paintProgress.empty());
        EXPECT_FLOAT_EQ(t.paintProgress.back(), 0.0f);

        // A click whose picture dialog is cancelled keeps the picture.
        const WPathBitmap* loaded = t.shapePicture.get();
        // The one queued answer was used by the first click, so this dialog counts as cancelled.
        QTest::mouseClick(t.dialog, Qt::LeftButton, {}, QPoint(100, 80));
        EXPECT_EQ(t.shapePicture.get(), loaded);
        EXPECT_EQ(t.resets, 1);
        EXPECT_EQ(t.picturePath, disc);

        // A picture that cannot be read leaves an empty shape picture.
        const MString missing = FromQString(QString::fromStdString(TestTempFolder() + "/missing.png"));
        t.paintProgress.clear();
        // A failed load still resets and takes over the new path, but it does not paint.
        EXPECT_FALSE(t.LoadPicture(missing));
        EXPECT_EQ(t.resets, 2);
        EXPECT_EQ(t.picturePath, missing);
        ASSERT_TRUE(t.shapePicture);
        EXPECT_FALSE(t.shapePicture->HasPicture());
        EXPECT_TRUE(t.paintProgress.empty());

        // Puts the path back to disc, which the second opening below expects to find.
        EXPECT_TRUE(t.LoadPicture(disc));
        t.dialog->close();
    };
    tool.Exec(nullptr);
    // Closing drops the picture but not picturePath.
    EXPECT_EQ(tool.shapePicture, nullptr);
    // The next opening keeps the path but shows no picture.
    tool.script = [&](TestTool& t) {
        EXPECT_EQ(t.picturePath, disc);
        EXPECT_EQ(t.shapePicture, nullptr);
        t.dialog->close();
    };
    tool.Exec(nullptr);
}

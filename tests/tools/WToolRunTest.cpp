// One generator run on its worker: starting, stopping, joining, and what
// reaches the user-interface thread, with a tiny generator that counts steps.

#include "tools/WToolRun.h"

#include "tools/WPathBitmap.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the runs of one test saw; outlives the runner.
struct Probe
{
    // Jobs inside Run right now, the highest that number has been, and how many were entered in
    // all. They are atomic because the worker changes them while the test thread reads them.
    std::atomic<int> live{0}, mostLive{0}, runs{0};
    // A job waits before step i while the gate is at or below i. A gate of 2 lets steps 0 and 1
    // through and holds the job there, 0 holds it before its first step, and the default never
    // holds a test's job.
    std::atomic<int> gate{1 << 30};  // steps a run may take
    std::atomic<int> stepsTaken{0};
    // Set as the last act of Run, after the live count has dropped, so a test that sees it true
    // also finds that job no longer counted.
    std::atomic<bool> returned{false};
};

// Adds the plain step count to the progress fraction, so tests can compare exact steps.
class StepSnapshot : public WToolSnapshot
{
public:
    StepSnapshot(float progress, int done_) : WToolSnapshot(progress), done(done_) {}
    int done;
};

// Steps through a counted loop and notes what it saw in public fields. Those are plain, not
// atomic, so tests read them only once the runner has handed the job back and the worker is done
// with it.
class StepJob : public WToolJob
{
public:
    StepJob(Probe& probe, int steps, std::shared_ptr<WPathBitmap> picture = nullptr)
        : probe_(probe), steps_(steps), picture_(std::move(picture))
    {
    }

    void Run(WToolRunContext& context) override
    {
        const int now = ++probe_.live;
        int most = probe_.mostLive.load();
        // Raises the maximum without a lock. A failed exchange reloads the current maximum into
        // the local value, and the loop ends as soon as that is no longer below this job's count.
        while (now > most && !probe_.mostLive.compare_exchange_weak(most, now)) {
        }
        ++probe_.runs;
        worker = std::this_thread::get_id();
        // Both flags are read before the first step, so a stop left over from an earlier run would
        // show up here.
        stopAtStart = context.StopRequested();
        abortAtStart = picture_ && picture_->abort.load();
        for (int i = 0; i < steps_; ++i) {
            // Polls in short sleeps and also leaves on a stop, so a job held at the gate can still
            // be ended.
            while (probe_.gate.load() <= i && !context.StopRequested())
                std::this_thread::sleep_for(1ms);
            // Tested before the step is counted, so the count holds only completed steps. Either
            // the context's stop or the picture's flag ends the run.
            if (context.StopRequested() || (picture_ && picture_->abort.load())) {
                sawStop = true;
                break;
            }
            ++done;
            ++probe_.stepsTaken;
            // The step is counted first, so five steps post 0.2, 0.4 and so on up to exactly 1.
            // With zero steps the loop body never runs and there is no division.
            context.PostProgress(std::make_unique<StepSnapshot>(float(done) / float(steps_), done));
        }
        if (!message.empty())
            context.PostMessage(MString(message.c_str()), MessageStyle::Error);
        --probe_.live;
        probe_.returned = true;
    }

    std::u16string message;
    std::thread::id worker;
    // The first two start out true, so a job whose Run was never entered fails the tests that
    // expect them false.
    bool stopAtStart = true, abortAtStart = true, sawStop = false;
    int done = 0;

private:
    // Only a reference, so the probe has to outlive the job; each test declares it before the
    // runner for that reason.
    Probe& probe_;
    int steps_;
    std::shared_ptr<WPathBitmap> picture_;
};

// Runs the event loop until done() holds; false after 10 s.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Delivers the calls queued for this thread; without it the runner's handlers would not be
        // reached however long the loop waited.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits with the same limit but leaves the event loop alone, so a test can see the worker finish
// while its posts are still undelivered.
bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A runner with its handlers recording on which thread they ran.
struct Recorder
{
    // The handlers keep a pointer to this object, so it must stay in place for as long as the
    // runner may call them.
    explicit Recorder(WToolRunner& runner)
    {
        runner.onProgress = [this](std::unique_ptr<WToolSnapshot> s) {
            threads.push_back(std::this_thread::get_id());
            // Checks that the snapshot arrives as the type the job posted, not cut down to its
            // base class.
            auto* step = dynamic_cast<StepSnapshot*>(s.get());
            ASSERT_NE(step, nullptr);
            progress.push_back(step->progress);
            done.push_back(step->done);
        };
        runner.onFinished = [this](std::unique_ptr<WToolJob> job) {
            threads.push_back(std::this_thread::get_id());
            // Moves ownership from the base pointer to one of the real type. The unchecked cast
            // holds because these tests start no other kind of job.
            finished.emplace_back(static_cast<StepJob*>(job.release()));
        };
    }
    std::vector<std::thread::id> threads;
    std::vector<float> progress;
    std::vector<int> done;
    std::vector<std::unique_ptr<StepJob>> finished;
};

} // namespace

TEST(WToolRunTest, SnapshotsReachTheUiThreadAndTheJobComesBack)
{
    Probe probe;
    WToolRunner runner;
    Recorder seen(runner);
    ASSERT_TRUE(runner.Start(std::make_unique<StepJob>(probe, 5), nullptr));
    EXPECT_TRUE(runner.IsRunning());
    // Nothing is delivered behind the event loop's back.
    ASSERT_TRUE(WaitFor([&] { return probe.returned.load(); }));
    // The worker has returned, yet no snapshot has been handled, because the events have not been
    // processed so far.
    EXPECT_TRUE(seen.progress.empty());
    EXPECT_TRUE(runner.IsRunning());  // until its end has been handled here

    ASSERT_TRUE(PumpUntil([&] { return !seen.finished.empty(); }));
    EXPECT_FALSE(runner.IsRunning());
    for (std::thread::id id : seen.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    ASSERT_FALSE(seen.progress.empty());
    EXPECT_FLOAT_EQ(seen.progress.back(), 1.0f);  // the last snapshot is never dropped
    EXPECT_EQ(seen.done.back(), 5);
    // Snapshots may be skipped on the way but never repeated or reordered: 1, 3, 5 would pass and
    // 1, 3, 3 would not.
    for (size_t i = 1; i < seen.done.size(); ++i)
        EXPECT_LT(seen.done[i - 1], seen.done[i]);
    ASSERT_EQ(seen.finished.size(), 1u);
    EXPECT_EQ(seen.finished[0]->done, 5);
    EXPECT_NE(seen.finished[0]->worker, std::this_thread::get_id());
    EXPECT_FALSE(seen.finished[0]->stopAtStart);
}

TEST(WToolRunTest, OneRunAtATime)
{
    Probe probe;
    // Holds the first run before its first step, so both further starts are certain to meet a run
    // in progress.
    probe.gate = 0;
    WToolRunner runner;
    Recorder seen(runner);
    ASSERT_TRUE(runner.Start(std::make_unique<StepJob>(probe, 3), nullptr));
    EXPECT_FALSE(runner.Start(std::make_unique<StepJob>(probe, 3), nullptr));
    EXPECT_FALSE(runner.Start(std::make_unique<StepJob>(probe, 3), nullptr));
    probe.gate = 100;
    ASSERT_TRUE(PumpUntil([&] { return !seen.finished.empty(); }));
    // The refused jobs were never entered, neither at once nor queued for later.
    EXPECT_EQ(probe.runs, 1);
    // The next start after the end is a new run.
    ASSERT_TRUE(runner.Start(std::make_unique<StepJob>(probe, 3), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return seen.finished.size() == 2; }));
    EXPECT_EQ(probe.runs, 2);
    EXPECT_EQ(probe.mostLive, 1);
    // A missing job is refused even though the runner is idle.
    EXPECT_FALSE(runner.Start(nullptr, nullptr));
}

TEST(WToolRunTest, StopEndsTheRunAtItsNextTestAndTheNextRunStartsClear)
{
    Probe probe;
    probe.gate = 2;
    auto picture = std::make_shared<WPathBitmap>();
    picture->abort = true;  // left over from an earlier run
    WToolRunner runner;
    Recorder seen(runner);
    ASSERT_TRUE(runner.Start(std::make_unique<StepJob>(probe, 10, picture), picture));
    // Waiting for the second snapshot means the job has done its two steps and can't take a third,
    // which makes the count of 2 below certain.
    ASSERT_TRUE(PumpUntil([&] { return !seen.done.empty() && seen.done.back() == 2; }));
    runner.RequestStop();
    // The stop reaches the picture's flag within the call, so work that watches only the picture
    // ends as well.
    EXPECT_TRUE(picture->abort);
    ASSERT_TRUE(PumpUntil([&] { return !seen.finished.empty(); }));
    const StepJob& first = *seen.finished[0];
    // Start had to clear both the runner's stop and the picture's leftover flag before the worker
    // read them.
    EXPECT_FALSE(first.stopAtStart);
    EXPECT_FALSE(first.abortAtStart);
    EXPECT_TRUE(first.sawStop);
    EXPECT_EQ(first.done, 2);  // what was placed before the stop stays

    probe.gate = 100;
    ASSERT_TRUE(runner.Start(std::make_unique<StepJob>(probe, 4, picture), picture));
    ASSERT_TRUE(PumpUntil([&] { return seen.finished.size() == 2; }));
    EXPECT_FALSE(seen.finished[1]->stopAtStart);
    EXPECT_FALSE(seen.finished[1]->abortAtStart);
    EXPECT_EQ(seen.finished[1]->done, 4);
    // A stop without a run changes nothing.
    runner.RequestStop();
    // The second start cleared the flag, and a stop while idle must not set it again.
    EXPECT_FALSE(picture->abort);
}

TEST(WToolRunTest, StopAndJoinWaitsForTheWorkerAndHandsTheJobBack)
{
    Probe probe;
    probe.gate = 0;  // the run would never end by itself
    WToolRunner runner;
    Recorder seen(runner);
    ASSERT_TRUE(runner.Start(std::make_unique<StepJob>(probe, 10), nullptr));
    // No events are pumped before the checks below, so the finished handler has to be called from
    // inside this call.
    runner.StopAndJoin();
    EXPECT_TRUE(probe.returned);
    EXPECT_EQ(probe.live, 0);
    EXPECT_FALSE(runner.IsRunning());
    ASSERT_EQ(seen.finished.size(), 1u);
    // Holds even if the stop came before the worker got going, since the loop tests for it ahead
    // of the first step.
    EXPECT_TRUE(seen.finished[0]->sawStop);
    // The end already handled: a late queued call finds nothing to do.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.finished.size(), 1u);
    // With no run in progress this returns without calling the handler a second time.
    runner.StopAndJoin();
    EXPECT_EQ(seen.finished.size(), 1u);
}

TEST(WToolRunTest, DestroyingTheRunnerDuringARunStopsAndJoinsIt)
{
    Probe probe;
    probe.gate = 0;
    auto runner = std::make_unique<WToolRunner>();
    ASSERT_TRUE(runner->Start(std::make_unique<StepJob>(probe, 10), nullptr));
    // Makes sure the worker is inside Run before the runner goes away, so the destructor meets a
    // job in the middle of its work.
    ASSERT_TRUE(WaitFor([&] { return probe.live.load() == 1; }));
    runner.reset();
    // Already true when the destructor returns. A worker left running would go on using the probe
    // after the test had ended.
    EXPECT_TRUE(probe.returned);
    EXPECT_EQ(probe.live, 0);
    // Posts queued for the gone runner are dropped with it.
    QCoreApplication::processEvents();
}

TEST(WToolRunTest, MessagesOfTheRunAreShownOnTheUiThread)
{
    Probe probe;
    WToolRunner runner;
    Recorder seen(runner);
    // Zero steps post no snapshots, so the message is all this run sends besides its end.
    auto job = std::make_unique<StepJob>(probe, 0);
    job->message = u"Click on the canvas to load a picture";
    ASSERT_TRUE(runner.Start(std::move(job), nullptr));
    ASSERT_TRUE(WaitFor([&] { return probe.returned.load(); }));
    // The worker has already posted its message, but it must wait for the event loop, as showing
    // it belongs to the user-interface thread.
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
    ASSERT_TRUE(PumpUntil([&] { return !seen.finished.empty(); }));
    ASSERT_EQ(FakePlatform::Get().messages.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().messages[0].text, u"Click on the canvas to load a picture");
    EXPECT_EQ(FakePlatform::Get().messages[0].style, MessageStyle::Error);
}

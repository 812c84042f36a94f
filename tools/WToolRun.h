#pragma once
// One run of a generator tool on its own worker thread.
//
// The user-interface thread makes a job that holds everything the run needs
// by value (the parameters as read from the dialog, the outline samples, a
// shared read-only shape picture), clears the stop flags and starts the
// worker. The worker never touches a widget: it posts progress snapshots and
// message texts, which reach the user-interface thread through its event
// loop (queued), and finally reports its end, upon which the user-interface
// thread joins it and takes the job back with its results. Closing or
// quitting during a run sets the stop flags and joins. Only the stop flags
// are shared while a run goes on, and they are atomic.

#include "common/MString.h"
#include "common/Platform.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WPathBitmap;

// What a run shows while it goes on; each tool adds its results so far.
class WToolSnapshot
{
public:
    explicit WToolSnapshot(float progress_) : progress(progress_) {}
    virtual ~WToolSnapshot() = default;
    // 0..1; strictly between them the preview shows the progress line.
    float progress = 0.0f;
};

class WToolRunContext;

// The generator a tool implements: made on the user-interface thread with
// its inputs copied in, run on the worker, handed back after the join.
class WToolJob
{
public:
    virtual ~WToolJob() = default;
    // The run; on the worker. Poll context.StopRequested() once per result
    // or try, and the shape picture's abort flag in sampling loops.
    virtual void Run(WToolRunContext& context) = 0;
};

// The worker's only ways to the user-interface thread.
class WToolRunContext
{
public:
    virtual ~WToolRunContext() = default;
    virtual bool StopRequested() const = 0;
    // The latest snapshot replaces one not yet shown: the preview follows
    // without a queue of stale frames.
    virtual void PostProgress(std::unique_ptr<WToolSnapshot> snapshot) = 0;
    // Shown by the user-interface thread through ShowMessage.
    virtual void PostMessage(const MString& text, MessageStyle style) = 0;
};

// Starts, stops and joins the runs of one tool; used on the user-interface
// thread only (the thread that made it, whose event loop delivers the
// worker's posts).
class WToolRunner final : private WToolRunContext
{
public:
    WToolRunner();
    ~WToolRunner();
    WToolRunner(const WToolRunner&) = delete;
    WToolRunner& operator=(const WToolRunner&) = delete;

    // Called on the user-interface thread: each shown snapshot, and the end
    // of a run after the worker has been joined, with the job back.
    std::function<void(std::unique_ptr<WToolSnapshot>)> onProgress;
    std::function<void(std::unique_ptr<WToolJob>)> onFinished;

    // A run counts as going on from Start until its end has been handled.
    bool IsRunning() const { return worker_.joinable(); }
    // Clears the stop flags and starts a worker for the job; false (job
    // dropped) while a run goes on or when no thread can be started. The
    // picture, when given, gets its abort flag cleared now and set by stops.
    bool Start(std::unique_ptr<WToolJob> job, std::shared_ptr<WPathBitmap> picture);
    // Asks the worker to stop at its next test; it still reports its end.
    void RequestStop();
    // Asks the worker to stop and waits for it; its end is handled here
    // (onFinished runs) before this returns. Nothing without a run.
    void StopAndJoin();

    // Shows what the worker posted so far without waiting for the event loop.
    void DeliverPending();

private:
    bool StopRequested() const override { return stop_.load(std::memory_order_relaxed); }
    void PostProgress(std::unique_ptr<WToolSnapshot> snapshot) override;
    void PostMessage(const MString& text, MessageStyle style) override;
    void Work();
    void Wake();
    void Finish();

    // The receiver of the queued posts: it lives on the user-interface thread.
    std::unique_ptr<QObject> receiver_;
    std::thread worker_;
    std::unique_ptr<WToolJob> job_;
    std::shared_ptr<WPathBitmap> picture_;
    std::atomic<bool> stop_{false};
    bool delivering_ = false;

    // Shared with the worker.
    std::mutex mutex_;
    std::unique_ptr<WToolSnapshot> pendingSnapshot_;
    std::vector<std::pair<MString, MessageStyle>> pendingMessages_;
    bool ended_ = false;
    bool wakePosted_ = false;
};

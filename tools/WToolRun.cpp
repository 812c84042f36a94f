#include "tools/WToolRun.h"

#include "tools/WPathBitmap.h"

#include <QCoreApplication>
#include <QEvent>

#include <system_error>

namespace {

// Receives the worker's wake-up events on the user-interface thread. It
// reads nothing of the event: what the worker posted is taken under the
// runner's mutex, which also orders the event's making on the worker before
// its deletion here.
class WToolRunReceiver final : public QObject
{
public:
    explicit WToolRunReceiver(WToolRunner* runner) : runner_(runner) {}

protected:
    void customEvent(QEvent*) override { runner_->DeliverPending(); }

private:
    WToolRunner* runner_;
};

} // namespace

WToolRunner::WToolRunner() : receiver_(std::make_unique<WToolRunReceiver>(this)) {}

WToolRunner::~WToolRunner()
{
    // Quitting during a run: the worker is stopped and joined, never left behind.
    onProgress = nullptr;
    onFinished = nullptr;
    StopAndJoin();
}

bool WToolRunner::Start(std::unique_ptr<WToolJob> job, std::shared_ptr<WPathBitmap> picture)
{
    if (IsRunning() || !job)
        return false;
    stop_.store(false);
    if (picture)
        picture->abort.store(false);
    {
        std::lock_guard lock(mutex_);
        pendingSnapshot_.reset();
        pendingMessages_.clear();
        ended_ = false;
        wakePosted_ = false;
    }
    job_ = std::move(job);
    picture_ = std::move(picture);
    try {
        worker_ = std::thread(&WToolRunner::Work, this);
    } catch (const std::system_error&) {
        job_.reset();
        picture_.reset();
        return false;
    }
    return true;
}

void WToolRunner::RequestStop()
{
    if (!IsRunning())
        return;
    stop_.store(true);
    if (picture_)
        picture_->abort.store(true);
}

void WToolRunner::StopAndJoin()
{
    if (!IsRunning())
        return;
    RequestStop();
    worker_.join();
    DeliverPending();
    Finish();
}

void WToolRunner::Work()
{
    job_->Run(*this);
    std::lock_guard lock(mutex_);
    ended_ = true;
    Wake();
}

void WToolRunner::PostProgress(std::unique_ptr<WToolSnapshot> snapshot)
{
    std::lock_guard lock(mutex_);
    pendingSnapshot_ = std::move(snapshot);
    Wake();
}

void WToolRunner::PostMessage(const MString& text, MessageStyle style)
{
    std::lock_guard lock(mutex_);
    pendingMessages_.emplace_back(text, style);
    Wake();
}

// With the mutex held: one queued call serves everything posted until it runs.
void WToolRunner::Wake()
{
    if (wakePosted_)
        return;
    wakePosted_ = true;
    QCoreApplication::postEvent(receiver_.get(), new QEvent(QEvent::User));
}

void WToolRunner::DeliverPending()
{
    // A message box below runs its own event loop, which may bring the
    // queued call here again: the outer call goes on collecting instead.
    if (delivering_)
        return;
    delivering_ = true;
    for (;;) {
        std::unique_ptr<WToolSnapshot> snapshot;
        std::vector<std::pair<MString, MessageStyle>> messages;
        bool ended = false;
        {
            std::lock_guard lock(mutex_);
            snapshot = std::move(pendingSnapshot_);
            messages.swap(pendingMessages_);
            ended = ended_;
            wakePosted_ = false;
        }
        if (!snapshot && messages.empty())
            break;
        for (const auto& [text, style] : messages)
            ShowMessage(text, style);
        // A run already handed back (closed while a box was up) shows no
        // stale frame.
        if (snapshot && onProgress && job_)
            onProgress(std::move(snapshot));
        if (ended)
            break;
    }
    delivering_ = false;
    // The worker has said its last word: join it (at once, it is leaving)
    // and hand the job back.
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        ended = ended_;
    }
    if (ended && worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
        worker_.join();
        Finish();
    }
}

void WToolRunner::Finish()
{
    if (!job_)
        return;
    std::unique_ptr<WToolJob> job = std::move(job_);
    picture_.reset();
    {
        std::lock_guard lock(mutex_);
        ended_ = false;
    }
    if (onFinished)
        onFinished(std::move(job));
}

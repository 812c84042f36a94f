#include "tools/widgets/WDialog_Tool.h"

#include "common/widgets/DialogHelpers.h"
#include "sketch/SelectFile.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>

// Shows the frames presented to its dialog over the dialog's controls; the
// mouse goes through it.
class WToolFrameLayer final : public QWidget
{
public:
    explicit WToolFrameLayer(WToolDialog* dialog) : QWidget(dialog), dialog_(dialog)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (dialog_->frames_.empty())
            return;
        QPainter painter(this);
        for (const WToolDialog::PresentedFrame& f : dialog_->frames_)
            painter.drawImage(f.at, f.image);
    }

private:
    WToolDialog* dialog_;
};

WToolDialog::WToolDialog(WDialog_Tool* tool, QWidget* owner)
    : QDialog(owner), tool_(tool), frameLayer_(new WToolFrameLayer(this))
{
}

void WToolDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    frameLayer_->setGeometry(rect());
}

void WToolDialog::showEvent(QShowEvent* event)
{
    // Above every control the tool's set-up has made.
    frameLayer_->setGeometry(rect());
    frameLayer_->raise();
    QDialog::showEvent(event);
}

void WToolDialog::Present(const QImage& frame, int x, int y)
{
    const QPoint at(x, y);
    size_t i = 0;
    while (i < frames_.size() && !(frames_[i].at == at && frames_[i].image.size() == frame.size()))
        ++i;
    if (i == frames_.size())
        frames_.push_back({frame, at});
    else
        frames_[i].image = frame;
    lastFrame_ = i;
    if (!painting_)
        frameLayer_->update(QRect(at, frame.size()));
}

const QImage& WToolDialog::Frame() const
{
    static const QImage none;
    return lastFrame_ < frames_.size() ? frames_[lastFrame_].image : none;
}

void WToolDialog::reject()
{
    // Escape is the cancel command, which the tools do not handle: only the
    // window's close ends the dialog.
}

void WToolDialog::closeEvent(QCloseEvent* event)
{
    if (tool_->OnClose()) {
        event->accept();
        done(0);
    } else {
        event->ignore();
    }
}

void WToolDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    painting_ = true;
    tool_->OnPaint();
    painting_ = false;
}

void WToolDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        tool_->OnLeftButtonDown(p.x(), p.y());
    }
    QDialog::mousePressEvent(event);
}

WDialog_Tool::WDialog_Tool(float fraction, ButtonIds buttons) : fillFraction(fraction), buttons_(buttons)
{
    runner_.onProgress = [this](std::unique_ptr<WToolSnapshot> snapshot) { ShowSnapshot(std::move(snapshot)); };
    runner_.onFinished = [this](std::unique_ptr<WToolJob> job) {
        RunFinished(std::move(job));
        SetGenerateText(u"GENERATE");
    };
}

WDialog_Tool::~WDialog_Tool()
{
    // The worker may still read the shape picture: it goes first.
    runner_.onProgress = nullptr;
    runner_.onFinished = nullptr;
    runner_.StopAndJoin();
}

int WDialog_Tool::Exec(QWidget* owner)
{
    QPointer<WToolDialog> window = new WToolDialog(this, owner);
    dialog = window;
    SetUpDialog(window);
    const int ids[3] = {buttons_.generate, buttons_.open, buttons_.saveAs};
    for (int id : ids)
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(window, id)))
            QObject::connect(button, &QAbstractButton::clicked, window, [this, id] {
                if (id == buttons_.generate)
                    OnGenerate();
                else if (id == buttons_.open)
                    OnOpen();
                else
                    OnSaveAs();
            });
    const int result = window->exec();
    // The dialog can end without its close (its owner going away): no run
    // outlives it.
    runner_.StopAndJoin();
    dialog = nullptr;
    delete window.data();
    return result;
}

void WDialog_Tool::Reset()
{
    shapePicture.reset();
}

bool WDialog_Tool::LoadPicture(const MString& path)
{
    MString chosen = path;
    if (chosen.IsEmpty()) {
        chosen = SelectFile(FileDialogKind::SelectPicture);
        if (chosen.IsEmpty())
            return false;
    }
    picturePath = chosen;
    Reset();
    // A failed load leaves an empty shape picture: it counts as no picture.
    shapePicture = std::make_shared<WPathBitmap>();
    if (!shapePicture->Load(chosen, canvasRect, fillFraction))
        return false;
    Paint(nullptr, 0.0f);
    return true;
}

void WDialog_Tool::OnGenerate()
{
    if (IsRunGoingOn()) {
        runner_.RequestStop();
        return;
    }
    std::unique_ptr<WToolJob> job = MakeJob();
    if (!job)
        return;
    if (runner_.Start(std::move(job), shapePicture))
        SetGenerateText(u"STOP");
}

void WDialog_Tool::OnOpen()
{
    if (!IsRunGoingOn())
        OpenEps();
}

void WDialog_Tool::OnSaveAs()
{
    if (!IsRunGoingOn())
        Save();
}

bool WDialog_Tool::OnClose()
{
    // The safe form of closing during a run: stop it and wait for it; the
    // worker never blocks on this thread, so the wait is short.
    runner_.StopAndJoin();
    Reset();
    return true;
}

void WDialog_Tool::OnPaint()
{
    // During a run the last frame posted by the run stays up.
    if (!IsRunGoingOn() && dialog)
        Paint(dialog, 1.0f);
}

void WDialog_Tool::OnLeftButtonDown(int x, int y)
{
    if (!IsRunGoingOn())
        LeftButtonDown(x, y);
}

void WDialog_Tool::LeftButtonDown(int x, int y)
{
    if (x >= canvasRect.left && x < canvasRect.right && y >= canvasRect.top && y < canvasRect.bottom)
        LoadPicture(MString());
}

void WDialog_Tool::ShowSnapshot(std::unique_ptr<WToolSnapshot> snapshot)
{
    Paint(nullptr, snapshot->progress);
}

void WDialog_Tool::SetGenerateText(const char16_t* text)
{
    if (dialog)
        if (QWidget* button = GetDlgItem(dialog, buttons_.generate))
            SetWindowTextIfChanged(button, text);
}

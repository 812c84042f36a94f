#include "tools/widgets/WDialog_Tool.h"

#include "common/MFolders.h"
#include "common/MWindowHelpers.h"
#include "common/Platform.h"
#include "common/widgets/DialogHelpers.h"
#include "sketch/SelectFile.h"
#include "sketch/WSettings.h"
#include "tools/WToolEps.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>

#include <cmath>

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

void WDialog_Tool::Save()
{
    if (!shapePicture) {
        ShowMessage(u"Click on the canvas to load a picture", MessageStyle::Error);
        return;
    }
    if (ResultCount() <= 0) {
        ShowMessage(NoResultsText(), MessageStyle::Error);
        return;
    }
    const MString path = SelectFile(FileDialogKind::SaveShow);
    if (path.IsEmpty())
        return;
    MString eps = path;
    eps.SetExtension(u"eps");
    MString show = path;
    show.SetExtension(u"gq");
    // The show path is remembered as the show's; the sketch's own Save
    // target is never the tool's to change.
    RememberFilePath(show);
    // A file that cannot be written is said, never passed over in silence.
    if (!WriteShowFile(show, eps)) {
        ShowMessage(CouldNotSaveText(show), MessageStyle::Error);
        return;
    }
    if (!WriteEpsFile(eps)) {
        ShowMessage(CouldNotSaveText(eps), MessageStyle::Error);
        return;
    }
    ShowMessage(SavedText(show, eps), MessageStyle::Information);
}

void WDialog_Tool::OpenEps()
{
    const MString path = SelectFile(FileDialogKind::OpenSketch);
    if (path.IsEmpty())
        return;
    // The file dialog remembered the folder. The tool's EPS file does not
    // become the main window's sketch path: Save there would write the
    // sketch over the tool's file without asking.
    // Values are taken as they are read: a file refused below leaves those
    // it held in the record (the controls keep showing the old ones).
    if (!ReadEpsFile(path)) {
        ShowMessage(NotThisToolText(), MessageStyle::Error);
        return;
    }
    MString missing;
    if (!FindToolPicture(picturePath, path, missing))
        ShowMessage(CouldNotFindText(missing), MessageStyle::Error);
    ParametersToDialog();
    LoadPicture(MString(picturePath));
}

MColour WDialog_Tool::BackgroundColour()
{
    return Settings ? Settings->ColourBackground : MColour(0xFF000000u);
}

MColour WDialog_Tool::InfoColour()
{
    return Settings ? Settings->ColourInfo : MColour(0xFF000000u);
}

MColour WDialog_Tool::BezierColour()
{
    return Settings ? Settings->ColourBezier : MColour(0xFF000000u);
}

MRect WDialog_Tool::ControlRect(QWidget* dialog, int id)
{
    QWidget* w = dialog ? GetDlgItem(dialog, id) : nullptr;
    if (!w)
        return MRect{};
    const QRect g = w->geometry();
    return MRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

int32_t WDialog_Tool::FieldInt(QWidget* dialog, int id)
{
    QWidget* w = GetDlgItem(dialog, id);
    return w ? TextToInt(GetWindowTextString(w, 15).View()) : 0;
}

float WDialog_Tool::FieldReal(QWidget* dialog, int id)
{
    QWidget* w = GetDlgItem(dialog, id);
    const float v = w ? float(TextToReal(GetWindowTextString(w, 15).View())) : 0.0f;
    return std::isnan(v) ? 0.0f : v;
}

int32_t WDialog_Tool::ListSelection(QWidget* dialog, int id)
{
    auto* list = qobject_cast<QComboBox*>(GetDlgItem(dialog, id));
    return list ? list->currentIndex() : 0;
}

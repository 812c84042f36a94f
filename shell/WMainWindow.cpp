#include "shell/WMainWindow.h"

#include "common/QtText.h"
#include "resources/Resources.h"
#include "shell/WApp.h"
#include "shell/WCommands.h"
#include "shell/WInput.h"
#include "shell/WTitleMenus.h"
#include "shell/WToolWindows.h"
#include "sketch/WFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

WViewWidget::WViewWidget(WMainWindow* owner) : QWidget(owner), owner_(owner)
{
    setObjectName(QStringLiteral("view"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

void WViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (const QImage* frame = MainCanvasImage()) {
        // The frame has the screen's pixels: drawn over the logical client
        // area it lands on them one to one.
        const double ratio = double(MainCanvasPixelRatio());
        painter.drawImage(QRectF(QPointF(0.0, 0.0), QSizeF(frame->size()) / ratio), *frame, QRectF(frame->rect()));
        // Moved to a screen of another pixel ratio: the next frame is drawn
        // at that screen's pixels.
        if (float(devicePixelRatioF()) != MainCanvasPixelRatio())
            RequestRedraw();
    } else
        painter.fillRect(rect(), Qt::black);
}

void WViewWidget::resizeEvent(QResizeEvent*)
{
    RequestRedraw();
}

void WViewWidget::mousePressEvent(QMouseEvent* event)
{
    OnMousePress(*event);
    RequestRedraw();
}

void WViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    OnMouseRelease(*event);
    RequestRedraw();
}

void WViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(*event);
    RequestRedraw();
}

void WViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is not a press.
    event->accept();
}

void WViewWidget::wheelEvent(QWheelEvent* event)
{
    OnWheel(*event);
    RequestRedraw();
}

void WViewWidget::keyPressEvent(QKeyEvent* event)
{
    if (!OnKey(*event))
        QWidget::keyPressEvent(event);
    RequestRedraw();
}

// ---------------------------------------------------------------------------

WMainWindow::WMainWindow()
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(ToQString(ProductName));
    setWindowIcon(MainIconResource());
    setAcceptDrops(true);
    view_ = new WViewWidget(this);
    setCentralWidget(view_);
    BuildMenu();
}

WMainWindow::~WMainWindow() = default;

void WMainWindow::BuildMenu()
{
    for (const MMenuPopup& popup : MainMenuResource()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf16(popup.title));
        for (const MMenuItem& item : popup.items) {
            if (!item.text) {
                menu->addSeparator();
                continue;
            }
            // The text after the TAB is the shortcut shown at the right; the
            // keys themselves are the accelerator table's.
            QAction* action = menu->addAction(QString::fromUtf16(item.text));
            action->setObjectName(QStringLiteral("id%1").arg(item.command));
            int command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
            actions_[command] = action;
            if (!IsCommandBuilt(command))
                action->setEnabled(false);
        }
    }
    for (int c : {CmdDrawFreehand, CmdEditSketch, CmdEditRoll, CmdGrid, CmdWindowPoint, CmdWindowElement, CmdWindowMode})
        if (QAction* a = CommandAction(c))
            a->setCheckable(true);
}

QAction* WMainWindow::CommandAction(int command) const
{
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

void WMainWindow::CheckCommand(int command, bool checked)
{
    if (QAction* a = CommandAction(command))
        a->setChecked(checked);
}

void WMainWindow::EnableCommand(int command, bool enabled)
{
    if (QAction* a = CommandAction(command))
        a->setEnabled(enabled && IsCommandBuilt(command));
}

bool WMainWindow::IsCommandEnabled(int command) const
{
    QAction* a = CommandAction(command);
    return a && a->isEnabled();
}

void WMainWindow::SetTitleIfChanged(const MString& title)
{
    QString t = ToQString(title);
    if (windowTitle() == t)
        return;
    setWindowTitle(t);
    ++titleChanges_;
}

void WMainWindow::OnCommand(int command)
{
    if (!IsCommandBuilt(command))
        return;
    RunCommand(command);
    // Whatever the command did to the points or the selection, the Point
    // window shows it.
    RefreshPointWindow();
    RequestRedraw();
}

bool WMainWindow::CloseRequest()
{
    if (!AskSaveChanges())
        return false;
    SaveWindowLayout();
    EndRun();
    close();
    return true;
}

void WMainWindow::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    // The window's own close button: the same close request.
    if (!AskSaveChanges()) {
        event->ignore();
        return;
    }
    SaveWindowLayout();
    EndRun();
    event->accept();
}

void WMainWindow::EndRun()
{
    closing_ = true;
    // The layout is stored: the tool windows go without storing anything
    // more (a tool window's own close would write the settings again, with
    // itself closed), and the event loop ends whatever else is still shown.
    ReleaseToolWindows();
    // The quit message: every running event loop ends once it regains
    // control; no window is asked again.
    QCoreApplication::exit(0);
}

void WMainWindow::RenderNow()
{
    // A frame that looks as the last one needs no repaint.
    if (RenderFrame(view_->width(), view_->height(), view_->devicePixelRatioF()))
        view_->update();
}

void WMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void WMainWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    OnDroppedFile(FromQString(urls.first().toLocalFile()));
}

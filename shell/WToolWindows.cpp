/*
 * Implements the widget behind the tool windows, with helpers to read a field, find the skin and
 * shut the windows down. Events go to the owner's handlers where set, otherwise to plain widget
 * behaviour. Present keeps an image that paintEvent draws, also on later repaints. An owner lets
 * go of its window through End, which leaves the deletion to the event loop.
 */
#include "shell/WToolWindows.h"

#include "common/MFolders.h"
#include "common/widgets/DialogHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The dialog font: the desktop's dialog face at 8 points.
QFont DialogFont()
{
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

} // namespace

WToolWindow::WToolWindow(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The main window keeps the keyboard when a tool window appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(DialogFont());
    QFontMetrics fm(font());
    // The average width of the letters, rounded up, as the dialog units use.
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The string has 52 letters, so dividing by 26 and then halving with 1 added rounds the
    // average. A total of 338 gives 13, then 14 / 2 = 7. The lower bound of 1 keeps controls from
    // collapsing to nothing.
    unitX_ = std::max(1, (letters / 26 + 1) / 2);
    unitY_ = std::max(1, fm.height());
}

QRect WToolWindow::DialogRect(int x, int y, int w, int h) const
{
    // Multiplying before dividing loses the fraction only once: with unitX_ at 6, x = 5 gives 30 /
    // 4 = 7.
    return QRect(x * unitX_ / 4, y * unitY_ / 8, w * unitX_ / 4, h * unitY_ / 8);
}

void WToolWindow::MoveFrameTo(int left, int top)
{
    // A window's position is that of its frame.
    move(left, top);
}

bool WToolWindow::GetWindowRect(MScreenRect& rect) const
{
    // On false rect is left as it was, so a place stored earlier survives.
    if (!windowHandle() && !isVisible())
        return false;
    const QRect r = frameGeometry();
    // QRect::right() is left + width - 1, so the outer edges are worked out from the width and
    // height instead.
    rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}

void WToolWindow::End()
{
    // The handlers go first, so that neither hide nor a late event can call into an owner that is
    // being destroyed.
    onClose = nullptr;
    onPaint = nullptr;
    onLeftButtonDown = nullptr;
    onToolTip = nullptr;
    hide();
    deleteLater();
}

void WToolWindow::Present(const QImage& frame, int x, int y)
{
    frame_ = frame;
    frameAt_ = QPoint(x, y);
    // During onPaint the same paint event draws the frame right afterwards. An update here would
    // schedule another paint, which would present again without end.
    if (!painting_)
        update();
}

void WToolWindow::closeEvent(QCloseEvent* event)
{
    if (!onClose) {
        event->accept();
        return;
    }
    // The owner ends the window itself.
    event->ignore();
    // Runs a copy, because the handler may lead to End, which clears onClose; a function object
    // must not be destroyed while it runs.
    std::function<void()> handler = onClose;
    handler();
}

void WToolWindow::paintEvent(QPaintEvent* event)
{
    if (onPaint) {
        painting_ = true;
        onPaint();
        painting_ = false;
    }
    if (!frame_.isNull()) {
        QPainter painter(this);
        painter.drawImage(frameAt_, frame_);
        return;
    }
    QWidget::paintEvent(event);
}

void WToolWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onLeftButtonDown) {
        // Copied for the same reason as in closeEvent: the click may end the window.
        std::function<void()> handler = onLeftButtonDown;
        handler();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool WToolWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && onToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = onToolTip(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, QRect(), WDialog_Mode::ToolTipDelayMs);
        return true;
    }
    return QWidget::event(event);
}

float ReadDialogReal(QWidget* dialog, int id)
{
    MString text = GetWindowTextString(GetDlgItem(dialog, id), 15);
    return ToFiniteFloat(TextToReal(text.View()));
}

MString ModeSkinPath()
{
    MString folder = GetProgramFolder();
    if (folder.IsEmpty())
        return MString();
    return folder + "/Media/Skins/Skin.png";
}

void ReleaseToolWindows()
{
    // Deleting null does nothing, so a closed window needs no test here.
    delete DialogInfo;
    DialogInfo = nullptr;
    delete DialogElement;
    DialogElement = nullptr;
    if (DialogMode) {
        // Destroy clears the global pointer, so the object is held in a local for the delete after
        // it.
        WDialog_Mode* mode = DialogMode;
        mode->Destroy();
        delete mode;
    }
    DialogMode = nullptr;
}

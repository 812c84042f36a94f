/*
 * Shows the About box as one picture, drawn afresh on each paint. paintEvent calls Paint, which
 * draws the skin and the texts on a canvas bound to this window; the finished picture comes back
 * through Present into frame_, and paintEvent then puts it on the screen. Layout runs in the
 * constructor and again in showEvent, because the frame's size counts in the centring.
 */
#include "shell/WDialog_About.h"

#include "common/MFolders.h"
#include "common/Platform.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/DialogTemplate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr MColour TextColour{0xFF404040u};

} // namespace

WDialog_About::WDialog_About(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dialog133"));
    // The template's own size and the button's place give way to Layout.
    MDialogTemplate t(this, 200, 100);
    QPushButton* ok = t.Button(1, u"OK", 140, 80, 50, 14, true);
    connect(ok, &QPushButton::clicked, this, [this] { done(0); });
    SetWindowTextIfChanged(this, ProductName + u" - About");
    Layout();
}

void WDialog_About::Run(QWidget* owner)
{
    WDialog_About box(owner);
    box.exec();
}

MString WDialog_About::Title()
{
    return ProductName + u" " + GetVersionText();
}

MString WDialog_About::Body()
{
    return MString(u"Paths, rides and logos in three dimensions for Glimmerquay shows");
}

MString WDialog_About::SkinPath()
{
    return GetProgramFolder() + u"/Media/Skins/About.png";
}

void WDialog_About::Layout()
{
    // What the window manager's frame adds (nothing until it is shown).
    const QRect frame = frameGeometry();
    // The frame's extra size is included, so the outer window is centred, not the client area. On
    // a 1920 by 1080 screen the box goes to (620, 330) without a frame, and to (612, 310) when the
    // frame adds 16 by 40.
    const int fx = frame.width() - width();
    const int fy = frame.height() - height();
    setFixedSize(ClientWidthPx, ClientHeightPx);
    const MScreenRect screen = Platform().PrimaryScreen();
    const int sw = screen.right - screen.left, sh = screen.bottom - screen.top;
    move((sw - (fx + ClientWidthPx)) / 2, (sh - (fy + ClientHeightPx)) / 2);
    if (QWidget* ok = GetDlgItem(this, 1)) {
        ok->move(640 - ok->width(), 380 - ok->height());
        ok->show();
    }
}

void WDialog_About::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once shown, the frame is known: centre again with it.
    Layout();
}

void WDialog_About::Paint(const MString& title, const MString& body)
{
    if (width() <= 0 || height() <= 0)
        return;
    const int w = width(), h = height();
    // Without a usable canvas frame_ keeps its last picture; if it is still null, paintEvent draws
    // nothing.
    MCanvas canvas(this, MRect{0, 0, w, h});
    if (!canvas.IsValid() || !canvas.BeginDraw())
        return;
    canvas.Clear(MColour(0xFFFFFFFFu));
    // A missing skin leaves the white background.
    canvas.DrawImageFile(SkinPath(), MRect{0, 0, w, h});
    if (!title.IsEmpty())
        canvas.DrawText(MRect{20, 75, w - 20, h}, title, UiFontName, 40.0f, TextColour, 1, -1, false);
    if (!body.IsEmpty())
        canvas.DrawText(MRect{20, 120, w - 20, h}, body, UiFontNameLight, 18.0f, TextColour, 1, -1, false);
    canvas.EndDraw();
}

// Takes a deep copy, since the canvas is a local of Paint and is gone before paintEvent draws the
// frame. The canvas covers the client area from (0, 0), so the offset is not needed.
void WDialog_About::Present(const QImage& frame, int x, int y)
{
    (void)x;
    (void)y;
    frame_ = frame.copy();
}

void WDialog_About::paintEvent(QPaintEvent*)
{
    Paint(Title(), Body());
    if (frame_.isNull())
        return;
    // The OK button is a child window: it is drawn over the picture anyway.
    QPainter painter(this);
    painter.drawImage(0, 0, frame_);
}

void WDialog_About::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        done(0);
    else
        QDialog::mousePressEvent(event);
}

/*
 * Runs the small tool window with three stacked icons that show and choose the edit mode. Toggle
 * makes the single instance, and Create and Init place the window, build a normal and a
 * highlighted icon per mode from a skin picture, and paint them. A click sets the shared
 * CurrentEditMode by its height in the window, and RefreshModeDisplay follows. Toggle and the
 * window's own close button both end in Close, which must release the canvas before the window
 * goes and then deletes the object.
 */
#include "shell/WToolWindows.h"

#include "common/MFolders.h"
#include "common/QtText.h"
#include "common/widgets/DialogHelpers.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "shell/WTitleMenus.h"
#include "sketch/EditMode.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <QFileInfo>

#include <algorithm>

WDialog_Mode* DialogMode = nullptr;

namespace {

constexpr int SkinWidth = 192;
constexpr int SkinHeight = 64;

uint8_t Mix(uint8_t from, uint8_t to, float t)
{
    // At t = 0 this gives from and at t = 1 it gives to; fractions are cut off, so 200 and 100 at
    // 0.5 give 150.
    const float v = float(from) * (1.0f - t) + float(to) * t;
    return uint8_t(std::clamp(int(v), 0, 255));
}

// The ink of the normal icons: a shade off the button face, pushed further
// away from it so that the drawing stands out on any face colour.
MColour InkColour()
{
    MColour ink = ButtonFaceColour(0.95f);
    auto push = [](uint8_t& c) {
        // Light channels are pushed towards black and dark ones towards white, 60 percent of the
        // way: 200 becomes 80 and 100 becomes 193. A channel of exactly 128 goes up.
        const int target = c > 128 ? 0 : 255;
        if (c != target)
            c = uint8_t(std::clamp(int(float(target) * 0.6f + float(c) * 0.4f), 0, 255));
    };
    push(ink.r);
    push(ink.g);
    push(ink.b);
    return ink;
}

int ToolIdAt(int y)
{
    if (y < 0 || y >= WDialog_Mode::ClientHeight)
        return 0;
    // Gives the ids ToolTipText knows: the first icon is 100, and y equal to IconSize already
    // belongs to 101. The 0 returned above yields an empty tooltip.
    return 100 + y / WDialog_Mode::IconSize;
}

} // namespace

WDialog_Mode::WDialog_Mode()
{
    // The rejected object never becomes DialogMode; Toggle sees the difference and deletes it.
    if (DialogMode) {
        ShowMessage(u"There can only be 1 WDialog_Mode object", MessageStyle::Error);
        return;
    }
    DialogMode = this;
}

WDialog_Mode::~WDialog_Mode()
{
    canvas_.Release();
    if (window_) {
        window_->End();
        window_ = nullptr;
    }
    if (DialogMode == this)
        DialogMode = nullptr;
}

void WDialog_Mode::Toggle()
{
    if (DialogMode) {
        WDialog_Mode* open = DialogMode;
        if (Settings && open->window_)
            open->window_->GetWindowRect(Settings->WindowRect_Mode);
        // The rectangle is stored before this call because Close ends the window and deletes the
        // object, after which open must not be used.
        open->Close();
    } else {
        auto* made = new WDialog_Mode;
        if (DialogMode != made)
            delete made;
        else
            made->Create();
    }
    UpdateMenus();
}

void WDialog_Mode::Close()
{
    canvas_.Release();
    // Destroy clears window_ and DialogMode, so the destructor run by the delete below does not
    // end the window a second time. Release is called again on the way and has to bear repeated
    // calls.
    Destroy();
    delete this;
    DialogMode = nullptr;
    UpdateMenus();
}

void WDialog_Mode::Destroy()
{
    canvas_.Release();
    for (auto& icon : icons_)
        icon.reset();
    if (window_) {
        window_->End();
        window_ = nullptr;
    }
    if (DialogMode == this)
        DialogMode = nullptr;
}

MString WDialog_Mode::ToolTipText(int id)
{
    switch (id) {
    case 100:
        return u"Draw freehand";
    case 101:
        return u"Edit sketch";
    case 102:
        return u"Edit roll";
    default:
        return MString();
    }
}

bool WDialog_Mode::FitToScreen(int& left, int& top, int fx, int fy, const MScreenRect& screen)
{
    const int x0 = screen.left, y0 = screen.top;
    const int w = screen.right - screen.left, h = screen.bottom - screen.top;
    bool changed = false;
    if (left < x0) {
        left = x0;
        changed = true;
    }
    if (top < y0) {
        top = y0;
        changed = true;
    }
    // fx and fy are the frame's extra width and height. The extra -1 puts the window strictly
    // inside, so the same test fails next time: with a right edge of 1000 and fx + ClientWidth =
    // 80, a left of 920 becomes 919 and the sum 999. A window wider than the screen stays at x0
    // and reports a change on every call.
    if (left + fx + ClientWidth >= x0 + w) {
        left = std::max(x0, x0 + w - fx - ClientWidth - 1);
        changed = true;
    }
    if (top + fy + ClientHeight >= y0 + h) {
        top = std::max(y0, y0 + h - fy - ClientHeight - 1);
        changed = true;
    }
    return changed;
}

MColour WDialog_Mode::NormalPixel(uint8_t s)
{
    const float t = float(s) / 255.0f;
    const MColour base = ButtonFaceColour(1.0f);
    const MColour ink = InkColour();
    // Equal channels are returned as they are, since the rounding in Mix could otherwise lower
    // them by one.
    auto channel = [t](uint8_t b, uint8_t i) { return b == i ? b : Mix(b, i, t); };
    MColour c;
    c.r = channel(base.r, ink.r);
    c.g = channel(base.g, ink.g);
    c.b = channel(base.b, ink.b);
    c.a = base.a == 255 ? 255 : Mix(base.a, 255, t);
    return c;
}

MColour WDialog_Mode::HighlightedPixel(uint8_t s)
{
    const float t = float(s) / 255.0f;
    const MColour h(HighlightColour);
    // A strength of 0 leaves the highlight colour and 255 gives full white.
    auto lighten = [t](uint8_t c) { return c == 255 ? c : Mix(c, 255, t); };
    MColour c;
    c.r = lighten(h.r);
    c.g = lighten(h.g);
    c.b = lighten(h.b);
    c.a = lighten(h.a);
    return c;
}

void WDialog_Mode::Create()
{
    auto* w = new WToolWindow(MainWindow);
    // The callbacks look up DialogMode instead of capturing the object, so they do nothing once it
    // has been closed.
    w->onPaint = [] {
        if (DialogMode)
            DialogMode->Paint();
    };
    w->onLeftButtonDown = [] {
        if (DialogMode)
            DialogMode->OnClick();
    };
    w->onToolTip = [](QPoint pos) {
        const bool inside = pos.x() >= 0 && pos.x() < ClientWidth;
        return inside ? ToQString(ToolTipText(ToolIdAt(pos.y()))) : QString();
    };
    w->onClose = [] {
        if (DialogMode)
            DialogMode->OnClose();
    };
    window_ = w;
    Init();
}

void WDialog_Mode::Init()
{
    window_->setFixedSize(ClientWidth, ClientHeight);
    if (Settings)
        window_->MoveFrameTo(Settings->WindowRect_Mode.left, Settings->WindowRect_Mode.top);
    window_->show();
    SetWindowTextIfChanged(window_, MString());

    // Fit the client area and keep the whole window on the desktop; a frame
    // that only shows after placing gets one more look. The window moves
    // only when it lies off the desktop: moving it to where its frame
    // already is would place the client area there while the window manager
    // has not framed it yet, and the frame would creep up by its title bar
    // at every opening.
    const MScreenRect screen = Platform().VirtualScreen();
    // Ends as soon as size and position both fit. The limit of 10 stops the loop when they never
    // do, as with a desktop smaller than the window.
    for (int pass = 0; pass < 10; ++pass) {
        const QRect frame = window_->frameGeometry();
        const QRect client = window_->geometry();
        const int fx = frame.width() - client.width();
        const int fy = frame.height() - client.height();
        int left = frame.left(), top = frame.top();
        const bool resize = client.width() != ClientWidth || client.height() != ClientHeight;
        const bool move = FitToScreen(left, top, fx, fy, screen);
        if (!resize && !move)
            break;
        if (resize)
            window_->setFixedSize(ClientWidth, ClientHeight);
        if (move)
            window_->MoveFrameTo(left, top);
        window_->show();
    }

    BuildIcons();
    // The tooltips come from the window's own help events (three tools, one
    // per icon, shown for ToolTipDelayMs).
    Paint();
}

void WDialog_Mode::BuildIcons()
{
    const MString path = ModeSkinPath();
    const QFileInfo info(ToQString(path));
    if (path.IsEmpty() || !info.exists() || info.isDir()) {
        ShowMessage(MString(u"Could not open:\n\n\"") + path + "\"", MessageStyle::Error);
        return;
    }
    const MImage skin(path);
    // A skin of another size leaves the icons empty without a message; Paint then skips them and
    // shows only the background.
    if (!skin.IsValid() || skin.Width() != SkinWidth || skin.Height() != SkinHeight)
        return;
    for (int cell = 0; cell < 3; ++cell) {
        for (int variant = 0; variant < 2; ++variant) {
            auto icon = std::make_unique<MImage>(IconSize, IconSize, MPixelType::Bgr8);
            if (!icon->IsValid())
                continue;
            for (int y = 0; y < IconSize; ++y) {
                for (int x = 0; x < IconSize; ++x) {
                    const uint8_t* source = skin.PixelAddress(IconSize * cell + x, y);
                    // Only the red channel is used, as the strength of the drawing; an unreadable
                    // pixel counts as 0, the background.
                    const uint8_t s = source ? MImage::PixelToColour(source, skin.Type()).r : 0;
                    const MColour c = variant == 0 ? NormalPixel(s) : HighlightedPixel(s);
                    MImage::ColourToPixel(c, icon->PixelAddress(x, y), MPixelType::Bgr8);
                }
            }
            // Normal icons sit at even indices and highlighted ones at odd: cell 1 highlighted is
            // 3. Paint uses the same formula.
            icons_[2 * cell + variant] = std::move(icon);
        }
    }
}

void WDialog_Mode::Paint()
{
    if (!window_)
        return;
    const MRect client{0, 0, window_->width(), window_->height()};
    if (client.IsEmpty() || !canvas_.Bind(window_, client))
        return;
    MCanvas* canvas = canvas_.Canvas();
    if (!canvas || !canvas->BeginDraw())
        return;
    canvas->Clear(ButtonFaceColour(1.0f));
    for (int mode = 0; mode < 3; ++mode) {
        // The edit mode's value is compared with the icon row, so the modes must keep the values
        // 0, 1 and 2 in the order OnClick assigns them from top to bottom.
        const MImage* icon = icons_[2 * mode + (CurrentEditMode == mode ? 1 : 0)].get();
        if (!icon)
            continue;
        const int y = IconSize * mode;
        canvas->DrawImage(icon, MRect{0, y, IconSize, y + IconSize}, false);
    }
    canvas->EndDraw();
}

void WDialog_Mode::OnClick()
{
    const int y = GetCursorClientY(window_);
    if (y < IconSize) {
        CurrentEditMode = DrawFreehand;
        // Drawing starts without a selection, just as the D key does it in OnCharacter.
        if (Sketch)
            Sketch->Selected = -1;
    } else if (y >= 2 * IconSize) {
        CurrentEditMode = EditRoll;
    } else {
        CurrentEditMode = EditSketch;
    }
    RefreshModeDisplay();
}

void WDialog_Mode::OnClose()
{
    // Saved while the window and DialogMode still exist; Close deletes this object, so nothing may
    // follow it.
    SaveWindowLayout();
    Close();
}

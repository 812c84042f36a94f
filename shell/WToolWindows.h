#pragma once
// The three modeless tool windows beside the main window: the Point window
// (the selected point's fields, edited in place), the Element window
// (appends track elements) and the Mode window (the edit modes as icons).
// Each exists at most once; its global pointer is set exactly while the
// window is open. The windows are top-level tool widgets owned by the main
// window; their controls are named by their template ids ("id1001"...).

#include "common/canvas/MCanvas.h"
#include "common/pictures/MImage.h"
#include "common/MString.h"
#include "common/Platform.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QMouseEvent;
class QTimer;

// The window of a tool window. The window's own close button, painting, a
// left click and tooltip requests go to the owner's handlers; without a
// handler the widget does what a plain window does.
class WToolWindow : public QWidget, public MCanvasWindow
{
    Q_OBJECT
public:
    explicit WToolWindow(QWidget* owner);

    std::function<void()> onClose;
    std::function<void()> onPaint;
    std::function<void()> onLeftButtonDown;
    std::function<QString(QPoint)> onToolTip;

    // The dialog font's units: x = dlu x average character width / 4,
    // y = dlu x height / 8.
    QRect DialogRect(int x, int y, int w, int h) const;
    // Moves to (left, top) of the outer rectangle without changing the size.
    void MoveFrameTo(int left, int top);
    // The outer rectangle in screen pixels (GetWindowRect); false without a
    // native window.
    bool GetWindowRect(MScreenRect& rect) const;

    // Ends the window: no handler runs any more, it is hidden at once and
    // deleted when the event loop next runs (it may be inside one of its own
    // events now).
    void End();

    // MCanvasWindow: the Mode window draws through a device-context canvas.
    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    void Present(const QImage& frame, int x, int y) override;
    const QImage& Frame() const { return frame_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int unitX_ = 6;
    int unitY_ = 13;
    bool painting_ = false;
    QImage frame_;
    QPoint frameAt_;
};

// Point window: the selected point's kind, position, handles, roll and Align.
class WDialog_Info
{
public:
    // Publishes itself unless a Point window object exists already: then it
    // says so and stays unpublished (the caller discards it).
    WDialog_Info();
    ~WDialog_Info();
    WDialog_Info(const WDialog_Info&) = delete;
    WDialog_Info& operator=(const WDialog_Info&) = delete;

    // Opens the window, or closes it keeping its place.
    static void Toggle();
    // Shows the selected point; an empty, disabled window without one.
    void Refresh();

    WToolWindow* Window() const { return window_; }
    // Control notifications are written back only while set; cleared while
    // Refresh fills the controls.
    bool AcceptEdits = true;

    // A typed number is committed as one undo step by Enter, leaving the
    // field, or a pause this long.
    static constexpr int TypingPauseMs = 1000;
    // Ends the typed number: the next key starts a new undo step.
    void EndTyping();
    bool IsTyping() const { return typing_; }

private:
    void Create();
    void Init();
    // Writes the window's point back; typed is a text change of an edit.
    void Apply(bool typed);
    void OnClose();

    WToolWindow* window_ = nullptr;
    QTimer* typingPause_ = nullptr;
    bool typing_ = false;
    uint64_t typingVersion_ = 0;
    int32_t typingPoint_ = -1;
};

// Element window: appends a track element of the chosen type and values.
class WDialog_Element
{
public:
    WDialog_Element();
    ~WDialog_Element();
    WDialog_Element(const WDialog_Element&) = delete;
    WDialog_Element& operator=(const WDialog_Element&) = delete;

    static void Toggle();
    // Shows row type of the element table with its defaults; nothing for a
    // type outside the table.
    void ShowElementType(int type);

    WToolWindow* Window() const { return window_; }

private:
    void Create();
    void Init();
    void Add();
    void OnClose();

    WToolWindow* window_ = nullptr;
};

// Mode window: the three edit modes as a column of 64 x 64 icons.
class WDialog_Mode
{
public:
    static constexpr int IconSize = 64;
    static constexpr int ClientWidth = 64;
    static constexpr int ClientHeight = 192;
    static constexpr uint32_t HighlightColour = 0xFF007AD9u;
    static constexpr int ToolTipDelayMs = 2000;

    WDialog_Mode();
    ~WDialog_Mode();
    WDialog_Mode(const WDialog_Mode&) = delete;
    WDialog_Mode& operator=(const WDialog_Mode&) = delete;

    static void Toggle();
    // Draws the icons, the current mode's highlighted.
    void Paint();
    // Releases the canvas, destroys the window, frees the object.
    void Close();
    // Releases the canvas, the icons and the window; clears the pointer.
    void Destroy();

    WToolWindow* Window() const { return window_; }
    // Icon i: 2 x mode + (highlighted ? 1 : 0); null when not built.
    const MImage* Icon(int i) const { return icons_[i].get(); }
    // The tooltip text of tool id 100..102; empty for any other id.
    static MString ToolTipText(int id);
    // One pass of the fit: moves (left, top) so that the window, frame sizes
    // fx and fy around the 64 x 192 client area, lies inside the virtual
    // screen, one pixel off its right and bottom edges at the least; true
    // when it moved.
    static bool FitToScreen(int& left, int& top, int fx, int fy, const MScreenRect& screen);
    // One icon pixel from the skin's red channel s.
    static MColour NormalPixel(uint8_t s);
    static MColour HighlightedPixel(uint8_t s);

private:
    void Create();
    void Init();
    void BuildIcons();
    void OnClick();
    void OnClose();

    WToolWindow* window_ = nullptr;
    std::unique_ptr<MImage> icons_[6];
    MCanvasDC canvas_;
};

// The tool windows' objects; null while the window is closed.
extern WDialog_Info* DialogInfo;
extern WDialog_Element* DialogElement;
extern WDialog_Mode* DialogMode;

// A dialog field (its first 15 units) by the text-to-real rule; text that is
// no number, and a number too large for a float, give 0: no infinite
// coordinate enters the sketch.
float ReadDialogReal(QWidget* dialog, int id);

// The skin of the Mode window under the program folder.
MString ModeSkinPath();
// End of the run: every tool window still open goes without storing
// anything.
void ReleaseToolWindows();

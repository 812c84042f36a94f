/*
 * Starts, runs and ends the program around a set of global objects. RunQuandorexis sets up Qt and
 * the platform, enters the event loop if StartUp succeeds, and calls ShutDown in either case, so
 * ShutDown must cope with a start that stopped halfway. While the loop runs, input and other
 * changes go through RequestRedraw, which gathers them into one timed frame. SaveWindowLayout has
 * to run before ShutDown, while the settings and windows still exist.
 */
#include "shell/WApp.h"

#include "common/MediaKinds.h"
#include "common/Platform.h"
#include "common/QtText.h"
#include "common/widgets/QtPlatform.h"
#include "shell/AcceleratorFilter.h"
#include "shell/WCommands.h"
#include "shell/WMainWindow.h"
#include "shell/WTitleMenus.h"
#include "shell/WToolWindows.h"
#include "sketch/EditMode.h"
#include "sketch/WElement.h"
#include "sketch/WElementType.h"
#include "sketch/WFrame.h"
#include "sketch/WNotify.h"
#include "sketch/WRecording.h"
#include "sketch/WSketchPick.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"
#include "sketch/WView.h"

#include <QApplication>
#include <QTimer>

#include <cmath>

// Null before StartUp and again after ShutDown; the callbacks below test it for that reason.
WMainWindow* MainWindow = nullptr;

namespace {

// Sketch is handed this pointer, but ShutDown deletes the history itself, after the sketch.
WUndoHistory* UndoHistory = nullptr;
WAcceleratorFilter* Accelerators = nullptr;
QTimer* RedrawTimer = nullptr;

// Input reaching any of the program's windows may change what the view shows.
class WInputWatcher : public QObject
{
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Drop:
            RequestRedraw();
            break;
        default:
            break;
        }
        // False lets the event go on to its receiver. The frame is drawn later from the timer, so
        // it can show what the receiver did with the event.
        return false;
    }
};
WInputWatcher* InputWatcher = nullptr;

// Does nothing harmful on null. The global stays set while the destructor starts, and the local
// copy keeps the pointer even if the destructor clears the global.
template <typename T>
void DeleteSingleton(T*& global)
{
    T* p = global;
    delete p;
    global = nullptr;
}

} // namespace

void RequestRedraw()
{
    if (!MainWindow)
        return;
    if (!RedrawTimer) {
        RedrawTimer = new QTimer(MainWindow);
        RedrawTimer->setSingleShot(true);
        // About one display refresh: every change within it makes one frame.
        RedrawTimer->setInterval(15);
        QObject::connect(RedrawTimer, &QTimer::timeout, [] {
            if (MainWindow)
                MainWindow->RenderNow();
        });
    }
    // A pending shot is not restarted, or a steady stream of mouse moves could put the frame off
    // for ever. Requests at 0, 5 and 12 ms share one frame at about 15 ms.
    if (!RedrawTimer->isActive())
        RedrawTimer->start();
}

// Returns false when the program cannot run, leaving what was already made for ShutDown to delete.
// Objects made here by a bare new are reached and deleted through their globals.
bool StartUp(const QStringList& args)
{
    new WSettings;
    if (Settings)
        Settings->Load();

    MainWindow = new WMainWindow;
    if (Settings) {
        const MScreenRect& r = Settings->WindowRect;
        MainWindow->setGeometry(r.left, r.top, std::max(1, r.right - r.left), std::max(1, r.bottom - r.top));
    }
    MainWindow->show();

    if (!InitMediaFileKinds() || !BuildMediaFileFilters() || GetMediaWildcards().IsEmpty())
        return false;

    new WElement;
    CheckElementTable();

    new WSketch;
    if (Sketch) {
        UndoHistory = new WUndoHistory;
        Sketch->StartUndoHistory(UndoHistory);
    }
    // Set after Load, so these values replace whatever was loaded.
    if (Settings) {
        Settings->SaveCentre = true;
        Settings->SaveNormalizeSize = true;
        Settings->MaxLinesPerCurve = 100;
    }
    new WRecording;
    new WView;
    if (!View)
        return false;

    InstallShellHooks();
    // The segment pick moves the cursor onto the grabbed handle, given in
    // the view's units.
    SetClientToScreen([](int& x, int& y) {
        if (!MainWindow)
            return false;
        // With 2 units to a pixel, x = 300 becomes client pixel 150, which is then mapped to the
        // screen.
        const float k = ViewUnitsPerPixel();
        const QPoint client(int(std::lround(float(x) / k)), int(std::lround(float(y) / k)));
        QPoint p = MainWindow->ViewWidget()->mapToGlobal(client);
        x = p.x();
        y = p.y();
        return true;
    });
    UpdateTitle();
    UpdateMenus();

    Accelerators = new WAcceleratorFilter([](int command) {
        if (MainWindow)
            MainWindow->OnCommand(command);
    });
    qApp->installEventFilter(Accelerators);
    // Qt runs the filter installed last first, so the watcher sees a key press before the
    // accelerator filter can swallow it.
    InputWatcher = new WInputWatcher;
    qApp->installEventFilter(InputWatcher);

    // The tool windows that were open at the last exit.
    if (Settings && Settings->ShowWindow_Point)
        WDialog_Info::Toggle();
    if (Settings && Settings->ShowWindow_Element)
        WDialog_Element::Toggle();
    if (Settings && Settings->ShowWindow_Mode)
        WDialog_Mode::Toggle();

    CurrentEditMode = DrawFreehand;
    if (Sketch)
        Sketch->Selected = -1;
    RefreshModeDisplay();
    // Done after the tool windows are opened, so that the view ends up with the keyboard focus.
    MainWindow->ViewWidget()->setFocus();

    // Argument 0 is the program itself; argument 1 may name a sketch to open. Other extensions are
    // passed over without a message.
    if (args.size() >= 2) {
        MString path = FromQString(args.at(1));
        MString ext = path.GetExtension();
        if (!path.IsEmpty() && (ext == u"EPS" || ext == u"QS")) {
            // The event loop is not running yet, so the redraw timer cannot fire; this draws a
            // frame directly before the file is opened.
            MainWindow->RenderNow();
            OpenSketch(path);
        }
    }
    RequestRedraw();
    return true;
}

// Must run while the QApplication still exists. The event filters come off first, so that no event
// reaches them while the objects they use are going.
void ShutDown()
{
    if (InputWatcher) {
        qApp->removeEventFilter(InputWatcher);
        delete InputWatcher;
        InputWatcher = nullptr;
    }
    if (Accelerators) {
        qApp->removeEventFilter(Accelerators);
        delete Accelerators;
        Accelerators = nullptr;
    }
    WNotify::Reset();
    SetClientToScreen(nullptr);
    ReleaseBackgroundPicture();
    DeleteSingleton(View);
    DeleteSingleton(Recording);
    DeleteSingleton(Sketch);
    delete UndoHistory;
    UndoHistory = nullptr;
    DeleteSingleton(Element);
    DeleteSingleton(Settings);
    ReleaseToolWindows();
    ReleaseMainCanvas();
    RedrawTimer = nullptr; // owned by the main window
    delete MainWindow;
    MainWindow = nullptr;
    CurrentSketchPath = MString();
    CurrentShowPath = MString();
    CurrentEditMode = DrawFreehand;
}

void SaveWindowLayout()
{
    if (!Settings)
        return;
    if (MainWindow) {
        // The normal rectangle: a minimised or maximised window keeps the
        // place it will come back to.
        QRect r = MainWindow->isMaximized() || MainWindow->isMinimized() ? MainWindow->normalGeometry() : MainWindow->geometry();
        // Stores left plus width, not QRect::right(), which is one less: left 100 and width 800
        // give 900, and StartUp's subtraction gets 800 back. An invalid rectangle leaves the
        // stored one as it was.
        if (r.isValid())
            Settings->WindowRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    // A closed tool window keeps the rectangle it had when it closed.
    Settings->ShowWindow_Point = DialogInfo != nullptr;
    if (DialogInfo && DialogInfo->Window())
        DialogInfo->Window()->GetWindowRect(Settings->WindowRect_Info);
    Settings->ShowWindow_Element = DialogElement != nullptr;
    if (DialogElement && DialogElement->Window())
        DialogElement->Window()->GetWindowRect(Settings->WindowRect_Element);
    Settings->ShowWindow_Mode = DialogMode != nullptr;
    if (DialogMode && DialogMode->Window())
        DialogMode->Window()->GetWindowRect(Settings->WindowRect_Mode);
    Settings->Save();
}

bool IsPointWindowOpen() { return DialogInfo != nullptr; }
bool IsElementWindowOpen() { return DialogElement != nullptr; }
bool IsModeWindowOpen() { return DialogMode != nullptr; }

// Does nothing while the window is closed, so callers need not ask first.
void RefreshPointWindow()
{
    if (DialogInfo)
        DialogInfo->Refresh();
}

void RefreshModeWindow()
{
    if (DialogMode)
        DialogMode->Paint();
}

int RunQuandorexis(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(ToQString(ProductName));
    app.setWindowIcon(QIcon());
    // Desktops match the running windows to the menu entry, and so to its
    // icon and name, by the entry's file name (desktop/).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tamberlind.quandorexis"));
    MQtPlatform platform;
    SetPlatform(&platform);

    int result = 0;
    // The run ends when the main window has closed (its close request ends
    // the loop), never because some window happens to be the last one shown.
    app.setQuitOnLastWindowClosed(false);
    if (StartUp(app.arguments()))
        result = app.exec();
    ShutDown();
    // The platform object is local to this function, so the pointer to it is dropped before it
    // goes out of scope.
    SetPlatform(nullptr);
    return result;
}

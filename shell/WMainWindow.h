#pragma once
// The main window: the menu of resource 109, the view as its central widget,
// and the commands. Mouse, keys, wheel and drops on the view go to the
// system's own handlers.

#include "common/MString.h"

#include <QMainWindow>
#include <QWidget>

#include <map>

class QAction;
class WMainWindow;

// The 3D view's widget: shows the frame the frame drawing made and passes
// input on to the main window's handlers.
class WViewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WViewWidget(WMainWindow* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    WMainWindow* owner_;
};

class WMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    WMainWindow();
    ~WMainWindow() override;

    WViewWidget* ViewWidget() const { return view_; }

    // Sets the title only when it differs from the current one.
    void SetTitleIfChanged(const MString& title);
    int TitleChanges() const { return titleChanges_; }

    void CheckCommand(int command, bool checked);
    void EnableCommand(int command, bool enabled);
    QAction* CommandAction(int command) const;
    bool IsCommandEnabled(int command) const;

    // WM_COMMAND: what a menu item or an accelerator asks for.
    void OnCommand(int command);
    // The close request; false when the user cancelled.
    bool CloseRequest();

    // Draws one frame now (the idle redraw, and before a command-line open).
    void RenderNow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu();
    // After the save prompt and the settings: every tool window goes and the
    // event loop is told to end (the quit message).
    void EndRun();
    bool IsBuilt(int command) const;

    WViewWidget* view_ = nullptr;
    std::map<int, QAction*> actions_;
    int titleChanges_ = 0;
    bool closing_ = false;
};

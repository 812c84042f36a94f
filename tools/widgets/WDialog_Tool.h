#pragma once
// The common ground of the generator tools' dialogs: the preview canvas, the
// shape picture and its path, picking a picture with a click on the canvas,
// and GENERATE/STOP with one worker per run (tools/WToolRun.h).
//
// Each tool is one program-wide object of a class derived from WDialog_Tool;
// it outlives every opening of its dialog, so its parameters and picture
// path keep their values from one opening to the next. While a run goes on
// the dialog refuses everything that would read or change the shape
// picture, the parameters or the results (a new picture, Open, Save); its
// button reads STOP and asks the run to stop. Closing during a run stops
// the run and waits for it before the dialog closes.

#include "common/canvas/MCanvas.h"
#include "common/MColour.h"
#include "common/MRect.h"
#include "common/MString.h"
#include "tools/WPathBitmap.h"
#include "tools/WToolRun.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class WDialog_Tool;

// The window of a tool's dialog. It keeps the last frame presented to it
// and shows it when it is painted.
class WToolDialog : public QDialog, public MCanvasWindow
{
    Q_OBJECT
public:
    WToolDialog(WDialog_Tool* tool, QWidget* owner);

    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    // On the user-interface thread only: the frames of a run reach it as
    // snapshots, which that thread paints. A tool may paint several areas
    // (the preview and its colour swatches): a frame replaces the one last
    // presented at the same place and size.
    void Present(const QImage& frame, int x, int y) override;
    // The frame presented last.
    const QImage& Frame() const;

    // Escape does nothing; the window's close button closes the dialog as
    // the tool allows it.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    WDialog_Tool* tool_;
    struct PresentedFrame
    {
        QImage image;
        QPoint at;
    };
    friend class WToolFrameLayer;
    bool painting_ = false;
    std::vector<PresentedFrame> frames_;
    size_t lastFrame_ = 0;
    // The frames are shown on a layer above the controls: a tool's areas
    // may lie inside a group box, which paints its own background.
    QWidget* frameLayer_ = nullptr;
};

class WDialog_Tool
{
public:
    // The control ids of the tool's GENERATE, "Open..." and "Save as..."
    // buttons.
    struct ButtonIds
    {
        int generate = 0, open = 0, saveAs = 0;
    };

    WDialog_Tool(float fillFraction, ButtonIds buttons);
    virtual ~WDialog_Tool();
    WDialog_Tool(const WDialog_Tool&) = delete;
    WDialog_Tool& operator=(const WDialog_Tool&) = delete;

    // Opens the dialog modally over owner and returns when it has closed.
    int Exec(QWidget* owner);

    // Discards the shape picture; the tools also discard their results.
    virtual void Reset();
    // Draws the preview into the window's canvas rectangle; a null window
    // is the dialog's own (nothing when it is not open). A progress strictly
    // between 0 and 1 adds the progress line.
    virtual void Paint(MCanvasWindow* window, float progress) {}

    // Asks for a picture when path is empty; a cancelled dialog changes
    // nothing. Otherwise the old picture and results go, and a new shape
    // picture is loaded; true when it has outline samples.
    bool LoadPicture(const MString& path);

    // A run counts as going on from GENERATE until its end has been handled.
    bool IsRunGoingOn() const { return runner_.IsRunning(); }

    // The dialog's handlers, as the window reports them.
    void OnGenerate();
    void OnOpen();
    void OnSaveAs();
    // true when the dialog may close (it has been reset then).
    bool OnClose();
    void OnPaint();
    void OnLeftButtonDown(int x, int y);

    // The run's end as the user-interface thread sees it, for the tests:
    // shows what the worker posted so far.
    void DeliverRunPosts() { runner_.DeliverPending(); }

    WToolDialog* dialog = nullptr;
    MRect canvasRect;
    std::shared_ptr<WPathBitmap> shapePicture;
    float fillFraction = 0.0f;
    MString picturePath;

protected:
    // The dialog's set-up: the controls, their values and canvasRect.
    virtual void SetUpDialog(WToolDialog* window) = 0;
    // On the user-interface thread at GENERATE: reads the parameters from
    // the controls and makes the run's job with its inputs by value; null
    // starts no run.
    virtual std::unique_ptr<WToolJob> MakeJob() = 0;
    // A snapshot posted by the run, on the user-interface thread; the base
    // repaints with its progress.
    virtual void ShowSnapshot(std::unique_ptr<WToolSnapshot> snapshot);
    // The run has ended and its worker is joined: the job comes back with
    // the results.
    virtual void RunFinished(std::unique_ptr<WToolJob> job) {}
    // A click on the canvas or beside it, when no run is going on; the base
    // loads a picture on a click inside the canvas rectangle.
    virtual void LeftButtonDown(int x, int y);
    // "Open..." and "Save as...", when no run is going on. The base asks
    // for the file and says what went wrong; the tool reads and writes its
    // own files through the hooks below.
    virtual void OpenEps();
    virtual void Save();

    // Parameter record to controls.
    virtual void ParametersToDialog() {}
    // How many results (arrows, curves) there are to save.
    virtual int32_t ResultCount() const { return 0; }
    // Said when Save finds nothing generated yet.
    virtual MString NoResultsText() const { return MString(); }
    // Writes the show file and the EPS file; false when it cannot.
    virtual bool WriteShowFile(const MString& showPath, const MString& epsPath) { return false; }
    virtual bool WriteEpsFile(const MString& epsPath) { return false; }
    // Said when both files have been written.
    virtual MString SavedText(const MString& showPath, const MString& epsPath) const { return MString(); }
    // Reads an EPS file into the parameters and picturePath; false when the
    // file was not made by this tool.
    virtual bool ReadEpsFile(const MString& path) { return false; }
    // Said when ReadEpsFile refuses a file.
    virtual MString NotThisToolText() const { return MString(); }

    // Helpers shared by the tools' set-ups and previews.
    // The settings' colours, or black before the settings exist.
    static MColour BackgroundColour();
    static MColour InfoColour();
    static MColour BezierColour();
    // A control's rectangle in the dialog's client coordinates; zeros when
    // it is missing.
    static MRect ControlRect(QWidget* dialog, int id);
    // An edit's text by the text-to-integer rule; 0 without the control.
    static int32_t FieldInt(QWidget* dialog, int id);
    // An edit's text by the text-to-real rule, as a float; a NaN gives 0.
    static float FieldReal(QWidget* dialog, int id);
    // A list's selection: -1 with nothing selected, 0 without the control.
    static int32_t ListSelection(QWidget* dialog, int id);

    // The window a paint goes to: the given one, or the dialog's own.
    MCanvasWindow* PaintTarget(MCanvasWindow* window) const { return window ? window : dialog; }

private:
    void SetGenerateText(const char16_t* text);

    ButtonIds buttons_;
    WToolRunner runner_;
};

#pragma once
// The Options dialog: the drawing colours (swatches that open the colour
// chooser), pen, point and grid sizes, the display size, the help texts and
// the external tracer. Only OK stores what was edited; "Reset all" restores
// every default at once.

#include "common/canvas/MCanvas.h"
#include "common/MColour.h"
#include "common/MRect.h"

#include <QDialog>
#include <QImage>

class WDialog_Options : public QDialog, public MCanvasWindow
{
    Q_OBJECT
public:
    static constexpr int ColourCount = 7;
    // The swatch labels' ids: Background, Grid, Info, Curve, Bezier, Roll, Ghost.
    static constexpr int ColourLabelIds[ColourCount] = {1028, 1036, 1037, 1029, 1030, 1031, 1035};

    explicit WDialog_Options(QWidget* owner);
    ~WDialog_Options() override;

    // Runs the dialog modally; true when it ended with OK.
    static bool Run(QWidget* owner);

    // Fills the dialog from the settings (again after "Reset all").
    void Init();
    // The rectangle of swatch j (0 to 6) in client pixels; empty without its
    // label.
    MRect SwatchRect(int j) const;
    // Draws the seven swatches.
    void PaintSwatches();

    // The colours being edited, in swatch order.
    MColour WorkingColour(int j) const { return colours_[j]; }

    void accept() override;

    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    void Present(const QImage& frame, int x, int y) override;

    // The swatches' own paint (a surface over the colour group's frame).
    void OnPaintSwatches(QWidget* surface);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Browse();
    void ResetAll();

    MColour colours_[ColourCount];
    QImage swatches_;
    QWidget* surface_ = nullptr;
    bool painting_ = false;
};

// The display size as typed: "%" signs dropped; empty gives 0; a text
// starting with x is hexadecimal (anything but a hex digit counts as 0);
// otherwise the text-to-integer rule on its first 15 units.
int32_t ParseDisplaySize(const MString& text);

#pragma once
// The About box: a skinned window of a fixed client size, centred on the
// primary screen, with the product's name and version over the skin picture.
// OK, a click anywhere or the close button ends it.

#include "common/canvas/MCanvas.h"
#include "common/MString.h"

#include <QDialog>
#include <QImage>

class WDialog_About : public QDialog, public MCanvasWindow
{
    Q_OBJECT
public:
    static constexpr int ClientWidthPx = 680;
    static constexpr int ClientHeightPx = 420;

    explicit WDialog_About(QWidget* owner);

    // Runs the box modally.
    static void Run(QWidget* owner);

    // Sizes the box to its client area, centres it on the primary screen and
    // puts the OK button's bottom-right corner at (640, 380).
    void Layout();
    // Draws the whole client area: white, the skin, the title and the body.
    void Paint(const MString& title, const MString& body);

    // The title: the product name, a blank and the version.
    static MString Title();
    static MString Body();
    // Where the skin picture lies: below the program folder.
    static MString SkinPath();

    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    void Present(const QImage& frame, int x, int y) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QImage frame_;
};

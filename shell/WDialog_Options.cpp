/*
 * Edits the drawing settings on a working copy: Init loads the fields and colours_ from Settings,
 * clicks on swatches change colours_, and accept writes both back. The swatches are drawn on a
 * canvas whose picture reaches Present, is kept in swatches_ and is shown by a child surface. That
 * surface calls OnPaintSwatches when it must paint, and painting_ marks this path so that it does
 * not request itself again. ResetAll bypasses the working copy and changes Settings directly.
 */
#include "shell/WDialog_Options.h"

#include "common/MFolders.h"
#include "common/MWindowHelpers.h"
#include "common/Platform.h"
#include "common/QtText.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/DialogTemplate.h"
#include "shell/WWebPages.h"
#include "sketch/SelectFile.h"
#include "sketch/WSettings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <string>

namespace {

constexpr int IdPenSize = 1033;
constexpr int IdPointSize = 1034;
constexpr int IdGridSize = 1038;
constexpr int IdDisplaySize = 1039;
constexpr int IdShowHelpTexts = 1048;
constexpr int IdTracer = 1026;
constexpr int IdBrowse = 1027;
constexpr int IdResetAll = 1032;

// Index j ties this table to ColourLabels, ColourLabelIds and colours_, so a change of order or
// length must be made in all four. Member pointers let Init and accept copy the colours in a loop.
MColour WSettings::*const SettingsColours[WDialog_Options::ColourCount] = {
    &WSettings::ColourBackground, &WSettings::ColourGrid,  &WSettings::ColourInfo,  &WSettings::ColourSketch,
    &WSettings::ColourBezier,     &WSettings::ColourRoll, &WSettings::ColourGhost,
};

const char16_t* const ColourLabels[WDialog_Options::ColourCount] = {
    u"Background", u"Grid", u"Info", u"Curve", u"Bezier", u"Roll", u"Ghost",
};

// Shows the swatches above the group box that frames them (child windows
// paint over their dialog); clicks fall through to the dialog.
class SwatchSurface final : public QWidget
{
public:
    explicit SwatchSurface(WDialog_Options* dialog) : QWidget(dialog), dialog_(dialog)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { dialog_->OnPaintSwatches(this); }

private:
    WDialog_Options* dialog_;
};

} // namespace

// Hexadecimal text is read from its last character with a weight that grows by 16, stopping before
// the x at index 0. So x1F gives 15 + 1 * 16 = 31, a lone x gives 0 and xFFFFFFFF gives -1.
// Percent signs are dropped wherever they stand, so 150% gives 150.
int32_t ParseDisplaySize(const MString& text)
{
    std::u16string rest;
    for (char16_t c : text.View())
        if (c != u'%')
            rest += c;
    if (rest.empty())
        return 0;
    if (rest[0] == u'x') {
        // Unsigned arithmetic: a long text wraps instead of overflowing.
        uint32_t value = 0, weight = 1;
        for (size_t i = rest.size() - 1; i >= 1; --i, weight *= 16) {
            const char16_t c = rest[i];
            uint32_t digit = 0;
            if (c >= u'1' && c <= u'9')
                digit = uint32_t(c - u'0');
            else if (c >= u'A' && c <= u'F')
                digit = uint32_t(c - u'A' + 10);
            else if (c >= u'a' && c <= u'f')
                digit = uint32_t(c - u'a' + 10);
            // A character that is no hex digit adds 0 but still takes up a place: x1G2 gives 2 + 0
            // + 256 = 258.
            value += digit * weight;
        }
        return int32_t(value);
    }
    return TextToInt(std::u16string_view(rest).substr(0, 15));
}

WDialog_Options::WDialog_Options(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dialog136"));
    MDialogTemplate t(this, 340, 275);
    t.Label(u"Pen size", 20, 25, 85, 15);
    t.Edit(IdPenSize, 110, 25, 40, 15, true);
    t.Label(u"Point size", 20, 45, 85, 15);
    t.Edit(IdPointSize, 110, 45, 40, 15, true);
    t.Label(u"Grid size", 20, 65, 85, 15);
    t.Edit(IdGridSize, 110, 65, 40, 15, true);
    t.Label(u"Display size", 20, 85, 85, 15);
    t.Edit(IdDisplaySize, 110, 85, 40, 15, true);
    t.CheckBox(IdShowHelpTexts, u"Show help texts", 20, 145, 130, 16);
    t.GroupBox(u"Colours", 180, 10, 150, 160);
    for (int j = 0; j < ColourCount; ++j)
        t.Label(ColourLabels[j], 190, 25 + 20 * j, 80, 15, ColourLabelIds[j]);
    t.GroupBox(u"External tracer", 10, 180, 320, 50);
    t.Edit(IdTracer, 20, 200, 220, 15, false);
    QPushButton* browse = t.Button(IdBrowse, u"Browse", 245, 200, 75, 15);
    QPushButton* ok = t.Button(1, u"OK", 20, 245, 75, 15, true);
    QPushButton* reset = t.Button(IdResetAll, u"Reset all", 165, 245, 75, 15);
    QPushButton* cancel = t.Button(2, u"Cancel", 245, 245, 75, 15);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(reset, &QPushButton::clicked, this, [this] { ResetAll(); });
    // The surface must exist before Init, because Init paints the swatches and Present then uses
    // surface_.
    surface_ = new SwatchSurface(this);
    surface_->raise();
    Init();
}

WDialog_Options::~WDialog_Options() = default;

bool WDialog_Options::Run(QWidget* owner)
{
    WDialog_Options dialog(owner);
    return dialog.exec() == QDialog::Accepted;
}

// Runs at construction and again from ResetAll, replacing whatever was edited in the dialog.
// Without Settings just the caption is set.
void WDialog_Options::Init()
{
    SetWindowTextIfChanged(this, ProductName + u" - Options");
    if (!Settings)
        return;
    const WSettings& s = *Settings;
    for (int j = 0; j < ColourCount; ++j)
        colours_[j] = s.*SettingsColours[j];
    SetDlgItemIntIfChanged(this, IdPenSize, s.PenSize, false);
    SetDlgItemIntIfChanged(this, IdPointSize, s.PointSize, false);
    SetDlgItemIntIfChanged(this, IdGridSize, s.GridSize, false);
    SetWindowTextIfChanged(GetDlgItem(this, IdDisplaySize), MString::FromInt(s.DisplaySize) + u"%");
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(this, IdShowHelpTexts)))
        box->setChecked(s.ShowHelpTexts);
    SetWindowTextIfChanged(GetDlgItem(this, IdTracer), s.ExternalTracer);
    PaintSwatches();
}

// The swatch is a square directly right of its label, as wide as the label is high: a label at
// (300, 40) of 120 by 24 pixels gives left 420, top 40, right 444, bottom 64.
MRect WDialog_Options::SwatchRect(int j) const
{
    if (j < 0 || j >= ColourCount)
        return MRect();
    const QWidget* label = GetDlgItem(const_cast<WDialog_Options*>(this), ColourLabelIds[j]);
    if (!label)
        return MRect();
    const QRect g = label->geometry();
    const int right = g.x() + g.width(), top = g.y(), bottom = g.y() + g.height();
    return MRect{right, top, right + (bottom - top), bottom};
}

// First unites the non-empty swatch rectangles into one area, then draws the swatches on a canvas
// of that area. The gaps between them are cleared to the button face colour, because the surface
// covers the dialog there.
void WDialog_Options::PaintSwatches()
{
    MRect area;
    bool first = true;
    for (int j = 0; j < ColourCount; ++j) {
        const MRect r = SwatchRect(j);
        if (r.IsEmpty())
            continue;
        if (first)
            area = r;
        else
            area = MRect{std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                         std::max(area.bottom, r.bottom)};
        first = false;
    }
    if (area.IsEmpty())
        return;
    MCanvas canvas(this, area);
    if (!canvas.IsValid() || !canvas.BeginDraw())
        return;
    canvas.Clear(ButtonFaceColour(1.0f));
    for (int j = 0; j < ColourCount; ++j)
        canvas.FillRect(SwatchRect(j), colours_[j]);
    canvas.EndDraw();
}

void WDialog_Options::Present(const QImage& frame, int x, int y)
{
    swatches_ = frame.copy();
    surface_->setGeometry(x, y, swatches_.width(), swatches_.height());
    // An update during the surface's own paint would schedule the next paint, and so on without
    // end.
    if (!painting_)
        surface_->update();
}

void WDialog_Options::OnPaintSwatches(QWidget* surface)
{
    painting_ = true;
    PaintSwatches();
    painting_ = false;
    if (swatches_.isNull())
        return;
    QPainter painter(surface);
    painter.drawImage(0, 0, swatches_);
}

void WDialog_Options::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    for (int j = 0; j < ColourCount; ++j) {
        const MRect r = SwatchRect(j);
        if (p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom) {
            int red = colours_[j].r, green = colours_[j].g, blue = colours_[j].b;
            // PickColour changes the three values in place, and a true result makes them the new
            // working colour, still outside Settings. The MColour constructor takes blue first and
            // alpha last.
            if (PickColour(red, green, blue)) {
                colours_[j] = MColour(uint8_t(blue), uint8_t(green), uint8_t(red), uint8_t(255));
                PaintSwatches();
            }
        }
    }
}

// Copies the working state into Settings, then lets the base class close the dialog as accepted.
// An empty display size is stored as 0, for which RunOptions leaves the canvas scale alone.
void WDialog_Options::accept()
{
    if (Settings) {
        WSettings& s = *Settings;
        for (int j = 0; j < ColourCount; ++j)
            s.*SettingsColours[j] = colours_[j];
        s.PenSize = GetDlgItemIntField(this, IdPenSize);
        s.PointSize = GetDlgItemIntField(this, IdPointSize);
        s.GridSize = GetDlgItemIntField(this, IdGridSize);
        s.DisplaySize = ParseDisplaySize(GetWindowTextString(GetDlgItem(this, IdDisplaySize), 0));
        if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(this, IdShowHelpTexts)))
            s.ShowHelpTexts = box->isChecked();
        s.ExternalTracer = GetWindowTextString(GetDlgItem(this, IdTracer), 0);
        // Typed sizes are pulled into range: a pen size of 0 becomes 1 and 25 becomes 10.
        s.PenSize = std::clamp(s.PenSize, 1, 10);
        s.PointSize = std::clamp(s.PointSize, 1, 20);
    }
    QDialog::accept();
}

// Puts the chosen path in the edit field and not in Settings, so it is stored with OK. An empty
// path means nothing was chosen, and a program that IsPotrace rejects leaves the field unchanged.
void WDialog_Options::Browse()
{
    const MString path = SelectFile(FileDialogKind::SelectExecutable);
    if (path.IsEmpty())
        return;
    if (IsPotrace(path)) {
        SetWindowTextIfChanged(GetDlgItem(this, IdTracer), path);
        return;
    }
    ShowMessage(FileNameOfPath(path) + u" is not a known external tracer.\n\nFor more info visit:\n" +
                    MString(ExternalTracerHelpPage),
                MessageStyle::Error);
}

void WDialog_Options::ResetAll()
{
    // At once and for good: a later Cancel keeps the defaults.
    if (Settings)
        Settings->SetDefaults();
    // Reloading also throws away edits not yet stored, colours included.
    Init();
}

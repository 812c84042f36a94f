/*
 * Generates arrows for a loaded picture, previews them and saves them as a show file with an EPS
 * file beside it. WDialog_Tool drives the work through the overrides here: SetUpDialog builds the
 * controls, MakeJob turns their values into a worker job, and ShowSnapshot and RunFinished take
 * the arrows back and repaint. The parameters record sits in the middle: MakeJob reads the
 * controls into it, while Paint and the two writers use the record and not the controls. arrows
 * and arrowCount change together and are emptied by a new picture, a new run or closing.
 */
#include "tools/widgets/WDialog_Arrows.h"

#include "common/canvas/MCanvas.h"
#include "common/MFolders.h"
#include "common/MWindowHelpers.h"
#include "common/Platform.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/DialogTemplate.h"
#include "sketch/SelectFile.h"
#include "sketch/WSettings.h"
#include "tools/WArrowsEps.h"
#include "tools/WArrowsGenerator.h"
#include "tools/WArrowsShow.h"
#include "tools/WPathBitmap.h"
#include "tools/WToolEps.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace {

// The right and bottom edges lie outside: for a swatch from 585 to 625, x = 624 is a hit and x =
// 625 is not.
bool Inside(const MRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

// 0.6 is the fill fraction that LoadPicture hands to the picture's Load together with canvasRect.
// Exec connects the three ids to OnGenerate, OnOpen and OnSaveAs, so their order matters.
WDialog_Arrows::WDialog_Arrows() : WDialog_Tool(0.6f, {IdGenerate, IdOpen, IdSaveAs}) {}

WDialog_Arrows::~WDialog_Arrows()
{
    Reset();
}

// The arrows go with the picture because Paint places them by that picture's scale and offset.
// picturePath must stay untouched: LoadPicture sets it just before calling this.
void WDialog_Arrows::Reset()
{
    WDialog_Tool::Reset();
    arrowCount = 0;
    arrows.SetSize(0);
}

// Exec sets dialog before it calls this; without that, ParametersToDialog at the end would return
// at once and leave the controls unfilled.
void WDialog_Arrows::SetUpDialog(WToolDialog* window)
{
    MDialogTemplate t(window, 700, 395);
    // GroupBox is given no id, so the object name is set by hand, here id1073. ControlRect asks
    // for this group by its id further down.
    if (QGroupBox* g = t.GroupBox(u"Vector file", 490, 10, 200, 125))
        g->setObjectName(QStringLiteral("id%1").arg(IdVectorGroup));
    if (QGroupBox* g = t.GroupBox(u"Glimmerquay show file", 490, 145, 200, 125))
        g->setObjectName(QStringLiteral("id%1").arg(IdShowGroup));
    t.Button(IdGenerate, u"GENERATE", 505, 330, 170, 30);
    t.Button(IdOpen, u"Open...", 505, 370, 75, 15);
    t.Button(IdSaveAs, u"Save as...", 600, 370, 75, 15);
    t.Label(u"Arrows", 505, 25, 70, 15);
    t.Edit(IdStrings, 585, 26, 40, 15, true);
    t.Label(u"Radius", 505, 45, 70, 15);
    t.Edit(IdRadius, 585, 45, 40, 15, false);
    t.Label(u"Length range", 505, 65, 70, 15);
    t.Edit(IdMinLength, 585, 65, 40, 15, false);
    t.Edit(IdMaxLength, 635, 65, 40, 15, false);
    t.Label(u"Max roll", 505, 85, 70, 15);
    t.Edit(IdMaxRoll, 585, 85, 40, 15, false);
    t.Label(u"Max pitch", 505, 105, 70, 15, IdMaxPitchLabel);
    t.Edit(IdMaxPitch, 585, 105, 40, 15, false);
    t.Label(u"Colour 1", 505, 165, 70, 15, IdColour1);
    t.Label(u"Colour 2", 505, 185, 70, 15, IdColour2);
    t.Label(u"Colour 3", 505, 205, 70, 15, IdColour3);
    t.Label(u"Shape", 505, 225, 70, 15);
    QComboBox* shape = t.DropDownList(IdShape, 585, 225, 90, 30);
    t.Label(u"Animation", 505, 245, 70, 15);
    QComboBox* animation = t.DropDownList(IdAnimation, 585, 245, 90, 30);

    SetWindowTextIfChanged(window, ProductName + u" - Arrows tool");
    // The canvas reaches up to 12 pixels left of the parameters' group.
    canvasRect = MRect{0, 0, ControlRect(window, IdVectorGroup).left - 12, window->height()};
    // The swatches stand beside their labels, in the column of the arrow count.
    const MRect column = ControlRect(window, IdStrings);
    // Listed in colour order, since swatch i shows and edits Colour[i]. At one pixel per template
    // unit the first swatch runs from 585, 165 to 625, 180.
    const int labels[3] = {IdColour1, IdColour2, IdColour3};
    for (int i = 0; i < 3; ++i) {
        const MRect label = ControlRect(window, labels[i]);
        swatches[i] = MRect{column.left, label.top, column.right, label.bottom};
    }
    // An item's position is the number kept in the record: Square is 0, Round is 1. The items must
    // exist before ParametersToDialog selects one.
    if (shape)
        for (const char16_t* item : {u"Square", u"Round"})
            shape->addItem(QString::fromUtf16(item));
    if (animation)
        for (const char16_t* item : {u"No animation", u"Synchronous", u"Asynchronous"})
            animation->addItem(QString::fromUtf16(item));
    ParametersToDialog();
}

// The colours are absent because no control holds them; Paint draws the swatches straight from the
// record.
void WDialog_Arrows::ParametersToDialog()
{
    if (!dialog)
        return;
    const WArrowsParameters& p = parameters;
    SetDlgItemIntIfChanged(dialog, IdStrings, p.Strings, true);
    SetDlgItemFloatIfChanged(dialog, IdRadius, p.Radius);
    SetDlgItemFloatIfChanged(dialog, IdMinLength, p.MinLength);
    SetDlgItemFloatIfChanged(dialog, IdMaxLength, p.MaxLength);
    SetDlgItemFloatIfChanged(dialog, IdMaxRoll, p.MaxRoll);
    SetDlgItemFloatIfChanged(dialog, IdMaxPitch, p.MaxPitch);
    SelectComboItem(dialog, IdShape, p.Shape);
    SelectComboItem(dialog, IdAnimation, p.Animation);
}

void WDialog_Arrows::DialogToParameters()
{
    if (!dialog)
        return;
    WArrowsParameters& p = parameters;
    p.Strings = FieldInt(dialog, IdStrings);
    p.Radius = FieldReal(dialog, IdRadius);
    p.MinLength = FieldReal(dialog, IdMinLength);
    p.MaxLength = FieldReal(dialog, IdMaxLength);
    p.MaxRoll = FieldReal(dialog, IdMaxRoll);
    p.MaxPitch = FieldReal(dialog, IdMaxPitch);
    p.Shape = ListSelection(dialog, IdShape);
    p.Animation = ListSelection(dialog, IdAnimation);
    // Comes last so that it sees every value just read, including the 0 of a missing field and the
    // -1 of a list with nothing selected.
    p.ApplyLimits();
}

// progress governs only the line at the bottom, and both 0 and 1 hide it, so loading, finishing
// and plain repaints show none.
void WDialog_Arrows::Paint(MCanvasWindow* window, float progress)
{
    MCanvasWindow* target = PaintTarget(window);
    if (!target)
        return;
    {
        MCanvas canvas(target, canvasRect);
        if (canvas.IsValid() && canvas.BeginDraw()) {
            canvas.Clear(BackgroundColour());
            // The canvas maps client coordinates onto its area itself.
            const MRect& area = canvasRect;
            if (!shapePicture) {
                canvas.DrawText(area, u"Click here to load a picture", UiFontNameLight, 16.0f, InfoColour(), 0, 0,
                                true);
            } else {
                MString caption = FileNameOfPath(picturePath);
                if (arrowCount > 0)
                    caption = caption + u"\n" + MString::FromInt(arrowCount) + u" arrows";
                canvas.DrawText(MRect{area.left + 16, area.top + 16, area.right, area.bottom}, caption,
                                UiFontNameLight, 16.0f, InfoColour(), -1, -1, true);
                const WPathBitmap& shape = *shapePicture;
                shape.Draw(&canvas);
                if (arrowCount > 0) {
                    // The tube's radius in canvas pixels, kept visible and
                    // kept thin.
                    float width = parameters.Radius / (shape.unitsPerPixel / shape.scale);
                    // The negated test also turns NaN, as from 0 / 0, into 1. Radius 6 with 2
                    // units per pixel and scale 0.5 gives 6 / 4 = 1.5.
                    if (!(width >= 1.0f))
                        width = 1.0f;
                    if (width > 10.0f)
                        width = 10.0f;
                    for (int32_t j = 0; j < arrowCount && j < arrows.Count(); ++j) {
                        // The colours take turns: arrows 0, 3 and 6 use Colour[0].
                        const MColour colour = parameters.Colour[j % 3];
                        MPoint2 from{};
                        // 32 points give 31 straight pieces, from parameter 0 to 31 / 31 = 1; the
                        // first pass only sets the starting point.
                        for (int k = 0; k <= 31; ++k) {
                            const MPoint3 p = arrows[j].PointAt(float(k) / 31.0f);
                            // Depth is dropped and the result cut to whole pixels: left 40, scale
                            // 0.5 and x 101 give 90.5, drawn at 90.
                            const MPoint2 to{float(int(float(shape.placed.left) + shape.scale * p.x)),
                                             float(int(float(shape.placed.top) + shape.scale * p.y))};
                            if (k > 0)
                                canvas.DrawLine(from, to, width, colour);
                            from = to;
                        }
                    }
                }
            }
            if (progress > 0.0f && progress < 1.0f) {
                const int l = area.left + 16, b = area.bottom - 16, r = area.right - 16;
                // For a canvas from 0 to 478, l is 16 and r is 462; progress 0.25 gives 115.5 + 12
                // = 127.5, cut to 127.
                const int x = r == l ? l : int(float(r) * progress + (1.0f - progress) * float(l));
                canvas.DrawLine({float(l), float(b)}, {float(x), float(b)}, 3.0f, BezierColour());
            }
            canvas.EndDraw();
        }
    }
    // One strip from the first swatch's top to the third's bottom, so the gaps between them are
    // cleared too. It relies on the swatches standing in order, and is drawn with or without a
    // picture.
    const MRect strip{swatches[0].left, swatches[0].top, swatches[0].right, swatches[2].bottom};
    MCanvas canvas(target, strip);
    if (canvas.IsValid() && canvas.BeginDraw()) {
        canvas.Clear(ButtonFaceColour(1.0f));
        for (int i = 0; i < 3; ++i)
            canvas.FillRect(swatches[i], parameters.Colour[i]);
        canvas.EndDraw();
    }
}

std::unique_ptr<WToolJob> WDialog_Arrows::MakeJob()
{
    const uint32_t seed = ArrowsRunSeed();
    // A failed load leaves shapePicture set but without a picture, hence the second test.
    // Returning null makes OnGenerate start nothing.
    if (!shapePicture || !shapePicture->HasPicture()) {
        ShowMessage(u"Click on the canvas to load a picture", MessageStyle::Error);
        return nullptr;
    }
    // The run's inputs are read here, on this thread: the worker touches no
    // control. The limited values go back into the controls.
    DialogToParameters();
    ParametersToDialog();
    // Emptied before the run, so that a run stopped before its first snapshot leaves no earlier
    // arrows to be saved with the new parameters.
    arrowCount = 0;
    arrows.SetSize(0);
    return std::make_unique<WArrowsJob>(parameters, shapePicture, seed);
}

void WDialog_Arrows::ShowSnapshot(std::unique_ptr<WToolSnapshot> snapshot)
{
    auto& s = static_cast<WArrowsSnapshot&>(*snapshot);
    arrows = std::move(s.arrows);
    // The smaller number wins: a count of 40 with 32 elements becomes 32.
    arrowCount = std::min(s.count, arrows.Count());
    Paint(nullptr, s.progress);
}

void WDialog_Arrows::RunFinished(std::unique_ptr<WToolJob> job)
{
    auto& run = static_cast<WArrowsJob&>(*job);
    // Without a generated result, the arrows of the run's last snapshot stay, if one came. The
    // base class resets the button's text either way.
    if (!run.generated)
        return;
    arrows = std::move(run.arrows);
    arrowCount = std::min(run.count, arrows.Count());
    Paint(nullptr, 1.0f);
}

// OnLeftButtonDown lets no click through during a run, so the colours do not change under it. The
// base class deals with canvas clicks first.
void WDialog_Arrows::LeftButtonDown(int x, int y)
{
    WDialog_Tool::LeftButtonDown(x, y);
    for (int i = 0; i < 3; ++i) {
        if (!Inside(swatches[i], x, y))
            continue;
        int r = parameters.Colour[i].r, g = parameters.Colour[i].g, b = parameters.Colour[i].b;
        if (PickColour(r, g, b)) {
            // Packs an opaque colour: 255, 128, 0 gives 0xFFFF8000. Each part must lie in 0 to
            // 255, or it would carry into its neighbour.
            parameters.Colour[i] = MColour(0xFF000000u + uint32_t(r) * 65536u + uint32_t(g) * 256u + uint32_t(b));
            Paint(nullptr, 0.0f);
        }
    }
}

int32_t WDialog_Arrows::ResultCount() const
{
    return arrowCount;
}

MString WDialog_Arrows::NoResultsText() const
{
    return u"Click on the 'GENERATE' button to generate arrows";
}

// Save calls this before WriteEpsFile, so epsPath names a file still to be written. An edited
// field counts only after the next run has read it, a picked colour at once.
bool WDialog_Arrows::WriteShowFile(const MString& showPath, const MString& epsPath)
{
    const WArrowsParameters& p = parameters;
    return WriteArrowsShow(showPath, epsPath, arrowCount, picturePath, p.Radius, p.Colour, p.Shape, p.Animation);
}

bool WDialog_Arrows::WriteEpsFile(const MString& epsPath)
{
    // Save has checked that shapePicture is set before it gets here; the dereference depends on
    // that.
    return WriteArrowsEps(epsPath, parameters, picturePath, arrows, arrowCount, WToolEpsMapping(*shapePicture));
}

MString WDialog_Arrows::SavedText(const MString& showPath, const MString& epsPath) const
{
    return ArrowsSavedText(showPath, epsPath, arrowCount);
}

// Restores parameters and picturePath but no arrows: after opening a file, the user has to
// generate them again.
bool WDialog_Arrows::ReadEpsFile(const MString& path)
{
    return ReadArrowsEps(path, parameters, picturePath) >= ArrowsMinimumMarkers;
}

MString WDialog_Arrows::NotThisToolText() const
{
    return u"This EPS file has not been generated by the arrows tool";
}

WDialog_Arrows& ArrowsTool()
{
    static WDialog_Arrows tool;
    return tool;
}

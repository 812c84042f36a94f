/*
 * Generates curves for a loaded picture, previews each as a straight line and saves them as a show
 * file plus an EPS file. The base class WDialog_Tool owns the buttons, the worker and the picture,
 * and calls the overrides here. A run goes from the controls through DialogToParameters into the
 * parameters record, from there into a job, and returns as snapshots and a final result that
 * replace curves and curveCount. Painting and result handling rely on those two being set
 * together. Saving uses the record as the last run or opened file left it.
 */
#include "tools/widgets/WDialog_Spaghetti.h"

#include "common/canvas/MCanvas.h"
#include "common/MFolders.h"
#include "common/MWindowHelpers.h"
#include "common/Platform.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/DialogTemplate.h"
#include "sketch/SelectFile.h"
#include "sketch/WSettings.h"
#include "tools/WPathBitmap.h"
#include "tools/WSpaghettiEps.h"
#include "tools/WSpaghettiGenerator.h"
#include "tools/WSpaghettiShow.h"
#include "tools/WToolEps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include <cmath>
#include <iterator>

namespace {

// The settings' sketch colour, or black before the settings exist.
MColour SketchColour()
{
    return Settings ? Settings->ColourSketch : MColour(0xFF000000u);
}

// N comes from the array itself, so the final check follows the name table without a separate
// count. It reports a missing list and also one that already held items: 4 names added to 1 old
// item make 5, not 4. The message does not stop the set-up.
template <size_t N>
void FillList(QComboBox* list, const char16_t* const (&items)[N], const char16_t* error)
{
    if (list)
        for (const char16_t* item : items)
            list->addItem(QString::fromUtf16(item));
    if (!list || list->count() != int(N))
        ShowMessage(error, MessageStyle::Error);
}

} // namespace

// The picture is loaded with a fill fraction of 0.9. The ids are given in the order generate,
// open, save, which decides what each button does in Exec.
WDialog_Spaghetti::WDialog_Spaghetti() : WDialog_Tool(0.9f, {IdGenerate, IdOpen, IdSaveAs}) {}

WDialog_Spaghetti::~WDialog_Spaghetti()
{
    Reset();
}

// Reached through LoadPicture, OnClose and the destructor. Curves are kept in the picture's
// coordinates, so they would be drawn in the wrong place over another picture. The parameters
// survive.
void WDialog_Spaghetti::Reset()
{
    WDialog_Tool::Reset();
    curveCount = 0;
    curves.SetSize(0);
}

void WDialog_Spaghetti::SetUpDialog(WToolDialog* window)
{
    MDialogTemplate t(window, 700, 395);
    // The group's name is built from its id, giving id1070, because GroupBox takes none; the
    // canvas width below is measured from this group.
    if (QGroupBox* g = t.GroupBox(u"Vector file", 490, 10, 200, 200))
        g->setObjectName(QStringLiteral("id%1").arg(IdVectorGroup));
    if (QGroupBox* g = t.GroupBox(u"Glimmerquay show file", 490, 220, 200, 100))
        g->setObjectName(QStringLiteral("id%1").arg(IdShowGroup));
    t.Label(u"Strings", 505, 25, 70, 15);
    t.Edit(IdStrings, 585, 26, 40, 15, true);
    t.Label(u"Curves per string", 505, 45, 70, 15);
    t.Edit(IdCurvesPerString, 585, 45, 40, 15, true);
    t.Label(u"Radius", 505, 65, 70, 15);
    t.Edit(IdRadius, 585, 65, 40, 15, false);
    t.Label(u"Margin range", 505, 85, 70, 15);
    t.Edit(IdMarginMin, 585, 85, 40, 15, false);
    t.Edit(IdMarginMax, 635, 85, 40, 15, false);
    t.Label(u"Curve length range", 505, 105, 70, 15);
    t.Edit(IdCurveLengthMin, 585, 105, 40, 15, false);
    t.Edit(IdCurveLengthMax, 635, 105, 40, 15, false);
    t.Label(u"Shape jumps", 505, 125, 70, 15);
    t.Edit(IdShapeJumps, 585, 125, 40, 15, true);
    t.Label(u"Depth", 505, 145, 70, 15);
    t.Edit(IdDepth, 585, 145, 40, 15, false);
    t.Label(u"Bezier range", 505, 165, 70, 15);
    t.Edit(IdBezierMin, 585, 165, 40, 15, false);
    t.Edit(IdBezierMax, 635, 165, 40, 15, false);
    t.Label(u"Collision detection", 505, 185, 70, 15);
    t.CheckBox(IdCollisionDetection, u"", 585, 185, 20, 15);
    t.Label(u"Shape", 505, 235, 70, 15);
    QComboBox* shape = t.DropDownList(IdShape, 585, 235, 90, 30);
    t.Label(u"Texture", 505, 255, 70, 15);
    QComboBox* texture = t.DropDownList(IdTexture, 585, 255, 90, 30);
    t.Label(u"Particle", 505, 275, 70, 15);
    QComboBox* particle = t.DropDownList(IdParticle, 585, 275, 90, 30);
    t.Label(u"Animation", 505, 295, 70, 15);
    QComboBox* animation = t.DropDownList(IdAnimation, 585, 295, 90, 30);
    t.Button(IdGenerate, u"GENERATE", 505, 330, 170, 30);
    t.Button(IdOpen, u"Open...", 505, 370, 75, 15);
    t.Button(IdSaveAs, u"Save as...", 600, 370, 75, 15);

    SetWindowTextIfChanged(window, ProductName + u" - Spaghetti tool");
    // The canvas reaches up to 12 pixels left of the parameters' group.
    canvasRect = MRect{0, 0, ControlRect(window, IdVectorGroup).left - 12, window->height()};
    // Lists are filled before ParametersToDialog, which selects by position. That position is also
    // what the record stores, so reordering a name table changes the meaning of stored numbers.
    FillList(shape, SpaghettiShapeNames, u"Error: shapes dropdown");
    FillList(texture, SpaghettiTextureNames, u"Error: textures dropdown");
    FillList(particle, SpaghettiParticleNames, u"Error: particles dropdown");
    FillList(animation, SpaghettiAnimationNames, u"Error: animations dropdown");
    ParametersToDialog();
}

// Runs at the end of the set-up, after an EPS file has been read, and in MakeJob to show the
// limited values. With no dialog open the record is simply kept for the next opening.
void WDialog_Spaghetti::ParametersToDialog()
{
    if (!dialog)
        return;
    const WSpaghettiParameters& p = parameters;
    SetDlgItemIntIfChanged(dialog, IdStrings, p.Strings, true);
    SetDlgItemIntIfChanged(dialog, IdCurvesPerString, p.CurvesPerString, true);
    SetDlgItemFloatIfChanged(dialog, IdRadius, p.Radius);
    SetDlgItemFloatIfChanged(dialog, IdMarginMin, p.MarginMin);
    SetDlgItemFloatIfChanged(dialog, IdMarginMax, p.MarginMax);
    SetDlgItemFloatIfChanged(dialog, IdCurveLengthMin, p.CurveLengthMin);
    SetDlgItemFloatIfChanged(dialog, IdCurveLengthMax, p.CurveLengthMax);
    SetDlgItemIntIfChanged(dialog, IdShapeJumps, p.ShapeJumps, true);
    SetDlgItemFloatIfChanged(dialog, IdDepth, p.Depth);
    SetDlgItemFloatIfChanged(dialog, IdBezierMin, p.BezierMin);
    SetDlgItemFloatIfChanged(dialog, IdBezierMax, p.BezierMax);
    // The cast gives null for a missing control or one of another type, and the box is then left
    // alone.
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(dialog, IdCollisionDetection)))
        box->setChecked(p.CollisionDetection);
    SelectComboItem(dialog, IdShape, p.Shape);
    SelectComboItem(dialog, IdTexture, p.Texture);
    SelectComboItem(dialog, IdParticle, p.Particle);
    SelectComboItem(dialog, IdAnimation, p.Animation);
}

// The reverse of ParametersToDialog; a field added to one belongs in the other, or a typed value
// would be lost or a limited one not shown.
void WDialog_Spaghetti::DialogToParameters()
{
    if (!dialog)
        return;
    WSpaghettiParameters& p = parameters;
    p.Strings = FieldInt(dialog, IdStrings);
    p.CurvesPerString = FieldInt(dialog, IdCurvesPerString);
    p.Radius = FieldReal(dialog, IdRadius);
    p.MarginMin = FieldReal(dialog, IdMarginMin);
    p.MarginMax = FieldReal(dialog, IdMarginMax);
    p.CurveLengthMin = FieldReal(dialog, IdCurveLengthMin);
    p.CurveLengthMax = FieldReal(dialog, IdCurveLengthMax);
    p.ShapeJumps = FieldInt(dialog, IdShapeJumps);
    p.Depth = FieldReal(dialog, IdDepth);
    p.BezierMin = FieldReal(dialog, IdBezierMin);
    p.BezierMax = FieldReal(dialog, IdBezierMax);
    auto* box = qobject_cast<QCheckBox*>(GetDlgItem(dialog, IdCollisionDetection));
    // A missing check box counts as off.
    p.CollisionDetection = box && box->isChecked();
    p.Shape = ListSelection(dialog, IdShape);
    p.Texture = ListSelection(dialog, IdTexture);
    p.Particle = ListSelection(dialog, IdParticle);
    p.Animation = ListSelection(dialog, IdAnimation);
    // Limits are applied once all fields are in, so the record leaves here limited whatever was
    // typed.
    p.ApplyLimits();
}

// Radius 3 with 0.5 units per pixel and scale 2 gives 3 / 0.25 = 12, held at 10.
float WDialog_Spaghetti::PreviewLineWidth(float radius, float unitsPerPixel, float scale)
{
    float width = radius / (unitsPerPixel / scale);
    // NaN fails every comparison, so testing for "not at least 1" sends it to 1 as well; a plain
    // "less than 1" would let it through.
    if (!(width >= 1.0f))
        width = 1.0f;
    else if (width > 10.0f)
        width = 10.0f;
    return width;
}

// A count of 0 or less gives the bare file name, so the preview shows no count until curves
// arrive.
MString WDialog_Spaghetti::Caption(const MString& picturePath, int32_t count)
{
    MString caption = FileNameOfPath(picturePath);
    if (count > 0)
        caption = caption + u"\n" + MString::FromInt(count) + u" curves";
    return caption;
}

// Draws everything anew each time from the record, the picture and the curves; only the progress
// line depends on the argument. A null window is allowed and is resolved by PaintTarget.
void WDialog_Spaghetti::Paint(MCanvasWindow* window, float progress)
{
    MCanvasWindow* target = PaintTarget(window);
    if (!target)
        return;
    MCanvas canvas(target, canvasRect);
    // Leaves before anything is drawn, so EndDraw is reached only after a successful BeginDraw.
    if (!canvas.IsValid() || !canvas.BeginDraw())
        return;
    canvas.Clear(BackgroundColour());
    // The canvas maps client coordinates onto its area itself.
    const MRect& area = canvasRect;
    if (!shapePicture) {
        canvas.DrawText(area, u"Click here to load a picture", UiFontName, 16.0f, InfoColour(), 0, 0, true);
    } else {
        canvas.DrawText(MRect{area.left + 16, area.top + 16, area.right, area.bottom}, Caption(picturePath, curveCount),
                        UiFontName, 16.0f, InfoColour(), -1, -1, true);
        const WPathBitmap& shape = *shapePicture;
        shape.Draw(&canvas);
        // Worked out once, as all curves share the same radius.
        const float width = PreviewLineWidth(parameters.Radius, shape.unitsPerPixel, shape.scale);
        // Takes a point from picture to canvas coordinates, ignoring depth. The cast cuts toward
        // zero: x 75 with scale 0.5 and left 20 gives 57.5, drawn at 57.
        auto map = [&](const MPoint3& p) {
            return MPoint2{float(int(p.x * shape.scale + float(shape.placed.left))),
                           float(int(p.y * shape.scale + float(shape.placed.top)))};
        };
        // Bounded by the array as well as by curveCount, so a count that is too large cannot read
        // past the end.
        for (int32_t i = 0; i < curveCount && i < curves.Count(); ++i) {
            const WSpaghettiCurve& c = curves[i];
            // The preview joins only the first and fourth points, skipping the two between them,
            // so bends do not show. The size test guards the index 3; shorter curves are left out.
            if (c.points.Count() >= 4)
                canvas.DrawLine(map(c.points[0]), map(c.points[3]), width, SketchColour());
        }
    }
    // Strictly between 0 and 1: RunFinished paints with 1, which removes the line.
    if (progress > 0.0f && progress < 1.0f) {
        const int l = area.left + 16, b = area.bottom - 16, r = area.right - 16;
        // Blends the two ends: with l 16 and r 462, progress 0.5 gives 8 + 231 = 239.
        const int x = r == l ? l : int((1.0f - progress) * float(l) + progress * float(r));
        canvas.DrawLine({float(l), float(b)}, {float(x), float(b)}, 3.0f, BezierColour());
    }
    canvas.EndDraw();
}

// OnGenerate calls this when no run is going on and starts the job returned; null means no run,
// and the button keeps its text.
std::unique_ptr<WToolJob> WDialog_Spaghetti::MakeJob()
{
    const uint32_t seed = SpaghettiRunSeed();
    // Both tests are needed: the pointer is null before any load, and set but empty after a failed
    // one.
    if (!shapePicture || !shapePicture->HasPicture()) {
        ShowMessage(u"Click on the canvas to load a picture", MessageStyle::Error);
        return nullptr;
    }
    // The run's inputs are read here, on this thread: the worker touches no
    // control. The limited values go back into the controls.
    DialogToParameters();
    ParametersToDialog();
    // Old curves go before the new run begins, since they no longer match the record just read
    // from the controls.
    curveCount = 0;
    curves.SetSize(0);
    return std::make_unique<WSpaghettiJob>(parameters, shapePicture, seed);
}

void WDialog_Spaghetti::ShowSnapshot(std::unique_ptr<WToolSnapshot> snapshot)
{
    // The cast relies on MakeJob: the jobs it creates are of the spaghetti kind, and so are their
    // snapshots.
    auto& s = static_cast<WSpaghettiSnapshot&>(*snapshot);
    curves = std::move(s.curves);
    // Keeps the rule that the first curveCount elements exist, even if the snapshot reports more
    // than it carries.
    curveCount = std::min(s.count, curves.Count());
    Paint(nullptr, s.progress);
}

void WDialog_Spaghetti::RunFinished(std::unique_ptr<WToolJob> job)
{
    auto& run = static_cast<WSpaghettiJob&>(*job);
    // Leaves the last snapshot's curves on show when the run has no generated result to hand over;
    // nothing is repainted then.
    if (!run.generated)
        return;
    curves = std::move(run.curves);
    curveCount = std::min(run.count, curves.Count());
    Paint(nullptr, 1.0f);
}

// Save refuses to write while this is 0 and shows NoResultsText instead.
int32_t WDialog_Spaghetti::ResultCount() const
{
    return curveCount;
}

MString WDialog_Spaghetti::NoResultsText() const
{
    return u"Click on the 'GENERATE' button to generate strings";
}

// The show writer receives the EPS file's path but no curves; these go only to WriteEpsFile, which
// Save calls next. If this returns false, the EPS file is not written.
bool WDialog_Spaghetti::WriteShowFile(const MString& showPath, const MString& epsPath)
{
    const WSpaghettiParameters& p = parameters;
    return WriteSpaghettiShow(showPath, epsPath, picturePath, p.Texture, p.Particle, p.Radius, p.Shape, p.Animation);
}

bool WDialog_Spaghetti::WriteEpsFile(const MString& epsPath)
{
    // Needs shapePicture to be set, which Save tests first. The mapping is made from the same
    // picture that Paint uses to place the curves.
    return WriteSpaghettiEps(epsPath, parameters, picturePath, curves, curveCount, WToolEpsMapping(*shapePicture));
}

MString WDialog_Spaghetti::SavedText(const MString& showPath, const MString& epsPath) const
{
    return SpaghettiSavedText(showPath, epsPath);
}

// A file counts as this tool's when the reader's result reaches SpaghettiMinimumMarkers. Only
// settings and the picture path are read; OpenEps then loads the picture, and the curves need a
// new run.
bool WDialog_Spaghetti::ReadEpsFile(const MString& path)
{
    return ReadSpaghettiEps(path, parameters, picturePath) >= SpaghettiMinimumMarkers;
}

MString WDialog_Spaghetti::NotThisToolText() const
{
    return u"This EPS file has not been generated by the spaghetti tool";
}

WDialog_Spaghetti& SpaghettiTool()
{
    // A local static is built once, even with several threads calling, and destroyed at program
    // exit, so references to it stay valid while the program runs.
    static WDialog_Spaghetti tool;
    return tool;
}

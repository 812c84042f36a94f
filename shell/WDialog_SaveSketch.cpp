/*
 * Lets the user choose how the sketch is saved and which template shows go with it. Init loads the
 * controls from Settings and ends in UpdateEnables, which also runs after each click on a check
 * box and makes the boxes agree with each other. OK goes through accept to Apply, which writes the
 * controls back, while Cancel leaves Settings alone. The rules depend on the sketch too, as the
 * ride shows need exactly one curve.
 */
#include "shell/WDialog_SaveSketch.h"

#include "common/widgets/DialogHelpers.h"
#include "common/QtText.h"
#include "common/widgets/DialogTemplate.h"
#include "files/TemplateShows.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int IdSolid = 1046;
constexpr int IdRoll = 1047;
constexpr int IdCentre = 1048;
constexpr int IdNormalizeSize = 1052;
constexpr int IdMaxLines = 1051;
constexpr int IdSmooth = 1049;
constexpr int IdTrees = 1050;

// The show type is the index here, in ShowBoxIds and in Settings->Template, so all three must keep
// the same order. IsTrackShow and UpdateEnables also rely on these positions.
const char16_t* const ShowBoxTexts[9] = {
    u"Spinning logo",  u"Handwritten text",  u"Roller coaster 1st person",
    u"Roller coaster 3rd person", u"Road 1st person", u"Road 3rd person",
    u"Bob 1st person", u"Bob 3rd person",    u"Tunnel",
};

// A curve starts at each point of kind Move, so counting these points counts the curves. Without a
// sketch the count is 0.
int CurveCount()
{
    if (!Sketch)
        return 0;
    int curves = 0;
    for (int32_t i = 0; i < Sketch->PointCount; ++i)
        if (Sketch->Points[i].Kind == Move)
            ++curves;
    return curves;
}

// The ride shows, from the first roller coaster to the second Bob. Tunnel, index 8, has the same
// enable rule but does not force Centre and Normalize size off.
bool IsTrackShow(int index) { return index >= 2 && index <= 7; }

} // namespace

WDialog_SaveSketch::WDialog_SaveSketch(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dialog135"));
    MDialogTemplate t(this, 395, 260);
    t.GroupBox(u"Vector file", 10, 10, 180, 125);
    t.CheckBox(IdSolid, u"Solid", 20, 30, 160, 15);
    t.CheckBox(IdRoll, u"Roll", 20, 50, 160, 15);
    t.CheckBox(IdCentre, u"Centre", 20, 70, 160, 15);
    t.CheckBox(IdNormalizeSize, u"Normalize size", 20, 90, 160, 15);
    t.Label(u"Max lines per curve", 20, 110, 125, 15);
    t.Edit(IdMaxLines, 150, 110, 30, 15, true);
    t.GroupBox(u"Glimmerquay show file", 205, 10, 180, 240);
    for (int i = 0; i < 9; ++i)
        t.CheckBox(ShowBoxIds[i], ShowBoxTexts[i], 215, 20 + 20 * i, 160, 15);
    t.Label(u"Smooth", 215, 200, 125, 15);
    t.Edit(IdSmooth, 345, 200, 30, 15, true);
    t.Label(u"Trees", 215, 220, 95, 12);
    t.DropDownList(IdTrees, 315, 220, 60, 12);
    QPushButton* ok = t.Button(1, u"OK", 15, 230, 75, 15, true);
    QPushButton* cancel = t.Button(2, u"Cancel", 100, 230, 75, 15);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every check box runs the enable rules when the user clicks it.
    for (int id : {IdSolid, IdRoll, IdCentre, IdNormalizeSize})
        connect(Box(id), &QCheckBox::clicked, this, [this] { UpdateEnables(); });
    // The clicked signal, unlike toggled, is not emitted by setChecked, so UpdateEnables can
    // change boxes without calling itself.
    for (int id : ShowBoxIds)
        connect(Box(id), &QCheckBox::clicked, this, [this] { UpdateEnables(); });
    Init();
}

bool WDialog_SaveSketch::Run(QWidget* owner)
{
    WDialog_SaveSketch dialog(owner);
    return dialog.exec() == QDialog::Accepted;
}

QCheckBox* WDialog_SaveSketch::Box(int id) const
{
    return qobject_cast<QCheckBox*>(GetDlgItem(const_cast<WDialog_SaveSketch*>(this), id));
}

void WDialog_SaveSketch::Init()
{
    if (!Settings)
        return;
    const WSettings& s = *Settings;
    for (int i = 0; i < 9; ++i)
        Box(ShowBoxIds[i])->setChecked(s.Template[i]);
    SetDlgItemIntIfChanged(this, IdSmooth, s.Smooth, true);
    auto* trees = qobject_cast<QComboBox*>(GetDlgItem(this, IdTrees));
    trees->clear();
    trees->addItem(QStringLiteral("Abstract"));
    for (const MString& name : TreeNames)
        if (!name.IsEmpty())
            trees->addItem(ToQString(name));
    // TreeType is a position in this list, with Abstract at 0, so the entries must be there before
    // one is selected.
    SelectComboItem(this, IdTrees, s.TreeType);
    Box(IdSolid)->setChecked(s.SaveSolid);
    Box(IdRoll)->setChecked(s.SaveRoll);
    Box(IdCentre)->setChecked(s.SaveCentre);
    Box(IdNormalizeSize)->setChecked(s.SaveNormalizeSize);
    SetDlgItemIntIfChanged(this, IdMaxLines, s.MaxLinesPerCurve, true);
    UpdateEnables();
}

// Solid enables the spinning logo, handwritten text is always enabled, and the other seven need
// Roll ticked and exactly one curve. A box that gets disabled is unticked too, so Apply does not
// store a show the rules exclude.
void WDialog_SaveSketch::UpdateEnables()
{
    SetWindowTextIfChanged(this, ProductName + u" - Save sketch");
    const bool solid = Box(IdSolid)->isChecked();
    const bool roll = Box(IdRoll)->isChecked();
    const bool track = roll && CurveCount() == 1;
    bool trackTicked = false;
    for (int i = 0; i < 9; ++i) {
        QCheckBox* box = Box(ShowBoxIds[i]);
        // Read before the box may be unticked below, so a ride that this same pass switches off
        // still clears Centre and Normalize size.
        if (IsTrackShow(i) && box->isChecked())
            trackTicked = true;
        const bool enabled = i == 0 ? solid : i == 1 ? true : track;
        box->setChecked(box->isChecked() && enabled);
        box->setEnabled(enabled);
    }
    // A ride follows the sketch where it lies: no centring, no resizing.
    if (trackTicked) {
        Box(IdCentre)->setChecked(false);
        Box(IdNormalizeSize)->setChecked(false);
    }
    // Handwritten text is always there, so Smooth and Trees always apply.
    GetDlgItem(this, IdSmooth)->setEnabled(true);
    GetDlgItem(this, IdTrees)->setEnabled(true);
}

void WDialog_SaveSketch::Apply()
{
    if (!Settings)
        return;
    WSettings& s = *Settings;
    for (int i = 0; i < 9; ++i)
        s.Template[i] = Box(ShowBoxIds[i])->isChecked();
    s.SaveSolid = Box(IdSolid)->isChecked();
    s.SaveRoll = Box(IdRoll)->isChecked();
    s.SaveCentre = Box(IdCentre)->isChecked();
    s.SaveNormalizeSize = Box(IdNormalizeSize)->isChecked();
    s.MaxLinesPerCurve = GetDlgItemIntField(this, IdMaxLines);
    // Typed values are pulled into 0 to 1000: -5 becomes 0 and 4000 becomes 1000.
    s.Smooth = std::clamp(GetDlgItemIntField(this, IdSmooth), 0, 1000);
    auto* trees = qobject_cast<QComboBox*>(GetDlgItem(this, IdTrees));
    s.TreeType = trees ? trees->currentIndex() : 0;
}

void WDialog_SaveSketch::accept()
{
    // Must come before the base call, which ends the dialog, so that the settings are current when
    // Run returns true.
    Apply();
    QDialog::accept();
}

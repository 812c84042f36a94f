/*
 * Runs the Point window, which shows the selected sketch point and writes edits back to it.
 * Refresh copies the point into the controls with AcceptEdits cleared; a change by the user goes
 * to Apply, which reads the controls into a new WSketchPoint and hands it to Sketch->SetPoint. The
 * keys of one typed number are merged into one undo step through typing_, typingVersion_ and
 * typingPoint_, until EndTyping breaks the run. Signal handlers reach the object through the
 * global DialogInfo and so test it first. Toggle and OnClose both destroy the object before they
 * update the menus.
 */
#include "shell/WToolWindows.h"

#include "common/MString.h"
#include "common/QtText.h"
#include "common/widgets/DialogHelpers.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "shell/WTitleMenus.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>

WDialog_Info* DialogInfo = nullptr;

namespace {

constexpr int KindList = 1000;
constexpr int AlignBox = 1004;
// The twelve coordinate edits in the order Position, HandleIn, HandleOut, Roll.
constexpr int CoordinateEdits[12] = {1001, 1002, 1003, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013};

// The group must be 0 to 3, as nothing checks it. The result points into p and lasts no longer
// than p does.
MPoint3* Coordinates(WSketchPoint& p, int group)
{
    MPoint3* const groups[4] = {&p.Position, &p.HandleIn, &p.HandleOut, &p.Roll};
    return groups[group];
}

// Maps a flat index 0 to 11 to one number of the point: i / 3 picks the vector and i % 3 the axis.
// Index 7 gives group 2, HandleOut, and axis 1, its y. Being a reference, it serves both Refresh
// for reading and Apply for writing.
float& Coordinate(WSketchPoint& p, int i)
{
    MPoint3& v = *Coordinates(p, i / 3);
    return i % 3 == 0 ? v.x : i % 3 == 1 ? v.y : v.z;
}

// Guards the indexing of Sketch->Points in Refresh: there must be a sketch, and Selected must lie
// in 0 to PointCount - 1.
bool PointSelected()
{
    return Sketch && Sketch->PointCount > 0 && Sketch->Selected >= 0 && Sketch->Selected < Sketch->PointCount;
}

} // namespace

WDialog_Info::WDialog_Info()
{
    // A second object leaves DialogInfo pointing at the first. Toggle notices this by comparing
    // pointers and deletes the newcomer.
    if (DialogInfo) {
        ShowMessage(u"There can only be 1 WDialog_Info object", MessageStyle::Error);
        return;
    }
    DialogInfo = this;
}

WDialog_Info::~WDialog_Info()
{
    // End drops the handlers and defers the widget's deletion, so this destructor may run from
    // inside one of the window's own events.
    if (window_) {
        window_->End();
        window_ = nullptr;
    }
    // A refused second object must not clear the pointer to the one that is open.
    if (DialogInfo == this)
        DialogInfo = nullptr;
}

void WDialog_Info::Toggle()
{
    if (DialogInfo) {
        WDialog_Info* open = DialogInfo;
        // The place has to be read before the delete, since the destructor ends the window.
        if (Settings && open->window_)
            open->window_->GetWindowRect(Settings->WindowRect_Info);
        delete open;
        DialogInfo = nullptr;
    } else {
        auto* made = new WDialog_Info;
        if (DialogInfo != made)
            delete made;
        else
            made->Create();
    }
    UpdateMenus();
}

void WDialog_Info::Create()
{
    auto* w = new WToolWindow(MainWindow);
    w->setFixedSize(w->DialogRect(0, 0, 170, 205).size());

    auto* kind = new QComboBox(w);
    kind->setObjectName(QStringLiteral("id%1").arg(KindList));
    QRect r = w->DialogRect(5, 5, 160, 19);
    // Only the position and width come from the dialog rectangle; the height is the combo box's
    // own.
    kind->setGeometry(r.x(), r.y(), r.width(), kind->sizeHint().height());

    auto group = [w](const char* title, int y, int h) {
        auto* box = new QGroupBox(QString::fromLatin1(title), w);
        box->setGeometry(w->DialogRect(5, y, 160, h));
    };
    group("Position", 25, 40);
    group("Bezier", 70, 85);
    group("Roll", 160, 40);

    // The tops of the four coordinate rows in dialog units, one for each group. Edit 7 lands in
    // row 110 and column 1, so its left edge is 15 + 50 = 65.
    const int rows[4] = {40, 85, 110, 175};
    for (int i = 0; i < 12; ++i) {
        auto* edit = new QLineEdit(w);
        edit->setObjectName(QStringLiteral("id%1").arg(CoordinateEdits[i]));
        edit->setGeometry(w->DialogRect(15 + 50 * (i % 3), rows[i / 3], 40, 15));
        // Every text change, the program's own too: AcceptEdits tells them apart.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [] {
            if (DialogInfo && DialogInfo->AcceptEdits)
                DialogInfo->Apply(true);
        });
        // Enter or leaving the field commits what was typed as one step.
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [] {
            if (DialogInfo)
                DialogInfo->EndTyping();
        });
    }
    auto* align = new QCheckBox(QStringLiteral("Align"), w);
    align->setObjectName(QStringLiteral("id%1").arg(AlignBox));
    align->setGeometry(w->DialogRect(15, 135, 140, 10));

    // Qt emits activated and clicked for the user's action only, not for setCurrentIndex or
    // setChecked, unlike textChanged above.
    QObject::connect(kind, &QComboBox::activated, kind, [] {
        if (DialogInfo && DialogInfo->AcceptEdits)
            DialogInfo->Apply(false);
    });
    QObject::connect(align, &QAbstractButton::clicked, align, [] {
        if (DialogInfo && DialogInfo->AcceptEdits)
            DialogInfo->Apply(false);
    });
    // A pause in typing commits the number too.
    typingPause_ = new QTimer(w);
    // Apply restarts this timer with each key of a number, so it fires only when TypingPauseMs
    // have passed since the last one.
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(TypingPauseMs);
    QObject::connect(typingPause_, &QTimer::timeout, w, [] {
        if (DialogInfo)
            DialogInfo->EndTyping();
    });
    w->onClose = [] {
        if (DialogInfo)
            DialogInfo->OnClose();
    };
    // Must be set before Init, which uses window_ without a test.
    window_ = w;
    Init();
}

void WDialog_Info::Init()
{
    // Placed before it is shown, so that it does not appear elsewhere first and jump.
    if (Settings)
        window_->MoveFrameTo(Settings->WindowRect_Info.left, Settings->WindowRect_Info.top);
    window_->show();
    SetWindowTextIfChanged(window_, ProductName + " - Point");
    auto* kind = qobject_cast<QComboBox*>(GetDlgItem(window_, KindList));
    if (kind) {
        for (const char* item : {"Move", "Line", "Curve"})
            kind->addItem(QString::fromLatin1(item));
    }
    Refresh();
}

void WDialog_Info::Refresh()
{
    if (!window_)
        return;
    const bool selected = PointSelected();
    for (int id : {KindList, AlignBox})
        if (QWidget* c = GetDlgItem(window_, id))
            c->setEnabled(selected);
    for (int id : CoordinateEdits)
        if (QWidget* c = GetDlgItem(window_, id))
            c->setEnabled(selected);

    auto* align = qobject_cast<QCheckBox*>(GetDlgItem(window_, AlignBox));
    // What the program writes into the controls is not the user's edit.
    const bool accept = AcceptEdits;
    AcceptEdits = false;
    if (!selected) {
        auto* kind = qobject_cast<QComboBox*>(GetDlgItem(window_, KindList));
        if (kind && kind->count() > 0 && kind->currentIndex() != 0)
            kind->setCurrentIndex(0);
        for (int id : CoordinateEdits)
            SetWindowTextIfChanged(GetDlgItem(window_, id), MString());
        if (align)
            align->setChecked(false);
        AcceptEdits = accept;
        return;
    }
    // A copy, so filling the controls cannot touch the sketch's own point.
    WSketchPoint point = Sketch->Points[Sketch->Selected];
    SelectComboItem(window_, KindList, point.Kind);
    for (int i = 0; i < 12; ++i)
        SetDlgItemFloatIfChanged(window_, CoordinateEdits[i], Coordinate(point, i));
    if (align)
        align->setChecked(point.Align != 0);
    AcceptEdits = true;
}

// Rebuilds the whole point from the controls, whichever of them changed, so the untouched
// coordinates are read back from their text as well. A field that holds no number yet, such as a
// lone minus sign, counts as 0 until the next key.
void WDialog_Info::Apply(bool typed)
{
    if (!window_ || !Sketch)
        return;
    WSketchPoint point;
    auto* kind = qobject_cast<QComboBox*>(GetDlgItem(window_, KindList));
    point.Kind = uint8_t(kind ? kind->currentIndex() : 0);
    for (int i = 0; i < 12; ++i)
        Coordinate(point, i) = ReadDialogReal(window_, CoordinateEdits[i]);
    auto* align = qobject_cast<QCheckBox*>(GetDlgItem(window_, AlignBox));
    point.Align = align && align->isChecked() ? 1 : 0;

    // The keys of one typed number make one undo step: while the field is
    // being typed into and nothing else was recorded since its first key,
    // each key amends that step.
    WUndoHistory* undo = Sketch->Undo;
    // Taken before SetPoint, to tell afterwards whether the call recorded anything.
    const uint64_t before = undo ? undo->Version : 0;
    // Say the first key takes Version from 7 to 8, and 8 is remembered. The next key finds 8 and
    // the same point, so it amends. Had another edit moved Version to 9, or the selection changed,
    // it would ask for a step of its own.
    const bool amend = typed && typing_ && undo && undo->Version == typingVersion_ && Sketch->Selected == typingPoint_;
    Sketch->SetPoint(Sketch->Selected, point, amend);
    // A key that neither amended nor recorded a step must not start a run, or the next key would
    // amend an older, unrelated step.
    if (typed && undo && (amend || undo->Version != before)) {
        typing_ = true;
        typingVersion_ = undo->Version;
        typingPoint_ = Sketch->Selected;
        if (typingPause_)
            typingPause_->start();
    } else if (!typed) {
        // A choice of kind or Align closes the run, so that later typing does not amend across it.
        EndTyping();
    }
}

void WDialog_Info::EndTyping()
{
    // Clearing the flag is enough: typingVersion_ and typingPoint_ may stay stale, because Apply
    // amends only while typing_ is set.
    typing_ = false;
    if (typingPause_)
        typingPause_->stop();
}

void WDialog_Info::OnClose()
{
    // Stored while this window still counts as open.
    SaveWindowLayout();
    // From here on no member may be touched; what follows uses only a global and a free function.
    delete this;
    DialogInfo = nullptr;
    UpdateMenus();
}

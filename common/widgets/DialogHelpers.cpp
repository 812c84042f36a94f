/*
 * Finds a dialog's controls by object name and reads or writes their text through one pair of
 * type-dispatching helpers, TextOf and SetTextOf. The number functions look the control up, parse
 * a shortened copy of its text and write only when the parsed number differs from the wanted one.
 * That write goes through SetWindowTextIfChanged, which compares the text once more. A missing
 * dialog or control yields null, zero or no action.
 */
#include "common/widgets/DialogHelpers.h"

#include "common/Platform.h"
#include "common/QtText.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace {

QString TextOf(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        return s->text();
    return w->windowTitle();
}

void SetTextOf(QWidget* w, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A combo that is not editable keeps its selection here; SelectComboItem changes that.
        if (c->isEditable())
            c->setEditText(text);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(text);
    else
        w->setWindowTitle(text);
}

// What a dialog field is read from: at most 15 units.
std::u16string FieldText(QWidget* control)
{
    MString text = GetWindowTextString(control, 15);
    return std::u16string(text.View());
}

} // namespace

QWidget* GetDlgItem(QWidget* dialog, int id)
{
    if (!dialog)
        return nullptr;
    // findChild searches the whole subtree, so nested controls are found too; without a match it
    // returns null.
    return dialog->findChild<QWidget*>(QStringLiteral("id%1").arg(id));
}

MString GetWindowTextString(QWidget* window, int max)
{
    if (!window)
        return MString();
    QString text = TextOf(window);
    if (max > 0 && text.size() > max)
        text.truncate(max);
    return FromQString(text);
}

void SetWindowTextIfChanged(QWidget* window, const MString& text)
{
    if (!window)
        return;
    const QString wanted = ToQString(text);
    if (!text.IsEmpty() && TextOf(window) == wanted)
        return;
    SetTextOf(window, wanted);
}

void SetDlgItemIntIfChanged(QWidget* dialog, int id, int32_t value, bool showZero)
{
    QWidget* control = GetDlgItem(dialog, id);
    if (!control)
        return;
    // Only 0 on an empty control skips this branch. With value 0 and the text "abc", which reads
    // as 0, the text stays.
    if (value != 0 || !TextOf(control).isEmpty()) {
        if (TextToInt(FieldText(control)) != value)
            SetWindowTextIfChanged(control, MString::FromInt(value));
        return;
    }
    if (showZero)
        SetWindowTextIfChanged(control, u"0");
}

void SetDlgItemFloatIfChanged(QWidget* dialog, int id, float value)
{
    QWidget* control = GetDlgItem(dialog, id);
    if (!control)
        return;
    if (value != 0.0f || !TextOf(control).isEmpty()) {
        // Narrowing to float before comparing matters: 0.1 as a double differs from 0.1f, so an
        // unchanged field would look changed.
        float shown = float(TextToReal(FieldText(control)));
        if (shown != shown) // a text that reads as NaN counts as 0
            shown = 0.0f;
        if (shown != value)
            SetWindowTextIfChanged(control, MString::FromFloat(value));
        return;
    }
    SetWindowTextIfChanged(control, u"0");
}

int32_t GetDlgItemIntField(QWidget* dialog, int id)
{
    QWidget* control = GetDlgItem(dialog, id);
    return control ? TextToInt(FieldText(control)) : 0;
}

int SelectComboItem(QWidget* dialog, int id, int n)
{
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(dialog, id));
    if (!combo)
        return 0;
    // With 3 items, 7 becomes 2 and -1 becomes 0. An empty list also gives 0 here, so the next
    // step turns it into -1, Qt's index for no selection, which is then returned.
    n = std::max(0, std::min(n, combo->count() - 1));
    if (combo->count() == 0)
        n = -1;
    if (n != combo->currentIndex())
        combo->setCurrentIndex(n);
    return n;
}

int GetCursorClientX(QWidget* window)
{
    if (!window)
        return 0;
    int x = 0, y = 0;
    Platform().GetCursorPos(x, y);
    // The result is negative when the cursor is left of the window, and is not clamped to its
    // width.
    return window->mapFromGlobal(QPoint(x, y)).x();
}

int GetCursorClientY(QWidget* window)
{
    if (!window)
        return 0;
    int x = 0, y = 0;
    Platform().GetCursorPos(x, y);
    // Likewise negative above the window's top edge.
    return window->mapFromGlobal(QPoint(x, y)).y();
}

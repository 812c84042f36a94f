#include "common/widgets/DialogTemplate.h"

#include "common/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// What a number edit does with the keyboard: typed characters other than
// digits are refused; editing keys and shortcuts (paste included) pass.
class DigitsOnlyFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = key->text();
        if (text.isEmpty())
            return false;
        for (QChar c : text)
            if (c.isPrint() && !(c >= u'0' && c <= u'9'))
                return true;
        return false;
    }
};

} // namespace

QFont DialogFont(const MString& faceName, int pointSize)
{
    QFont font;
    if (faceName.IsEmpty() || faceName == u"MS Shell Dlg" || faceName == UiFontName) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
    } else {
        font.setFamily(ToQString(faceName));
    }
    font.setPointSize(pointSize);
    return font;
}

MDialogUnits MDialogUnits::Of(const QFont& font)
{
    // The average width is that of the 52 letters, rounded, as dialog units
    // have always been measured.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    MDialogUnits units;
    units.averageCharWidth = std::max(1, (letters / 26 + 1) / 2);
    units.charHeight = std::max(1, metrics.height());
    return units;
}

MDialogTemplate::MDialogTemplate(QDialog* dialog, int widthDlu, int heightDlu, const MString& faceName, int pointSize)
    : dialog_(dialog)
{
    const QFont font = DialogFont(faceName, pointSize);
    dialog_->setFont(font);
    units_ = MDialogUnits::Of(font);
    dialog_->setFixedSize(units_.X(widthDlu), units_.Y(heightDlu));
}

void MDialogTemplate::Place(QWidget* control, int id, int x, int y, int width, int height)
{
    if (id >= 0)
        control->setObjectName(QStringLiteral("id%1").arg(id));
    control->setGeometry(units_.ToPixels(x, y, width, height));
}

QLabel* MDialogTemplate::Label(const char16_t* text, int x, int y, int width, int height, int id)
{
    auto* label = new QLabel(QString::fromUtf16(text), dialog_);
    Place(label, id, x, y, width, height);
    return label;
}

QLineEdit* MDialogTemplate::Edit(int id, int x, int y, int width, int height, bool digitsOnly)
{
    auto* edit = new QLineEdit(dialog_);
    Place(edit, id, x, y, width, height);
    if (digitsOnly)
        MakeDigitsOnly(edit);
    return edit;
}

QCheckBox* MDialogTemplate::CheckBox(int id, const char16_t* text, int x, int y, int width, int height)
{
    auto* box = new QCheckBox(QString::fromUtf16(text), dialog_);
    Place(box, id, x, y, width, height);
    return box;
}

QPushButton* MDialogTemplate::Button(int id, const char16_t* text, int x, int y, int width, int height, bool isDefault)
{
    auto* button = new QPushButton(QString::fromUtf16(text), dialog_);
    Place(button, id, x, y, width, height);
    button->setAutoDefault(isDefault);
    button->setDefault(isDefault);
    return button;
}

QGroupBox* MDialogTemplate::GroupBox(const char16_t* text, int x, int y, int width, int height)
{
    auto* group = new QGroupBox(QString::fromUtf16(text), dialog_);
    Place(group, -1, x, y, width, height);
    // The templates put a group's first control about a line below its top,
    // where the frame line runs through the middle of the title. Qt's styles
    // draw the line below the title instead, right where that control
    // stands: the box grows upwards until its line is back at mid-title.
    QStyleOptionGroupBox opt;
    opt.initFrom(group);
    opt.text = group->title();
    opt.lineWidth = 1;
    opt.textAlignment = group->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QStyle* style = group->style();
    const QRect frame = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, group);
    const QRect title = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
    // Where the line is drawn: the frame's top, or below the title where the
    // style lets the title stand above the frame.
    const int line = std::max(frame.top(), title.bottom());
    const int rise = std::min(line - units_.charHeight / 2, group->y());
    if (rise > 0)
        group->setGeometry(group->x(), group->y() - rise, group->width(), group->height() + rise);
    // Beneath the controls it frames, which are its siblings.
    group->lower();
    return group;
}

QComboBox* MDialogTemplate::DropDownList(int id, int x, int y, int width, int height)
{
    auto* combo = new QComboBox(dialog_);
    Place(combo, id, x, y, width, height);
    // A drop-down list's template height is that of its open list; closed,
    // it is one line high and leaves the controls below it in view.
    combo->resize(combo->width(), std::min(combo->height(), combo->sizeHint().height()));
    return combo;
}

void MakeDigitsOnly(QLineEdit* edit)
{
    edit->installEventFilter(new DigitsOnlyFilter(edit));
}

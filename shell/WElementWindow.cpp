/*
 * Runs the tool window that adds a ready-made element, chosen from a table of types, with four
 * parameters. Toggle makes or removes the single instance; making it goes through Create, which
 * builds the controls, and Init, which places the window and fills the list. ShowElementType loads
 * a type's labels, defaults and description into the controls, and Add reads the four values back
 * for Element. DialogElement marks the live instance, and the controls' callbacks reach the dialog
 * through it.
 */
#include "shell/WToolWindows.h"

#include "common/QtText.h"
#include "common/widgets/DialogHelpers.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "shell/WTitleMenus.h"
#include "sketch/WElement.h"
#include "sketch/WElementType.h"
#include "sketch/WSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

WDialog_Element* DialogElement = nullptr;

namespace {

constexpr int TypeList = 1014;
constexpr int Description = 1026;
constexpr int AddButton = 1025;
constexpr int LabelIds[4] = {1016, 1021, 1022, 1023};
// Paired by index with LabelIds: row 1 has label 1021 and value 1017.
constexpr int ValueIds[4] = {1015, 1017, 1018, 1019};

} // namespace

WDialog_Element::WDialog_Element()
{
    // A second instance leaves DialogElement alone, which is how Toggle recognises a rejected
    // object and deletes it.
    if (DialogElement) {
        ShowMessage(u"There can only be 1 WDialog_Element object", MessageStyle::Error);
        return;
    }
    DialogElement = this;
}

WDialog_Element::~WDialog_Element()
{
    if (window_) {
        window_->End();
        window_ = nullptr;
    }
    if (DialogElement == this)
        DialogElement = nullptr;
}

void WDialog_Element::Toggle()
{
    if (DialogElement) {
        WDialog_Element* open = DialogElement;
        // The rectangle must be read before the delete, because the destructor ends the window.
        if (Settings && open->window_)
            open->window_->GetWindowRect(Settings->WindowRect_Element);
        delete open;
        DialogElement = nullptr;
    } else {
        auto* made = new WDialog_Element;
        if (DialogElement != made)
            delete made;
        else
            made->Create();
    }
    UpdateMenus();
}

void WDialog_Element::Create()
{
    auto* w = new WToolWindow(MainWindow);
    w->setFixedSize(w->DialogRect(0, 0, 170, 220).size());

    auto* list = new QComboBox(w);
    list->setObjectName(QStringLiteral("id%1").arg(TypeList));
    QRect r = w->DialogRect(5, 5, 160, 21);
    list->setGeometry(r.x(), r.y(), r.width(), list->sizeHint().height());

    auto* description = new QPlainTextEdit(w);
    description->setObjectName(QStringLiteral("id%1").arg(Description));
    description->setReadOnly(true);
    description->setGeometry(w->DialogRect(5, 25, 160, 80));

    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QStringLiteral("Label %1").arg(i), w);
        label->setObjectName(QStringLiteral("id%1").arg(LabelIds[i]));
        // Rows are 20 dialog units apart, so the four start at 115, 135, 155 and 175 and stay
        // above the button at 200.
        label->setGeometry(w->DialogRect(5, 115 + 20 * i, 110, 12));
        auto* value = new QLineEdit(w);
        value->setObjectName(QStringLiteral("id%1").arg(ValueIds[i]));
        value->setGeometry(w->DialogRect(125, 115 + 20 * i, 40, 15));
    }
    auto* add = new QPushButton(QStringLiteral("Add"), w);
    add->setObjectName(QStringLiteral("id%1").arg(AddButton));
    add->setDefault(true);
    add->setGeometry(w->DialogRect(5, 200, 160, 15));

    // The activated signal comes from a user's choice, not from code that sets the index, so
    // SelectComboItem in ShowElementType does not lead back here.
    QObject::connect(list, &QComboBox::activated, list, [list] {
        if (DialogElement)
            DialogElement->ShowElementType(list->currentIndex());
    });
    QObject::connect(add, &QAbstractButton::clicked, add, [] {
        if (DialogElement)
            DialogElement->Add();
    });
    w->onClose = [] {
        if (DialogElement)
            DialogElement->OnClose();
    };
    window_ = w;
    Init();
}

void WDialog_Element::Init()
{
    if (Settings)
        window_->MoveFrameTo(Settings->WindowRect_Element.left, Settings->WindowRect_Element.top);
    window_->show();
    SetWindowTextIfChanged(window_, ProductName + " - Element");
    if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(window_, TypeList))) {
        // The list index is later used as the table row, so an unnamed row may stand only after
        // the named ones.
        for (const WElementType& row : ElementTypeTable)
            if (!row.Name.IsEmpty())
                list->addItem(ToQString(row.Name));
    }
    // Row 0 is the straight line; the window opens on the lift hill.
    ShowElementType(1);
}

void WDialog_Element::ShowElementType(int type)
{
    if (!window_ || type < 0 || type >= ElementTypeCount)
        return;
    const WElementType& row = ElementTypeTable[type];
    SelectComboItem(window_, TypeList, type);
    for (int i = 0; i < WElementType::ParameterCount; ++i) {
        SetWindowTextIfChanged(GetDlgItem(window_, LabelIds[i]), row.Label[i]);
        QWidget* value = GetDlgItem(window_, ValueIds[i]);
        if (!value)
            continue;
        // An empty label marks a parameter without use for this type: its field is cleared and
        // disabled, so no value of the previous type stays in it.
        if (!row.Label[i].IsEmpty()) {
            SetDlgItemFloatIfChanged(window_, ValueIds[i], row.Default[i]);
            value->setEnabled(true);
        } else {
            SetWindowTextIfChanged(value, MString());
            value->setEnabled(false);
        }
    }
    // The table parts its paragraphs with CR LF; the edit shows them as lines.
    MString description = row.Description;
    description.ReplaceNewlines(u"\n");
    SetWindowTextIfChanged(GetDlgItem(window_, Description), description);
}

void WDialog_Element::Add()
{
    if (!Element || !window_)
        return;
    float values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = ReadDialogReal(window_, ValueIds[i]);
    auto* list = qobject_cast<QComboBox*>(GetDlgItem(window_, TypeList));
    const int type = list ? list->currentIndex() : 0;
    Element->AddElement(type, values[0], values[1], values[2], values[3]);
}

void WDialog_Element::OnClose()
{
    SaveWindowLayout();
    // After this delete no member may be touched; what follows uses only globals and free
    // functions. The layout is saved first, while the window still exists.
    delete this;
    DialogElement = nullptr;
    UpdateMenus();
}

#pragma once
// Dialog templates on Qt: a dialog's controls are placed from its template
// in dialog units of the template's font (x = dlu * average character width
// / 4, y = dlu * character height / 8), each control named by its template
// id ("id1033"), as siblings of the group boxes they sit in.

#include "common/MString.h"

#include <QFont>
#include <QRect>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The dialog font of a template: "MS Shell Dlg" is the desktop's sans family.
QFont DialogFont(const MString& faceName, int pointSize);

// Dialog units of one font.
struct MDialogUnits
{
    int averageCharWidth = 4;
    int charHeight = 8;

    static MDialogUnits Of(const QFont& font);
    int X(int dlu) const { return dlu * averageCharWidth / 4; }
    int Y(int dlu) const { return dlu * charHeight / 8; }
    QRect ToPixels(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }
};

// Builds a dialog's controls from its template.
class MDialogTemplate
{
public:
    // Gives the dialog the template's font and a client area of the
    // template's size.
    MDialogTemplate(QDialog* dialog, int widthDlu, int heightDlu, const MString& faceName = MString(u"MS Shell Dlg"),
                    int pointSize = 8);

    const MDialogUnits& Units() const { return units_; }

    // Static text; an id of -1 leaves it unnamed.
    QLabel* Label(const char16_t* text, int x, int y, int width, int height, int id = -1);
    // A one-line edit; digitsOnly refuses typed characters other than
    // digits, as a number edit does (pasted text still arrives).
    QLineEdit* Edit(int id, int x, int y, int width, int height, bool digitsOnly);
    QCheckBox* CheckBox(int id, const char16_t* text, int x, int y, int width, int height);
    QPushButton* Button(int id, const char16_t* text, int x, int y, int width, int height, bool isDefault = false);
    QGroupBox* GroupBox(const char16_t* text, int x, int y, int width, int height);
    QComboBox* DropDownList(int id, int x, int y, int width, int height);

private:
    void Place(QWidget* control, int id, int x, int y, int width, int height);

    QDialog* dialog_;
    MDialogUnits units_;
};

// Makes a line edit take only digits from the keyboard.
void MakeDigitsOnly(QLineEdit* edit);

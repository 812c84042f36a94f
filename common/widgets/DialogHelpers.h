#pragma once
// Reading and setting control texts without needless changes, combo-box
// selection and the cursor in client coordinates. Controls are found in
// their dialog by their template id, the object name "id<N>".

#include "common/MString.h"

#include <cstdint>

class QWidget;

// The control with template id id in dialog, or null.
QWidget* GetDlgItem(QWidget* dialog, int id);

// The control's text (an edit's, a button's, a label's, an editable combo's;
// the window title otherwise); at most max units when max > 0.
MString GetWindowTextString(QWidget* window, int max);
// Sets the text only when it differs from what the control shows (an empty
// text is always set).
void SetWindowTextIfChanged(QWidget* window, const MString& text);
// Shows value unless the control already reads as it (its first 15 units by
// the text-to-integer rule). 0 on an empty control shows "0" only with
// showZero.
void SetDlgItemIntIfChanged(QWidget* dialog, int id, int32_t value, bool showZero);
// Shows value unless the control already reads as it (by the text-to-real
// rule, compared as floats). 0 on an empty control shows "0".
void SetDlgItemFloatIfChanged(QWidget* dialog, int id, float value);
// The number a dialog field holds: its first 15 units by the text-to-integer
// rule (no digits give 0); 0 without a control.
int32_t GetDlgItemIntField(QWidget* dialog, int id);
// Selects item n of a combo box, clamped into its list; nothing is done when
// it is already selected. A programmatic choice is never reported as the
// user's (no activated signal). Returns the item selected, 0 without a
// control.
int SelectComboItem(QWidget* dialog, int id, int n);

// The cursor in the window's client coordinates; 0 without a window.
int GetCursorClientX(QWidget* window);
int GetCursorClientY(QWidget* window);

#pragma once
// The Save sketch dialog: the options of the sketch's EPS file and the
// template shows written after it, tied together by the enable rules. Only
// OK stores the choices in the settings.

#include <QDialog>

class QCheckBox;

class WDialog_SaveSketch : public QDialog
{
    Q_OBJECT
public:
    // The show boxes' ids in Template order (index = show type).
    static constexpr int ShowBoxIds[9] = {1042, 1040, 1039, 1037, 1038, 1044, 1045, 1041, 1043};

    explicit WDialog_SaveSketch(QWidget* owner);

    // Runs the dialog modally; true when it ended with OK (the choices are
    // then in the settings).
    static bool Run(QWidget* owner);

    // Fills the dialog from the settings.
    void Init();
    // Applies the enable rules and sets the caption.
    void UpdateEnables();
    // Stores the dialog's choices in the settings.
    void Apply();

    void accept() override;

private:
    QCheckBox* Box(int id) const;
};

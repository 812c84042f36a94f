#pragma once
// Accelerator table 129 for the whole application: a key that matches the
// table sends its command to the main window whichever of the program's
// windows has the focus (a tool window's edit included), and nothing while a
// modal dialog runs.

#include "resources/Resources.h"

#include <QObject>

#include <functional>

class QKeyEvent;

class WAcceleratorFilter : public QObject
{
public:
    explicit WAcceleratorFilter(std::function<void(int)> sendCommand, QObject* parent = nullptr);

    // The command the table gives for a key press, or 0.
    static int CommandForKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int)> sendCommand_;
};

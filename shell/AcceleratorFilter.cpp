#include "shell/AcceleratorFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

WAcceleratorFilter::WAcceleratorFilter(std::function<void(int)> sendCommand, QObject* parent)
    : QObject(parent), sendCommand_(std::move(sendCommand))
{
}

int WAcceleratorFilter::CommandForKey(const QKeyEvent& event)
{
    Qt::KeyboardModifiers mods = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier);
    int key = event.key();
    for (const MAccelerator& a : AcceleratorTableResource()) {
        QKeyCombination k = a.keys[0];
        if (k.key() != key)
            continue;
        Qt::KeyboardModifiers want = k.keyboardModifiers();
        // The keypad flag decides the zoom keys only; other keys may come
        // with it (a function key never does, Ctrl+letter never does).
        if (want & Qt::KeypadModifier) {
            if ((mods & Qt::KeypadModifier) && !(mods & ~Qt::KeypadModifier))
                return a.command;
            continue;
        }
        if ((mods & ~Qt::KeypadModifier) == want)
            return a.command;
    }
    return 0;
}

bool WAcceleratorFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // While a modal dialog runs its own loop, no accelerator reaches the main window.
    if (QApplication::activeModalWidget())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    int command = CommandForKey(*key);
    if (!command)
        return false;
    sendCommand_(command);
    return true;
}

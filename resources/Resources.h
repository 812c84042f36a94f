#pragma once
// The main window's resources: menu 109, accelerator table 129, icon 107.

#include "resources/Commands.h"

#include <QIcon>
#include <QKeySequence>

#include <vector>

struct MMenuItem
{
    const char16_t* text; // with "\t" before the shortcut text; null for a separator
    int command;          // 0 for a separator
};

struct MMenuPopup
{
    const char16_t* title;
    std::vector<MMenuItem> items;
};

struct MAccelerator
{
    QKeySequence keys;
    int command;
};

const std::vector<MMenuPopup>& MainMenuResource();
const std::vector<MAccelerator>& AcceleratorTableResource();
QIcon MainIconResource();

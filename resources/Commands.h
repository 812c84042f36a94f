/*
 * Gives the menu, the accelerator table and the command handling one shared set of numbers, stored
 * as plain int in their entries.
 */
#pragma once
// Command numbers of menu 109 and accelerator table 129.

enum MenuCommand : int {
    // None of these may be 0: a separator in the menu carries 0, and
    // WAcceleratorFilter::CommandForKey returns 0 when no key matches.
    CmdAbout = 104,
    CmdExit = 105,
    CmdViewFront = 32773,
    CmdViewBack = 32774,
    CmdViewRight = 32775,
    CmdViewLeft = 32776,
    CmdViewTop = 32777,
    CmdViewBottom = 32778,
    CmdOpen = 32779,
    CmdSave = 32780,
    CmdUndo = 32785,
    CmdRedo = 32786,
    CmdWindowElement = 32791,
    CmdNew = 32798,
    CmdSaveAs = 32799,
    CmdCentre = 32803,
    CmdNormalizeSize = 32806,
    CmdWindowPoint = 32809,
    CmdZoomIn = 32820,
    CmdZoomOut = 32821,
    CmdDrawFreehand = 32828,
    CmdEditSketch = 32829,
    CmdEditRoll = 32830,
    CmdUserGuide = 32834,
    CmdCommunity = 32835,
    CmdTraceBitmap = 32841,
    CmdOptions = 32842,
    CmdGrid = 32846,
    CmdWindowMode = 32847,
    CmdLoadBackground = 32850,
    CmdFlipHorizontal = 32851,
    CmdFlipVertical = 32852,
    CmdSpaghetti = 32854,
    CmdArrows = 32855,
};

// Resource numbers.
enum ResourceId : int {
    IconMain = 107,
    MenuMain = 109,
    AcceleratorsMain = 129,
};

/*
 * Builds the main window's menu, shortcuts and icon in code. The menu and the shortcut table are
 * made on the first call and handed out by reference afterwards, while the icon is drawn anew on
 * every call. Keys are matched against the shortcut table, not against the text after the tab in a
 * menu entry, so a changed shortcut has to be changed in both places.
 */
#include "resources/Resources.h"

#include "resources/AppIcon.h"

#include <QPixmap>

// The order here is the order of the popups and their entries. Single letters such as the d of
// "Draw freehand" have no entry in the accelerator table, so WAcceleratorFilter lets them through.
const std::vector<MMenuPopup>& MainMenuResource()
{
    static const std::vector<MMenuPopup> menu = {
        {u"FILE",
         {{u"New\tCtrl+N", CmdNew},
          {nullptr, 0},
          {u"Open...\tCtrl+O", CmdOpen},
          {u"Save\tCtrl+S", CmdSave},
          {u"Save as...", CmdSaveAs},
          {nullptr, 0},
          {u"Trace bitmap...", CmdTraceBitmap},
          {u"Load background picture...", CmdLoadBackground},
          {nullptr, 0},
          {u"Exit", CmdExit}}},
        {u"EDIT",
         {{u"Draw freehand\td", CmdDrawFreehand},
          {u"Edit sketch\te", CmdEditSketch},
          {u"Edit roll\tr", CmdEditRoll},
          {nullptr, 0},
          {u"Grid", CmdGrid},
          {nullptr, 0},
          {u"Flip horizontal", CmdFlipHorizontal},
          {u"Flip Vertical", CmdFlipVertical},
          {nullptr, 0},
          {u"Centre\tc", CmdCentre},
          {u"Normalize size\tn", CmdNormalizeSize},
          {nullptr, 0},
          {u"Undo\tCtrl+Z", CmdUndo},
          {u"Redo\tCtrl+Y", CmdRedo}}},
        {u"VIEW",
         {{u"Front\tF1", CmdViewFront},
          {u"Back\tF2", CmdViewBack},
          {u"Right\tF3", CmdViewRight},
          {u"Left\tF4", CmdViewLeft},
          {u"Top\tF5", CmdViewTop},
          {u"Bottom\tF6", CmdViewBottom},
          {nullptr, 0},
          {u"Zoom in\t+", CmdZoomIn},
          {u"Zoom out\t-", CmdZoomOut}}},
        {u"WINDOW", {{u"Point\tF7", CmdWindowPoint}, {u"Element\tF8", CmdWindowElement}, {u"Mode\tF9", CmdWindowMode}}},
        {u"TOOLS", {{u"Arrows...", CmdArrows}, {u"Spaghetti...", CmdSpaghetti}}},
        {u"SETTINGS", {{u"Options...\tF11", CmdOptions}}},
        {u"HELP", {{u"User guide\tF12", CmdUserGuide}, {u"Community", CmdCommunity}, {nullptr, 0}, {u"About Quandorexis", CmdAbout}}},
    };
    return menu;
}

// WAcceleratorFilter searches from the top and takes the first match, looking at the first key of
// a sequence alone. Modifiers must match exactly: Ctrl+S gives CmdSave, but Ctrl+Shift+S gives
// nothing.
const std::vector<MAccelerator>& AcceleratorTableResource()
{
    // The keypad + and - zoom the view; the main keyboard's + and - scale the
    // sketch (character keys of the view), so only the keypad keys are here.
    static const std::vector<MAccelerator> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), CmdNew},
        {QKeySequence(Qt::CTRL | Qt::Key_O), CmdOpen},
        {QKeySequence(Qt::CTRL | Qt::Key_S), CmdSave},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), CmdUndo},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), CmdRedo},
        {QKeySequence(Qt::Key_F1), CmdViewFront},
        {QKeySequence(Qt::Key_F2), CmdViewBack},
        {QKeySequence(Qt::Key_F3), CmdViewRight},
        {QKeySequence(Qt::Key_F4), CmdViewLeft},
        {QKeySequence(Qt::Key_F5), CmdViewTop},
        {QKeySequence(Qt::Key_F6), CmdViewBottom},
        {QKeySequence(Qt::KeypadModifier | Qt::Key_Plus), CmdZoomIn},
        {QKeySequence(Qt::KeypadModifier | Qt::Key_Minus), CmdZoomOut},
        {QKeySequence(Qt::Key_F7), CmdWindowPoint},
        {QKeySequence(Qt::Key_F8), CmdWindowElement},
        {QKeySequence(Qt::Key_F9), CmdWindowMode},
        {QKeySequence(Qt::Key_F11), CmdOptions},
        {QKeySequence(Qt::Key_F12), CmdUserGuide},
    };
    return table;
}

// Draws a separate picture for each size instead of scaling one, because DrawAppIcon adds detail
// with size: the gap at the crossing from 22, the dark edge from 32, the handles from 48. QPixmap
// needs the application object to exist first.
QIcon MainIconResource()
{
    QIcon icon;
    for (int size : AppIconSizes)
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

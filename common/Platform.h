#pragma once
// The one seam between the system's logic and the operating system.
// Production: common/widgets/QtPlatform.cpp (Qt). Tests: tests/support/FakePlatform.
// Everything the logic needs from the desktop goes through here; do not grow
// an interface per class.

#include "common/MString.h"

#include <cstdint>
#include <string>
#include <vector>

enum class MessageStyle { Error, Warning, Question, Information };

// Answers of ShowMessage; the values are the Win32 ones the callers compare with.
enum MessageAnswer : int { AnswerOk = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

enum class ModifierKey { Control, Shift, Alt };

struct MScreenRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

// What a file dialog is asked to do and what it answers. Filters are the
// system's NUL-separated pairs (description, patterns separated by ';').
struct MFileDialogRequest
{
    bool save = false;
    MString title;
    std::u16string filter; // u"desc\0*.EPS;*.QS\0...\0": pairs, each unit ended by 0, one more 0 at the end
    int filterIndex = 1;  // 1-based
    MString folder;
    MString fileName;
    MString defaultExtension;
};

struct MFileDialogAnswer
{
    bool accepted = false;
    MString path;
    int filterIndex = 1;
};

class MPlatform
{
public:
    virtual ~MPlatform() = default;

    // Debugger output: the system's "...\n" diagnostic lines.
    virtual void DebugOutput(const MString& text) = 0;
    // The system's message box; returns one of MessageAnswer.
    virtual int ShowMessage(const MString& text, MessageStyle style) = 0;
    // The settings file's "Could not open:" box: error icon, not task-modal.
    virtual void ShowErrorNotModal(const MString& text) { ShowMessage(text, MessageStyle::Error); }

    virtual bool IsKeyDown(ModifierKey key) = 0;

    // Cursor in global screen pixels; warping may be impossible (Wayland,
    // offscreen): SetCursorPos then returns false.
    virtual void GetCursorPos(int& x, int& y) = 0;
    virtual bool SetCursorPos(int x, int y) = 0;

    // Millisecond clock and the run time's own random function.
    virtual uint32_t TimeMs() = 0;
    virtual int RunTimeRand() = 0;

    virtual MFileDialogAnswer FileDialog(const MFileDialogRequest& request) = 0;
    // Colour chooser: true and the new colour (0xAARRGGBB) when accepted.
    virtual bool PickColour(uint32_t& colour) = 0;

    // Runs a program directly with an argument list (no shell), hidden,
    // waiting for it. Returns its exit code, or -1 when it could not start.
    virtual int RunProgram(const MString& program, const std::vector<MString>& arguments) = 0;
    virtual bool OpenUrl(const MString& url) = 0;

    virtual MScreenRect VirtualScreen() = 0;
    virtual MScreenRect WorkArea() = 0;
    // GetSysColor(COLOR_BTNFACE) as 0x00RRGGBB.
    virtual uint32_t ButtonFaceColour() = 0;

    // Folders without a trailing separator; empty when unavailable.
    // The program folder is the one that holds Media; where a build and an
    // installed tree keep it is the platform side's knowledge.
    virtual MString ProgramFolder() = 0;
    virtual MString AppDataFolder() = 0;  // the user's data folder (XDG data home)
    virtual MString DocumentsFolder() = 0;

    // The primary screen (GetSystemMetrics SM_CXSCREEN/SM_CYSCREEN).
    virtual MScreenRect PrimaryScreen() = 0;
};

// The installed platform; never null (a quiet default stands until main or a
// test installs one).
MPlatform& Platform();
// Installs p (not owned) and returns the previous one; null restores the default.
MPlatform* SetPlatform(MPlatform* p);

// Shorthands used everywhere.
inline void DebugOutput(const MString& text) { Platform().DebugOutput(text); }
inline int ShowMessage(const MString& text, MessageStyle style) { return Platform().ShowMessage(text, style); }

#pragma once
// The production platform seam over Qt.

#include "common/Platform.h"

#include <QString>

#include <string>
#include <vector>

// The system's NUL-separated filter list as Qt's "description (patterns)"
// filters, in order (index i is the system's filter index i + 1).
std::vector<QString> QtFileDialogFilters(const std::u16string& filter);

// The program folder, the one that holds Media, for an executable in
// executableFolder: that folder when Media lies beside it (a build), else the
// share/quandorexis folder of the installed tree around it
// (bin/../share/quandorexis). Nothing absolute is built in, so an installed
// tree can be moved as a whole.
QString ProgramFolderOfExecutable(const QString& executableFolder);

class QLoggingCategory;

// Where DebugOutput goes: "quandorexis.debugoutput", debug messages off by default.
const QLoggingCategory& DebugOutputCategory();

class MQtPlatform final : public MPlatform
{
public:
    void DebugOutput(const MString& text) override;
    int ShowMessage(const MString& text, MessageStyle style) override;
    void ShowErrorNotModal(const MString& text) override;
    bool IsKeyDown(ModifierKey key) override;
    void GetCursorPos(int& x, int& y) override;
    bool SetCursorPos(int x, int y) override;
    uint32_t TimeMs() override;
    int RunTimeRand() override;
    MFileDialogAnswer FileDialog(const MFileDialogRequest& request) override;
    bool PickColour(uint32_t& colour) override;
    int RunProgram(const MString& program, const std::vector<MString>& arguments) override;
    bool OpenUrl(const MString& url) override;
    MScreenRect VirtualScreen() override;
    MScreenRect WorkArea() override;
    uint32_t ButtonFaceColour() override;
    MString ProgramFolder() override;
    MString AppDataFolder() override;
    MString DocumentsFolder() override;
    MScreenRect PrimaryScreen() override;
};

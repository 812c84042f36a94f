#pragma once
// The scripted platform double every test runs under. The test main installs
// one fresh instance per test; FakePlatform::Get() reaches it.

#include "common/Platform.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class FakePlatform final : public MPlatform
{
public:
    struct Message
    {
        std::u16string text;
        MessageStyle style;
    };
    struct ProgramRun
    {
        std::u16string program;
        std::vector<std::u16string> arguments;
    };

    static FakePlatform& Get();

    // What the system said.
    std::vector<std::u16string> debugLines;
    std::vector<Message> messages;
    std::vector<std::u16string> openedUrls;
    std::vector<MFileDialogRequest> fileDialogRequests;
    std::vector<ProgramRun> programRuns;
    std::vector<uint32_t> colourRequests;    // the colour each chooser opened on

    // What the "user" answers.
    std::deque<int> answers;                 // for Question boxes; empty gives Cancel
    std::deque<MFileDialogAnswer> fileDialogAnswers; // empty gives cancelled
    std::deque<uint32_t> pickedColours;      // empty gives cancelled
    std::function<int(const MString&, const std::vector<MString>&)> runProgram;

    bool ctrl = false, shift = false, alt = false;
    int cursorX = 0, cursorY = 0;
    bool cursorWarps = true;
    std::function<void(int x, int y)> onSetCursorPos; // sees every warp request, before it is answered
    uint32_t timeMs = 1000;
    int runTimeRand = 41;
    MScreenRect virtualScreen{0, 0, 1920, 1080};
    MScreenRect workArea{0, 0, 1920, 1040};
    uint32_t buttonFace = 0xF0F0F0;
    MString programFolder, appDataFolder, documentsFolder;
    MScreenRect primaryScreen{0, 0, 1920, 1080};

    // Debug lines joined, for EXPECT_THAT-style checks.
    std::string DebugText() const;
    void Clear();

    void DebugOutput(const MString& text) override;
    int ShowMessage(const MString& text, MessageStyle style) override;
    void ShowErrorNotModal(const MString& text) override;
    bool IsKeyDown(ModifierKey key) override;
    void GetCursorPos(int& x, int& y) override;
    bool SetCursorPos(int x, int y) override;
    uint32_t TimeMs() override { return timeMs; }
    int RunTimeRand() override { return runTimeRand; }
    MFileDialogAnswer FileDialog(const MFileDialogRequest& request) override;
    bool PickColour(uint32_t& colour) override;
    int RunProgram(const MString& program, const std::vector<MString>& arguments) override;
    bool OpenUrl(const MString& url) override;
    MScreenRect VirtualScreen() override { return virtualScreen; }
    MScreenRect WorkArea() override { return workArea; }
    uint32_t ButtonFaceColour() override { return buttonFace; }
    MString ProgramFolder() override { return programFolder; }
    MString AppDataFolder() override { return appDataFolder; }
    MString DocumentsFolder() override { return documentsFolder; }
    MScreenRect PrimaryScreen() override { return primaryScreen; }
};

// The per-test temporary folder (HOME and the XDG folders live below it).
const std::string& TestTempFolder();
// A fresh sub-folder of it.
std::string MakeTestFolder(const std::string& name);
// Reads and writes whole files as bytes.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// "name" of the project source tree (for test data that lives in the repository).
std::string SourcePath(const std::string& relative);
// "name" of the build tree (the program and the test tools).
std::string BinaryPath(const std::string& relative);

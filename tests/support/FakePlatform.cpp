/*
 * Records what the code under test asks of the system and answers it from scripted fields and
 * queues. ShowMessage, FileDialog and PickColour log the request first and then take the front of
 * their answer queue, so a test fills the queues in the order of the expected calls and reads the
 * logs afterwards. The free functions at the end build test paths and move whole files as bytes.
 */
#include "tests/support/FakePlatform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
FakePlatform* instance = nullptr;
}

// The first call makes the double and installs it with SetPlatform. Later calls return the same
// object without installing it again, so code that sets another platform in between has to put
// this one back itself.
FakePlatform& FakePlatform::Get()
{
    if (!instance) {
        instance = new FakePlatform;
        SetPlatform(instance);
    }
    return *instance;
}

std::string FakePlatform::DebugText() const
{
    std::string s;
    for (const auto& l : debugLines)
        s += MString(l.c_str()).ToUtf8();
    return s;
}

// Empties the logs only. Queued answers, callbacks, key states and the cursor stay, so a test can
// clear midway and go on with its script.
void FakePlatform::Clear()
{
    debugLines.clear();
    messages.clear();
    openedUrls.clear();
    fileDialogRequests.clear();
    programRuns.clear();
    colourRequests.clear();
}

void FakePlatform::DebugOutput(const MString& text)
{
    debugLines.emplace_back(text.View());
}

int FakePlatform::ShowMessage(const MString& text, MessageStyle style)
{
    messages.push_back({std::u16string(text.View()), style});
    // Other styles leave the queue untouched, so answers must hold entries for questions alone.
    if (style != MessageStyle::Question)
        return AnswerOk;
    if (answers.empty())
        return AnswerCancel;
    int a = answers.front();
    answers.pop_front();
    return a;
}

void FakePlatform::ShowErrorNotModal(const MString& text)
{
    messages.push_back({std::u16string(text.View()), MessageStyle::Error});
}

bool FakePlatform::IsKeyDown(ModifierKey key)
{
    switch (key) {
    case ModifierKey::Control:
        return ctrl;
    case ModifierKey::Shift:
        return shift;
    case ModifierKey::Alt:
        return alt;
    }
    return false;
}

void FakePlatform::GetCursorPos(int& x, int& y)
{
    x = cursorX;
    y = cursorY;
}

bool FakePlatform::SetCursorPos(int x, int y)
{
    // Called even when cursorWarps is false, and while cursorX and cursorY still hold the old
    // position.
    if (onSetCursorPos)
        onSetCursorPos(x, y);
    if (!cursorWarps)
        return false;
    cursorX = x;
    cursorY = y;
    return true;
}

MFileDialogAnswer FakePlatform::FileDialog(const MFileDialogRequest& request)
{
    fileDialogRequests.push_back(request);
    if (fileDialogAnswers.empty()) {
        MFileDialogAnswer a;
        // A cancelled dialog hands back the filter index it was opened with.
        a.filterIndex = request.filterIndex;
        return a;
    }
    MFileDialogAnswer a = fileDialogAnswers.front();
    fileDialogAnswers.pop_front();
    return a;
}

bool FakePlatform::PickColour(uint32_t& colour)
{
    colourRequests.push_back(colour);
    if (pickedColours.empty())
        return false;
    colour = pickedColours.front();
    pickedColours.pop_front();
    return true;
}

int FakePlatform::RunProgram(const MString& program, const std::vector<MString>& arguments)
{
    ProgramRun run{std::u16string(program.View()), {}};
    for (const auto& a : arguments)
        run.arguments.emplace_back(a.View());
    programRuns.push_back(run);
    return runProgram ? runProgram(program, arguments) : -1;
}

bool FakePlatform::OpenUrl(const MString& url)
{
    openedUrls.emplace_back(url.View());
    return true;
}

std::string MakeTestFolder(const std::string& name)
{
    std::filesystem::path p = std::filesystem::path(TestTempFolder()) / name;
    std::filesystem::create_directories(p);
    return p.string();
}

std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string SourcePath(const std::string& relative)
{
    return std::string(QX_SOURCE_DIR_PATH) + "/" + relative;
}

std::string BinaryPath(const std::string& relative)
{
    return std::string(QX_BINARY_DIR_PATH) + "/" + relative;
}

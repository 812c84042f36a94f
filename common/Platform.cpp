/*
 * Routes every platform call through one replaceable pointer. It starts at a built-in quiet
 * object, and SetPlatform swaps in another that the caller owns and must keep alive while
 * installed. The pointer has no lock, so install before other threads use it.
 */
#include "common/Platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Stands until main or a test installs the real seam: diagnostics to stderr,
// every question answered Cancel, no dialogs, no programs.
class MQuietPlatform final : public MPlatform
{
public:
    void DebugOutput(const MString& text) override
    {
        std::string s = text.ToUtf8();
        std::fwrite(s.data(), 1, s.size(), stderr);
    }
    int ShowMessage(const MString& text, MessageStyle style) override
    {
        // Goes through DebugOutput, so the message text ends up on stderr.
        DebugOutput(MString(u"[message] ") + text + "\n");
        return style == MessageStyle::Question ? AnswerCancel : AnswerOk;
    }
    bool IsKeyDown(ModifierKey) override { return false; }
    void GetCursorPos(int& x, int& y) override { x = y = 0; }
    bool SetCursorPos(int, int) override { return false; }
    uint32_t TimeMs() override
    {
        using namespace std::chrono;
        // The cut to 32 bits wraps after about 49.7 days; unsigned differences stay right across
        // one wrap.
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    int RunTimeRand() override { return std::rand(); }
    MFileDialogAnswer FileDialog(const MFileDialogRequest& request) override
    {
        // accepted keeps its default of false, so the request reads as cancelled, with its filter
        // index handed back.
        MFileDialogAnswer a;
        a.filterIndex = request.filterIndex;
        return a;
    }
    bool PickColour(uint32_t&) override { return false; }
    int RunProgram(const MString&, const std::vector<MString>&) override { return -1; }
    bool OpenUrl(const MString&) override { return false; }
    MScreenRect VirtualScreen() override { return {0, 0, 1920, 1080}; }
    MScreenRect WorkArea() override { return {0, 0, 1920, 1040}; }
    uint32_t ButtonFaceColour() override { return 0xF0F0F0; }
    MString ProgramFolder() override { return MString(); }
    MString AppDataFolder() override { return MString(); }
    MString DocumentsFolder() override { return MString(); }
    MScreenRect PrimaryScreen() override { return {0, 0, 1920, 1080}; }
};

MQuietPlatform quietPlatform;
MPlatform* current = &quietPlatform;

} // namespace

MPlatform& Platform()
{
    return *current;
}

MPlatform* SetPlatform(MPlatform* p)
{
    // The built-in object is reported as null, and null installs it again, so handing the result
    // back to SetPlatform restores the earlier state in both cases.
    MPlatform* previous = current == &quietPlatform ? nullptr : current;
    current = p ? p : &quietPlatform;
    return previous;
}

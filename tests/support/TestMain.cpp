// The test main: every test process gets its own HOME and XDG folders in a
// fresh temporary folder (removed at the end), the offscreen Qt platform, a
// QApplication, and the scripted platform double.

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string tempFolder;

class FreshPlatform : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        FakePlatform& p = FakePlatform::Get();
        p = FakePlatform();
        SetPlatform(&p);
        p.appDataFolder = MString::FromUtf8(tempFolder + "/home/.local/share");
        p.documentsFolder = MString::FromUtf8(tempFolder + "/home/Documents");
        p.programFolder = MString::FromUtf8(tempFolder + "/program");
        std::filesystem::create_directories(tempFolder + "/program");
        // The program folder holds what the build put beside the program
        // that the windows read (the Mode window's skin).
        std::error_code ec;
        const std::string skin = BinaryPath("Media/Skins/Skin.png");
        if (std::filesystem::exists(skin, ec)) {
            std::filesystem::create_directories(tempFolder + "/program/Media/Skins", ec);
            std::filesystem::copy_file(skin, tempFolder + "/program/Media/Skins/Skin.png",
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
    }
};

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// libx265, which the HEIC encoder drives, keeps a block from every encoder it
// opens even after it is closed; not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}
#endif

const std::string& TestTempFolder()
{
    return tempFolder;
}

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/quandorexis-test-XXXXXX";
    char* made = mkdtemp(pattern);
    if (!made)
        return 2;
    tempFolder = made;
    for (const char* sub : {"/home", "/home/.local/share", "/home/.config", "/home/.cache", "/home/Documents", "/runtime"})
        std::filesystem::create_directories(tempFolder + sub);
    std::filesystem::permissions(tempFolder + "/runtime", std::filesystem::perms::owner_all);
    setenv("HOME", (tempFolder + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (tempFolder + "/home/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tempFolder + "/home/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tempFolder + "/home/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (tempFolder + "/runtime").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (tempFolder + "/home/Documents").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshPlatform);
        FakePlatform::Get();
        result = RUN_ALL_TESTS();
    }
    SetPlatform(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(tempFolder, ec);
    return result;
}

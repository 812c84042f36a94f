/*
 * Checks folder creation, file sizes, path splitting and the file dialog's handling of names
 * against real test folders and one shared FakePlatform. A test queues dialog or message answers
 * in the fake, calls the function, then reads back the requests, messages and debug lines it
 * recorded. Answers must be queued before the call that uses them. Records pile up from call to
 * call, so a test that counts them again first calls Clear or indexes past the earlier ones.
 */
#include "common/MFolders.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

MString M(const std::string& s)
{
    return MString::FromUtf8(s);
}

// Copies the text into a standard string, so that the checks compare characters with plain
// char16_t literals.
std::u16string U(const MString& s)
{
    return std::u16string(s.View());
}

// Runs the body with the working folder changed, and changes it back.
class ScopedWorkingFolder
{
public:
    // The old folder is saved in the initialiser, before the body changes it. The working folder
    // belongs to the whole process, so leaving it changed would shift relative paths in later
    // tests.
    explicit ScopedWorkingFolder(const std::string& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~ScopedWorkingFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

} // namespace

TEST(Folders, FolderExists)
{
    std::string root = MakeTestFolder("exists");
    WriteBytes(root + "/file.txt", "x");
    // A trailing slash makes no difference, while a plain file or an empty path does not count as
    // a folder.
    const struct
    {
        std::string path;
        bool expected;
    } cases[] = {
        {root, true},
        {root + "/", true},
        {root + "/file.txt", false},
        {root + "/missing", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderExists(M(c.path)), c.expected) << c.path;
}

TEST(Folders, CreateFolderPathMakesEachMissingFolderOnce)
{
    FakePlatform& fake = FakePlatform::Get();
    std::string root = MakeTestFolder("create");
    fs::create_directories(root + "/A");

    EXPECT_TRUE(CreateFolderPath(M(root + "/A/B/C/")));
    EXPECT_TRUE(fs::is_directory(root + "/A/B/C"));
    // A exists beforehand, so the log starts at A/B. The trailing slash of the request adds
    // neither an extra folder nor a slash in the logged name.
    EXPECT_EQ(fake.DebugText(), "New folder created: \"" + root + "/A/B\"\n" + "New folder created: \"" + root + "/A/B/C\"\n");

    fake.Clear();
    // A path that is already complete succeeds without logging anything; Clear above keeps the
    // earlier lines out of this check.
    EXPECT_TRUE(CreateFolderPath(M(root + "/A/B/C")));
    EXPECT_TRUE(fake.debugLines.empty());
    EXPECT_FALSE(CreateFolderPath(MString()));
}

TEST(Folders, CreateFolderPathWorksFromTheFirstSeparator)
{
    // A short first folder must not be skipped as if it were a drive prefix.
    FakePlatform& fake = FakePlatform::Get();
    std::string root = MakeTestFolder("relative");
    ScopedWorkingFolder here(root);
    EXPECT_TRUE(CreateFolderPath(u"a/b/c"));
    EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
    EXPECT_EQ(fake.DebugText(), "New folder created: \"a\"\nNew folder created: \"a/b\"\nNew folder created: \"a/b/c\"\n");

    // A folder name of one unit is made too, on its own and at the end.
    fake.Clear();
    EXPECT_TRUE(CreateFolderPath(u"x"));
    EXPECT_TRUE(fs::is_directory(root + "/x"));
    EXPECT_TRUE(CreateFolderPath(u"x/y"));
    EXPECT_TRUE(fs::is_directory(root + "/x/y"));
    EXPECT_EQ(fake.DebugText(), "New folder created: \"x\"\nNew folder created: \"x/y\"\n");
}

TEST(Folders, CreateFolderPathStopsAtAFolderThatCannotBeMade)
{
    FakePlatform& fake = FakePlatform::Get();
    std::string root = MakeTestFolder("blocked");
    WriteBytes(root + "/file", "x");
    // The parent is a plain file, so nothing can be made beneath it and nothing may be logged.
    EXPECT_FALSE(CreateFolderPath(M(root + "/file/under")));
    EXPECT_TRUE(fake.debugLines.empty());
    // A name too long for the file system fails after its parent was made;
    // what was made before the failure stays.
    EXPECT_FALSE(CreateFolderPath(M(root + "/made/" + std::string(300, 'n') + "/deeper")));
    EXPECT_TRUE(fs::is_directory(root + "/made"));
    EXPECT_EQ(fake.DebugText(), "New folder created: \"" + root + "/made\"\n");
}

TEST(Folders, GetFileSizeOf)
{
    std::string root = MakeTestFolder("size");
    WriteBytes(root + "/f.bin", std::string(1234, 'q'));
    WriteBytes(root + "/empty.bin", "");
    EXPECT_EQ(GetFileSizeOf(M(root + "/f.bin")), 1234);
    EXPECT_EQ(GetFileSizeOf(M(root + "/empty.bin")), 0);
    // Zero also stands for a missing file, a folder and an empty path, so a caller cannot tell
    // these from an empty file by the size.
    EXPECT_EQ(GetFileSizeOf(M(root + "/missing.bin")), 0);
    EXPECT_EQ(GetFileSizeOf(M(root)), 0);
    EXPECT_EQ(GetFileSizeOf(MString()), 0);
}

TEST(Folders, AppDataAndDocumentsFoldersAreMadeOnDemand)
{
    FakePlatform& fake = FakePlatform::Get();
    MString appData = GetAppDataFolder(u"Tamberlind Software", u"Quandorexis");
    EXPECT_EQ(U(appData), U(fake.appDataFolder + "/Tamberlind Software/Quandorexis"));
    EXPECT_TRUE(FolderExists(appData));
    MString documents = GetDocumentsFolder(u"Quandorexis");
    EXPECT_EQ(U(documents), U(fake.documentsFolder + "/Quandorexis"));
    EXPECT_TRUE(FolderExists(documents));

    // Without a platform folder the result must be empty, not a path that begins with the
    // separator and so lands at the root.
    fake.appDataFolder = MString();
    fake.documentsFolder = MString();
    EXPECT_TRUE(GetAppDataFolder(u"Tamberlind Software", u"Quandorexis").IsEmpty());
    EXPECT_TRUE(GetDocumentsFolder(u"Quandorexis").IsEmpty());

    // A data folder that cannot hold folders gives no path either.
    std::string root = MakeTestFolder("blockedData");
    WriteBytes(root + "/data", "x");
    fake.appDataFolder = M(root + "/data");
    EXPECT_TRUE(GetAppDataFolder(u"Tamberlind Software", u"Quandorexis").IsEmpty());
}

TEST(Folders, PathParts)
{
    // The cut falls at the last slash, backslash or colon, and that separator goes to neither
    // part: D:name.eps gives D and name.eps. With no separator both functions return the whole
    // text, so a bare file name comes back as its own folder.
    const struct
    {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* name;
    } cases[] = {
        {u"/home/user/Loop.eps", u"/home/user", u"Loop.eps"},
        {u"C:\\Apps\\Tool\\prog.exe", u"C:\\Apps\\Tool", u"prog.exe"},
        {u"D:name.eps", u"D", u"name.eps"},
        {u"/Loop.eps", u"", u"Loop.eps"},
        {u"Loop.eps", u"Loop.eps", u"Loop.eps"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(U(FolderOfPath(c.path)), std::u16string(c.folder)) << MString(c.path).ToUtf8();
        EXPECT_EQ(U(FileNameOfPath(c.path)), std::u16string(c.name)) << MString(c.path).ToUtf8();
    }
}

TEST(FileDialog, RequestCarriesTheCallersChoices)
{
    FakePlatform& fake = FakePlatform::Get();
    // The length is given because the filter holds embedded nulls: 17 units of label, a null, 10
    // of patterns and two closing nulls make 30. Built from the pointer alone, the string would
    // end after the label.
    const std::u16string filter(u"EPS Files (*.EPS)\0*.EPS;*.QS\0\0", 30);
    int index = 0;
    FileDialog(u"Open sketch", u"/data/sketches", filter, u".e.p.s", true, index, u"Loop.eps");
    ASSERT_EQ(fake.fileDialogRequests.size(), 1u);
    const MFileDialogRequest& r = fake.fileDialogRequests[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(U(r.title), u"Open sketch");
    EXPECT_EQ(U(r.folder), u"/data/sketches");
    EXPECT_EQ(r.filter, filter);
    // The index passed in was 0 and is raised to 1; the index 3 used further down goes through
    // unchanged.
    EXPECT_EQ(r.filterIndex, 1);
    // Every dot is removed from the extension, not just a leading one: .e.p.s becomes eps.
    EXPECT_EQ(U(r.defaultExtension), u"eps");
    EXPECT_EQ(U(r.fileName), u"Loop.eps");

    // The name field holds 260 units: a longer initial name is not offered.
    std::u16string longName(261, u'n');
    index = 3;
    FileDialog(u"t", u"", filter, u"", false, index, MString(longName.c_str()));
    EXPECT_TRUE(fake.fileDialogRequests[1].fileName.IsEmpty());
    EXPECT_EQ(fake.fileDialogRequests[1].filterIndex, 3);
    std::u16string fullName(260, u'n');
    FileDialog(u"t", u"", filter, u"", false, index, MString(fullName.c_str()));
    // Exactly 260 units still fit, which fixes the limit between this name and the one of 261
    // above.
    EXPECT_EQ(fake.fileDialogRequests[2].fileName.Length(), 260);
}

TEST(FileDialog, CancelGivesNoPathButTheFilterIndex)
{
    FakePlatform& fake = FakePlatform::Get();
    // The queued answer holds the accepted flag, the path and the filter index. The path is filled
    // in to show that a cancelled dialog ignores it.
    fake.fileDialogAnswers.push_back({false, u"/ignored.eps", 2});
    int index = 1;
    EXPECT_TRUE(FileDialog(u"t", u"", u"", u"eps", true, index, u"").IsEmpty());
    EXPECT_EQ(index, 2);
}

TEST(FileDialog, SaveForcesTheDefaultExtension)
{
    // On saving, the text from the last dot of the file name is replaced by the default extension
    // in lower case: x.y.z becomes x.y.eps. Dots in folder names do not count, so ver.2/name gains
    // .eps at its end. An extension that already matches, ignoring case, stays as typed. An empty
    // default or an open dialog leaves the path alone.
    const struct
    {
        const char16_t* typed;
        const char16_t* defaultExt;
        bool save;
        const char16_t* expected;
    } cases[] = {
        {u"/d/x.y.z", u".eps", true, u"/d/x.y.eps"},
        {u"/d/Loop.txt", u"EPS", true, u"/d/Loop.eps"},
        {u"/d/Loop", u"EPS", true, u"/d/Loop.eps"},
        {u"/d/Loop.", u"EPS", true, u"/d/Loop.eps"},
        {u"/d/Loop.EPS", u"EPS", true, u"/d/Loop.EPS"},
        {u"/d/Loop.Eps", u"eps", true, u"/d/Loop.Eps"},
        {u"/d/ver.2/name", u"eps", true, u"/d/ver.2/name.eps"},
        {u"C:\\ver.2\\name", u"eps", true, u"C:\\ver.2\\name.eps"},
        {u"/d/.hidden", u"GQ", true, u"/d/.gq"},
        {u"/d/show.gq.txt", u"GQ", true, u"/d/show.gq.gq"},
        {u"/d/Loop.txt", u"", true, u"/d/Loop.txt"},
        {u"/d/Loop.txt", u"eps", false, u"/d/Loop.txt"},
    };
    FakePlatform& fake = FakePlatform::Get();
    for (const auto& c : cases) {
        fake.fileDialogAnswers.push_back({true, c.typed, 1});
        int index = 1;
        EXPECT_EQ(U(FileDialog(u"t", u"", u"", c.defaultExt, c.save, index, u"")), std::u16string(c.expected))
            << MString(c.typed).ToUtf8();
    }
    // None of the rewritten names is expected to exist on disk, so no overwrite question may
    // appear.
    EXPECT_TRUE(fake.messages.empty());
}

TEST(FileDialog, RewrittenNameOfAnExistingFileAsksFirst)
{
    FakePlatform& fake = FakePlatform::Get();
    std::string root = MakeTestFolder("overwrite");
    WriteBytes(root + "/Loop.eps", "keep");
    const MString typed = M(root + "/Loop.txt");
    const MString rewritten = M(root + "/Loop.eps");

    // No and Cancel both give an empty path; Yes gives the rewritten one.
    const struct
    {
        int answer;
        bool kept;
    } cases[] = {{AnswerNo, false}, {AnswerCancel, false}, {AnswerYes, true}};
    for (const auto& c : cases) {
        // Clearing on every pass lets the check below find exactly one message.
        fake.Clear();
        fake.answers.push_back(c.answer);
        fake.fileDialogAnswers.push_back({true, typed, 1});
        int index = 1;
        MString result = FileDialog(u"Save sketch", u"", u"", u"EPS", true, index, u"");
        EXPECT_EQ(U(result), c.kept ? U(rewritten) : std::u16string());
        ASSERT_EQ(fake.messages.size(), 1u);
        EXPECT_EQ(fake.messages[0].style, MessageStyle::Question);
        // The question must name the file that would be overwritten, Loop.eps, not the Loop.txt
        // that was typed.
        EXPECT_NE(fake.messages[0].text.find(U(rewritten)), std::u16string::npos);
    }
    // Even after Yes the dialog call leaves the file's contents alone; it just returns a path.
    EXPECT_EQ(ReadBytes(root + "/Loop.eps"), "keep");

    // The dialog itself already asked about the name it returned.
    fake.Clear();
    fake.fileDialogAnswers.push_back({true, rewritten, 1});
    int index = 1;
    EXPECT_EQ(U(FileDialog(u"Save sketch", u"", u"", u"EPS", true, index, u"")), U(rewritten));
    // A rewritten name that does not exist yet needs no question.
    fake.fileDialogAnswers.push_back({true, M(root + "/New.txt"), 1});
    EXPECT_EQ(U(FileDialog(u"Save sketch", u"", u"", u"EPS", true, index, u"")), U(M(root + "/New.eps")));
    // Nothing was cleared between the last two calls, so this covers both of them.
    EXPECT_TRUE(fake.messages.empty());
}

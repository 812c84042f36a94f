/*
 * Checks how SelectFile turns a dialog kind into a file dialog request and what it does with the
 * answer. Each test sets folders in the settings and the two current paths, queues an answer in
 * the fake platform or leaves it to cancel, and then reads back the recorded request, the returned
 * path and the folder kept in the settings. SelectFile receives only the kind, so the settings
 * object and the global paths are state shared between test and code. The last test covers
 * RememberFilePath, which sorts a path into one of those globals by its extension.
 */
#include "sketch/SelectFile.h"

#include "common/MediaKinds.h"
#include "sketch/WSettings.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Copies the text into a standard string, so that EXPECT_EQ compares characters and not pointers
// when the other side is a literal.
std::u16string U(const MString& s)
{
    return std::u16string(s.View());
}

// The paths are application globals: every test starts from nothing.
class SelectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CurrentSketchPath = MString();
        CurrentShowPath = MString();
        // The media kinds are set up before the filters are built; the picture case below reads
        // its expected filter from them.
        ASSERT_TRUE(InitMediaFileKinds(MString()));
        ASSERT_TRUE(BuildMediaFileFilters());
    }
    // The paths outlive the fixture, so they are emptied again for whichever test runs next in the
    // same program.
    void TearDown() override
    {
        CurrentSketchPath = MString();
        CurrentShowPath = MString();
    }
    WSettings settings;
};

} // namespace

TEST_F(SelectFileTest, EachPurposeAsksItsOwnWayAndRemembersItsFolder)
{
    settings.FolderOpenSketch = u"/f/open";
    settings.FolderSaveSketch = u"/f/save";
    settings.FolderSelectPicture = u"/f/pictures";
    settings.FolderSelectExecutable = u"/f/programs";
    settings.FolderSaveShow = u"/f/shows";
    // The two paths use different separators on purpose: the offered name must be the part after
    // the last slash or backslash, here Loop.eps and Ride.gq.
    CurrentSketchPath = u"/work/Loop.eps";
    CurrentShowPath = u"C:\\shows\\Ride.gq";

    const struct
    {
        FileDialogKind kind;
        const char16_t* title;
        // A filter holds NUL characters between its parts, so it needs a string with a length; a
        // plain pointer would end the comparison at the first NUL.
        std::u16string filter;
        const char16_t* defaultExtension;
        bool save;
        const char16_t* offered;
        const char16_t* folder;
        // A pointer to member lets one loop check a different settings field for each kind.
        MString WSettings::*remembered;
    } cases[] = {
        {FileDialogKind::OpenSketch, u"Open sketch", u"EPS Files (*.EPS)\0*.EPS;*.QS\0\0"s, u"", false, u"", u"/f/open",
         &WSettings::FolderOpenSketch},
        {FileDialogKind::SaveSketch, u"Save sketch", u"EPS Files (*.EPS)\0*.EPS\0\0"s, u"EPS", true, u"Loop.eps",
         u"/f/save", &WSettings::FolderSaveSketch},
        {FileDialogKind::SelectPicture, u"Select picture", MediaKindFilterText(MediaPicture), u"", false, u"",
         u"/f/pictures", &WSettings::FolderSelectPicture},
        {FileDialogKind::SelectExecutable, u"Select executable", u"Executables (*.EXE;potrace)\0*.EXE;potrace\0\0"s, u"", false, u"",
         u"/f/programs", &WSettings::FolderSelectExecutable},
        {FileDialogKind::SaveShow, u"Save show", u"GQ Files (*.GQ)\0*.GQ\0\0"s, u"GQ", true, u"Ride.gq", u"/f/shows",
         &WSettings::FolderSaveShow},
    };
    FakePlatform& fake = FakePlatform::Get();
    for (const auto& c : cases) {
        SCOPED_TRACE(MString(c.title).ToUtf8());
        fake.Clear();
        fake.fileDialogAnswers.push_back({true, u"/chosen/place/file.x", 1});
        MString path = SelectFile(c.kind);
        ASSERT_EQ(fake.fileDialogRequests.size(), 1u);
        const MFileDialogRequest& r = fake.fileDialogRequests[0];
        EXPECT_EQ(U(r.title), c.title);
        EXPECT_EQ(r.filter, c.filter);
        EXPECT_EQ(U(r.defaultExtension), c.defaultExtension);
        EXPECT_EQ(r.save, c.save);
        EXPECT_EQ(U(r.fileName), c.offered);
        EXPECT_EQ(U(r.folder), c.folder);
        EXPECT_EQ(r.filterIndex, 1);
        // The folder is kept without the file name or a trailing slash: /chosen/place/file.x
        // leaves /chosen/place.
        EXPECT_EQ(U(settings.*c.remembered), u"/chosen/place");
        EXPECT_FALSE(path.IsEmpty());
    }
    // The picture filter is the media kind's, never empty.
    EXPECT_EQ(MediaKindFilterText(MediaPicture).substr(0, 17), u"All Picture files");
}

TEST_F(SelectFileTest, CancelKeepsTheFolderAndUnknownKindsAskNothing)
{
    FakePlatform& fake = FakePlatform::Get();
    settings.FolderOpenSketch = u"/f/open";
    // With no answer queued the fake dialog counts as cancelled, yet the request is still
    // recorded.
    EXPECT_TRUE(SelectFile(FileDialogKind::OpenSketch).IsEmpty());
    EXPECT_EQ(U(settings.FolderOpenSketch), u"/f/open");
    EXPECT_EQ(fake.fileDialogRequests.size(), 1u);

    for (int kind : {5, -1, 100}) {
        // An accepting answer is ready, so a dialog opened for an unknown kind would return a path
        // and fail the test.
        fake.fileDialogAnswers.push_back({true, u"/x/y.eps", 1});
        EXPECT_TRUE(SelectFile(static_cast<FileDialogKind>(kind)).IsEmpty());
    }
    // Still the one request from the cancelled dialog above.
    EXPECT_EQ(fake.fileDialogRequests.size(), 1u);
}

TEST_F(SelectFileTest, ASaveWithoutAFolderStartsInTheDocumentsFolder)
{
    // A fresh start: the show folder is empty by default, and a settings
    // file may hold an empty sketch folder.
    FakePlatform& fake = FakePlatform::Get();
    const std::u16string documents = U(fake.documentsFolder + "/Quandorexis");
    const struct
    {
        FileDialogKind kind;
        MString WSettings::*remembered;
        std::u16string asked; // the folder the dialog is asked to open in
    } cases[] = {
        {FileDialogKind::SaveShow, &WSettings::FolderSaveShow, documents},
        {FileDialogKind::SaveSketch, &WSettings::FolderSaveSketch, documents},
        // Open dialogs leave an empty folder to the platform.
        {FileDialogKind::OpenSketch, &WSettings::FolderOpenSketch, u""},
        {FileDialogKind::SelectPicture, &WSettings::FolderSelectPicture, u""},
        {FileDialogKind::SelectExecutable, &WSettings::FolderSelectExecutable, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Drops the previous case's request, so that index 0 is this case's own.
        fake.Clear();
        settings.*c.remembered = MString();
        EXPECT_TRUE(SelectFile(c.kind).IsEmpty()); // cancelled
        ASSERT_EQ(fake.fileDialogRequests.size(), 1u);
        EXPECT_EQ(U(fake.fileDialogRequests[0].folder), c.asked);
        // Only a chosen file is remembered.
        EXPECT_TRUE((settings.*c.remembered).IsEmpty());
    }

    // A remembered folder still wins.
    fake.Clear();
    settings.FolderSaveShow = u"/f/shows";
    SelectFile(FileDialogKind::SaveShow);
    EXPECT_EQ(U(fake.fileDialogRequests[0].folder), u"/f/shows");
}

TEST_F(SelectFileTest, SaveOffersTheLastSavedName)
{
    FakePlatform& fake = FakePlatform::Get();
    fake.fileDialogAnswers.push_back({true, u"/d/First.txt", 1});
    MString first = SelectFile(FileDialogKind::SaveSketch);
    // The chosen extension is replaced by the sketch's own: First.txt comes back as First.eps.
    EXPECT_EQ(U(first), u"/d/First.eps");
    // No sketch path is set yet, so there is no name to offer.
    EXPECT_TRUE(fake.fileDialogRequests[0].fileName.IsEmpty());
    // What the file commands do with a saved name.
    CurrentSketchPath = first;
    SelectFile(FileDialogKind::SaveSketch);
    EXPECT_EQ(U(fake.fileDialogRequests[1].fileName), u"First.eps");
    EXPECT_EQ(U(settings.FolderSaveSketch), u"/d");
}

TEST_F(SelectFileTest, RememberFilePathTakesSketchesAndShowsOnly)
{
    RememberFilePath(u"/d/show.gq");
    EXPECT_EQ(U(CurrentShowPath), u"/d/show.gq");
    EXPECT_TRUE(CurrentSketchPath.IsEmpty());

    // The extension matches in either case, and the path is stored as it was written.
    RememberFilePath(u"/d/Loop.EPS");
    EXPECT_EQ(U(CurrentSketchPath), u"/d/Loop.EPS");
    EXPECT_EQ(U(CurrentShowPath), u"/d/show.gq");

    // A .qs file appears in the open filter but is not remembered here; a path without an
    // extension and an empty one also leave both globals unchanged.
    for (const char16_t* other : {u"/d/picture.tga", u"/d/notes", u"/d/sketch.qs", u""}) {
        RememberFilePath(other);
        EXPECT_EQ(U(CurrentSketchPath), u"/d/Loop.EPS") << MString(other).ToUtf8();
        EXPECT_EQ(U(CurrentShowPath), u"/d/show.gq") << MString(other).ToUtf8();
    }
}

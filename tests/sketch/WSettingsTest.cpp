/*
 * Checks the settings record in memory: its defaults, its registration as the single global
 * Settings, its file path and the test for the tracer's file name. A WSettings takes its folders
 * and window positions from FakePlatform while it is being constructed, publishes itself through
 * Settings, and withdraws when destroyed. The tests therefore set up the platform first and use
 * blocks to decide when a record ends.
 */
#include "sketch/WSettings.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::u16string U(const MString& s)
{
    return std::u16string(s.View());
}

void ExpectRect(const MScreenRect& r, int left, int top, int right, int bottom)
{
    // The edges are compared one by one so that a failure shows which of them is off.
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

} // namespace

TEST(WSettingsRecord, ConstructorPublishesDefaults)
{
    FakePlatform& fake = FakePlatform::Get();
    {
        // The inner block ends the record's life before the test goes on to check that Settings is
        // null again.
        WSettings s;
        ASSERT_EQ(Settings, &s);
        EXPECT_TRUE(s.ShowWindow_Point);
        EXPECT_TRUE(s.ShowWindow_Element);
        EXPECT_TRUE(s.ShowWindow_Mode);
        EXPECT_FALSE(s.SaveSolid);
        EXPECT_FALSE(s.SaveRoll);
        EXPECT_EQ(s.MaxLinesPerCurve, 100);
        EXPECT_TRUE(s.SaveNormalizeSize);
        EXPECT_TRUE(s.SaveCentre);
        EXPECT_EQ(U(s.FolderOpenSketch), U(fake.programFolder + "/Media/Sketches"));
        EXPECT_EQ(U(s.FolderSaveSketch), U(fake.documentsFolder + "/Quandorexis"));
        // Building the record also leaves its save folder in place on disk, not just its name in
        // the field.
        EXPECT_TRUE(std::filesystem::is_directory((fake.documentsFolder + "/Quandorexis").ToUtf8()));
        EXPECT_EQ(U(s.FolderSelectPicture), U(fake.programFolder + "/Media/Pictures"));
        EXPECT_TRUE(s.FolderSelectExecutable.IsEmpty());
        EXPECT_TRUE(s.FolderSaveShow.IsEmpty());
        EXPECT_EQ(s.ColourBackground.Value(), 0xFF464646u);
        EXPECT_EQ(s.ColourGrid.Value(), 0xFF3C3C3Cu);
        EXPECT_EQ(s.ColourInfo.Value(), 0xFF9C9C9Cu);
        EXPECT_EQ(s.ColourSketch.Value(), 0xFFDCDCDCu);
        EXPECT_EQ(s.ColourBezier.Value(), 0xFF0099EEu);
        EXPECT_EQ(s.ColourRoll.Value(), 0xFFFF157Du);
        EXPECT_EQ(s.ColourGhost.Value(), 0xFF99FF66u);
        // The separate channels confirm the byte order of the packed value 0xFF0099EE: alpha on
        // top, then red 0, green 0x99 = 153 and blue 0xEE = 238.
        EXPECT_EQ(s.ColourBezier.r, 0);
        EXPECT_EQ(s.ColourBezier.g, 153);
        EXPECT_EQ(s.ColourBezier.b, 238);
        EXPECT_EQ(s.ColourBezier.a, 255);
        EXPECT_EQ(s.PenSize, 2);
        EXPECT_EQ(s.PointSize, 8);
        EXPECT_EQ(s.GridSize, 10);
        EXPECT_FALSE(s.UseGrid);
        EXPECT_EQ(s.DisplaySize, 100);
        EXPECT_TRUE(s.ShowHelpTexts);
        EXPECT_TRUE(s.ExternalTracer.IsEmpty());
        for (bool t : s.Template)
            EXPECT_FALSE(t);
        EXPECT_EQ(s.Smooth, 200);
        EXPECT_EQ(s.TreeType, 5);
        EXPECT_FALSE(s.Loaded);
    }
    EXPECT_EQ(Settings, nullptr);
    EXPECT_TRUE(fake.messages.empty());
}

TEST(WSettingsRecord, DefaultWindowRectanglesFollowThePrimaryScreen)
{
    // Width and height are cut to whole numbers before anything is derived from them, while the
    // other windows' positions are cut only after the sum. For 1366 x 768 the width is 1092, so
    // left is (1366 - 1092) / 2 = 137, and the info window lies at 873.6 + 137 = 1010.6, cut to
    // 1010.
    struct Case
    {
        MScreenRect screen;
        MScreenRect main, info, element, mode;
    };
    // Worked by hand from the 80% rule: 1920 x 1080 gives w 1536, h 864,
    // left 192, top 108; info 1228.8 + 192 and 43.2 + 108; element top
    // 432 + 151.2; mode top 345.6 + 108.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {192, 108, 1728, 972}, {1420, 151, 0, 0}, {1420, 583, 0, 0}, {192, 453, 0, 0}},
        // 1366 x 768: w 1092 (1092.8), h 614 (614.4), left 137, top 77;
        // info 873.6 + 137 and 30.7 + 77; element 307 + 107.7; mode 245.6 + 77.
        {{0, 0, 1366, 768}, {137, 77, 1229, 691}, {1010, 107, 0, 0}, {1010, 414, 0, 0}, {137, 322, 0, 0}},
    };
    for (const Case& c : cases) {
        // Has to come before the record is built, because the constructor is what reads the screen
        // size.
        FakePlatform::Get().primaryScreen = c.screen;
        WSettings s;
        ExpectRect(s.WindowRect, c.main.left, c.main.top, c.main.right, c.main.bottom);
        ExpectRect(s.WindowRect_Info, c.info.left, c.info.top, 0, 0);
        ExpectRect(s.WindowRect_Element, c.element.left, c.element.top, 0, 0);
        ExpectRect(s.WindowRect_Mode, c.mode.left, c.mode.top, 0, 0);
    }
}

TEST(WSettingsRecord, SecondRecordIsRefusedAndTheFirstStays)
{
    WSettings first;
    // A value other than the default, so the later check through Settings can tell the first
    // record from a fresh one.
    first.PenSize = 7;
    {
        // The refused record is still a complete object that gets destroyed at the end of the
        // block. Its destructor may clear Settings only if Settings points to itself.
        WSettings second;
        EXPECT_EQ(Settings, &first);
    }
    // The refused one leaving does not unpublish the first.
    EXPECT_EQ(Settings, &first);
    EXPECT_EQ(Settings->PenSize, 7);
    const auto& messages = FakePlatform::Get().messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, u"There can only be 1 WSettings object");
    EXPECT_EQ(messages[0].style, MessageStyle::Error);
}

// SetDefaults restores the preferences but keeps the window layout and Loaded. If it cleared
// Loaded, a later Save would take the existing file for one this record never read and would leave
// it unchanged.
TEST(WSettingsRecord, SetDefaultsLeavesWindowRectanglesAndLoaded)
{
    WSettings s;
    s.WindowRect = {1, 2, 3, 4};
    s.WindowRect_Mode = {5, 6, 0, 0};
    s.Loaded = true;
    s.PenSize = 9;
    s.ShowWindow_Mode = false;
    s.Template[4] = true;
    s.ExternalTracer = u"/usr/bin/potrace";
    s.SaveCentre = false;
    s.SetDefaults();
    ExpectRect(s.WindowRect, 1, 2, 3, 4);
    ExpectRect(s.WindowRect_Mode, 5, 6, 0, 0);
    EXPECT_TRUE(s.Loaded);
    EXPECT_EQ(s.PenSize, 2);
    EXPECT_TRUE(s.ShowWindow_Mode);
    EXPECT_FALSE(s.Template[4]);
    EXPECT_TRUE(s.ExternalTracer.IsEmpty());
    EXPECT_TRUE(s.SaveCentre);
}

TEST(WSettingsRecord, FilePathLiesInTheMakersFolder)
{
    FakePlatform& fake = FakePlatform::Get();
    // Called without a WSettings object; the path depends on the platform's folder alone. The
    // folder that holds the file exists once the call returns, so a writer can open the file
    // directly.
    MString path = WSettings::FilePath();
    EXPECT_EQ(U(path), U(fake.appDataFolder + "/Tamberlind Software/Quandorexis/Quandorexis.txt"));
    EXPECT_TRUE(std::filesystem::is_directory((fake.appDataFolder + "/Tamberlind Software/Quandorexis").ToUtf8()));

    // No application-data folder: no path at all, never one in the root.
    fake.appDataFolder = MString();
    EXPECT_TRUE(WSettings::FilePath().IsEmpty());
}

// Only the part after the last slash, backslash or drive colon counts. It must be potrace, in
// upper or lower case, with or without .exe. A trailing slash leaves an empty name, and longer
// names such as notpotrace or potrace.exe.bak do not match.
TEST(IsPotrace, AcceptsOnlyTheTracersFileName)
{
    const struct
    {
        const char16_t* path;
        bool expected;
    } cases[] = {
        {u"/usr/bin/potrace", true},
        {u"potrace", true},
        {u"C:\\Tools\\POTRACE.EXE", true},
        {u"D:potrace.exe", true},
        {u"/opt/PoTrace", true},
        {u"", false},
        {u"/usr/bin/potrace2", false},
        {u"/usr/bin/mkbitmap", false},
        {u"/usr/bin/potrace/", false},
        {u"potrace.exe.bak", false},
        {u"/tmp/notpotrace", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPotrace(MString(c.path)), c.expected) << MString(c.path).ToUtf8();
}

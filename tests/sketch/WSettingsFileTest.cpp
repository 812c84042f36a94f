/*
 * Checks how the settings record is read from and written to its text file, byte for byte. A
 * typical test puts raw bytes at the settings path, builds a WSettings, calls Load, looks at the
 * fields or at Loaded, then calls Save and compares the bytes on disk. The file's location, the
 * default folders and the recorded messages come from the shared FakePlatform, so a test changes
 * those folders before it builds the record. Loading comes before saving because Save leaves an
 * existing file with content alone unless this record has loaded it.
 */
#include "sketch/WSettings.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// The settings file's bytes for a text: the mark FF FE, then every unit low
// byte first.
std::string Utf16LE(const std::u16string& text)
{
    // The mark goes in as two plain bytes, ahead of the loop, so it is not itself split into
    // units. A tab in the text then becomes the bytes 09 00.
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

std::u16string U(const MString& s)
{
    // The copy owns its characters, so the result stays valid when the MString was a temporary.
    return std::u16string(s.View());
}

std::string SettingsPath()
{
    // Worked out on each call and not kept, because a test may change the application data folder.
    // A path taken after that change differs from the one SetUp cleared.
    return (FakePlatform::Get().appDataFolder + "/Tamberlind Software/Quandorexis/Quandorexis.txt").ToUtf8();
}

void WriteSettingsFile(const std::u16string& text)
{
    // Tests write the file before a WSettings exists, so they cannot count on the folder being
    // there. Folders that already exist are no error.
    std::filesystem::create_directories(std::filesystem::path(SettingsPath()).parent_path());
    WriteBytes(SettingsPath(), Utf16LE(text));
}

// The file a first start writes on a 1920 x 1080 screen, line by line as the
// settings file's table orders them.
std::u16string DefaultFile(const std::u16string& documents)
{
    // The expected text follows the writer's quoting: a value with a space in it, or an empty one,
    // stands in quotes, and a plain path does not. The documents folder is inserted without
    // quotes, so this text only matches while that folder's path has no space. The three smaller
    // windows have a default position but no size, hence their zeros for right and bottom.
    std::u16string t;
    t += u"WindowRect\t108\t1728\t972\t192\r\n";
    t += u"WindowRect_Info\t151\t0\t0\t1420\r\n";
    t += u"WindowRect_Element\t583\t0\t0\t1420\r\n";
    t += u"WindowRect_Mode\t453\t0\t0\t192\r\n";
    t += u"ShowWindow_Point\tY\r\n";
    t += u"ShowWindow_Element\tY\r\n";
    t += u"ShowWindow_Mode\tY\r\n";
    t += u"SaveSolid\tN\r\n";
    t += u"SaveRoll\tN\r\n";
    t += u"MaxLinesPerCurve\t100\r\n";
    t += u"FolderOpenSketch\t\"/opt/Quandorexis App/Media/Sketches\"\r\n";
    t += u"FolderSaveSketch\t" + documents + u"/Quandorexis\r\n";
    t += u"FolderSelectPicture\t\"/opt/Quandorexis App/Media/Pictures\"\r\n";
    t += u"FolderSelectExecutable\t\"\"\r\n";
    t += u"FolderSaveShow\t\"\"\r\n";
    t += u"ColourBackground\t70\t70\t70\r\n";
    t += u"ColourGrid\t60\t60\t60\r\n";
    t += u"ColourInfo\t156\t156\t156\r\n";
    t += u"ColourSketch\t220\t220\t220\r\n";
    t += u"ColourBezier\t0\t153\t238\r\n";
    t += u"ColourRoll\t255\t21\t125\r\n";
    t += u"ColourGhost\t153\t255\t102\r\n";
    t += u"PenSize\t2\r\n";
    t += u"PointSize\t8\r\n";
    t += u"GridSize\t10\r\n";
    t += u"UseGrid\tN\r\n";
    t += u"DisplaySize\t100\r\n";
    t += u"ShowHelpTexts\tY\r\n";
    t += u"ExternalTracer\t\"\"\r\n";
    // The index is a character, not a number, so it is appended as one digit. That works because
    // the indexes run from 0 to 8.
    for (char16_t i = u'0'; i <= u'8'; ++i)
        t += std::u16string(u"Template\t") + i + u"\tN\r\n";
    t += u"Smooth\t200\r\n";
    t += u"TreeType\t5\r\n";
    return t;
}

// Every setting away from its default, in the writer's own order, so that
// loading it and saving it again must give the same bytes.
const std::u16string ChangedFile = u"WindowRect\t50\t1000\t700\t10\r\n"
                                   u"WindowRect_Info\t60\t1350\t300\t1100\r\n"
                                   u"WindowRect_Element\t400\t1410\t800\t1110\r\n"
                                   u"WindowRect_Mode\t500\t320\t720\t20\r\n"
                                   u"ShowWindow_Point\tN\r\n"
                                   u"ShowWindow_Element\tY\r\n"
                                   u"ShowWindow_Mode\tN\r\n"
                                   u"SaveSolid\tY\r\n"
                                   u"SaveRoll\tY\r\n"
                                   u"MaxLinesPerCurve\t50\r\n"
                                   u"FolderOpenSketch\t/data/sketches\r\n"
                                   u"FolderSaveSketch\t\"/data/my sketches\"\r\n"
                                   u"FolderSelectPicture\t/data/pictures\r\n"
                                   u"FolderSelectExecutable\t/usr/bin\r\n"
                                   u"FolderSaveShow\t\"/data/shows &#34;2024&#34;\"\r\n"
                                   u"ColourBackground\t1\t2\t3\r\n"
                                   u"ColourGrid\t4\t5\t6\r\n"
                                   u"ColourInfo\t7\t8\t9\r\n"
                                   u"ColourSketch\t10\t11\t12\r\n"
                                   u"ColourBezier\t13\t14\t15\r\n"
                                   u"ColourRoll\t16\t17\t18\r\n"
                                   u"ColourGhost\t19\t20\t255\r\n"
                                   u"PenSize\t10\r\n"
                                   u"PointSize\t20\r\n"
                                   u"GridSize\t-3\r\n"
                                   u"UseGrid\tY\r\n"
                                   u"DisplaySize\t150\r\n"
                                   u"ShowHelpTexts\tN\r\n"
                                   u"ExternalTracer\t\"/opt/my tools/&#34;po&#34;trace\"\r\n"
                                   u"Template\t0\tY\r\n"
                                   u"Template\t1\tN\r\n"
                                   u"Template\t2\tY\r\n"
                                   u"Template\t3\tN\r\n"
                                   u"Template\t4\tN\r\n"
                                   u"Template\t5\tN\r\n"
                                   u"Template\t6\tN\r\n"
                                   u"Template\t7\tN\r\n"
                                   u"Template\t8\tY\r\n"
                                   u"Smooth\t1000\r\n"
                                   u"TreeType\t0\r\n";

// Each test starts without a settings file.
class WSettingsFile : public ::testing::Test
{
protected:
    // Uses remove_all because one test puts a folder where the file belongs; it also accepts a
    // path where nothing exists. It runs before the test body, so it still sees the application
    // data folder that a test may clear later.
    void SetUp() override { std::filesystem::remove_all(SettingsPath()); }
};

} // namespace

// With no file, Load leaves Loaded false, yet Save must still write: the ban on saving without
// loading applies only where there is a file with content to lose. The program folder is set
// before the record is built, since the constructor derives the sketch and picture folders from
// it, and its space brings the quoting into play.
TEST_F(WSettingsFile, FirstStartWritesTheDefaults)
{
    FakePlatform& fake = FakePlatform::Get();
    fake.programFolder = u"/opt/Quandorexis App";
    WSettings s;
    s.Load();
    EXPECT_FALSE(s.Loaded);
    s.Save();
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_EQ(ReadBytes(SettingsPath()), Utf16LE(DefaultFile(U(fake.documentsFolder))));
}

// Loads a file in which the numbers sit on or inside their limits, so clamping must not alter
// them, and then expects Save to reproduce it. A key that is read but not written, written in
// another place or quoted differently shows up in the final byte comparison, even if the field
// checks pass.
TEST_F(WSettingsFile, EveryKeyRoundTripsByteForByte)
{
    WriteSettingsFile(ChangedFile);
    WSettings s;
    s.Load();
    ASSERT_TRUE(s.Loaded);
    // Read as top, right, bottom, left.
    const struct
    {
        // A reference to the record's own field, bound after Load, so the loop below compares the
        // loaded values without copying them.
        const MScreenRect& rect;
        MScreenRect expected;
    } rects[] = {
        {s.WindowRect, {10, 50, 1000, 700}},
        {s.WindowRect_Info, {1100, 60, 1350, 300}},
        {s.WindowRect_Element, {1110, 400, 1410, 800}},
        {s.WindowRect_Mode, {20, 500, 320, 720}},
    };
    for (const auto& r : rects) {
        EXPECT_EQ(r.rect.left, r.expected.left);
        EXPECT_EQ(r.rect.top, r.expected.top);
        EXPECT_EQ(r.rect.right, r.expected.right);
        EXPECT_EQ(r.rect.bottom, r.expected.bottom);
    }
    EXPECT_FALSE(s.ShowWindow_Point);
    EXPECT_TRUE(s.ShowWindow_Element);
    EXPECT_FALSE(s.ShowWindow_Mode);
    EXPECT_TRUE(s.SaveSolid);
    EXPECT_TRUE(s.SaveRoll);
    EXPECT_EQ(s.MaxLinesPerCurve, 50);
    EXPECT_EQ(U(s.FolderOpenSketch), u"/data/sketches");
    EXPECT_EQ(U(s.FolderSaveSketch), u"/data/my sketches");
    EXPECT_EQ(U(s.FolderSelectPicture), u"/data/pictures");
    EXPECT_EQ(U(s.FolderSelectExecutable), u"/usr/bin");
    // The quotes around the value are dropped and each &#34; inside it turns back into a quotation
    // mark. Without that escape, a mark inside the value could not be told from the closing one.
    EXPECT_EQ(U(s.FolderSaveShow), u"/data/shows \"2024\"");
    // The file holds red, green and blue in decimal and no alpha; the reader makes the colour
    // opaque. So 1, 2, 3 becomes FF 01 02 03, and 19, 20, 255 becomes FF 13 14 FF.
    EXPECT_EQ(s.ColourBackground.Value(), 0xFF010203u);
    EXPECT_EQ(s.ColourGhost.Value(), 0xFF1314FFu);
    EXPECT_EQ(s.PenSize, 10);
    EXPECT_EQ(s.PointSize, 20);
    // GridSize has no lower limit in the reader, so a negative number survives, unlike in PenSize,
    // PointSize and Smooth.
    EXPECT_EQ(s.GridSize, -3);
    EXPECT_TRUE(s.UseGrid);
    EXPECT_EQ(s.DisplaySize, 150);
    EXPECT_FALSE(s.ShowHelpTexts);
    EXPECT_EQ(U(s.ExternalTracer), u"/opt/my tools/\"po\"trace");
    const bool templates[9] = {true, false, true, false, false, false, false, false, true};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.Template[i], templates[i]) << i;
    EXPECT_EQ(s.Smooth, 1000);
    EXPECT_EQ(s.TreeType, 0);

    // This save may replace the file because the same record loaded it.
    s.Save();
    EXPECT_EQ(ReadBytes(SettingsPath()), Utf16LE(ChangedFile));
}

// Each case is a small file and a check on the record loaded from it. Keys that the file does not
// mention keep their defaults, which several checks rely on. A key that is present without its
// value is different: it counts as zero, false or empty and does not fall back to the default.
TEST_F(WSettingsFile, ReaderRules)
{
    // The number cases show that clamping comes after parsing. PenSize without a value reads as 0
    // and is raised to 1, not left at its default of 2; Smooth without a value stays at 0, which
    // is within its range, and not at 200.
    const struct
    {
        std::u16string lines;
        std::function<void(const WSettings&)> check;
    } cases[] = {
        {u"PenSize\t0\r\n", [](const WSettings& s) { EXPECT_EQ(s.PenSize, 1); }},
        {u"PenSize\t99\r\n", [](const WSettings& s) { EXPECT_EQ(s.PenSize, 10); }},
        {u"PenSize\r\n", [](const WSettings& s) { EXPECT_EQ(s.PenSize, 1); }},
        {u"PointSize\t25\r\n", [](const WSettings& s) { EXPECT_EQ(s.PointSize, 20); }},
        {u"PointSize\t-4\r\n", [](const WSettings& s) { EXPECT_EQ(s.PointSize, 1); }},
        {u"Smooth\t-5\r\n", [](const WSettings& s) { EXPECT_EQ(s.Smooth, 0); }},
        {u"Smooth\t5000\r\n", [](const WSettings& s) { EXPECT_EQ(s.Smooth, 1000); }},
        {u"Smooth\r\n", [](const WSettings& s) { EXPECT_EQ(s.Smooth, 0); }},
        {u"GridSize\t12abc\r\nDisplaySize\t-50\r\nTreeType\tseven\r\n",
         [](const WSettings& s) {
             // Digits are read up to the first character that does not fit, so 12abc gives 12 and
             // seven gives 0. DisplaySize keeps its negative value, as no limit applies to it.
             EXPECT_EQ(s.GridSize, 12);
             EXPECT_EQ(s.DisplaySize, -50);
             EXPECT_EQ(s.TreeType, 0);
         }},
        {u"Template\t9\tY\r\nTemplate\t-1\tY\r\n",
         [](const WSettings& s) {
             // Indexes outside 0 to 8 are ignored. They must neither write beyond the array nor be
             // moved to its nearest end, which would set entry 0 or 8.
             for (bool t : s.Template)
                 EXPECT_FALSE(t);
         }},
        // The last of two lines wins; a missing value is false.
        {u"Template\t3\tY\r\nTemplate\t4\tY\r\nTemplate\t3\r\n",
         [](const WSettings& s) {
             // Entry 3 is first set and then cleared by the line without a value, while entry 4
             // shows that a later Template line touches only its own index.
             EXPECT_FALSE(s.Template[3]);
             EXPECT_TRUE(s.Template[4]);
         }},
        {u"ColourGrid\t300\t0\t0\r\nColourInfo\t-1\t256\t511\r\nColourRoll\t7\r\n",
         [](const WSettings& s) {
             // Each channel keeps the low 8 bits of its number and is not clamped: 300 is hex 12C
             // and gives 2C, -1 gives FF, 256 gives 00 and 511 gives FF. Channels missing from the
             // line are 0, so a lone 7 becomes red 7 with no green or blue.
             EXPECT_EQ(s.ColourGrid.Value(), 0xFF2C0000u);
             EXPECT_EQ(s.ColourInfo.Value(), 0xFFFF00FFu);
             EXPECT_EQ(s.ColourRoll.Value(), 0xFF070000u);
         }},
        // Only "Y" is true; keys are compared exactly.
        {u"UseGrid\ty\r\nSaveSolid\tYes\r\nSaveRoll\tY\r\nShowHelpTexts\r\nsmooth\t7\r\nPenSize \t5\r\n",
         [](const WSettings& s) {
             EXPECT_FALSE(s.UseGrid);
             EXPECT_FALSE(s.SaveSolid);
             EXPECT_TRUE(s.SaveRoll);
             // This setting is true by default, so the key without a value really does switch it
             // off.
             EXPECT_FALSE(s.ShowHelpTexts);
             // The lower-case key is not recognised, which leaves the default of 200. The blank
             // between PenSize and its tab does no harm, so that line still counts.
             EXPECT_EQ(s.Smooth, 200);
             EXPECT_EQ(s.PenSize, 5);
         }},
        {u"windowrect\t1\t2\t3\t4\r\nUnknownKey\t1\r\n\r\n",
         [](const WSettings& s) {
             // The wrongly cased key is skipped, as are the unknown key and the empty line, so the
             // position is still the default for a 1920 x 1080 screen.
             EXPECT_EQ(s.WindowRect.left, 192);
             EXPECT_EQ(s.WindowRect.top, 108);
         }},
        // Rectangles go through the screen clamp.
        {u"WindowRect\t100\t150\t120\t100\r\nWindowRect_Info\t5\r\nWindowRect_Mode\t60\t0\t0\t1900\r\n",
         [](const WSettings& s) {
             // A window is at least 200 wide and 200 high. The first line asks for 50 by 20 at
             // (100, 100), so right and bottom both become 300.
             EXPECT_EQ(s.WindowRect.left, 100);
             EXPECT_EQ(s.WindowRect.top, 100);
             EXPECT_EQ(s.WindowRect.right, 300);
             EXPECT_EQ(s.WindowRect.bottom, 300);
             // Only top is given; the missing edges count as 0 and the size is raised to the
             // minimum, giving 200 and 205.
             EXPECT_EQ(s.WindowRect_Info.left, 0);
             EXPECT_EQ(s.WindowRect_Info.top, 5);
             EXPECT_EQ(s.WindowRect_Info.right, 200);
             EXPECT_EQ(s.WindowRect_Info.bottom, 205);
             // A left edge at 1900 would put most of the window off the screen, so it moves back
             // to 1920 - 200 = 1720.
             EXPECT_EQ(s.WindowRect_Mode.left, 1720);
             EXPECT_EQ(s.WindowRect_Mode.top, 60);
         }},
        // Edges a whole 32-bit range apart: the sizes are screen-sized, not
        // what a wrapped subtraction would make of them.
        {u"WindowRect\t0\t2147483647\t0\t-2147483648\r\nWindowRect_Info\t-2147483648\t5\t2147483647\t0\r\n",
         [](const WSettings& s) {
             // The true width is 4294967295, which a 32-bit subtraction would turn into -1 and so
             // into the minimum of 200. The expected 1920 shows that the distance is taken without
             // wrapping. The height is 0 and does get the minimum.
             EXPECT_EQ(s.WindowRect.left, 0);
             EXPECT_EQ(s.WindowRect.top, 0);
             EXPECT_EQ(s.WindowRect.right, 1920);
             EXPECT_EQ(s.WindowRect.bottom, 200);
             EXPECT_EQ(s.WindowRect_Info.top, 0);
             EXPECT_EQ(s.WindowRect_Info.bottom, 1080);
         }},
        {u"FolderSaveShow\r\nExternalTracer\t\"\"\r\nFolderOpenSketch\t\"/a b/c\"\textra\r\n",
         [](const WSettings& s) {
             // A key with no value and a key with an empty quoted value both give an empty string.
             // In the third line the quotes keep the space inside the folder name, and the extra
             // field after it is ignored.
             EXPECT_TRUE(s.FolderSaveShow.IsEmpty());
             EXPECT_TRUE(s.ExternalTracer.IsEmpty());
             EXPECT_EQ(U(s.FolderOpenSketch), u"/a b/c");
         }},
        {u"MaxLinesPerCurve\t7\r\nShowWindow_Point\tN\r\n",
         [](const WSettings& s) {
             EXPECT_EQ(s.MaxLinesPerCurve, 7);
             EXPECT_FALSE(s.ShowWindow_Point);
             // Hiding one window leaves the switches of the others at their default.
             EXPECT_TRUE(s.ShowWindow_Mode);
         }},
    };
    for (const auto& c : cases) {
        // Names the failing case by its file text, since the checks themselves do not say which
        // entry they belong to.
        SCOPED_TRACE(MString(c.lines.c_str()).ToUtf8());
        WriteSettingsFile(c.lines);
        // A new record for each case, so that nothing read from the previous file remains. It is
        // destroyed at the end of the pass, which matters because only one WSettings may exist at
        // a time.
        WSettings s;
        s.Load();
        EXPECT_TRUE(s.Loaded);
        c.check(s);
    }
}

// The same setting is stored in three encodings, with the 8-bit text having no mark at all. The
// value 4 differs from the default of 2, so a file whose text was misread cannot pass by accident.
TEST_F(WSettingsFile, OtherEncodingsAreReadByTheirMark)
{
    std::filesystem::create_directories(std::filesystem::path(SettingsPath()).parent_path());
    // The big-endian text needs an explicit length because its zero bytes would otherwise end the
    // string early. Its literal is split before the 4, since a backslash, 0 and 4 together would
    // be read as one octal escape.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBFPenSize\t4\r\n"},
        {"8-bit", "PenSize\t4\n"},
        {"UTF-16BE", std::string("\xFE\xFF\0P\0e\0n\0S\0i\0z\0e\0\t\0"
                                 "4\0\r\0\n",
                                 22)},
    };
    for (const auto& c : cases) {
        WriteBytes(SettingsPath(), c.bytes);
        WSettings s;
        s.Load();
        EXPECT_EQ(s.PenSize, 4) << c.name;
    }
}

TEST_F(WSettingsFile, SavedChangesComeBackAfterARestart)
{
    {
        // The block destroys this record before the next one is built; a second WSettings alive at
        // the same time would be refused.
        WSettings s;
        s.Load();
        s.PointSize = 13;
        s.ColourSketch = MColour(0xFF102030);
        // The space and the quotation marks take this value through both quoting and escaping on
        // the way out and back.
        s.FolderSaveSketch = u"/home/someone/My \"Sketches\"";
        s.Template[7] = true;
        s.Save();
    }
    WSettings again;
    again.Load();
    EXPECT_TRUE(again.Loaded);
    EXPECT_EQ(again.PointSize, 13);
    EXPECT_EQ(again.ColourSketch.Value(), 0xFF102030u);
    EXPECT_EQ(U(again.FolderSaveSketch), u"/home/someone/My \"Sketches\"");
    EXPECT_TRUE(again.Template[7]);
}

// Save without a preceding Load must not replace settings that the user already has. It skips the
// write without a message, as this is not treated as an error.
TEST_F(WSettingsFile, AFileThisRunDidNotLoadIsNeverOverwritten)
{
    WriteSettingsFile(u"PenSize\t4\r\n");
    const std::string before = ReadBytes(SettingsPath());
    {
        WSettings s;
        // Differs from the 4 in the file, so the later save after Load has something to change.
        s.PenSize = 9;
        s.Save();
    }
    EXPECT_EQ(ReadBytes(SettingsPath()), before);
    EXPECT_TRUE(FakePlatform::Get().messages.empty());

    // Once loaded, it is written.
    WSettings s;
    s.Load();
    s.PenSize = 9;
    s.Save();
    EXPECT_NE(ReadBytes(SettingsPath()), before);
}

// A file with no text in it has nothing to lose, so it is handled like a missing one: the defaults
// stand and Save may write, in contrast to a file with content that was not loaded.
TEST_F(WSettingsFile, AFileHoldingOnlyItsMarkCountsAsNoFile)
{
    FakePlatform& fake = FakePlatform::Get();
    fake.programFolder = u"/opt/Quandorexis App";
    for (const std::string& bytes : {std::string("\xFF\xFE"), std::string()}) {
        std::filesystem::create_directories(std::filesystem::path(SettingsPath()).parent_path());
        // Written anew on each pass, because the save at the end of the first pass has left a
        // complete file there.
        WriteBytes(SettingsPath(), bytes);
        WSettings s;
        s.Load();
        EXPECT_EQ(s.PenSize, 2);
        s.Save();
        EXPECT_EQ(ReadBytes(SettingsPath()), Utf16LE(DefaultFile(U(fake.documentsFolder))));
    }
}

// A folder at the file's path can be neither read nor written. Load leaves Loaded false, and Save
// goes on to try the write, so the failure reaches the user as one error that names the path.
TEST_F(WSettingsFile, AFolderInTheFilesPlaceIsReported)
{
    FakePlatform& fake = FakePlatform::Get();
    std::filesystem::create_directories(SettingsPath());
    WSettings s;
    s.Load();
    EXPECT_FALSE(s.Loaded);
    s.Save();
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, u"Could not open:\n\n\"" + U(MString::FromUtf8(SettingsPath())) + u"\"");
    EXPECT_EQ(fake.messages[0].style, MessageStyle::Error);
    // The failed save must not remove the folder to make room for the file.
    EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
}

TEST_F(WSettingsFile, WithoutAnApplicationDataFolderNothingIsWrittenAndThatIsSaidOnce)
{
    FakePlatform& fake = FakePlatform::Get();
    // Cleared before the record is built and after SetUp has used the folder to find the old file.
    fake.appDataFolder = MString();
    WSettings s;
    s.Load();
    EXPECT_FALSE(s.Loaded);
    s.Save();
    // The second save fails for the same reason but adds no message, so repeated saving does not
    // bother the user again.
    s.Save();
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].style, MessageStyle::Error);
}

// The Arrows tool's dialog driven offscreen: its first showing, the limits
// applied at GENERATE, the colour swatches, a run painted into the preview,
// saving the show with its EPS files and opening one of them again.

#include "common/QtText.h"
#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "common/widgets/DialogHelpers.h"
#include "sketch/WSettings.h"
#include "tests/support/FakePlatform.h"
#include "tests/shell/ToolDialogFixture.h"
#include "tools/WArrowsEps.h"
#include "tools/WPathBitmap.h"
#include "tools/widgets/WDialog_Arrows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using A = WDialog_Arrows;

using namespace tool_dialog_test;

// A 200 x 200 picture with a disc of radius 60 in its middle.
MString WriteDisc(const std::string& path)
{
    return WriteDiscOfRadius(path, 60);
}

// The checks read the tool's own fields (parameters, arrows, swatches, picture path) as well as
// its controls, so a test can tell what the program holds from what the dialog shows.
class ArrowsDialogTest : public ToolDialogFixture<WDialog_Arrows>
{
protected:
    // The click is handed to the dialog widget itself, in the dialog's coordinates, without a
    // search for a child under the point. QTest takes a null point, (0, 0), to mean the middle of
    // the widget, so that one corner cannot be clicked this way.
    void ClickAt(int x, int y) { QTest::mouseClick(tool.dialog, Qt::LeftButton, {}, QPoint(x, y)); }
    // qRgb sets alpha to 255 whatever the colour's own alpha is, so comparisons with screen pixels
    // mask both sides with 0xFFFFFF.
    static QRgb Rgb(MColour c) { return qRgb(c.r, c.g, c.b); }
};

} // namespace

TEST_F(ArrowsDialogTest, FirstOpeningShowsTheDefaults)
{
    // An ASSERT that fails inside the lambda returns from the lambda only; statements after the
    // Open call would still run.
    Open([&] {
        EXPECT_EQ(U8(FromQString(tool.dialog->windowTitle())), "Quandorexis - Arrows tool");
        EXPECT_EQ(U8(Text(A::IdStrings)), "10");
        EXPECT_EQ(U8(Text(A::IdRadius)), "10");
        EXPECT_EQ(U8(Text(A::IdMinLength)), "0.1");
        EXPECT_EQ(U8(Text(A::IdMaxLength)), "0.5");
        EXPECT_EQ(U8(Text(A::IdMaxRoll)), "90");
        EXPECT_EQ(U8(Text(A::IdMaxPitch)), "20");
        ASSERT_EQ(List(A::IdShape)->count(), 2);
        EXPECT_EQ(List(A::IdShape)->currentText(), "Round");
        ASSERT_EQ(List(A::IdAnimation)->count(), 3);
        EXPECT_EQ(List(A::IdAnimation)->itemText(0), "No animation");
        EXPECT_EQ(List(A::IdAnimation)->currentText(), "Asynchronous");

        // The canvas reaches to 12 pixels left of the "Vector file" group and
        // to the bottom; the swatches stand in the arrow count's column,
        // beside their labels.
        const QRect group = GetDlgItem(tool.dialog, A::IdVectorGroup)->geometry();
        EXPECT_EQ(tool.canvasRect, (MRect{0, 0, group.left() - 12, tool.dialog->height()}));
        const QRect column = GetDlgItem(tool.dialog, A::IdStrings)->geometry();
        const int labels[3] = {A::IdColour1, A::IdColour2, A::IdColour3};
        for (int i = 0; i < 3; ++i) {
            const QRect label = GetDlgItem(tool.dialog, labels[i])->geometry();
            // The right and bottom come from width and height because QRect::right() is the last
            // column inside, while an MRect's right edge lies just outside. A column at 100 that
            // is 50 wide has right() 149, and its swatch must end at 150.
            EXPECT_EQ(tool.swatches[i],
                      (MRect{column.left(), label.top(), column.left() + column.width(), label.top() + label.height()}));
        }

        // Both the preview and the swatches are on the screen.
        const QImage screen = Screen();
        // No picture is loaded yet, so a point near the canvas corner shows the plain background
        // colour from the settings.
        EXPECT_EQ(screen.pixel(20, 20) & 0xFFFFFF, Rgb(settings.ColourBackground) & 0xFFFFFF);
        for (int i = 0; i < 3; ++i) {
            const MRect& s = tool.swatches[i];
            EXPECT_EQ(screen.pixel((s.left + s.right) / 2, (s.top + s.bottom) / 2) & 0xFFFFFF,
                      Rgb(tool.parameters.Colour[i]) & 0xFFFFFF)
                << "swatch " << i;
        }
    });
}

// One run gets values beyond the upper or lower limits, a second gets text that cannot be read as
// numbers. Both the controls and the tool's parameters must end up with the limited values.
TEST_F(ArrowsDialogTest, GenerateLimitsTheParametersAndShowsThem)
{
    const MString disc = WriteDisc(TestTempFolder() + "/disc.png");
    Open([&] {
        ASSERT_TRUE(tool.LoadPicture(disc));
        Type(A::IdStrings, u"300");
        Type(A::IdRadius, u"100");
        // The minimum is deliberately above the maximum. Both lie within their limits, so they are
        // exchanged rather than cut: 0.7 and 0.2 come back as 0.2 and 0.7.
        Type(A::IdMinLength, u"0.7");
        Type(A::IdMaxLength, u"0.2");
        Type(A::IdMaxRoll, u"-5");
        // 1e39 is beyond the largest float, about 3.4e38, so this also covers a number that
        // overflows; it must still come out as the upper limit of 360.
        Type(A::IdMaxPitch, u"1e39");
        List(A::IdShape)->setCurrentIndex(0);
        // The values are limited as the run starts; it need not go on.
        Click(A::IdGenerate);
        // The same button stops a run that is going on, so this second click ends the run the
        // first one started.
        Click(A::IdGenerate);
        // The run need not be over when the click returns; the wait must come before the checks,
        // or arrowCount could still change.
        EXPECT_TRUE(PumpUntil([&] { return !tool.IsRunGoingOn(); }));
        EXPECT_EQ(U8(Text(A::IdStrings)), "250");
        EXPECT_EQ(U8(Text(A::IdRadius)), "15");
        EXPECT_EQ(U8(Text(A::IdMinLength)), "0.2");
        EXPECT_EQ(U8(Text(A::IdMaxLength)), "0.7");
        EXPECT_EQ(U8(Text(A::IdMaxRoll)), "0");
        EXPECT_EQ(U8(Text(A::IdMaxPitch)), "360");
        EXPECT_EQ(tool.parameters.Strings, 250);
        EXPECT_EQ(tool.parameters.Shape, 0);
        EXPECT_LE(tool.arrowCount, 1); // stopped after its first arrow at most

        // Text that is no number is raised to the lower limits.
        Type(A::IdStrings, u"");
        Type(A::IdRadius, u"abc");
        // The maximum length is still 0.7 from the run above, so the minimum, raised to 0.05,
        // stays below it and the two are not exchanged.
        Type(A::IdMinLength, u"x");
        Generate();
        EXPECT_EQ(U8(Text(A::IdStrings)), "1");
        EXPECT_EQ(U8(Text(A::IdRadius)), "0.5");
        EXPECT_EQ(U8(Text(A::IdMinLength)), "0.05");
        // The empty count was raised to 1, so even a complete run can place no more than one
        // arrow.
        EXPECT_LE(tool.arrowCount, 1);
    });
}

TEST_F(ArrowsDialogTest, GenerateWithoutAPictureOnlySaysSo)
{
    Open([&] {
        // 300 is above the limit of 250. Had the click gone as far as reading and limiting the
        // controls, the box would show 250 and the parameter would no longer be the default 10.
        Type(A::IdStrings, u"300");
        Click(A::IdGenerate);
        EXPECT_FALSE(tool.IsRunGoingOn());
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, u"Click on the canvas to load a picture");
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Error);
        // Nothing was read from the controls.
        EXPECT_EQ(tool.parameters.Strings, 10);
        EXPECT_EQ(U8(Text(A::IdStrings)), "300");
    });
}

TEST_F(ArrowsDialogTest, ARunPaintsItsArrowsInTheirColours)
{
    const MString disc = WriteDisc(TestTempFolder() + "/disc.png");
    Open([&] {
        ASSERT_TRUE(tool.LoadPicture(disc));
        Type(A::IdStrings, u"6");
        Generate();
        // A run may place fewer arrows than were asked for, so the loop below goes by arrowCount
        // and not by the 6 typed in. Without this check it could pass over no arrows at all.
        ASSERT_GT(tool.arrowCount, 0);
        EXPECT_EQ(GetWindowTextString(GetDlgItem(tool.dialog, A::IdGenerate), 0), MString(u"GENERATE"));
        const QImage screen = Screen();
        // shapePicture can be null, as it is after the dialog has closed; the reference relies on
        // the successful LoadPicture above.
        const WPathBitmap& shape = *tool.shapePicture;
        for (int j = 0; j < tool.arrowCount; ++j) {
            // The middle of each shaft, away from the outline and the caption.
            const MPoint3 p = tool.arrows[j].PointAt(0.6f);
            // Arrow points are in the picture's units and have to be scaled and moved to where the
            // picture stands on the canvas. With placed.left at 50 and a scale of 2, for instance,
            // x = 100 falls on pixel column 250.
            const int x = int(float(shape.placed.left) + shape.scale * p.x);
            const int y = int(float(shape.placed.top) + shape.scale * p.y);
            const QColor got(screen.pixel(x, y));
            // The three colours are taken in turn, so arrows 0 and 3 share the first and arrow 5
            // has the third. The painted pixel may differ by up to 40 in each component.
            const MColour want = tool.parameters.Colour[j % 3];
            EXPECT_NEAR(got.red(), want.r, 40) << "arrow " << j;
            EXPECT_NEAR(got.green(), want.g, 40) << "arrow " << j;
            EXPECT_NEAR(got.blue(), want.b, 40) << "arrow " << j;
        }
    });
}

TEST_F(ArrowsDialogTest, SwatchesPickTheirColours)
{
    Open([&] {
        const MRect s = tool.swatches[2];
        // The right and bottom edges are outside.
        ClickAt(s.right, (s.top + s.bottom) / 2);
        ClickAt((s.left + s.right) / 2, s.bottom);
        EXPECT_TRUE(platform.colourRequests.empty());

        // Cancelled: nothing changes.
        ClickAt(s.left, s.top);
        ASSERT_EQ(platform.colourRequests.size(), 1u);
        // The request carries the swatch's present colour as its starting value; the mask leaves
        // its alpha out of the comparison.
        EXPECT_EQ(platform.colourRequests[0] & 0xFFFFFFu, 0xdeffffu);
        EXPECT_EQ(tool.parameters.Colour[2].Value(), 0xffdeffffu);

        // Chosen: always opaque, shown at once.
        platform.pickedColours.push_back(0x00123456u);
        // One less than right and bottom is the last pixel that still belongs to the swatch.
        ClickAt(s.right - 1, s.bottom - 1);
        EXPECT_EQ(tool.parameters.Colour[2].Value(), 0xff123456u);
        // Picking for the third swatch must leave its neighbour's colour alone.
        EXPECT_EQ(tool.parameters.Colour[1].Value(), 0xff3e9adeu);
        EXPECT_EQ(Screen().pixel((s.left + s.right) / 2, (s.top + s.bottom) / 2) & 0xFFFFFF, 0x123456u);
        EXPECT_TRUE(platform.fileDialogRequests.empty()); // no canvas click
    });
}

TEST_F(ArrowsDialogTest, ClickOnTheWindowReachesASwatchInsideItsGroupBox)
{
    // The click goes to the dialog's window as the window system delivers
    // it: Qt finds the widget under the mouse (the group box around the
    // swatches, or the frame layer above it) and passes it on from there.
    Open([&] {
        const MRect s = tool.swatches[1];
        const QPoint middle((s.left + s.right) / 2, (s.top + s.bottom) / 2);
        // childAt gives null where nothing but the dialog itself lies under the point, so a result
        // here shows that a child receives the press first and the dialog sees it only if it is
        // passed on.
        QWidget* under = tool.dialog->childAt(middle);
        ASSERT_NE(under, nullptr);
        EXPECT_NE(under, tool.dialog); // the swatch lies inside a child
        platform.pickedColours.push_back(0x00654321u);
        QTest::mouseClick(tool.dialog->windowHandle(), Qt::LeftButton, {}, middle);
        ASSERT_EQ(platform.colourRequests.size(), 1u);
        EXPECT_EQ(tool.parameters.Colour[1].Value(), 0xff654321u);
    });
}

TEST_F(ArrowsDialogTest, SaveNeedsAPictureAndArrows)
{
    Open([&] {
        // No picture has been chosen at this point, so this first attempt is refused for the
        // picture.
        Click(A::IdSaveAs);
        // The load of a file that is not there is enough to get past the picture check, so the
        // second attempt is refused for its missing arrows and gives the other message.
        tool.LoadPicture(M(TestTempFolder() + "/missing.png"));
        Click(A::IdSaveAs);
        ASSERT_EQ(platform.messages.size(), 2u);
        EXPECT_EQ(platform.messages[0].text, u"Click on the canvas to load a picture");
        EXPECT_EQ(platform.messages[1].text, u"Click on the 'GENERATE' button to generate arrows");
        // Both refusals come before a file name is asked for.
        EXPECT_TRUE(platform.fileDialogRequests.empty());
    });
}

TEST_F(ArrowsDialogTest, AFileThatCannotBeWrittenIsReported)
{
    const MString disc = WriteDisc(TestTempFolder() + "/disc.png");
    Open([&] {
        ASSERT_TRUE(tool.LoadPicture(disc));
        Type(A::IdStrings, u"3");
        Generate();
        ASSERT_GT(tool.arrowCount, 0);
        // The folder is never created, so the name can be chosen in the dialog but the file cannot
        // be opened for writing.
        const std::string show = TestTempFolder() + "/no-such-folder/logo.gq";
        // The answer has to be queued before the click, because the file dialog is asked for and
        // answered while the click is handled.
        platform.fileDialogAnswers.push_back({true, M(show), 1});
        Click(A::IdSaveAs);
        // Exactly one message means that the error is not followed by the report of a successful
        // save.
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Error);
        EXPECT_EQ(U8(MString(platform.messages[0].text.c_str())), "Could not save:\n\n\"" + show + "\"");
    });
}

TEST_F(ArrowsDialogTest, SavedFilesOpenAgainWithTheirParametersAndPicture)
{
    const std::string folder = MakeTestFolder("saved");
    // The picture starts in a folder of its own, so that moving it beside the EPS files later
    // really changes its path.
    const std::string pictures = MakeTestFolder("pictures");
    const MString disc = WriteDisc(pictures + "/disc.png");
    Open([&] {
        ASSERT_TRUE(tool.LoadPicture(disc));
        Type(A::IdStrings, u"4");
        Type(A::IdRadius, u"3.5");
        Type(A::IdMaxPitch, u"7.25");
        List(A::IdAnimation)->setCurrentIndex(0);
        platform.pickedColours.push_back(0xFF010203u);
        ClickAt(tool.swatches[0].left, tool.swatches[0].top);
        Generate();
        // The count is kept in a variable because opening a file further down sets arrowCount back
        // to 0.
        const int count = tool.arrowCount;
        ASSERT_GT(count, 0);

        platform.fileDialogAnswers.push_back({true, M(folder + "/logo.gq"), 1});
        Click(A::IdSaveAs);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Information);
        EXPECT_EQ(platform.messages[0].text, ArrowsSavedText(M(folder + "/logo.gq"), M(folder + "/logo.eps"), count).View());
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/logo.gq"));
        for (int i = 1; i <= count; ++i)
            EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/logo" + std::to_string(i) + ".eps")) << i;
        // The files are numbered from 1 without a surplus one: four arrows give logo1.eps to
        // logo4.eps and no logo5.eps.
        EXPECT_FALSE(std::filesystem::exists(folder + "/logo" + std::to_string(count + 1) + ".eps"));
        const std::string show = ReadBytes(folder + "/logo.gq");
        // The show names the picture by its full path, and its lines end in CR LF.
        EXPECT_NE(show.find("MPA\t\"" + pictures + "/disc.png\"\r\n"), std::string::npos);
        EXPECT_NE(show.find("FNA\t\"" + folder + "/logo1.eps\"\t19"), std::string::npos);

        // Everything changed, then the first file opened again; the picture
        // has moved beside the EPS files meanwhile.
        tool.parameters = WArrowsParameters();
        // 99 is neither the default 10 nor the saved 4, so the 4 expected below can only have come
        // from the file.
        tool.parameters.Strings = 99;
        tool.ParametersToDialog();
        // The full path stored in the EPS file now leads nowhere; the picture can be found only by
        // its file name in the folder of the opened file.
        std::filesystem::rename(pictures + "/disc.png", folder + "/disc.png");
        platform.fileDialogAnswers.push_back({true, M(folder + "/logo1.eps"), 1});
        Click(A::IdOpen);
        // The one message is still the report of the save; opening added neither an error nor a
        // notice.
        EXPECT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(U8(Text(A::IdStrings)), "4");
        EXPECT_EQ(U8(Text(A::IdRadius)), "3.5");
        EXPECT_EQ(U8(Text(A::IdMaxPitch)), "7.25");
        EXPECT_EQ(List(A::IdAnimation)->currentIndex(), 0);
        EXPECT_EQ(tool.parameters.Colour[0].Value(), 0xFF010203u);
        EXPECT_EQ(U8(tool.picturePath), folder + "/disc.png");
        ASSERT_TRUE(tool.shapePicture);
        EXPECT_TRUE(tool.shapePicture->HasPicture());
        // The arrows of the file are not read back.
        EXPECT_EQ(tool.arrowCount, 0);
    });
}

TEST_F(ArrowsDialogTest, APictureInAFolderBeyondLatinOneIsSavedAndOpenedAgain)
{
    // Localised folders: Cyrillic and CJK for the picture, Greek for the shows.
    const std::string pictures = MakeTestFolder("pictures") + "/\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB8\xD0\xBD\xD0\xBA\xD0\xB8 \xE5\x9B\xBE\xE7\x89\x87";
    const std::string folder = MakeTestFolder("saved") + "/\xCE\xB5\xCE\xB9\xCE\xBA\xCF\x8C\xCE\xBD\xCE\xB5\xCF\x82";
    std::filesystem::create_directories(pictures);
    std::filesystem::create_directories(folder);
    const MString disc = WriteDisc(pictures + "/disc.png");
    Open([&] {
        ASSERT_TRUE(tool.LoadPicture(disc));
        Generate();
        ASSERT_GT(tool.arrowCount, 0);
        platform.fileDialogAnswers.push_back({true, M(folder + "/logo.gq"), 1});
        Click(A::IdSaveAs);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Information);
        // FF FE is the byte-order mark of little-endian UTF-16, so this show is written in
        // two-byte units. In the test before, with plain names, the show's lines can be searched
        // for as single bytes.
        EXPECT_EQ(ReadBytes(folder + "/logo.gq").compare(0, 2, "\xFF\xFE"), 0);
        // The path as UTF-8 behind the UTF-8 byte-order mark.
        for (int i = 1; i <= tool.arrowCount; ++i)
            EXPECT_NE(ReadBytes(folder + "/logo" + std::to_string(i) + ".eps")
                          .find("PathBitmap \"\xEF\xBB\xBF" + pictures + "/disc.png\""),
                      std::string::npos);

        // The path is cleared so that the value checked after opening must come out of the EPS
        // file and not be left over from the load above.
        tool.picturePath = MString();
        platform.fileDialogAnswers.push_back({true, M(folder + "/logo1.eps"), 1});
        Click(A::IdOpen);
        EXPECT_EQ(platform.messages.size(), 1u);
        // The picture has not moved this time, so the stored path itself must survive the round
        // trip, Cyrillic and CJK letters included.
        EXPECT_EQ(U8(tool.picturePath), pictures + "/disc.png");
        ASSERT_TRUE(tool.shapePicture);
        EXPECT_TRUE(tool.shapePicture->HasPicture());
    });
}

TEST_F(ArrowsDialogTest, OpenRefusesOtherFilesAndReportsAMissingPicture)
{
    const std::string folder = MakeTestFolder("open");
    // The program folder is set to one of the test's own, so that no picture lying there can take
    // the place of the lost one.
    platform.programFolder = M(MakeTestFolder("program"));
    // This has a proper EPS header and a Strings value of 5, but under another tool's name. The
    // box staying at 10 shows that the refusal comes before the value is taken over.
    WriteBytes(folder + "/other.eps", "%!PS-Adobe-3.0 EPSF-3.0\r\n%%QuandorexisSpaghettiTool Strings 5\r\n");
    WArrowsParameters p;
    p.Strings = 17;
    WArrow arrow;
    // The file is built with the program's own text writer, so it is accepted as an arrows file
    // without a run. The "gone" folder in the picture's path is not created.
    WriteBytes(folder + "/lost.eps",
               U8(ArrowsEpsText(p, M(folder + "/gone/lost.png"), arrow, WToolEpsMapping(100, 100, 2.5f))));
    Open([&] {
        platform.fileDialogAnswers.push_back({true, M(folder + "/other.eps"), 1});
        Click(A::IdOpen);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, u"This EPS file has not been generated by the arrows tool");
        EXPECT_EQ(U8(Text(A::IdStrings)), "10");

        platform.fileDialogAnswers.push_back({true, M(folder + "/lost.eps"), 1});
        Click(A::IdOpen);
        ASSERT_EQ(platform.messages.size(), 2u);
        // The message gives only the file name, without the folder it was stored under.
        EXPECT_EQ(platform.messages[1].text, u"Could not find:\n\n\"lost.png\"");
        // A missing picture does not undo the opening: the file's parameters are already in the
        // controls.
        EXPECT_EQ(U8(Text(A::IdStrings)), "17");
        // shapePicture being set does not mean that there is a picture in it; HasPicture has to be
        // asked as well.
        ASSERT_TRUE(tool.shapePicture);
        EXPECT_FALSE(tool.shapePicture->HasPicture());
        // No picture dialog was asked for.
        EXPECT_EQ(platform.fileDialogRequests.size(), 2u);
    });
}

// This goes without the fixture and its own tool: it starts the whole program and uses the one
// object ArrowsTool() returns, whose state lasts from one opening to the next.
TEST(ArrowsCommandTest, TheMenuCommandOpensTheProgramsToolOverTheMainWindow)
{
    ASSERT_TRUE(StartUp({QStringLiteral("quandorexis")}));
    ASSERT_TRUE(MainWindow->IsCommandEnabled(CmdArrows));
    const MString disc = WriteDisc(TestTempFolder() + "/disc.png");
    int openings = 0;
    // Both timers call this while the dialog is open, so it does its checks from inside the
    // dialog's event loop and closes the dialog at its end.
    std::function<void()> check = [&] {
        WDialog_Arrows& tool = ArrowsTool();
        ASSERT_NE(tool.dialog, nullptr);
        EXPECT_TRUE(tool.dialog->isModal());
        EXPECT_EQ(tool.dialog->parentWidget(), MainWindow);
        EXPECT_EQ(U8(FromQString(tool.dialog->windowTitle())), "Quandorexis - Arrows tool");
        // The counter is read before it is raised: the first opening sees 0 and loads the picture,
        // the second sees 1 and checks what was kept.
        if (openings++ == 0) {
            ASSERT_TRUE(tool.LoadPicture(disc));
        } else {
            // The picture path stays; the picture itself went with the close.
            EXPECT_EQ(tool.picturePath, disc);
            EXPECT_EQ(tool.shapePicture, nullptr);
        }
        // Closing ends the modal loop, which lets the trigger() call below return.
        tool.dialog->close();
    };
    for (int i = 0; i < 2; ++i) {
        // The timer must be set before the command is triggered, since trigger() does not return
        // until the modal dialog has closed. The zero timeout fires once the dialog's event loop
        // is running.
        QTimer::singleShot(0, check);
        MainWindow->CommandAction(CmdArrows)->trigger();
    }
    // Without this count the test could pass although the checks in the callback had never run.
    EXPECT_EQ(openings, 2);
    EXPECT_EQ(ArrowsTool().dialog, nullptr);
    ShutDown();
}

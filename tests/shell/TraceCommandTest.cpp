// The command "Trace bitmap..." on the real main window (offscreen): the
// save prompt, the picture dialog, the choice of tracer and what the command
// leaves behind whichever tracer ran.

#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "sketch/EditMode.h"
#include "sketch/SelectFile.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

#include <string>

namespace {

class TraceCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartUp({QStringLiteral("quandorexis")}));
        Prepare();
    }
    void TearDown() override { ShutDown(); }

    // A fresh program for the next case of a table.
    void Restart()
    {
        ShutDown();
        ASSERT_TRUE(StartUp({QStringLiteral("quandorexis")}));
        Prepare();
    }

    void Prepare()
    {
        // A disc: opaque white on transparent.
        QImage disc(60, 60, QImage::Format_ARGB32);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const double dx = x + 0.5 - 30, dy = y + 0.5 - 30;
                disc.setPixel(x, y, dx * dx + dy * dy < 400 ? 0xFFFFFFFFu : 0x00FFFFFFu);
            }
        picture = TestTempFolder() + "/disc.png";
        ASSERT_TRUE(disc.save(QString::fromStdString(picture)));

        // An earlier sketch from a file, changed, in a turned view.
        WSketchPoint p;
        p.Kind = Move;
        ASSERT_TRUE(Sketch->AppendPoints(&p, 1));
        p.Kind = Line;
        p.Position = {40, 0, 0};
        ASSERT_TRUE(Sketch->AppendPoints(&p, 1));
        CurrentSketchPath = MString(u"/home/u/old.eps");
        CurrentEditMode = DrawFreehand;
        MMatrix turned;
        turned.Rotation({0.5f, 0.25f, 0});
        View->SetRotation(turned);
        Settings->SaveSolid = false;
        Settings->SaveRoll = true;
        fake().Clear();
    }

    static FakePlatform& fake() { return FakePlatform::Get(); }

    void AnswerPicture()
    {
        MFileDialogAnswer answer;
        answer.accepted = true;
        answer.path = MString::FromUtf8(picture);
        fake().fileDialogAnswers.push_back(answer);
    }

    void ExpectUntouched()
    {
        EXPECT_EQ(Sketch->PointCount, 2);
        EXPECT_EQ(CurrentSketchPath, MString(u"/home/u/old.eps"));
        EXPECT_EQ(CurrentEditMode, DrawFreehand);
        EXPECT_FALSE(View->Rotation.identity);
        EXPECT_FALSE(Settings->SaveSolid);
        EXPECT_TRUE(Settings->SaveRoll);
    }

    std::string picture;
};

TEST_F(TraceCommandTest, CancelledPromptOrPictureDialogChangesNothing)
{
    // Cancel in the save prompt: no picture is asked for.
    MainWindow->OnCommand(CmdTraceBitmap);
    ASSERT_EQ(fake().messages.size(), 1u);
    EXPECT_EQ(fake().messages[0].style, MessageStyle::Question);
    EXPECT_TRUE(fake().fileDialogRequests.empty());
    ExpectUntouched();

    // No in the prompt, then Cancel in the picture dialog.
    fake().Clear();
    fake().answers.push_back(AnswerNo);
    MainWindow->OnCommand(CmdTraceBitmap);
    ASSERT_EQ(fake().fileDialogRequests.size(), 1u);
    EXPECT_FALSE(fake().fileDialogRequests[0].save);
    EXPECT_EQ(fake().fileDialogRequests[0].title, MString(u"Select picture"));
    ExpectUntouched();
}

TEST_F(TraceCommandTest, TracerChoiceAndWhatTheCommandLeaves)
{
    struct Case
    {
        const char16_t* tracer;
        bool runsProgram;
        bool message;
        bool replaces;  // the sketch becomes the traced disc
    };
    const Case cases[] = {
        {u"", false, false, true},                     // built-in
        {u"/opt/tools/Potrace.EXE", true, false, false}, // external; writes nothing here
        {u"/opt/tools/potrace.exe.bak", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MString(c.tracer).ToUtf8());
        if (&c != cases)
            Restart();
        Settings->ExternalTracer = MString(c.tracer);
        fake().answers.push_back(AnswerNo);
        AnswerPicture();

        MainWindow->OnCommand(CmdTraceBitmap);

        EXPECT_EQ(fake().programRuns.size(), c.runsProgram ? 1u : 0u);
        // The save prompt, and the tracer's message when it is refused.
        ASSERT_EQ(fake().messages.size(), c.message ? 2u : 1u);
        if (c.message) {
            EXPECT_EQ(fake().messages[1].style, MessageStyle::Error);
            EXPECT_EQ(fake().messages[1].text, u"Unknown external tracer\n\n\"" + std::u16string(c.tracer) + u"\"");
        }
        if (c.replaces) {
            EXPECT_GT(Sketch->PointCount, 4);
            EXPECT_FALSE(Sketch->Modified);
            EXPECT_FALSE(MainWindow->IsCommandEnabled(CmdUndo));
        } else {
            EXPECT_EQ(Sketch->PointCount, 2);
        }
        // Whatever happened: untitled, front view, Edit sketch, the save
        // options of a traced picture.
        EXPECT_TRUE(CurrentSketchPath.IsEmpty());
        EXPECT_TRUE(MainWindow->windowTitle().contains(QStringLiteral("Untitled")));
        EXPECT_EQ(CurrentEditMode, EditSketch);
        EXPECT_TRUE(MainWindow->CommandAction(CmdEditSketch)->isChecked());
        EXPECT_TRUE(View->Rotation.identity);
        EXPECT_TRUE(Settings->SaveSolid);
        EXPECT_FALSE(Settings->SaveRoll);
    }
}

} // namespace

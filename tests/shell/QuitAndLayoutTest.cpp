// Quitting with the real windows (offscreen) and the event loop running:
// the run ends whatever tool windows are open and whichever way the user
// quits, and start + Exit keeps the tool-window layout it read.

#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "shell/WToolWindows.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace {

std::string SettingsFile()
{
    return FakePlatform::Get().appDataFolder.ToUtf8() + "/Tamberlind Software/Quandorexis/Quandorexis.txt";
}

bool AnyWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return true;
    return false;
}

class QuitTest : public shell_test::ShellFixture
{
protected:

    // Runs the event loop, does what the user does once it runs, and tells
    // whether the loop ended by itself. A guard ends a loop that would
    // otherwise run for ever.
    bool LoopEndsAfter(std::function<void()> action)
    {
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            QCoreApplication::exit(99);
        });
        guard.start(20000);
        QTimer::singleShot(0, action);
        const int code = QApplication::exec();
        return !guardFired && code == 0;
    }
};

TEST_F(QuitTest, ExitEndsTheRunWithEveryCombinationOfToolWindows)
{
    for (int open = 0; open < 8; ++open) {
        SCOPED_TRACE(open);
        Start();
        // A first start opens all three; close those this round leaves out.
        ASSERT_TRUE(DialogInfo && DialogElement && DialogMode);
        if (!(open & 1))
            WDialog_Info::Toggle();
        if (!(open & 2))
            WDialog_Element::Toggle();
        if (!(open & 4))
            WDialog_Mode::Toggle();

        EXPECT_TRUE(LoopEndsAfter([] { MainWindow->OnCommand(CmdExit); }));
        EXPECT_FALSE(AnyWindowShown());
        // The settings file holds the windows that were open at Exit.
        ASSERT_NE(Settings, nullptr);
        Settings->Load();
        EXPECT_EQ(Settings->ShowWindow_Point, (open & 1) != 0);
        EXPECT_EQ(Settings->ShowWindow_Element, (open & 2) != 0);
        EXPECT_EQ(Settings->ShowWindow_Mode, (open & 4) != 0);
        End();
        std::filesystem::remove(SettingsFile());
    }
}

TEST_F(QuitTest, EveryWayOfQuittingEndsTheRun)
{
    struct Way
    {
        const char* name;
        bool modified;  // the save prompt comes, answered No
        std::function<void()> quit;
    };
    const Way ways[] = {
        {"Exit", false, [] { MainWindow->OnCommand(CmdExit); }},
        {"close button", false, [] { MainWindow->close(); }},
        {"No in the prompt after Exit", true, [] { MainWindow->OnCommand(CmdExit); }},
        {"No in the prompt after the close button", true, [] { MainWindow->close(); }},
        // The keyboard is in a field of the Point window.
        {"Exit with a Point window field focused", false, [] {
             QApplication::setActiveWindow(DialogInfo->Window());
             DialogInfo->Window()->findChild<QWidget*>(QStringLiteral("id1001"))->setFocus();
             MainWindow->OnCommand(CmdExit);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Start();
        ASSERT_TRUE(DialogInfo && DialogElement && DialogMode);
        if (way.modified) {
            Sketch->Modified = 1;
            FakePlatform::Get().answers.push_back(AnswerNo);
        }
        FakePlatform::Get().messages.clear();
        EXPECT_TRUE(LoopEndsAfter(way.quit));
        EXPECT_FALSE(AnyWindowShown());
        EXPECT_EQ(FakePlatform::Get().messages.size(), way.modified ? 1u : 0u);
        EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
        End();
        std::filesystem::remove(SettingsFile());
    }
}

TEST_F(QuitTest, CancelInThePromptKeepsTheRunGoing)
{
    Start();
    Sketch->Modified = 1;
    FakePlatform::Get().answers.push_back(AnswerCancel);
    // The loop keeps running after the cancelled close; the next Exit, with
    // No this time, ends it.
    bool stillShown = false;
    EXPECT_TRUE(LoopEndsAfter([&] {
        MainWindow->OnCommand(CmdExit);
        stillShown = MainWindow->isVisible() && DialogInfo && DialogInfo->Window()->isVisible();
        FakePlatform::Get().answers.push_back(AnswerNo);
        QTimer::singleShot(0, [] { MainWindow->OnCommand(CmdExit); });
    }));
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(FakePlatform::Get().messages.size(), 2u);
}

TEST_F(QuitTest, StartAndExitWriteTheLayoutTheyRead)
{
    // First start: the defaults, all three windows open. Put the Point
    // window somewhere of its own.
    Start();
    DialogInfo->Window()->MoveFrameTo(310, 220);
    ASSERT_TRUE(LoopEndsAfter([] { MainWindow->OnCommand(CmdExit); }));
    End();
    const std::string first = ReadBytes(SettingsFile());
    ASSERT_FALSE(first.empty());

    // Runs with no change write the very same file.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Start();
        ASSERT_TRUE(DialogInfo && DialogElement && DialogMode);
        EXPECT_EQ(DialogInfo->Window()->frameGeometry().topLeft(), QPoint(310, 220));
        ASSERT_TRUE(LoopEndsAfter([] { MainWindow->OnCommand(CmdExit); }));
        End();
        EXPECT_EQ(ReadBytes(SettingsFile()), first);
    }
}

TEST_F(QuitTest, ReopenedToolWindowsComeBackWhereTheyWere)
{
    Start();
    ASSERT_TRUE(DialogInfo && DialogElement && DialogMode);
    const QPoint point = DialogInfo->Window()->frameGeometry().topLeft();
    const QPoint element = DialogElement->Window()->frameGeometry().topLeft();
    const QPoint mode = DialogMode->Window()->frameGeometry().topLeft();
    for (int round = 0; round < 3; ++round) {
        for (int command : {CmdWindowPoint, CmdWindowElement, CmdWindowMode})
            MainWindow->OnCommand(command); // closes
        for (int command : {CmdWindowPoint, CmdWindowElement, CmdWindowMode})
            MainWindow->OnCommand(command); // opens again
    }
    ASSERT_TRUE(DialogInfo && DialogElement && DialogMode);
    EXPECT_EQ(DialogInfo->Window()->frameGeometry().topLeft(), point);
    EXPECT_EQ(DialogElement->Window()->frameGeometry().topLeft(), element);
    EXPECT_EQ(DialogMode->Window()->frameGeometry().topLeft(), mode);
    EXPECT_EQ(DialogMode->Window()->size(), QSize(WDialog_Mode::ClientWidth, WDialog_Mode::ClientHeight));
}

} // namespace

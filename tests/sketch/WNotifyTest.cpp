/*
 * Calls the WNotify notifications with and without hooks installed, and checks the edit mode at
 * the start.
 */
#include "sketch/EditMode.h"
#include "sketch/WNotify.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WNotifyTest, UninstalledHooksDoNothingAndInstalledOnesAreCalled)
{
    // The hooks outlive a test, so any left from an earlier one must go first.
    WNotify::Reset();
    // Nothing installed: every notification is a no-op, not a crash.
    WNotify::UpdateMenus();
    WNotify::UpdateTitle();
    WNotify::RefreshPointWindow();
    WNotify::RefreshModeDisplay();
    WNotify::FitSketch();

    std::string calls;
    WNotify::Hooks hooks;
    hooks.UpdateMenus = [&] { calls += "M"; };
    hooks.UpdateTitle = [&] { calls += "T"; };
    hooks.RefreshPointWindow = [&] { calls += "P"; };
    hooks.RefreshModeDisplay = [&] { calls += "D"; };
    hooks.FitSketch = [&] { calls += "F"; };
    WNotify::Hooks before = WNotify::Install(hooks);
    // Install hands back the hooks it replaces, here the empty ones left by Reset.
    EXPECT_FALSE(before.UpdateMenus);

    WNotify::UpdateMenus();
    WNotify::UpdateTitle();
    WNotify::RefreshPointWindow();
    WNotify::RefreshModeDisplay();
    WNotify::FitSketch();
    EXPECT_EQ(calls, "MTPDF");

    // Also takes out the lambdas, which refer to the local string and must not outlive it.
    WNotify::Hooks mine = WNotify::Install({});
    EXPECT_TRUE(mine.UpdateTitle);
    WNotify::UpdateTitle();
    EXPECT_EQ(calls, "MTPDF");
}

TEST(WNotifyTest, EditModeStartsAsDrawFreehand)
{
    // The mode is a global: a test that changes it has to restore it.
    EXPECT_EQ(CurrentEditMode, DrawFreehand);
}

} // namespace

/*
 * Exercises three helpers against the FakePlatform singleton: fitting a rectangle to the virtual
 * screen, picking a colour and running a program. A test puts the platform's answer into the fake,
 * calls the helper, then checks the result and, where it matters, the request the fake recorded.
 * The recorded lists are compared by exact size, so they must be empty when a test starts.
 */
#include "common/MWindowHelpers.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <cstdint>

// Size is settled first, at least 200 and at most the screen's, then position. A rectangle over
// the far edge is pushed back by its size, 1920 - 400 = 1520, but one that starts beyond that edge
// goes to the near one, as a top of 2000 on a height of 1080 becomes 0.
TEST(ClampRectToScreen, KeepsRectanglesOnTheVirtualScreen)
{
    const struct
    {
        MScreenRect screen, in, out;
    } cases[] = {
        {{0, 0, 1920, 1080}, {100, 100, 150, 120}, {100, 100, 300, 300}},     // grown to 200 x 200
        {{0, 0, 1920, 1080}, {1900, 50, 2300, 450}, {1520, 50, 1920, 450}},   // pushed back from the right
        {{0, 0, 1920, 1080}, {-5000, 0, -4000, 500}, {0, 0, 1000, 500}},      // left of the screen
        {{0, 0, 1920, 1080}, {10, 2000, 500, 2400}, {10, 0, 500, 400}},        // below the screen: to the top
        {{0, 0, 1920, 1080}, {10, 900, 500, 1300}, {10, 680, 500, 1080}},      // pushed up from the bottom
        {{0, 0, 1920, 1080}, {0, 0, 5000, 3000}, {0, 0, 1920, 1080}},          // larger than the screen
        {{0, 0, 1920, 1080}, {300, 200, 100, 100}, {300, 200, 500, 400}},      // inverted: minimum size
        {{-1280, -200, 1920, 1080}, {-1000, -100, -500, 300}, {-1000, -100, -500, 300}}, // second monitor
        {{-1280, -200, 1920, 1080}, {-2000, -300, -1800, -100}, {-1280, -200, -1080, 0}},
        // Edges the whole 32-bit range apart (right - left does not fit 32 bits).
        {{0, 0, 1920, 1080}, {INT32_MIN, 0, INT32_MAX, 0}, {0, 0, 1920, 200}},
        {{0, 0, 1920, 1080}, {0, INT32_MAX, 0, INT32_MIN}, {0, 0, 200, 200}},
        {{0, 0, 1920, 1080}, {100, INT32_MIN, 400, INT32_MAX}, {100, 0, 400, 1080}},
        {{0, 0, 1920, 1080}, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {0, 0, 200, 200}},
    };
    for (const auto& c : cases) {
        FakePlatform::Get().virtualScreen = c.screen;
        MScreenRect r = c.in;
        ClampRectToScreen(r);
        EXPECT_EQ(r.left, c.out.left) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r.top, c.out.top) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r.right, c.out.right) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.in.left << "," << c.in.top;
    }
}

TEST(PickColour, PassesLowBytesAndReturnsTheChosenChannels)
{
    FakePlatform& fake = FakePlatform::Get();
    int r = 256 + 10, g = 20, b = -1;
    // One queued answer serves one call; the second call finds none, which counts as a cancelled
    // dialog.
    fake.pickedColours.push_back(0xFF123456);
    EXPECT_TRUE(PickColour(r, g, b));
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);

    // Cancelled: nothing changes.
    EXPECT_FALSE(PickColour(r, g, b));
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
}

TEST(PickColour, OpensOnTheLowBytesOfTheGivenChannels)
{
    FakePlatform& fake = FakePlatform::Get();
    int r = 0x1AB, g = 0x2CD, b = -0x11; // -0x11 is 0x...EF
    EXPECT_FALSE(PickColour(r, g, b));
    ASSERT_EQ(fake.colourRequests.size(), 1u);
    EXPECT_EQ(fake.colourRequests[0], 0xFFABCDEFu);
    // Cancelling must not write back even the low byte, which would be 0xAB.
    EXPECT_EQ(r, 0x1AB);
}

TEST(RunShellCommand, RunsTheProgramWithItsArgumentsUnchanged)
{
    FakePlatform& fake = FakePlatform::Get();
    fake.runProgram = [](const MString&, const std::vector<MString>&) { return 3; };
    // Blanks, a semicolon and quotes would be split or interpreted by a shell; here each argument
    // must arrive as one untouched string.
    std::vector<MString> args = {u"-c", u"-q", u"-o", u"/tmp/a b;rm -rf x.eps", u"--", u"\"quoted\".bmp"};
    EXPECT_EQ(RunShellCommand(u"/usr/bin/potrace", args), 3);
    ASSERT_EQ(fake.programRuns.size(), 1u);
    EXPECT_EQ(fake.programRuns[0].program, u"/usr/bin/potrace");
    // Fatal on a mismatch, since the loop below indexes the recorded list by the size of args.
    ASSERT_EQ(fake.programRuns[0].arguments.size(), args.size());
    for (size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(fake.programRuns[0].arguments[i], args[i].View());

    // Nothing named, nothing run.
    EXPECT_EQ(RunShellCommand(MString(), args), -1);
    EXPECT_EQ(fake.programRuns.size(), 1u);
}

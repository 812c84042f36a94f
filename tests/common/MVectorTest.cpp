/*
 * Checks how an array behaves when it is resized, copied, moved, sorted or denied memory. The
 * tests go mostly through SetSize and then read the count, the data pointer and the elements back.
 * Failures are provoked with MMemory::FailAfter and observed in the debug log of the FakePlatform
 * singleton, so the tests that count its lines need a log that starts empty.
 */
#include "common/MVector.h"
#include "common/MColour.h"
#include "common/MGeometry.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <cstring>

// A type that says its default is all zero bytes, as the EPS reader's
// element does: its arrays come from zeroed memory instead of construction.
struct ZeroPoint
{
    int32_t tag = 0;
    MPoint3 p;
};
// An explicit specialisation has to come before the first use that would instantiate the template
// for ZeroPoint, so it stands ahead of the arrays of that type.
template <>
inline constexpr bool MZeroDefault<ZeroPoint> = true;

namespace {

using Point = MPoint3;

TEST(MVectorTest, SetSizeKeepsOrClears)
{
    MVector<Point> v;
    ASSERT_TRUE(v.SetSize(2, true));
    v[0] = {1, 2, 3};
    v[1] = {4, 5, 6};
    const Point* before = v.Data();
    EXPECT_TRUE(v.SetSize(2, false)); // the same count touches nothing
    EXPECT_EQ(v.Data(), before);
    EXPECT_EQ(v[1].z, 6);

    ASSERT_TRUE(v.SetSize(5, true));
    EXPECT_EQ(v[0].x, 1);
    EXPECT_EQ(v[1].y, 5);
    EXPECT_EQ(v[4].x, 0);

    // Leaving out the second argument keeps elements as true does: v[1] still starts with 4.
    ASSERT_TRUE(v.SetSize(3));
    EXPECT_EQ(v.Count(), 3);
    EXPECT_EQ(v[1].x, 4);

    // The count changes from 3 to 5, so false takes effect here; a kept v[0] would sum to 1 + 2 +
    // 3 = 6.
    ASSERT_TRUE(v.SetSize(5, false));
    for (const Point& p : v)
        EXPECT_EQ(p.x + p.y + p.z, 0);

    // A negative count works as zero and is no failure.
    EXPECT_TRUE(v.SetSize(-3));
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Data(), nullptr);
}

TEST(MVectorTest, NewColoursAreOpaqueBlack)
{
    MVector<MColour> palette;
    ASSERT_TRUE(palette.SetSize(2));
    palette[0] = MColour(0x80112233u);
    ASSERT_TRUE(palette.SetSize(4));
    EXPECT_EQ(palette[0].Value(), 0x80112233u);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(palette[i].Value(), 0xFF000000u) << i;
}

TEST(MVectorTest, AllocationFailureEmptiesAndReports)
{
    MVector<Point> v;
    ASSERT_TRUE(v.SetSize(4));
    MMemory::FailAfter(0);
    // A failed growth does not fall back to the four old elements: they are gone.
    EXPECT_FALSE(v.SetSize(8));
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Data(), nullptr);
    ASSERT_EQ(FakePlatform::Get().debugLines.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().debugLines[0], u"MVector: out of memory exception\n");
    EXPECT_TRUE(v.SetSize(8)); // injection was for one allocation only
}

TEST(MVectorTest, ZeroDefaultArraysStartAtTheDefaultAndGrowKeepingElements)
{
    const ZeroPoint unset;
    static const unsigned char zeros[sizeof(ZeroPoint)] = {};
    ASSERT_EQ(std::memcmp(&unset, zeros, sizeof(ZeroPoint)), 0); // what the type promises

    // A small array is zeroed even where the heap hands back used memory.
    MVector<ZeroPoint> small;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(small.SetSize(100, false));
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(small[i].tag == 0 && small[i].p == MPoint3{}) << round << " " << i;
            // Leaves non-zero values behind, which the next round would find if reused memory were
            // not cleared.
            small[i] = {-1, {-1, -1, -1}};
        }
        // Giving the memory up forces a new allocation; at an unchanged count SetSize would touch
        // nothing and the next round would read the -1s.
        small.SetSize(0);
    }

    // Large enough to come straight from fresh pages.
    const int n = 3 << 20;
    MVector<ZeroPoint> v;
    ASSERT_TRUE(v.SetSize(n, false));
    for (int i : {0, 1, n / 2, n - 1})
        EXPECT_TRUE(v[i].tag == 0 && v[i].p == MPoint3{}) << i;
    v[0] = {7, {1, 2, 3}};
    v[n - 1] = {9, {4, 5, 6}};
    ASSERT_TRUE(v.SetSize(n + 10, true));
    EXPECT_TRUE(v[0].tag == 7 && v[0].p == MPoint3({1, 2, 3}));
    EXPECT_TRUE(v[n - 1].tag == 9 && v[n - 1].p == MPoint3({4, 5, 6}));
    EXPECT_TRUE(v[n + 9].tag == 0 && v[n + 9].p == MPoint3{});

    MVector<ZeroPoint> copy = v;
    ASSERT_EQ(copy.Count(), n + 10);
    EXPECT_EQ(copy[n - 1].tag, 9);
    MVector<ZeroPoint> moved = std::move(copy);
    EXPECT_EQ(moved[0].tag, 7);
    // The move must leave its source empty, not merely in some valid state.
    EXPECT_EQ(copy.Count(), 0);

    // An injected failure empties it like any other array.
    MMemory::FailAfter(0);
    EXPECT_FALSE(moved.SetSize(16, false));
    EXPECT_EQ(moved.Count(), 0);
    EXPECT_EQ(FakePlatform::Get().DebugText(), "MVector: out of memory exception\n");
}

TEST(MVectorTest, GetMemory)
{
    // Zero bytes give null without a message, so null by itself does not mean failure.
    EXPECT_EQ(MGetMemory(0), nullptr);
    EXPECT_TRUE(FakePlatform::Get().debugLines.empty());
    MMemory::FailAfter(0);
    EXPECT_EQ(MGetMemory(16), nullptr);
    ASSERT_EQ(FakePlatform::Get().debugLines.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().debugLines[0], u"MGetMemory: out of memory exception\n");
    unsigned char* p = MGetMemory(16);
    EXPECT_NE(p, nullptr);
    delete[] p;
}

TEST(MVectorTest, StringSortAndSwap)
{
    MVector<MString> v;
    ASSERT_TRUE(v.SetSize(4));
    v[0] = u"b";
    v[1] = u"";
    v[2] = u"B";
    v[3] = u"a";
    // Both bounds are inclusive, and the order is by code unit: empty, then B (0x42), a (0x61), b
    // (0x62).
    v.Sort(0, 3);
    EXPECT_TRUE(v[0].IsEmpty());
    EXPECT_EQ(v[1], u"B");
    EXPECT_EQ(v[2], u"a");
    EXPECT_EQ(v[3], u"b");
    v.Swap(0, 3);
    EXPECT_EQ(v[0], u"b");
    v.Swap(0, 9); // outside: nothing
    EXPECT_EQ(v[0], u"b");
}

TEST(MVectorTest, CopyKeepsElementsAndGrowingKeepsStrings)
{
    MVector<MString> v;
    ASSERT_TRUE(v.SetSize(2));
    v[0] = u"x";
    v[1] = u"y";
    ASSERT_TRUE(v.SetSize(3));
    EXPECT_EQ(v[1], u"y");
    EXPECT_TRUE(v[2].IsEmpty());
    MVector<MString> w = v;
    EXPECT_EQ(w.Count(), 3);
    EXPECT_EQ(w[0], u"x");
}

} // namespace

#include "common/MVector.h"
#include "common/MColour.h"
#include "common/MGeometry.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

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

    ASSERT_TRUE(v.SetSize(3));
    EXPECT_EQ(v.Count(), 3);
    EXPECT_EQ(v[1].x, 4);

    ASSERT_TRUE(v.SetSize(5, false));
    for (const Point& p : v)
        EXPECT_EQ(p.x + p.y + p.z, 0);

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
    EXPECT_FALSE(v.SetSize(8));
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Data(), nullptr);
    ASSERT_EQ(FakePlatform::Get().debugLines.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().debugLines[0], u"MVector: out of memory exception\n");
    EXPECT_TRUE(v.SetSize(8)); // injection was for one allocation only
}

TEST(MVectorTest, GetMemory)
{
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

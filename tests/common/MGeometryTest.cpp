#include "common/MGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(MGeometryTest, IsNearZeroByExponent)
{
    const float limit = std::ldexp(1.0f, -14);
    const float justBelow = std::nextafter(limit, 0.0f);
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x;
        bool nearZero;
    } cases[] = {
        {0.0f, true},       {-0.0f, true},      {justBelow, true},   {-justBelow, true},
        {denormal, true},   {-denormal, true},  {std::numeric_limits<float>::min(), true},
        {limit, false},     {-limit, false},    {1e-4f, false},      {1.0f, false},
        {inf, false},       {-inf, false},      {nan, false},        {-nan, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNearZero(c.x), c.nearZero) << c.x;
}

TEST(MGeometryTest, CoincideNeedsEveryDifferenceNearZero)
{
    const float tiny = std::ldexp(1.0f, -15);
    EXPECT_TRUE(Coincide3({1, 2, 3}, {1 + tiny, 2, 3 - tiny}));
    EXPECT_FALSE(Coincide3({1, 2, 3}, {1, 2, 3.01f}));
    EXPECT_TRUE(Coincide2({5, 5}, {5, 5}));
    EXPECT_FALSE(Coincide2({5, 5}, {5.01f, 5}));
}

TEST(MGeometryTest, VectorArithmetic)
{
    const MPoint3 a{1, 2, 3}, b{4, -5, 6};
    EXPECT_EQ(a + b, (MPoint3{5, -3, 9}));
    EXPECT_EQ(a - b, (MPoint3{-3, 7, -3}));
    EXPECT_EQ(a * 2.0f, (MPoint3{2, 4, 6}));
    EXPECT_EQ(Cross3({1, 0, 0}, {0, 1, 0}), (MPoint3{0, 0, 1}));
    EXPECT_EQ(Cross3(a, b), (MPoint3{27, 6, -13}));
    EXPECT_EQ(Length3({3, 4, 12}), 13.0f);
    EXPECT_EQ((MPoint2{1, 2} - MPoint2{3, 5}), (MPoint2{-2, -3}));
}

} // namespace

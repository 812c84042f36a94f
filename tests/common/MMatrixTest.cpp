#include "common/MMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float HalfPi = std::numbers::pi_v<float> / 2.0f;

void ExpectNear(const MPoint3& got, const MPoint3& want, float tol = 1e-6f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

MMatrix Translation(float x, float y, float z)
{
    MMatrix t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    t.UpdateIdentityFlag();
    return t;
}

MMatrix Rotated(float yaw, float pitch, float roll)
{
    MMatrix r;
    r.Rotation({yaw, pitch, roll});
    return r;
}

TEST(MMatrixTest, StartsAsIdentity)
{
    MMatrix a;
    EXPECT_TRUE(a.identity);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST(MMatrixTest, IdentityFlagUsesTheTolerance)
{
    const float tiny = std::ldexp(1.0f, -15);
    MMatrix a;
    a.m[0] = 1.0f + tiny;
    a.m[7] = -tiny;
    a.UpdateIdentityFlag();
    EXPECT_TRUE(a.identity);
    for (int i : {0, 3, 12, 15}) {
        MMatrix b;
        b.m[i] += 0.001f;
        b.UpdateIdentityFlag();
        EXPECT_FALSE(b.identity) << i;
    }
}

// Each angle turns a point the right-handed way about its own axis.
TEST(MMatrixTest, RotationDirections)
{
    struct Case
    {
        MPoint3 angles, point, turned;
    } cases[] = {
        {{0, 0, HalfPi}, {1, 0, 0}, {0, 1, 0}},  // roll about Z: x to y
        {{0, 0, HalfPi}, {0, 1, 0}, {-1, 0, 0}},
        {{0, HalfPi, 0}, {0, 1, 0}, {0, 0, 1}},  // pitch about X: y to z
        {{0, HalfPi, 0}, {0, 0, 1}, {0, -1, 0}},
        {{HalfPi, 0, 0}, {0, 0, 1}, {1, 0, 0}},  // yaw about Y: z to x
        {{HalfPi, 0, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, -HalfPi}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        const MMatrix r = Rotated(c.angles.x, c.angles.y, c.angles.z);
        EXPECT_FALSE(r.identity);
        ExpectNear(r.Transform(c.point), c.turned);
    }
}

TEST(MMatrixTest, RotationTurnsRollThenPitchThenYaw)
{
    const float yaw = 0.7f, pitch = -0.4f, roll = 1.1f;
    const MMatrix whole = Rotated(yaw, pitch, roll);
    const MMatrix steps = Rotated(0, 0, roll).Multiply(Rotated(0, pitch, 0)).Multiply(Rotated(yaw, 0, 0));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(whole.m[i], steps.m[i], 1e-6f) << i;
    // A rotation keeps lengths.
    const MPoint3 p = whole.Transform({3, -4, 12});
    EXPECT_NEAR(Length3(p), 13.0f, 1e-5f);
}

TEST(MMatrixTest, RotationOfZeroIsTheIdentity)
{
    MMatrix r = Translation(1, 2, 3);
    r.Rotation({0, 0, 0});
    EXPECT_TRUE(r.identity);
    EXPECT_EQ(r.m[12], 0.0f); // the translation is cleared too
}

TEST(MMatrixTest, MultiplyAppliesTheLeftMatrixFirst)
{
    const MMatrix moveThenTurn = Translation(10, 0, 0).Multiply(Rotated(0, 0, HalfPi));
    ExpectNear(moveThenTurn.Transform({0, 0, 0}), {0, 10, 0}, 1e-5f);
    const MMatrix turnThenMove = Rotated(0, 0, HalfPi).Multiply(Translation(10, 0, 0));
    ExpectNear(turnThenMove.Transform({0, 0, 0}), {10, 0, 0}, 1e-5f);
    ExpectNear(turnThenMove.Transform({1, 0, 0}), {10, 1, 0}, 1e-5f);

    // Undoing yaw, then pitch, then roll gives a flagged identity; undoing
    // them in the order they were applied does not.
    const MMatrix r = Rotated(0.3f, 0.2f, 0.1f);
    EXPECT_TRUE(r.Multiply(Rotated(-0.3f, 0, 0)).Multiply(Rotated(0, -0.2f, 0))
                    .Multiply(Rotated(0, 0, -0.1f)).identity);
    EXPECT_FALSE(r.Multiply(Rotated(0, 0, -0.1f)).Multiply(Rotated(0, -0.2f, 0))
                     .Multiply(Rotated(-0.3f, 0, 0)).identity);
    MMatrix inv = r;
    inv.Invert();
    EXPECT_TRUE(r.Multiply(inv).identity);
}

TEST(MMatrixTest, IdentityFlagShortcutsMultiplyAndTransform)
{
    // Elements written without renewing the flag are ignored where the flag
    // stands, and copied along as they are.
    MMatrix stale;
    stale.m[12] = 5;
    ExpectNear(stale.Transform({1, 2, 3}), {1, 2, 3}, 0);

    const MMatrix t = Translation(0, 7, 0);
    const MMatrix left = t.Multiply(stale);
    EXPECT_FALSE(left.identity);
    EXPECT_EQ(left.m[12], 0.0f);
    EXPECT_EQ(left.m[13], 7.0f);
    const MMatrix right = stale.Multiply(t);
    EXPECT_EQ(right.m[12], 0.0f);
    EXPECT_EQ(right.m[13], 7.0f);
    const MMatrix both = stale.Multiply(MMatrix());
    EXPECT_TRUE(both.identity);
    EXPECT_EQ(both.m[12], 5.0f);

    MMatrix inv = stale;
    inv.Invert(); // nothing to do for a flagged matrix
    EXPECT_EQ(inv.m[12], 5.0f);
}

TEST(MMatrixTest, InverseRoundTrip)
{
    MMatrix a = Rotated(0.9f, -1.3f, 2.2f).Multiply(Translation(4, -3, 25));
    a.m[0] *= 2.5f; // scale and shear as well
    a.m[4] += 0.75f;
    a.m[10] *= 0.2f;
    a.UpdateIdentityFlag();
    MMatrix inv = a;
    inv.Invert();
    EXPECT_FALSE(inv.identity);
    const MMatrix product = a.Multiply(inv);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << i;
    EXPECT_TRUE(product.identity);
    const MPoint3 p{-8, 3.5f, 11};
    ExpectNear(inv.Transform(a.Transform(p)), p, 1e-4f);

    // A translation and a scale have inverses known in closed form.
    MMatrix moved = Translation(2, -6, 0.5f);
    moved.Invert();
    ExpectNear({moved.m[12], moved.m[13], moved.m[14]}, {-2, 6, -0.5f}, 0);
    MMatrix scaled;
    scaled.m[0] = 4;
    scaled.m[5] = 0.5f;
    scaled.m[10] = -2;
    scaled.UpdateIdentityFlag();
    scaled.Invert();
    ExpectNear({scaled.m[0], scaled.m[5], scaled.m[10]}, {0.25f, 2, -0.5f}, 0);

    // Inverting twice gives the matrix back.
    MMatrix twice = a;
    twice.Invert();
    twice.Invert();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(twice.m[i], a.m[i], 1e-4f) << i;
}

TEST(MMatrixTest, SingularMatrixIsLeftUnchanged)
{
    for (int row = 0; row < 4; ++row) {
        MMatrix a = Rotated(0.5f, 0.25f, 1.0f).Multiply(Translation(1, 2, 3));
        for (int c = 0; c < 4; ++c)
            a.m[4 * row + c] = 0.0f;
        a.UpdateIdentityFlag();
        const MMatrix before = a;
        a.Invert();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(a.m[i], before.m[i]) << "row " << row << " element " << i;
    }
    // Nearly singular is still inverted.
    MMatrix near;
    near.m[5] = 1e-6f;
    near.UpdateIdentityFlag();
    near.Invert();
    EXPECT_NEAR(near.m[5], 1e6f, 1.0f);
}

TEST(MMatrixTest, OrthonormaliseRebuildsTheRotationPart)
{
    MMatrix a;
    a.m[0] = 3; a.m[4] = 0; a.m[8] = 4;   // first column
    a.m[1] = 0; a.m[5] = 2; a.m[9] = 0;   // second column
    a.m[2] = 9; a.m[6] = 9; a.m[10] = 9;  // rebuilt from the other two
    a.m[3] = 1; a.m[7] = 2; a.m[11] = 3; a.m[15] = 7;
    a.m[12] = 5; a.m[13] = 6; a.m[14] = 8;
    a.identity = true; // the flag is left alone
    a.Orthonormalise();
    const float want[16] = {0.6f, 0, -0.8f, 0, 0, 1, 0, 0, 0.8f, 0, 0.6f, 0, 5, 6, 8, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], want[i], 1e-6f) << i;
    EXPECT_TRUE(a.identity);

    // The second column keeps its direction even when not perpendicular.
    MMatrix b;
    b.m[1] = 1; b.m[5] = 1; b.m[9] = 0;
    b.Orthonormalise();
    EXPECT_NEAR(b.m[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(b.m[5], std::sqrt(0.5f), 1e-6f);
}

} // namespace

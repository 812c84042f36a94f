/*
 * Computes transforms held as sixteen floats, and keeps the cached identity flag in step with
 * them. Invert, Multiply and Rotation finish by recomputing the flag, except where an early return
 * leaves or copies a matrix whole. Multiply and Invert trust the flag on entry, so it must be
 * current before either is called.
 */
#include "common/MMatrix.h"

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <cstring>

namespace {

float Determinant(const float* m)
{
    // Cofactor expansion along the first row; the 2x2 minors of the lower
    // two rows are shared by the four 3x3 minors.
    const float s0 = m[8] * m[13] - m[9] * m[12];
    const float s1 = m[8] * m[14] - m[10] * m[12];
    const float s2 = m[8] * m[15] - m[11] * m[12];
    const float s3 = m[9] * m[14] - m[10] * m[13];
    const float s4 = m[9] * m[15] - m[11] * m[13];
    const float s5 = m[10] * m[15] - m[11] * m[14];
    const float c0 = m[5] * s5 - m[6] * s4 + m[7] * s3;
    const float c1 = m[4] * s5 - m[6] * s2 + m[7] * s1;
    const float c2 = m[4] * s4 - m[5] * s2 + m[7] * s0;
    const float c3 = m[4] * s3 - m[5] * s1 + m[6] * s0;
    return m[0] * c0 - m[1] * c1 + m[2] * c2 - m[3] * c3;
}

} // namespace

void MMatrix::UpdateIdentityFlag()
{
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 form the diagonal. A NaN element is never near zero, so it
        // clears the flag.
        const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
        if (!IsNearZero(m[i] - expected)) {
            identity = false;
            return;
        }
    }
    identity = true;
}

void MMatrix::Orthonormalise()
{
    MPoint3 c0{m[0], m[4], m[8]};
    MPoint3 c1{m[1], m[5], m[9]};
    Normalise3(c0);
    Normalise3(c1);
    m[0] = c0.x;
    m[4] = c0.y;
    m[8] = c0.z;
    m[1] = c1.x;
    m[5] = c1.y;
    m[9] = c1.z;
    // Unit length only if the first two columns are already perpendicular, since normalising them
    // does not change the angle between them.
    const MPoint3 c2 = Cross3(c0, c1);
    m[2] = c2.x;
    m[6] = c2.y;
    m[10] = c2.z;
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

void MMatrix::Invert()
{
    // The test is for exact zero because small scales are still invertible: a uniform scale of
    // 0.01 has determinant 1e-6, which IsNearZero would reject.
    if (identity || Determinant(m) == 0.0f)
        return;
    // glm is column-major: our rows load as its columns, so it inverts the
    // transpose, whose inverse read back the same way is ours.
    glm::mat4 g;
    std::memcpy(&g[0][0], m, sizeof m);
    g = glm::inverse(g);
    std::memcpy(m, &g[0][0], sizeof m);
    UpdateIdentityFlag();
}

MMatrix MMatrix::Multiply(const MMatrix& other) const
{
    if (other.identity)
        return *this;
    if (identity)
        return other;
    MMatrix r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * row + k] * other.m[4 * k + col];
            r.m[4 * row + col] = sum;
        }
    r.UpdateIdentityFlag();
    return r;
}

void MMatrix::Rotation(const MPoint3& a)
{
    // With a.x a quarter turn and the others 0, m[8] is 1 and m[10] about 0, so (0, 0, 1) goes to
    // (1, 0, 0).
    const float sx = std::sin(a.x), cx = std::cos(a.x);
    const float sy = std::sin(a.y), cy = std::cos(a.y);
    const float sz = std::sin(a.z), cz = std::cos(a.z);
    m[0] = sy * sx * sz + cz * cx;
    m[1] = sz * cy;
    m[2] = sy * cx * sz - cz * sx;
    m[3] = 0.0f;
    m[4] = sy * sx * cz - sz * cx;
    m[5] = cz * cy;
    m[6] = sy * cx * cz + sz * sx;
    m[7] = 0.0f;
    m[8] = cy * sx;
    m[9] = -sy;
    m[10] = cy * cx;
    m[11] = 0.0f;
    // Any earlier translation is lost here, so an offset has to be written after this call.
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    UpdateIdentityFlag();
}

#pragma once
// The 4x4 transform of the view, the track elements and the EPS reader, in
// the row-vector convention: x' = x m0 + y m4 + z m8 + m12 and so on, with no
// division by w. A x B applies A first, then B. The identity flag lets the
// common untransformed case skip the arithmetic; it is a cache that Invert,
// Multiply and Rotation renew, and that a user writing elements renews
// itself with UpdateIdentityFlag.

#include "common/MGeometry.h"

class MMatrix
{
public:
    // Element (row r, column c) at index 4r + c.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool identity = true;

    // True when every element is within IsNearZero of the identity's.
    void UpdateIdentityFlag();
    // Normalises the first two columns and rebuilds the third as their cross
    // product; the translation and the flag stay as they are.
    void Orthonormalise();
    // Inverts in place; a matrix whose determinant is exactly 0 is left unchanged.
    void Invert();
    // this x other.
    MMatrix Multiply(const MMatrix& other) const;
    // Inline: the passes over a large sketch call it for every point.
    MPoint3 Transform(const MPoint3& p) const
    {
        if (identity)
            return p;
        return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    }
    // A point is turned about Z by angles.z (roll), then about X by angles.y
    // (pitch), then about Y by angles.x (yaw), each right-handed, in radians.
    void Rotation(const MPoint3& angles);
};

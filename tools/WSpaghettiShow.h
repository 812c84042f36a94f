#pragma once
// The show file that "Save as..." of the Spaghetti tool writes beside its EPS
// file: the four opening layers, one Sketch layer that loads the EPS file
// with the chosen shape, texture, effect and animation, and with Leaves a
// Particle layer.

#include "common/MString.h"

#include <cstdint>

// False, writing nothing, for a shape outside 0 .. 2; otherwise the result of
// the atomic 8-bit save.
bool WriteSpaghettiShow(const MString& showPath, const MString& epsPath, const MString& picturePath, int32_t texture,
                        int32_t particle, float radius, int32_t shape, int32_t animation);

// The whole text of the show; empty for a shape outside 0 .. 2.
MString SpaghettiShowText(const MString& epsPath, const MString& picturePath, int32_t texture, int32_t particle,
                          float radius, int32_t shape, int32_t animation);

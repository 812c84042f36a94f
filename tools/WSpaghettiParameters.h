#pragma once
// The Spaghetti tool's parameters. The tool keeps one record for the whole
// run of the program, starting from these defaults; they are never stored in
// the settings file, only in the tool's EPS file, whose keys are the field
// names.

#include "common/MString.h"

#include <cstdint>

struct WSpaghettiParameters
{
    // Strings asked for, and the most curves each may have.
    int32_t Strings = 10;
    int32_t CurvesPerString = 20;
    // The strings' radius in units (the picture is 250 units high).
    float Radius = 1.0f;
    // How far a string's points stand off the outline, in radii.
    float MarginMin = 1.0f;
    float MarginMax = 2.0f;
    // Shortest and longest hop as shares of the picture's diagonal.
    float CurveLengthMin = 0.05f;
    float CurveLengthMax = 0.5f;
    // The chance in ten thousand that a hop may leave the shape; 100 and
    // more: always.
    int32_t ShapeJumps = 0;
    // How far the curves' ends stand off the picture plane, in units.
    float Depth = 6.0f;
    // The handles' height as shares of the chord.
    float BezierMin = 0.2f;
    float BezierMax = 0.3f;
    // Keeps strings one radius away from the outline points already taken.
    bool CollisionDetection = false;
    // 0 "Flat", 1 "Square", 2 "Round".
    int32_t Shape = 2;
    // The Texture combo's index: 0 "No texture" .. 9 "Wood".
    int32_t Texture = 3;
    // 0 "No particles", 1 "Leaves".
    int32_t Particle = 0;
    // 0 "No animation", 1 "Writer", 2 "Cleaner", 3 "Walker", 4 "Light snake".
    int32_t Animation = 1;

    // The limits applied to values read from the dialog: each range pair is
    // put in order first, then every value is clamped on its own. The combo
    // indexes are not limited.
    void ApplyLimits();
};

// The marker that opens every parameter line of the tool's EPS file.
extern const MString SpaghettiMarker;

// The combos' entries, in the order of their indexes.
inline constexpr const char16_t* SpaghettiShapeNames[] = {u"Flat", u"Square", u"Round"};
inline constexpr const char16_t* SpaghettiTextureNames[] = {u"No texture", u"Bamboo", u"Danger", u"Rope",
                                                            u"Knitting",   u"Mummy",  u"Snake",  u"Stem",
                                                            u"Stripes",    u"Wood"};
inline constexpr const char16_t* SpaghettiParticleNames[] = {u"No particles", u"Leaves"};
inline constexpr const char16_t* SpaghettiAnimationNames[] = {u"No animation", u"Writer", u"Cleaner", u"Walker",
                                                              u"Light snake"};

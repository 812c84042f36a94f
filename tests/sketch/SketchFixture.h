#pragma once
// A published sketch with its undo history, hooks that count the shell's
// refreshes, and a compact way to write small sketches.

#include "sketch/WNotify.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

inline WSketchPoint Pt(PointKind kind, float x, float y, float z = 0.0f)
{
    WSketchPoint p;
    p.Kind = kind;
    p.Position = {x, y, z};
    p.HandleIn = p.Position;
    p.HandleOut = p.Position;
    return p;
}

// Grid and texts in the background colour (black), the sketch white: in a
// frame's pixels only the sketch, the stroke and a picture show.
inline void ShowOnlyTheSketch(WSettings& settings)
{
    settings.ColourBackground = MColour(0xFF000000u);
    settings.ColourGrid = settings.ColourBackground;
    settings.ColourInfo = settings.ColourBackground;
    settings.ColourSketch = MColour(0xFFFFFFFFu);
}

class SketchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNotify::Hooks hooks;
        hooks.UpdateMenus = [this] { refreshes += "M"; };
        hooks.UpdateTitle = [this] { refreshes += "T"; };
        hooks.RefreshPointWindow = [this] { refreshes += "P"; };
        WNotify::Install(hooks);
        sketch.StartUndoHistory(&history);
        refreshes.clear();
    }
    void TearDown() override { WNotify::Reset(); }

    // Replaces the points without recording.
    void Load(std::initializer_list<WSketchPoint> points)
    {
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
        sketch.PointCount = 0;
        for (const WSketchPoint& p : points)
            sketch.Points[sketch.PointCount++] = p;
    }
    std::vector<WSketchPoint> Current() const
    {
        return {sketch.Points.begin(), sketch.Points.begin() + sketch.PointCount};
    }
    std::string Kinds() const
    {
        std::string s;
        for (int32_t i = 0; i < sketch.PointCount; ++i)
            s += "MLC?"[std::min<int>(sketch.Points[i].Kind, 3)];
        return s;
    }

    WUndoHistory history;
    WSketch sketch;
    std::string refreshes;
};

#define EXPECT_POINT3(p, ex, ey, ez)                                                                                   \
    do {                                                                                                               \
        EXPECT_FLOAT_EQ((p).x, (ex));                                                                                  \
        EXPECT_FLOAT_EQ((p).y, (ey));                                                                                  \
        EXPECT_FLOAT_EQ((p).z, (ez));                                                                                  \
    } while (0)

#pragma once
// A sketch with settings and a view for picking and editing with the mouse.
// The view is a plain camera 200 x 200 pixels around the origin: world
// (x, y) lies at pixel (100 + x / zoom, 100 - y / zoom).

#include "sketch/EditMode.h"
#include "sketch/WSettings.h"
#include "sketch/WSketchPick.h"
#include "tests/sketch/SketchFixture.h"

inline MMatrix TestView(float zoom = 1.0f)
{
    MMatrix m;
    m.m[0] = 1.0f / zoom;
    m.m[5] = -1.0f / zoom;
    m.m[10] = 1.0f / zoom;
    m.m[12] = 100.0f;
    m.m[13] = 100.0f;
    m.UpdateIdentityFlag();
    return m;
}

class PickTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        FakePlatform::Get().Clear(); // what making the settings said
        CurrentEditMode = EditSketch;
        MouseMovesLive = true;
        ASSERT_EQ(settings.PointSize, 8);
        ASSERT_EQ(settings.PenSize, 2);
    }
    void TearDown() override
    {
        CurrentEditMode = DrawFreehand;
        SetClientToScreen(nullptr);
        SketchTest::TearDown();
    }

    // The pixel of a world point in the test view.
    MPoint2 Px(float x, float y, float z = 0.0f) const { return ToViewPixels(view, {x, y, z}); }
    bool HitAt(float x, float y, bool preferLater = false)
    {
        MPoint2 m = Px(x, y);
        return sketch.HitTest(m.x, m.y, preferLater, view);
    }
    bool PickAt(float x, float y, float* jumpX = nullptr, float* jumpY = nullptr)
    {
        MPoint2 m = Px(x, y);
        return sketch.PickSegment(m.x, m.y, view, jumpX, jumpY);
    }

    WSettings settings;
    MMatrix view = TestView();
};

// A point with its own handles.
inline WSketchPoint PtH(PointKind kind, MPoint3 position, MPoint3 in, MPoint3 out, uint8_t align = 1)
{
    WSketchPoint p;
    p.Kind = kind;
    p.Position = position;
    p.HandleIn = in;
    p.HandleOut = out;
    p.Align = align;
    return p;
}

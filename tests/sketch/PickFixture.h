#pragma once
// A sketch with settings and a view for picking and editing with the mouse.
// The view is an unrotated camera 200 x 200 pixels around the origin: world
// (x, y) lies at pixel (100 + x / zoom, 100 - y / zoom), at zoom 1 unless a
// test changes it.

#include "sketch/EditMode.h"
#include "sketch/WSettings.h"
#include "sketch/WSketchPick.h"
#include "sketch/WView.h"
#include "tests/sketch/SketchFixture.h"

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
        ASSERT_EQ(View, &camera);
        SetView(1.0f);
    }
    void TearDown() override
    {
        CurrentEditMode = DrawFreehand;
        SetClientToScreen(nullptr);
        SketchTest::TearDown();
    }

    void SetView(float zoom, float size = 200.0f)
    {
        camera.Width = camera.Height = size;
        camera.Zoom = zoom;
        camera.UpdateTransform();
    }
    // The pixel of a world point in the test view.
    MPoint2 Px(float x, float y, float z = 0.0f) const { return ToViewPixels(camera.Transform, {x, y, z}); }
    bool PickAt(float x, float y, float* jumpX = nullptr, float* jumpY = nullptr)
    {
        MPoint2 m = Px(x, y);
        return sketch.PickSegment(m.x, m.y, jumpX, jumpY);
    }

    WSettings settings;
    WView camera;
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

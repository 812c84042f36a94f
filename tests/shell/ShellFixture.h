#pragma once
// What the shell's tests of the real windows share: a run of the program
// started and ended around each test, and a sketch of one polyline.

#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "sketch/WSketch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <initializer_list>

namespace shell_test {

// One open polyline of Line points after its Move point, each with its
// handles on itself; recorded as an edit.
inline void SetPolyline(std::initializer_list<MPoint3> positions, MPoint3 roll = {0, 0, 1})
{
    Sketch->PointCount = 0;
    ASSERT_TRUE(Sketch->EnsureCapacity(int(positions.size())));
    for (const MPoint3& p : positions) {
        WSketchPoint& q = Sketch->Points[Sketch->PointCount];
        q = WSketchPoint();
        q.Kind = Sketch->PointCount == 0 ? Move : Line;
        q.Position = q.HandleIn = q.HandleOut = p;
        q.Roll = roll;
        ++Sketch->PointCount;
    }
    Sketch->RecordEdit();
}

// Start() starts the program as a user does; the end of the test ends it
// and lets the windows it ended go.
class ShellFixture : public ::testing::Test
{
protected:
    void Start()
    {
        ASSERT_TRUE(StartUp({QStringLiteral("quandorexis")}));
        ASSERT_NE(MainWindow, nullptr);
    }
    // Ends the run and deletes what it left to the event loop.
    static void End()
    {
        ShutDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void TearDown() override { End(); }
};

} // namespace shell_test

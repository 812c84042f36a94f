#pragma once
// The track element builder: appends one parametric element of the element
// table to the end of the sketch, continuing the last point's position,
// direction and bank. It holds no data and exists once.

#include <cstdint>

class WElement
{
public:
    // Publishes the builder through Element, unless one is already
    // published: then it says so and the first one stays in use.
    WElement();
    ~WElement();
    WElement(const WElement&) = delete;
    WElement& operator=(const WElement&) = delete;

    // Appends an element of the given type (an ElementTypeID) with its four
    // parameters in the order of the table's labels. Unknown types and
    // refused parameters add nothing (an empty sketch still gets its start
    // point). On success the sketch has two more undo snapshots (three when
    // it was empty), the view is fitted and freehand drawing gives way to
    // editing the sketch.
    void AddElement(int32_t type, float p0, float p1, float p2, float p3);
};

// The published builder; null while none exists.
extern WElement* Element;

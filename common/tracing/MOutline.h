#pragma once
// Closed outlines from an unordered set of directed edges. Adding the four
// edges of every filled square of a mask cancels the shared sides, so what
// remains is the boundary of the filled region: enclosing boundaries and
// holes, running in opposite directions. Build links the edges end to start,
// repairs small defects, merges short and collinear edges and lists the
// closed outlines; the caller follows the successor links from each
// outline's first segment.

#include "common/MConvexPolygon.h"
#include "common/MGeometry.h"
#include "common/MVector.h"

#include <cstdint>

struct MOutlineSegment
{
    MPoint2 normal{0.0f, 0.0f};
    MPoint2 start{0.0f, 0.0f};
    MPoint2 end{0.0f, 0.0f};
    MPoint2 startVertexNormal{0.0f, 0.0f};
    MPoint2 endVertexNormal{0.0f, 0.0f};
    MPoint2 startOffset{0.0f, 0.0f};  // shared with the predecessor's end offset
    MPoint2 endOffset{0.0f, 0.0f};    // shared with the successor's start offset
    int32_t predecessor = -1;
    int32_t successor = -1;
    // Marked for the next compaction. A flag of its own: a missing
    // predecessor is a defect to repair, not a mark.
    bool removed = false;

    // True when the lines from each end towards its offset, depth long, cross
    // inside both: the moved-in edge would fold over.
    bool OffsetCollapses(float depth) const;
    // The four half-planes bounding the quadrilateral start, start - depth x
    // start offset, end - depth x end offset, end (inside on their positive side).
    void OffsetQuad(float depth, MHalfPlane planes[4]) const;
};

struct MOutlineInfo
{
    int32_t firstSegment = -1;
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
};

class MOutline
{
public:
    MOutline() = default;
    MOutline(const MOutline&) = delete;
    MOutline& operator=(const MOutline&) = delete;
    virtual ~MOutline();

    // false only when the segment array cannot grow.
    bool AddSegment(MPoint2 from, MPoint2 to);
    // The four edges of the square [x0, x1] x [y0, y1].
    bool AddPixel(float x0, float x1, float y0, float y1);
    // true when the outlines are built and valid.
    bool Build(float depth);

    // Results, read after a successful Build.
    int OutlineCount() const { return outlineCount_; }
    const MOutlineInfo& Outline(int i) const { return outlines_[i]; }
    int SegmentCount() const { return segmentCount_; }
    const MOutlineSegment& Segment(int i) const { return segments_[i]; }

    // The build steps, in the order Build runs them; public so that each
    // can be exercised on its own.
    bool LinkAndRepair();
    void RemoveUnlinked();
    void MergeShortSegments();
    void MergeCollinear();
    void VertexNormals(int segment);
    bool BuildOutlineList();
    void Bevel(float depth);
    bool Validate();

private:
    // Takes every segment marked removed out of the array.
    void Compact();
    // The successor of segment i is absorbed into i: i's end becomes the
    // successor's successor's start.
    void Absorb(int i);
    void ShrinkOffsets(int i);
    bool OffsetOverlaps(int i, float depth, const MVector<int>& outlineOf) const;
    void SmoothOffsets();

    int32_t outlineCount_ = 0;
    MVector<MOutlineInfo> outlines_;
    int32_t segmentCount_ = 0;
    MVector<MOutlineSegment> segments_;
};

// The corner offset between two consecutive segments: along the bisector of
// their normals, sqrt 2 long at a right angle, never longer than 3.
MPoint2 MiterOffset(const MOutlineSegment& a, const MOutlineSegment& b);

#pragma once
// The shape picture of the generator tools: a picture reduced to a two-level
// mask, fitted into the tool's canvas, traced into outline polygons and
// sampled into outline points with their outward normals. Coordinates are
// pixels of the fitted picture, x to the right, y down; what the tools write
// is scaled by unitsPerPixel, so that the picture is 250 units high.

#include "common/canvas/MCanvas.h"
#include "common/MGeometry.h"
#include "common/pictures/MImage.h"
#include "common/MRect.h"
#include "common/MString.h"
#include "common/tracing/MTracer.h"
#include "common/MVector.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct WPathSample
{
    float x = 0.0f, y = 0.0f;
    // Unit vector away from the shape.
    float normalX = 0.0f, normalY = 0.0f;
    // Unit vector along the outline; always normal = (tangentY, -tangentX).
    float tangentX = 0.0f, tangentY = 0.0f;
    // Set by a generator when the sample may no longer be chosen.
    bool used = false;
};

class WPathBitmap
{
public:
    // The picture's height in the written units.
    static constexpr float PictureUnits = 250.0f;
    // The sample array's first growth: it then grows by half its size or more.
    static constexpr int SampleChunk = 1000;

    WPathBitmap() = default;
    ~WPathBitmap() { Clear(); }
    WPathBitmap(const WPathBitmap&) = delete;
    WPathBitmap& operator=(const WPathBitmap&) = delete;

    // Fills the record from a picture file fitted into target (the canvas
    // rectangle) at the given share of it; true when at least one outline
    // sample was made. On false the picture, outline and samples are empty.
    bool Load(const MString& path, const MRect& target, float fraction);
    // Frees the picture, the outline and the samples; the rectangles, scale,
    // units per pixel and abort flag stay.
    void Clear();
    // True outside the picture or on a fully transparent pixel.
    bool IsOutside(float x, float y) const;
    // The picture into the placed rectangle and its outline over it.
    void Draw(MCanvas* canvas) const;

    // Appends one sample, growing the array in chunks; false (sample
    // dropped) when the array cannot grow.
    bool AddSample(const WPathSample& sample);
    // Samples every polygon of the outline (Load's last step).
    void SamplePolygons();
    void SamplePolygon(const MTracePolygon& polygon);

    bool HasPicture() const { return picture != nullptr; }
    int PictureWidth() const { return picture ? int(picture->Width()) : 0; }
    int PictureHeight() const { return picture ? int(picture->Height()) : 0; }

    MRect target;
    MRect placed;
    float scale = 0.0f;
    float unitsPerPixel = 0.0f;
    std::unique_ptr<MImage> picture;
    std::unique_ptr<MTracer> outline;
    int32_t sampleCount = 0;
    MVector<WPathSample> samples;
    // Set by the dialog thread to cut a run short; polled by the worker.
    std::atomic<bool> abort{false};

private:
    // Fitted width and height: the picture's, or the reduced size when the
    // reduced copy could not be made.
    int width_ = 0, height_ = 0;
};

// "x y z " with each number by MString::FromFloat and a blank after each.
MString EpsPoint3(const MPoint3& point);

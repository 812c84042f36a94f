#include "tools/WPathBitmap.h"

#include "common/Platform.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <algorithm>
#include <cmath>

namespace {

// The settings' colour, or the record's default before the settings exist.
MColour GridColour()
{
    MColour c = Settings ? Settings->ColourGrid : MColour(0xFF000000u);
    // IsOutside takes alpha 0 as transparent, so a grid colour with that alpha would make the
    // whole shape count as outside.
    c.a = 255;
    return c;
}

MColour InfoColour()
{
    return Settings ? Settings->ColourInfo : MColour(0xFF000000u);
}

} // namespace

void WPathBitmap::Clear()
{
    picture.reset();
    outline.reset();
    samples.SetSize(0);
    sampleCount = 0;
    width_ = height_ = 0;
}

bool WPathBitmap::IsOutside(float x, float y) const
{
    if (!picture)
        return true;
    // Halves round away from zero; a point that is not a number is outside.
    const float rx = std::round(x), ry = std::round(y);
    // In a picture 100 pixels wide, x = 99.4 rounds to 99 and is inside, while 99.5 rounds to 100
    // and is outside. The range is tested on floats before the casts, since casting a huge value
    // or NaN to int is undefined.
    if (!(rx >= 0.0f && rx < float(width_) && ry >= 0.0f && ry < float(height_)))
        return true;
    const uint8_t* pixel = picture->PixelAddress(int(rx), int(ry));
    if (!pixel)
        return false;
    return MImage::PixelToColour(pixel, picture->Type()).a == 0;
}

namespace {

// The mask of the shape picture: opaque enough pixels in the grid colour,
// the rest transparent black.
void MaskPixel(uint8_t* pixel, MPixelType type, bool opaque, MColour grid)
{
    MImage::ColourToPixel(opaque ? grid : MColour(0u), pixel, type);
}

} // namespace

bool WPathBitmap::Load(const MString& path, const MRect& targetRect, float fraction)
{
    target = targetRect;
    Clear();

    // The file is decoded once: the outline is traced from the same
    // picture, which the tracer would reduce exactly as it is reduced here.
    auto tracer = std::make_unique<MTracer>();
    tracer->quality = 3;
    const bool traceable = tracer->seeds.SetSize(2000);
    bool outlined = false;

    auto image = std::make_unique<MImage>(path);
    if (image->IsValid()) {
        if (!image->HasTransparency())
            ShowMessage(u"Warning: this picture has no transparent pixels", MessageStyle::Warning);

        const MColour grid = GridColour();
        const MPixelType type = image->Type();
        uint32_t w = image->Width(), h = image->Height();
        bool masked = false;
        if (w > uint32_t(MTracer::MaxSide) || h > uint32_t(MTracer::MaxSide)) {
            const float f = std::min(float(MTracer::MaxSide) / float(w), float(MTracer::MaxSide) / float(h));
            w = uint32_t(float(w) * f);
            h = uint32_t(float(h) * f);
            // Both the mask and the outline read nothing of the reduced
            // picture but its alpha: only that is made, and the full-size
            // picture goes before the tracer's mask and the masked picture
            // are made from it, so the load holds little more than the
            // decoded picture at its peak.
            // (Should the small masked picture then not be had, there is no
            // full-size one left to keep in its place: the load fails.)
            MVector<unsigned char> alpha;
            if (w > 0 && h > 0 && alpha.SetSize(int(w * h), false) && image->ReducedAlpha(w, h, alpha.Data())) {
                image.reset();
                if (traceable)
                    outlined = tracer->LoadAlpha(alpha.Data(), int(w), int(h));
                image = std::make_unique<MImage>(w, h, type);
                if (!image->IsValid()) {
                    Clear();
                    return false;
                }
                const uint32_t bpp = image->BytesPerPixel();
                for (uint32_t y = 0; y < h; ++y) {
                    uint8_t* pixel = image->PixelAddress(0, int(y));
                    const unsigned char* a = alpha.Data() + size_t(y) * w;
                    for (uint32_t x = 0; x < w; ++x, pixel += bpp)
                        MaskPixel(pixel, type, a[x] > 128, grid);
                }
                masked = true;
            } else {
                // Without the alpha alone, the whole reduced copy (a side
                // that truncates to 0 still gets a pixel from it).
                auto reduced = std::make_unique<MImage>(*image, w, h, type);
                if (reduced->IsValid())
                    image = std::move(reduced);
                if (traceable)
                    outlined = tracer->LoadMask(*image);
            }
            // Without the reduced copy the full-size picture stays; the
            // steps below still use the reduced size.
        } else if (traceable) {
            outlined = tracer->LoadMask(*image);
        }
        width_ = int(w);
        height_ = int(h);

        if (!masked)
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width_; ++x) {
                    uint8_t* pixel = image->PixelAddress(x, y);
                    if (!pixel)
                        continue;
                    MaskPixel(pixel, type, MImage::PixelToColour(pixel, type).a > 128, grid);
                }
        picture = std::move(image);

        const int tw = target.right - target.left, th = target.bottom - target.top;
        if (tw > 0 && th > 0) {
            scale = std::min(float(tw) / float(width_), float(th) / float(height_)) * fraction;
            if (scale > 1.0f)
                scale = 1.0f;
            const double sw = double(float(width_) * scale), sh = double(float(height_) * scale);
            placed.left = int32_t(double(tw) * 0.5 - sw * 0.5);
            placed.right = int32_t(sw * 0.5 + double(tw) * 0.5);
            placed.top = int32_t(double(th) * 0.5 - sh * 0.5);
            placed.bottom = int32_t(sh * 0.5 + double(th) * 0.5);
        }
        unitsPerPixel = PictureUnits / float(height_);

        outline = std::move(tracer);
        if (outlined)
            outline->Trace();
    }

    SamplePolygons();
    if (sampleCount == 0) {
        Clear();
        return false;
    }
    return true;
}

void WPathBitmap::SamplePolygons()
{
    if (!outline)
        return;
    for (int i = 0; i < outline->polygonCount && i < outline->polygons.Count(); ++i)
        if (outline->polygons[i])
            SamplePolygon(*outline->polygons[i]);
}

void WPathBitmap::SamplePolygon(const MTracePolygon& polygon)
{
    const int k = std::min(polygon.pointCount, polygon.points.Count());
    if (k <= 0)
        return;
    // A closed polygon has one more edge, from the last point back to the first through the modulo
    // below: four points give four edges closed, three open.
    const int edges = polygon.closed ? k : k - 1;
    for (int i = 0; i < edges; ++i) {
        const MTracePoint& a = polygon.points[i];
        const MTracePoint& b = polygon.points[(i + 1) % k];
        const float ax = float(a.x), ay = float(a.y), bx = float(b.x), by = float(b.y);
        const float dx = bx - ax, dy = by - ay;
        const float squared = dx * dx + dy * dy;
        const float length = std::sqrt(squared);
        // Repeated points give an edge without direction, and dividing by its length would spoil
        // the normal.
        if (length == 0.0f)
            continue;
        float ux = dx, uy = dy;
        if (squared != 1.0f) {
            ux = dx / length;
            uy = dy / length;
        }
        // Samples lie at most 2 pixels apart: length 5 gives 3 samples, at 0, 1/3 and 2/3 of the
        // edge. The end point is left out because the next edge starts there, so a shared corner
        // is not sampled twice by neighbouring edges.
        const int n = int(std::ceil(length * 0.5f));
        for (int m = 0; m < n; ++m) {
            const float t = float(m) / float(n);
            WPathSample s;
            s.x = ax == bx ? ax : (1.0f - t) * ax + t * bx;
            s.y = ay == by ? ay : (1.0f - t) * ay + t * by;
            // The side of the shape is taken at the middle of the stretch
            // the sample stands for, not at the sample itself: a sample on a
            // corner would test a point on the line of the next edge, which
            // may lie beside the shape on both sides and turn the normal in.
            const float tm = (float(m) + 0.5f) / float(n);
            const float mx = ax == bx ? ax : (1.0f - tm) * ax + tm * bx;
            const float my = ay == by ? ay : (1.0f - tm) * ay + tm * by;
            // Probes two pixels to one side. For an edge running right, (ux, uy) = (1, 0), that is
            // the point above, as y grows downwards; if it is outside, the normal is (0, -1).
            // Otherwise normal and tangent are both reversed, so the normal stays (tangentY,
            // -tangentX) either way.
            if (IsOutside(mx + 2.0f * uy, my + 2.0f * -ux)) {
                s.normalX = uy;
                s.normalY = -ux;
                s.tangentX = ux;
                s.tangentY = uy;
            } else {
                s.normalX = -uy;
                s.normalY = ux;
                s.tangentX = -ux;
                s.tangentY = -uy;
            }
            // The shape on both sides of the edge: no outline here.
            if (!IsOutside(s.x + 2.0f * s.normalX, s.y + 2.0f * s.normalY))
                continue;
            AddSample(s);
        }
    }
}

bool WPathBitmap::AddSample(const WPathSample& sample)
{
    if (sampleCount >= samples.Count()) {
        if (!samples.SetSize(GrownCapacity(samples.Count(), sampleCount + 1), true)) {
            // The failed growth emptied the array: nothing is kept.
            sampleCount = 0;
            return false;
        }
    }
    samples[sampleCount++] = sample;
    return true;
}

void WPathBitmap::Draw(MCanvas* canvas) const
{
    if (!canvas)
        return;
    if (picture)
        canvas->DrawImage(picture.get(), placed, true);
    if (!outline)
        return;
    const MColour colour = InfoColour();
    // Maps picture pixels to whole canvas positions with the picture's own scale and corner, so
    // the lines follow the image: x = 7 at scale 0.5 and left 10 gives 13.5, cut to 13.
    auto map = [&](const MTracePoint& p) {
        return MPoint2{std::trunc(float(p.x) * scale + float(placed.left)),
                       std::trunc(float(p.y) * scale + float(placed.top))};
    };
    for (int i = 0; i < outline->polygonCount && i < outline->polygons.Count(); ++i) {
        const MTracePolygon* polygon = outline->polygons[i].get();
        if (!polygon)
            continue;
        const int k = std::min(polygon->pointCount, polygon->points.Count());
        for (int j = 0; j + 1 < k; ++j)
            canvas->DrawLine(map(polygon->points[j]), map(polygon->points[j + 1]), 2.0f, colour);
        if (polygon->closed && k > 0)
            canvas->DrawLine(map(polygon->points[k - 1]), map(polygon->points[0]), 2.0f, colour);
    }
}

// The trailing space lets another point or an operator be appended directly.
MString EpsPoint3(const MPoint3& point)
{
    return MString::FromFloat(point.x) + ' ' + MString::FromFloat(point.y) + ' ' + MString::FromFloat(point.z) + ' ';
}

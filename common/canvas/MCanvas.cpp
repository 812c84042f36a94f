#include "common/canvas/MCanvas.h"

#include "common/pictures/MImage.h"
#include "common/Platform.h"
#include "common/QtText.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Direct2D measures the miter limit in half stroke widths (10), QPainter in
// whole widths.
constexpr qreal MiterLimitInWidths = 5.0;

// Cuts towards zero, kept inside the range a pixel coordinate can use.
int32_t Truncate(float v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::trunc(v), -1073741824.0f, 1073741824.0f));
}

int32_t Truncate(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::trunc(v), -1073741824.0, 1073741824.0));
}

QColor BrushQColour(MColour c)
{
    return QColor::fromRgbF(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}

QColor ClearColour(MColour c)
{
    const float k = 1.0f / 255.0f;
    return QColor::fromRgbF(float(c.r) * k, float(c.g) * k, float(c.b) * k, float(c.a) * k);
}

// The names the system asks for are Windows faces; the desktop's sans family
// stands in for them, the Light face with a light weight.
QFont MakeFont(const MString& name, int pixelSize, uint32_t weight, bool italic)
{
    QFont font;
    const bool light = name == UiFontNameLight;
    if (name == u"MS Shell Dlg" || name == UiFontName || light) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
    } else
        font.setFamily(ToQString(name));
    font.setPixelSize(pixelSize);
    font.setWeight(light ? QFont::Light : QFont::Weight(int(weight)));
    font.setItalic(italic);
    return font;
}

Qt::Alignment Horizontal(int code)
{
    return code == 0 ? Qt::AlignHCenter : code == 1 ? Qt::AlignRight : Qt::AlignLeft;
}

Qt::Alignment Vertical(int code)
{
    return code == 0 ? Qt::AlignVCenter : code == 1 ? Qt::AlignBottom : Qt::AlignTop;
}

// The picture's columns left..right-1 and rows top..bottom-1, clamped into it.
MImage CropPart(const MImage& picture, const MRect& source)
{
    const int w = int(picture.Width()), h = int(picture.Height());
    int x0 = std::clamp(source.left, 0, w - 1), x1 = std::clamp(source.right - 1, 0, w - 1);
    int y0 = std::clamp(source.top, 0, h - 1), y1 = std::clamp(source.bottom - 1, 0, h - 1);
    if (x1 < x0 || y1 < y0)
        return MImage();
    MImage crop(uint32_t(x1 - x0 + 1), uint32_t(y1 - y0 + 1), picture.Type());
    if (!crop.IsValid())
        return crop;
    const size_t rowBytes = size_t(crop.Width()) * crop.BytesPerPixel();
    for (int y = y0; y <= y1; ++y)
        std::memcpy(crop.PixelAddress(0, y - y0), picture.PixelAddress(x0, y), rowBytes);
    return crop;
}

// How far a stroke's edge may move where chords are merged, or where a
// join is drawn sharp instead of round: half the step of the rasteriser's
// own fixed-point grid (1/64 pixel), so the pixels come out as they would.
constexpr double EdgeTolerance = 1.0 / 128.0;

double Cross(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// The length of a chord (std::hypot guards against overflow that pixel
// coordinates never reach, and costs several times as much).
double Length(const QPointF& d)
{
    return std::sqrt(d.x() * d.x() + d.y() * d.y());
}

// The points of a polyline that a line within EdgeTolerance of it needs:
// from each kept point the chord runs as far as every point it passes stays
// within the tolerance of it. The directions from the kept point that keep
// all points passed so far close enough form a wedge, narrowed point by
// point; a point that leaves it, or comes back nearer than one passed, ends
// the chord at the point before.
void KeepNeededPoints(const std::vector<QPointF>& in, std::vector<QPointF>& out)
{
    out.clear();
    const size_t n = in.size();
    if (n == 0)
        return;
    out.push_back(in[0]);
    QPointF anchor = in[0];
    double reach = 0.0;
    bool open = true, empty = false;
    QPointF lo, hi;
    for (size_t i = 1; i < n; ++i) {
        QPointF d = in[i] - anchor;
        double length = Length(d);
        const bool fits =
            length >= reach && (open || (!empty && Cross(lo, d) >= 0.0 && Cross(d, hi) >= 0.0));
        if (!fits) {
            anchor = in[i - 1];
            out.push_back(anchor);
            reach = 0.0;
            open = true;
            empty = false;
            d = in[i] - anchor;
            length = Length(d);
        }
        if (length > EdgeTolerance) {
            const QPointF u = d / length;
            const double sine = EdgeTolerance / length, cosine = std::sqrt(1.0 - sine * sine);
            const QPointF right(u.x() * cosine + u.y() * sine, u.y() * cosine - u.x() * sine);
            const QPointF left(u.x() * cosine - u.y() * sine, u.y() * cosine + u.x() * sine);
            if (open) {
                lo = right;
                hi = left;
                open = false;
            } else {
                if (Cross(lo, right) > 0.0)
                    lo = right;
                if (Cross(left, hi) > 0.0)
                    hi = left;
                if (Cross(lo, hi) < 0.0)
                    empty = true;
            }
        }
        reach = std::max(reach, length);
    }
    if (out.back() != in[n - 1])
        out.push_back(in[n - 1]);
}

// One stroke of joined chords, as a path for a pen with round caps. Where
// the line turns so little that a sharp join lies within EdgeTolerance of
// the round one, the pen may join sharply, which the rasteriser does much
// faster; `round` says that some turn is sharper and the pen must join
// round. Runs of chords wholly outside `visible` are left out (their ends lie
// so far outside that no cap reaches in). `degenerate` says that every point
// lies on one spot.
QPainterPath JoinedChords(const std::vector<QPointF>& points, double halfWidth, const QRectF& visible,
                          bool& round, bool& degenerate)
{
    thread_local std::vector<QPointF> kept;
    KeepNeededPoints(points, kept);
    // Consecutive equal points add nothing.
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    QPainterPath path;
    round = false;
    degenerate = kept.size() < 2;
    if (degenerate)
        return path;
    const double smooth = halfWidth / (halfWidth + EdgeTolerance);
    const double smoothCos = 2.0 * smooth * smooth - 1.0; // cos of the sharpest turn joined sharp
    bool open = false;
    for (size_t i = 1; i < kept.size(); ++i) {
        const QPointF &a = kept[i - 1], &b = kept[i];
        const bool outside = (a.x() < visible.left() && b.x() < visible.left()) ||
                             (a.x() > visible.right() && b.x() > visible.right()) ||
                             (a.y() < visible.top() && b.y() < visible.top()) ||
                             (a.y() > visible.bottom() && b.y() > visible.bottom());
        if (i >= 2 && !round) {
            const QPointF u = a - kept[i - 2], v = b - a;
            const double cosTurn =
                (u.x() * v.x() + u.y() * v.y()) / (Length(u) * Length(v));
            round = !(cosTurn >= smoothCos);
        }
        if (outside) {
            open = false;
            continue;
        }
        if (!open) {
            path.moveTo(a);
            open = true;
        }
        path.lineTo(b);
    }
    return path;
}

// Where a line is drawn in pieces (on several threads, into several
// layers), each piece strokes its own chords and those of its neighbours up
// to JoinRadius from the point where they meet, and leaves the pixels on the
// neighbour's side of that point to the neighbour: a box around the point,
// cut in two across the line, whole pixels to either side. Either side then
// holds the whole line's coverage and no pixel is covered twice, so a
// half-transparent line shows no darker dot where pieces meet. A piece whose
// own chords further away come near the neighbour's half keeps drawing there
// (no pixel is ever left out; only that rare meeting may look bolder).
double JoinRadius(double width)
{
    return 1.5 * (0.5 * width + 1.25);
}

double Distance(const QPointF& a, const QPointF& b)
{
    return Length(b - a);
}

// The point of the chord from `inside` (nearer to c than radius) to
// `outside` at distance radius from c.
QPointF OnCircle(const QPointF& c, double radius, const QPointF& inside, const QPointF& outside)
{
    const QPointF d = outside - inside, f = inside - c;
    const double a = d.x() * d.x() + d.y() * d.y();
    if (!(a > 0.0))
        return outside;
    const double b = f.x() * d.x() + f.y() * d.y();
    const double e = f.x() * f.x() + f.y() * f.y() - radius * radius;
    const double t = (-b + std::sqrt(std::max(0.0, b * b - a * e))) / a;
    return inside + d * std::clamp(t, 0.0, 1.0);
}

// One meeting of two pieces: the box around the point, and the line across
// it (through the point, square to the way from where the line leaves the
// circle on the earlier piece's side to where it leaves on the later's).
struct PieceJoin
{
    bool valid = false;
    QPointF at;        // in the pixels of the layer
    QPointF across;    // unit, towards the later piece
    QRectF box;        // in the pixels of the layer
    QRegion later;     // the later piece's pixels of the box
    QRegion earlier;   // the earlier piece's
    QPolygonF halves[2]; // the earlier and the later half, in the pixels of the layer
};

// Computed in the whole canvas's pixels (where both pieces' layers agree to
// the bit) and moved to the layer's by its whole-pixel place.
PieceJoin MakeJoin(const QPointF& at, const QPointF& earlier, const QPointF& later, double radius, double halfWidth,
                   const QPoint& place)
{
    PieceJoin j;
    const QPointF d = later - earlier;
    const double length = Length(d);
    if (!(length > 1.0e-3))
        return j;
    const QPointF c = at + QPointF(place);
    j.at = at;
    j.across = d / length;
    const double h = radius + halfWidth + 1.5;
    const QRect box(QPoint(int(std::floor(c.x() - h)), int(std::floor(c.y() - h))),
                    QPoint(int(std::ceil(c.x() + h)) - 1, int(std::ceil(c.y() + h)) - 1));
    // The box cut by the line across: the corners on the later side and the
    // line's crossings of the box's edges, in order around the box.
    const QPointF corners[4] = {QPointF(box.left(), box.top()), QPointF(box.right() + 1, box.top()),
                                QPointF(box.right() + 1, box.bottom() + 1), QPointF(box.left(), box.bottom() + 1)};
    auto side = [&](const QPointF& p) { return (p.x() - c.x()) * j.across.x() + (p.y() - c.y()) * j.across.y(); };
    QPolygon half;
    for (int i = 0; i < 4; ++i) {
        const QPointF &p = corners[i], &q = corners[(i + 1) % 4];
        const double sp = side(p), sq = side(q);
        if (sp >= 0.0) {
            half << QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
            j.halves[1] << p - QPointF(place);
        } else
            j.halves[0] << p - QPointF(place);
        if ((sp >= 0.0) != (sq >= 0.0)) {
            const QPointF x = p + (q - p) * (sp / (sp - sq));
            half << QPoint(int(std::lround(x.x())), int(std::lround(x.y())));
            j.halves[0] << x - QPointF(place);
            j.halves[1] << x - QPointF(place);
        }
    }
    const QRegion whole(box);
    j.later = (half.size() >= 3 ? QRegion(half) & whole : QRegion()).translated(-place);
    j.earlier = whole.translated(-place) - j.later;
    j.box = QRectF(box.translated(-place));
    j.valid = true;
    return j;
}

double SegmentDistance(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d)
{
    auto pointToSegment = [](const QPointF& p, const QPointF& s0, const QPointF& s1) {
        const QPointF v = s1 - s0;
        const double l = v.x() * v.x() + v.y() * v.y();
        const double t = l > 0.0 ? std::clamp(((p.x() - s0.x()) * v.x() + (p.y() - s0.y()) * v.y()) / l, 0.0, 1.0) : 0.0;
        return Length(p - (s0 + v * t));
    };
    const double d1 = Cross(b - a, c - a), d2 = Cross(b - a, d - a), d3 = Cross(d - c, a - c), d4 = Cross(d - c, b - c);
    if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
        return 0.0;
    return std::min({pointToSegment(a, c, d), pointToSegment(b, c, d), pointToSegment(c, a, b), pointToSegment(d, a, b)});
}

// Whether the segment a-b comes within margin of the half of the join's box
// on the given side (0 the earlier piece's, 1 the later's).
bool ComesNear(const PieceJoin& j, int sideOf, const QPointF& a, const QPointF& b, double margin)
{
    const QRectF r = j.box.adjusted(-margin, -margin, margin, margin);
    if ((a.x() < r.left() && b.x() < r.left()) || (a.x() > r.right() && b.x() > r.right()) ||
        (a.y() < r.top() && b.y() < r.top()) || (a.y() > r.bottom() && b.y() > r.bottom()))
        return false;
    const QPolygonF& half = j.halves[sideOf];
    const int n = int(half.size());
    if (n < 3)
        return false;
    // Inside the convex half, or near one of its edges.
    auto inside = [&](const QPointF& p) {
        bool pos = false, neg = false;
        for (int i = 0; i < n; ++i) {
            const double c = Cross(half[(i + 1) % n] - half[i], p - half[i]);
            pos = pos || c > 0.0;
            neg = neg || c < 0.0;
        }
        return !(pos && neg);
    };
    if (inside(a) || inside(b))
        return true;
    for (int i = 0; i < n; ++i)
        if (SegmentDistance(a, b, half[i], half[(i + 1) % n]) < margin)
            return true;
    return false;
}

} // namespace

// A circle or a four-cornered marker, filled or outlined, centred on (cx, cy).
static void PaintShape(QPainter& painter, const MCanvasShape& shape, double cx, double cy)
{
    const QColor colour = BrushQColour(MColour(shape.colour));
    const float r = shape.radius;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (shape.circle)
        path.addEllipse(QPointF(cx, cy), r, r);
    else {
        const float quarter = 6.2831855f * 0.25f;
        for (int i = 0; i < 4; ++i) {
            const float t = shape.startAngle + float(i) * quarter;
            QPointF p(cx + std::sin(t) * r, cy + std::cos(t) * r);
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        path.closeSubpath();
    }
    if (shape.fill)
        painter.fillPath(path, colour);
    else if (shape.strokeWidth > 0.0f) {
        QPen pen(colour, shape.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(MiterLimitInWidths);
        painter.strokePath(path, pen);
    }
}

// --- Stamps --------------------------------------------------------------------

namespace {

// Stamps larger than this are not worth keeping; the shape is drawn instead.
constexpr int LargestStamp = 48;

std::mutex stampsMutex;
std::vector<std::shared_ptr<MCanvasStamps>>& StampCache()
{
    static std::vector<std::shared_ptr<MCanvasStamps>> cache;
    return cache;
}

} // namespace

std::shared_ptr<MCanvasStamps> MCanvasStamps::For(const MCanvasShape& shape)
{
    // A sharp corner of an outline reaches out by up to the stroke width.
    const float reach = shape.radius + shape.strokeWidth + 2.0f;
    if (!(reach > 0.0f) || reach * 2.0f + 2.0f > float(LargestStamp))
        return nullptr;
    std::lock_guard<std::mutex> lock(stampsMutex);
    auto& cache = StampCache();
    for (const auto& s : cache)
        if (s->Shape() == shape)
            return s;
    // Sizes and colours change seldom: a few sets are plenty.
    if (cache.size() >= 12)
        cache.erase(cache.begin());
    cache.push_back(std::make_shared<MCanvasStamps>(shape, int(std::ceil(reach))));
    return cache.back();
}

MCanvasStamps::MCanvasStamps(const MCanvasShape& shape, int margin)
    : shape_(shape), margin_(margin), size_(2 * margin + 2),
      // The rasteriser's own grid is 1/64 pixel; larger stamps take fewer
      // places to keep the set small.
      phases_(size_ <= 24 ? 64 : 32), images_(size_t(phases_) * size_t(phases_)),
      made_(new std::once_flag[size_t(phases_) * size_t(phases_)])
{
}

void MCanvasStamps::Draw(QPainter& painter, const QRect& target, double cx, double cy)
{
    double fx = std::floor(cx), fy = std::floor(cy);
    int px = int(std::lround((cx - fx) * phases_)), py = int(std::lround((cy - fy) * phases_));
    if (px == phases_) {
        px = 0;
        fx += 1.0;
    }
    if (py == phases_) {
        py = 0;
        fy += 1.0;
    }
    const QPoint at(int(fx) - margin_, int(fy) - margin_);
    if (!target.intersects(QRect(at, QSize(size_, size_))))
        return;
    const size_t i = size_t(py) * size_t(phases_) + size_t(px);
    std::call_once(made_[i], [&] {
        QImage stamp(size_, size_, QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        QPainter p(&stamp);
        p.setRenderHint(QPainter::Antialiasing, true);
        PaintShape(p, shape_, margin_ + double(px) / phases_, margin_ + double(py) / phases_);
        p.end();
        images_[i] = std::move(stamp);
    });
    painter.drawImage(at, images_[i]);
}

bool MCanvasTextFormat::operator==(const MCanvasTextFormat& o) const
{
    return fontName == o.fontName && size == o.size && weight == o.weight && italic == o.italic &&
           horizontal == o.horizontal && vertical == o.vertical && wordWrap == o.wordWrap;
}

// --- Construction ------------------------------------------------------------

MCanvas::MCanvas(MCanvasWindow* window)
{
    MRect area;
    if (window)
        area = MRect{0, 0, window->ClientWidth(), window->ClientHeight()};
    Init(window, area);
    if (valid_)
        image_ = QImage(area_.Width(), area_.Height(), QImage::Format_ARGB32_Premultiplied);
    valid_ = valid_ && !image_.isNull();
    if (valid_)
        image_.fill(Qt::black);
}

MCanvas::MCanvas(MCanvasWindow* deviceContext, const MRect& rect)
{
    Init(deviceContext, rect);
    // The preview's target ignores alpha: what it shows is opaque.
    if (valid_)
        image_ = QImage(area_.Width(), area_.Height(), QImage::Format_RGB32);
    valid_ = valid_ && !image_.isNull();
    if (valid_)
        image_.fill(Qt::black);
}

MCanvas::MCanvas(const MRect& pixels, float scale)
{
    Init(nullptr, MRect{0, 0, pixels.Width(), pixels.Height()});
    pixels_ = pixels;
    scale_ = scale;
    valid_ = !area_.IsEmpty();
    if (valid_)
        image_ = QImage(area_.Width(), area_.Height(), QImage::Format_ARGB32_Premultiplied);
    valid_ = valid_ && !image_.isNull();
    if (valid_)
        image_.fill(Qt::transparent);
}

void MCanvas::Init(MCanvasWindow* window, const MRect& area)
{
    window_ = window;
    area_ = area;
    scale_ = 1.0f;
    brushColour_ = MColour(0xff000000u);
    textFormatKey_ = MCanvasTextFormat();
    valid_ = window != nullptr && !area.IsEmpty();
}

MCanvas::~MCanvas()
{
    if (painter_.isActive())
        painter_.end();
}

// --- Frames ------------------------------------------------------------------

bool MCanvas::BeginDraw()
{
    if (!valid_)
        return false;
    if (!painter_.isActive() && !painter_.begin(&image_))
        return true;  // like a failed BeginDraw of the target: nothing gets drawn
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.resetTransform();
    return true;
}

void MCanvas::Clear(MColour colour)
{
    if (!Drawing())
        return;
    painter_.save();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.fillRect(image_.rect(), ClearColour(colour));
    painter_.restore();
}

void MCanvas::EndDraw()
{
    if (!Drawing())
        return;
    painter_.end();
    if (window_)
        window_->Present(image_, area_.left, area_.top);
}

void MCanvas::DrawLayer(const MCanvas& layer)
{
    if (!Drawing() || !layer.valid_)
        return;
    painter_.drawImage(QPoint(layer.pixels_.left - pixels_.left, layer.pixels_.top - pixels_.top), layer.image_);
}

void MCanvas::Restore(const QImage& frame)
{
    if (!Drawing() || frame.size() != image_.size())
        return;
    painter_.save();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.drawImage(QPoint(0, 0), frame);
    painter_.restore();
}

// --- Brush cache ---------------------------------------------------------------

bool MCanvas::SetColour(MColour colour)
{
    if (!valid_)
        return false;
    if (hasBrush_ && brushColour_ == colour)
        return true;
    brushColour_ = colour;
    brush_ = BrushQColour(colour);
    hasBrush_ = true;
    ++brushesMade_;
    return true;
}

// --- Shapes ------------------------------------------------------------------

void MCanvas::MakeStrokeStyle()
{
    if (hasStrokeStyle_)
        return;
    strokeStyle_ = QPen(Qt::SolidLine);
    strokeStyle_.setCapStyle(Qt::RoundCap);
    strokeStyle_.setJoinStyle(Qt::MiterJoin);
    strokeStyle_.setMiterLimit(MiterLimitInWidths);
    hasStrokeStyle_ = true;
    ++strokeStylesMade_;
}

MRect MCanvas::MapTruncated(const MRect& r) const
{
    return MRect{Truncate(float(MapX(float(r.left)))), Truncate(float(MapY(float(r.top)))),
                 Truncate(float(MapX(float(r.right)))), Truncate(float(MapY(float(r.bottom))))};
}

void MCanvas::DrawLine(MPoint2 from, MPoint2 to, float width, MColour colour)
{
    if (!valid_ || !SetColour(colour))
        return;
    MakeStrokeStyle();
    const float w = width * scale_;
    // QPainter takes a width of 0 as a one-pixel hairline; a stroke of no
    // width draws nothing here.
    if (!Drawing() || !(w > 0.0f))
        return;
    QPen pen = strokeStyle_;
    pen.setColor(brush_);
    pen.setWidthF(w);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawLine(QPointF(MapX(from.x), MapY(from.y)), QPointF(MapX(to.x), MapY(to.y)));
}

bool MCanvas::StartPolyline(const MPoint2* points, int32_t count, float width, MColour colour, float& w,
                            std::vector<QPointF>& mapped)
{
    if (!valid_ || count < 2 || !SetColour(colour))
        return false;
    MakeStrokeStyle();
    w = width * scale_;
    if (!Drawing() || !(w > 0.0f))
        return false;
    mapped.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        mapped[size_t(i)] = QPointF(MapX(points[i].x), MapY(points[i].y));
    return true;
}

void MCanvas::DrawPolyline(const MPoint2* points, int32_t count, float width, MColour colour)
{
    thread_local std::vector<QPointF> mapped;
    float w = 0.0f;
    if (!StartPolyline(points, count, width, colour, w, mapped))
        return;
    QPen pen = strokeStyle_;
    pen.setColor(brush_);
    pen.setWidthF(w);
    painter_.setBrush(Qt::NoBrush);
    const QRectF visible = QRectF(image_.rect()).adjusted(-w, -w, w, w);
    bool round = false, degenerate = false;
    const QPainterPath path = JoinedChords(mapped, 0.5 * double(w), visible, round, degenerate);
    pen.setJoinStyle(round ? Qt::RoundJoin : Qt::MiterJoin);
    painter_.setPen(pen);
    if (degenerate) {
        // Every point on one spot: the round caps of the chords make a dot.
        painter_.drawLine(mapped[0], mapped[0]);
        return;
    }
    if (!path.isEmpty())
        painter_.drawPath(path);
}

float MCanvas::JoinReach(float width, float scale)
{
    const double w = double(width) * double(scale);
    if (!(w > 0.0) || !(scale > 0.0f))
        return 0.0f;
    // A little more than the radius, so that the canvas's own measure of the
    // chords' distances, in its pixels, never finds the neighbours short.
    return float((JoinRadius(w) * 1.25 + 1.0) / double(scale));
}

void MCanvas::DrawPolylinePiece(const MPoint2* points, int32_t count, int32_t first, int32_t end, float width,
                                MColour colour)
{
    first = std::clamp(first, 0, std::max(0, count - 1));
    end = std::clamp(end, first + 1, count);
    if (first == 0 && end == count) {
        DrawPolyline(points, count, width, colour);
        return;
    }
    thread_local std::vector<QPointF> mapped, line;
    float w = 0.0f;
    if (!StartPolyline(points, count, width, colour, w, mapped))
        return;
    const double radius = JoinRadius(double(w)), half = 0.5 * double(w);
    const int32_t last = end - 1;

    // The neighbours' chords up to the circle around each meeting point, and
    // where this piece's own chords leave it.
    int32_t head = 0, tail = count - 1;
    QPointF headPoint = mapped[0], tailPoint = mapped[size_t(count - 1)];
    // Chord ownStartCut-1 .. ownStartCut holds where the line leaves the start
    // circle on this side, ownEndCut .. ownEndCut+1 where it leaves the end
    // circle (-1 where it stays within).
    int32_t ownStartCut = -1, ownEndCut = -1;
    QPointF ownStart = mapped[size_t(count - 1)], ownEnd = mapped[0];
    PieceJoin joins[2];
    const QPoint place(pixels_.left, pixels_.top);
    if (first > 0) {
        const QPointF at = mapped[size_t(first)];
        for (int32_t i = first - 1; i >= 0; --i)
            if (Distance(mapped[size_t(i)], at) >= radius) {
                head = i;
                headPoint = OnCircle(at, radius, mapped[size_t(i + 1)], mapped[size_t(i)]);
                break;
            }
        for (int32_t i = first + 1; i < count; ++i)
            if (Distance(mapped[size_t(i)], at) >= radius) {
                ownStartCut = i;
                ownStart = OnCircle(at, radius, mapped[size_t(i - 1)], mapped[size_t(i)]);
                break;
            }
        joins[0] = MakeJoin(at, headPoint, ownStart, radius, half, place);
    }
    if (end < count) {
        const QPointF at = mapped[size_t(last)];
        for (int32_t i = last + 1; i < count; ++i)
            if (Distance(mapped[size_t(i)], at) >= radius) {
                tail = i;
                tailPoint = OnCircle(at, radius, mapped[size_t(i - 1)], mapped[size_t(i)]);
                break;
            }
        for (int32_t i = last - 1; i >= 0; --i)
            if (Distance(mapped[size_t(i)], at) >= radius) {
                ownEndCut = i;
                ownEnd = OnCircle(at, radius, mapped[size_t(i + 1)], mapped[size_t(i)]);
                break;
            }
        joins[1] = MakeJoin(at, ownEnd, tailPoint, radius, half, place);
    }
    // Without a way across the meeting (everything within the circle) the
    // piece stops where it meets the neighbour, as separate lines do.
    if (first > 0 && !joins[0].valid) {
        head = first;
        headPoint = mapped[size_t(first)];
    }
    if (end < count && !joins[1].valid) {
        tail = last;
        tailPoint = mapped[size_t(last)];
    }
    line.clear();
    line.push_back(headPoint);
    for (int32_t i = head + 1; i < tail; ++i)
        line.push_back(mapped[size_t(i)]);
    line.push_back(tailPoint);

    // The neighbour's half is left to it. Chords of this piece other than
    // those the neighbour draws too (from where the line leaves the start
    // circle to the piece's end; from its beginning to where it enters the end
    // circle) that come near it are drawn there on their own.
    QRegion clip(image_.rect());
    const double margin = half + 1.25;
    auto farChordsMiss = [&](const PieceJoin& j, int sideOf, int32_t from, int32_t to, const QPointF& fromPoint,
                             const QPointF& toPoint) {
        for (int32_t i = from; i < to; ++i) {
            const QPointF a = i == from ? fromPoint : mapped[size_t(i)];
            const QPointF b = i + 1 == to ? toPoint : mapped[size_t(i + 1)];
            if (ComesNear(j, sideOf, a, b, margin))
                return false;
        }
        return true;
    };
    thread_local std::vector<QPointF> far[2];
    far[0].clear();
    far[1].clear();
    if (joins[0].valid) {
        clip -= joins[0].earlier;
        if (ownStartCut >= 0 && ownStartCut <= tail &&
            !farChordsMiss(joins[0], 0, ownStartCut - 1, tail, ownStart, tailPoint)) {
            far[0].push_back(ownStart);
            for (int32_t i = ownStartCut; i < tail; ++i)
                far[0].push_back(mapped[size_t(i)]);
            far[0].push_back(tailPoint);
        }
    }
    if (joins[1].valid) {
        clip -= joins[1].later;
        if (ownEndCut >= 0 && ownEndCut >= head && !farChordsMiss(joins[1], 1, head, ownEndCut + 1, headPoint, ownEnd)) {
            far[1].push_back(headPoint);
            for (int32_t i = head + 1; i <= ownEndCut; ++i)
                far[1].push_back(mapped[size_t(i)]);
            far[1].push_back(ownEnd);
        }
    }
    const bool clipped = joins[0].valid || joins[1].valid;

    QPen pen = strokeStyle_;
    pen.setColor(brush_);
    pen.setWidthF(w);
    painter_.setBrush(Qt::NoBrush);
    const QRectF visible = QRectF(image_.rect()).adjusted(-w, -w, w, w);
    bool round = false, degenerate = false;
    const QPainterPath path = JoinedChords(line, half, visible, round, degenerate);
    pen.setJoinStyle(round ? Qt::RoundJoin : Qt::MiterJoin);
    painter_.setPen(pen);
    // (save and restore: a clip set again after setClipping(false) is not
    // always honoured by the raster engine)
    if (clipped) {
        painter_.save();
        painter_.setClipRegion(clip);
    }
    if (degenerate)
        painter_.drawLine(line[0], line[0]);
    else if (!path.isEmpty())
        painter_.drawPath(path);
    for (int k = 0; k < 2; ++k) {
        if (far[k].size() < 2)
            continue;
        bool farRound = false, farDegenerate = false;
        const QPainterPath farPath = JoinedChords(far[k], half, visible, farRound, farDegenerate);
        if (farDegenerate || farPath.isEmpty())
            continue;
        QRegion there = k == 0 ? joins[0].earlier : joins[1].later;
        if (k == 0 && joins[1].valid)
            there -= joins[1].later;
        if (k == 1 && joins[0].valid)
            there -= joins[0].earlier;
        // Not over the part of the line the neighbour draws there.
        QPainterPath local;
        if (k == 0) {
            local.moveTo(headPoint);
            for (int32_t i = head + 1; i < std::min(ownStartCut, tail); ++i)
                local.lineTo(mapped[size_t(i)]);
            local.lineTo(ownStart);
        } else {
            local.moveTo(ownEnd);
            for (int32_t i = std::max(ownEndCut + 1, head + 1); i < tail; ++i)
                local.lineTo(mapped[size_t(i)]);
            local.lineTo(tailPoint);
        }
        QPainterPathStroker stroker;
        stroker.setWidth(double(w));
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        for (const QPolygonF& polygon : stroker.createStroke(local).toFillPolygons())
            there -= QRegion(polygon.toPolygon(), Qt::WindingFill);
        pen.setJoinStyle(farRound ? Qt::RoundJoin : Qt::MiterJoin);
        painter_.setPen(pen);
        painter_.setClipRegion(there);
        painter_.drawPath(farPath);
    }
    if (clipped)
        painter_.restore();
}

void MCanvas::FillRect(const MRect& rect, MColour colour)
{
    if (!valid_ || rect.right - rect.left < 1 || rect.bottom - rect.top < 1 || !SetColour(colour))
        return;
    const MRect r = MapTruncated(rect);
    if (!Drawing())
        return;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(r.left, r.top);
    path.lineTo(r.right, r.top);
    path.lineTo(r.right, r.bottom);
    path.lineTo(r.left, r.bottom);
    path.closeSubpath();
    painter_.fillPath(path, brush_);
}

void MCanvas::DrawCircle(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth, bool map)
{
    // The radius is tested before it is mapped.
    if (radius > 0)
        DrawMappedShape(true, centre, radius, colour, fill, strokeWidth, 0.0f, map);
}

void MCanvas::DrawMarker(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth, float startAngle,
                         bool map)
{
    DrawMappedShape(false, centre, radius, colour, fill, strokeWidth, startAngle, map);
}

void MCanvas::DrawMappedShape(bool circle, MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                              float startAngle, bool map)
{
    if (!valid_)
        return;
    double cx = centre.x, cy = centre.y;
    float r = float(radius), sw = strokeWidth;
    if (map) {
        cx = MapX(centre.x);
        cy = MapY(centre.y);
        r = float(Truncate(float(radius) * scale_));
        sw = strokeWidth * scale_;
    }
    if (!SetColour(colour) || !Drawing())
        return;
    DrawShape(MCanvasShape{circle, fill, r, sw, startAngle, colour.Value()}, cx, cy);
}

void MCanvas::DrawShape(const MCanvasShape& shape, double cx, double cy)
{
    if (stampShapes_ && std::abs(cx) < 1.0e6 && std::abs(cy) < 1.0e6) {
        if (!stamps_ || !(stamps_->Shape() == shape))
            stamps_ = MCanvasStamps::For(shape);
        if (stamps_) {
            stamps_->Draw(painter_, image_.rect(), cx, cy);
            return;
        }
    }
    PaintShape(painter_, shape, cx, cy);
}

// --- Text ----------------------------------------------------------------------

bool MCanvas::SetTextFormat(const MCanvasTextFormat& key)
{
    if (!valid_)
        return false;
    if (hasTextFormat_ && key == textFormatKey_)
        return true;
    hasTextFormat_ = false;
    // What the text engine refuses: no size, a weight outside 1..999. The
    // key is kept only for a format that was made, so a refused key is
    // refused again instead of drawing with no format.
    if (key.size <= 0 || key.weight < 1 || key.weight > 999)
        return false;
    font_ = MakeFont(key.fontName, key.size, key.weight, key.italic);
    textOption_ = QTextOption(Horizontal(key.horizontal) | Vertical(key.vertical));
    textOption_.setWrapMode(key.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    textFormatKey_ = key;
    hasTextFormat_ = true;
    ++textFormatsMade_;
    return true;
}

void MCanvas::DrawText(const MRect& rect, const MString& text, const MString& fontName, float size, MColour colour,
                       int horizontal, int vertical, bool clip)
{
    if (!valid_)
        return;
    const MRect r = MapTruncated(rect);
    MCanvasTextFormat key;
    key.fontName = fontName.IsEmpty() ? MString(u"MS Shell Dlg") : fontName;
    float s = size * scale_;
    if (s <= 0.0f)
        s = 12.0f;
    key.size = Truncate(s);
    if (!SetColour(colour))
        return;
    key.weight = 400;
    key.italic = false;
    key.horizontal = horizontal;
    key.vertical = vertical;
    key.wordWrap = true;
    if (!SetTextFormat(key))
        return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w < 0 || h < 0 || !Drawing())
        return;
    const QRectF box(r.left, r.top, w, h);
    painter_.save();
    if (clip)
        painter_.setClipRect(box);
    painter_.setFont(font_);
    painter_.setPen(brush_);
    painter_.drawText(box, ToQString(text), textOption_);
    painter_.restore();
}

// --- Pictures --------------------------------------------------------------------

void MCanvas::DrawImageFile(const MString& path, const MRect& rect)
{
    if (!valid_ || path.IsEmpty())
        return;
    QFileInfo info(ToQString(path));
    if (!info.exists() || info.isDir() || rect.IsEmpty())
        return;
    const MRect r = MapTruncated(rect);
    MImage picture(path);
    if (picture.IsValid())
        DrawImage(&picture, r, false);
}

void MCanvas::DrawImage(const MImage* picture, const MRect& rect, bool map)
{
    if (!valid_ || !picture || rect.IsEmpty())
        return;
    const MRect r = map ? MapTruncated(rect) : rect;
    if (!picture->IsValid())
        return;
    const int pw = int(picture->Width()), ph = int(picture->Height());
    const int rw = r.right - r.left, rh = r.bottom - r.top;
    const float f = std::min(float(rw) / float(pw), float(rh) / float(ph));
    auto draw = [&](const MImage& p) {
        QImage bitmap = p.ToWicBitmap();
        if (bitmap.isNull())
            return;
        MRect target = r;
        DrawWicBitmap(bitmap, target, false, true);
    };
    if ((pw == rw && ph == rh) || f >= 1.0f) {
        draw(*picture);
        return;
    }
    // Shrinking goes through the picture's own box filter; the painter then
    // only draws at about the picture's size.
    MImage smaller(*picture, uint32_t(std::max(0, Truncate(float(pw) * f))),
                   uint32_t(std::max(0, Truncate(float(ph) * f))), picture->Type());
    if (smaller.IsValid())
        draw(smaller);
}

void MCanvas::DrawImagePart(const MImage* picture, const MRect& source, const MRect& destination)
{
    if (!valid_ || !picture || source.IsEmpty() || destination.IsEmpty())
        return;
    const MRect d = MapTruncated(destination);
    if (!picture->IsValid())
        return;
    if (source == MRect{0, 0, int32_t(picture->Width()), int32_t(picture->Height())}) {
        DrawImage(picture, d, false);
        return;
    }
    // Right and bottom are one past the part: the crop takes columns up to
    // right - 1 and rows up to bottom - 1.
    MImage crop = CropPart(*picture, source);
    if (crop.IsValid())
        DrawImage(&crop, d, false);
}

void MCanvas::DrawWicBitmap(const QImage& bitmap, MRect& rect, bool map, bool neverEnlarge)
{
    if (!valid_ || rect.right - rect.left < 1 || rect.bottom - rect.top < 1)
        return;
    if (map)
        rect = MapTruncated(rect);
    if (bitmap.isNull())
        return;
    const double w = bitmap.width(), h = bitmap.height();
    double f = std::min(double(rect.right - rect.left) / w, double(rect.bottom - rect.top) / h);
    if (neverEnlarge)
        f = std::min(f, 1.0);
    const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    MRect fitted;
    fitted.left = std::max(rect.left, Truncate(cx - w * 0.5 * f));
    fitted.right = std::min(rect.right, Truncate(cx + w * 0.5 * f));
    fitted.top = std::max(rect.top, Truncate(cy - h * 0.5 * f));
    fitted.bottom = std::min(rect.bottom, Truncate(cy + h * 0.5 * f));
    rect = fitted;
    if (!Drawing())
        return;
    painter_.save();
    painter_.setOpacity(1.0);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.drawImage(QRectF(fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top),
                       bitmap, QRectF(bitmap.rect()));
    painter_.restore();
}

// --- MCanvasDC ---------------------------------------------------------------------

bool MCanvasDC::Bind(MCanvasWindow* window, const MRect& rect)
{
    if (rect.IsEmpty())
        return false;
    if (window == window_ && rect == rect_)
        return true;
    if (canvas_) {
        canvas_.reset();
        rect_ = MRect();
        deviceContext_ = nullptr;
    }
    window_ = window;
    deviceContext_ = window;
    rect_ = rect;
    canvas_ = std::make_unique<MCanvas>(deviceContext_, rect_);
    return canvas_->IsValid();
}

void MCanvasDC::Release()
{
    if (!canvas_)
        return;
    canvas_.reset();
    rect_ = MRect();
    deviceContext_ = nullptr;
    window_ = nullptr;
}

// --- Button face -------------------------------------------------------------------

MColour ButtonFaceColour(float factor)
{
    const uint32_t c = Platform().ButtonFaceColour();
    MColour face;
    face.r = uint8_t(c >> 16);
    face.g = uint8_t(c >> 8);
    face.b = uint8_t(c);
    face.a = 255;
    if (factor == 1.0f)
        return face;
    const float t = 1.0f - factor;
    auto push = [t](uint8_t v) {
        const float target = v <= 128 ? 255.0f : 0.0f;
        const float mixed = float(v) * (1.0f - t) + target * t;
        return uint8_t(std::clamp(Truncate(mixed), 0, 255));
    };
    face.r = push(face.r);
    face.g = push(face.g);
    face.b = push(face.b);
    return face;
}

#include "files/SketchEps.h"

#include "common/MFile.h"
#include "common/Platform.h"
#include "files/TemplateShows.h"
#include "sketch/WSettings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The file is composed as bytes in one growing buffer, each number formatted
// straight into it: the text is ASCII throughout, so nothing is gained by
// building it as wide text and narrowing it again, and a string per number
// cost more than everything else in a save.
class EpsText
{
public:
    void Number(float v)
    {
        char* at = Room(FloatTextMax + 1);
        if (pendingBlank_)
            *at++ = ' ';
        used_ = size_t(at + FloatText(v, at) - bytes_.get());
        pendingBlank_ = true;
    }
    void Point(const MPoint3& p, bool withZ)
    {
        Number(p.x);
        Number(p.y);
        if (withZ)
            Number(p.z);
    }
    // The operator after one blank, then CR LF.
    void Operator(std::string_view op)
    {
        Append(" ");
        Append(op);
        Append("\r\n");
        pendingBlank_ = false;
    }
    void Line(std::string_view line)
    {
        Append(line);
        Append("\r\n");
    }
    void Append(std::string_view text)
    {
        std::memcpy(Room(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    void Append(const MString& text)
    {
        char* at = Room(size_t(text.Length()));
        for (char16_t c : text.View())
            *at++ = char(c); // every text given here is ASCII
        used_ += size_t(text.Length());
    }
    void Reserve(size_t n) { Room(n); }
    std::string_view Bytes() const { return std::string_view(bytes_.get(), used_); }
    MString Take() const { return MString::FromUtf8(Bytes()); }

private:
    // Room for n more bytes after the used ones. The buffer is left
    // uninitialised: every byte is written before it is used.
    char* Room(size_t n)
    {
        if (size_ < used_ + n) {
            const size_t size = std::max(used_ + n, 2 * size_);
            std::unique_ptr<char[]> bigger(new char[size]);
            if (used_)
                std::memcpy(bigger.get(), bytes_.get(), used_);
            bytes_ = std::move(bigger);
            size_ = size;
        }
        return bytes_.get() + used_;
    }

    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t used_ = 0;
    bool pendingBlank_ = false;
};

// Writes the parts through the atomic writer, as SaveTextFile does for an
// 8-bit text: a failed write leaves any old file as it was.
bool SaveBytes(const std::vector<EpsText>& parts, const MString& path)
{
    MFile file(path, true, false);
    bool saved = file.IsOk();
    for (const EpsText& part : parts) {
        const std::string_view bytes = part.Bytes();
        if (saved && !bytes.empty())
            saved = bytes.size() <= size_t(INT32_MAX) && file.Write(bytes.data(), int32_t(bytes.size()));
    }
    saved = saved && file.Close();
    if (!saved)
        file.Discard();
    return saved;
}

void CurveEnding(EpsText& out, bool solid)
{
    if (solid) {
        out.Line("closepath");
        out.Line("fill");
    } else {
        out.Line("0 setgray");
        out.Line("2 setlinewidth stroke");
    }
}

// The body lines of points [from, to), after the header's part. Whether a
// curve ending comes before a Move point depends only on whether any segment
// came before it in the whole sketch.
void WriteBodyRange(const WSketch& sketch, int32_t from, int32_t to, bool segmentWritten, bool withZ, bool roll,
                    bool solid, EpsText& out)
{
    // Room for the longest line of every point at ordinary sizes (nine
    // numbers of up to twelve bytes, or twelve with roll): one allocation,
    // of which only what is written is ever touched.
    out.Reserve(size_t(to - from) * (roll ? 170 : 130) + 64);
    for (int32_t i = from; i < to; ++i) {
        const WSketchPoint& p = sketch.Points[i];
        const char* op = nullptr;
        switch (p.Kind) {
        case Move:
            if (segmentWritten)
                CurveEnding(out, solid);
            op = "moveto";
            break;
        case Line:
            op = "lineto";
            segmentWritten = true;
            break;
        case Curve:
            if (i > 0) {
                out.Point(sketch.Points[i - 1].HandleOut, withZ);
                out.Point(p.HandleIn, withZ);
                op = "curveto";
                segmentWritten = true;
            }
            break;
        default:
            break;
        }
        if (!op)
            continue;
        out.Point(p.Position, withZ);
        if (roll)
            out.Point(p.Roll, true);
        out.Operator(op);
    }
}

// One line per point and an ending after every curve, into parts after the
// first (the header's). A large sketch is formatted in ranges on a few
// threads, all joined, and the parts are written one after another: the
// bytes are the same as formatting it in one go.
bool WriteBody(const WSketch& sketch, bool withZ, bool roll, bool solid, std::vector<EpsText>& parts)
{
    const int32_t n = sketch.PointCount;
    int32_t firstSegment = n;
    for (int32_t i = 0; i < n && firstSegment == n; ++i)
        if (sketch.Points[i].Kind == Line || (sketch.Points[i].Kind == Curve && i > 0))
            firstSegment = i;
    const int cores = int(std::thread::hardware_concurrency());
    const int32_t ranges = n >= 20000 ? std::clamp(cores, 1, 4) : 1;
    const size_t first = parts.size();
    parts.resize(first + size_t(ranges));
    std::vector<std::thread> threads;
    std::atomic<bool> failed{false};
    auto range = [&](int32_t r) {
        const int32_t from = int32_t(int64_t(n) * r / ranges), to = int32_t(int64_t(n) * (r + 1) / ranges);
        try {
            WriteBodyRange(sketch, from, to, firstSegment < from, withZ, roll, solid, parts[first + size_t(r)]);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    };
    try {
        for (int32_t r = 1; r < ranges; ++r)
            threads.emplace_back(range, r);
    } catch (const std::system_error&) {
        failed = true; // the ranges left are formatted here below
    }
    range(0);
    for (std::thread& t : threads)
        t.join();
    for (int32_t r = 1 + int32_t(threads.size()); r < ranges && !failed; ++r)
        range(r);
    if (failed)
        return false;
    if (firstSegment < n)
        CurveEnding(parts.back(), solid);
    return true;
}

} // namespace

bool IsSketch2D(const WSketch& sketch)
{
    if (sketch.PointCount < 1)
        return false;
    const float z = sketch.Points[0].Position.z;
    for (int32_t i = 0; i < sketch.PointCount; ++i) {
        const WSketchPoint& p = sketch.Points[i];
        if (!(p.Position.z == z && p.HandleIn.z == z && p.HandleOut.z == z))
            return false;
        if (!(p.Roll.x == 0.0f && p.Roll.y == 0.0f))
            return false;
    }
    return true;
}

MString EpsHeader(bool centre, bool scale, int32_t maxLinesPerCurve, const BoundingBox& bounds)
{
    EpsText out;
    out.Line("%!PS-Adobe-3.0 EPSF-3.0");
    out.Line("%%Creator: Tamberlind Software Quandorexis");
    out.Line(centre ? "%%Glimmerquay Centre Y" : "%%Glimmerquay Centre N");
    out.Line(scale ? "%%Glimmerquay Scale Y" : "%%Glimmerquay Scale N");
    if (maxLinesPerCurve > 0) {
        out.Append("%%Glimmerquay MaxLinesPerCurve ");
        out.Append(MString::FromInt(maxLinesPerCurve));
        out.Line("");
    }
    out.Line("%%LanguageLevel: 2");
    const float minX = bounds.MinX - 10.0f, minY = bounds.MinY - 10.0f;
    const float maxX = bounds.MaxX + 10.0f, maxY = bounds.MaxY + 10.0f;
    out.Append("%%BoundingBox:");
    for (float v : {minX, minY, maxX, maxY}) {
        out.Append(" ");
        char text[FloatTextMax];
        out.Append(std::string_view(text, size_t(FloatText(v, text))));
    }
    out.Line("");
    out.Line("%%Pages: 1");
    out.Line("%%EndComments");
    out.Line("%%Page: 1 1");
    out.Line("gsave");
    out.Line("1 1 scale");
    return out.Take();
}

MString EpsTrailer()
{
    return MString(u"grestore\r\n%%EOF\r\n");
}

bool SaveSketchEps(WSketch& sketch, MString path)
{
    if (!Settings)
        return false;
    WSettings& settings = *Settings;
    if (!sketch.Cleanup())
        return false;
    path.SetExtension(u"eps");

    if (settings.SaveSolid) {
        if (!IsSketch2D(sketch)) {
            ShowMessage(u"Your sketch can't be saved as solid because it's not 2D", MessageStyle::Error);
            return false;
        }
        for (int32_t i = 0; i < sketch.PointCount; ++i) {
            if (sketch.Points[i].Kind == Move && sketch.ClosingTwin(i) == -1) {
                ShowMessage(u"Your sketch can't be saved as solid because not all curves are closed",
                            MessageStyle::Error);
                return false;
            }
        }
    }

    // The track shows place the sketch themselves: it must come unmoved.
    for (int t = 2; t <= 7; ++t) {
        if (settings.Template[t]) {
            settings.SaveCentre = false;
            settings.SaveNormalizeSize = false;
            break;
        }
    }

    const bool roll = settings.SaveRoll;
    const bool withZ = !IsSketch2D(sketch) || roll;
    std::vector<EpsText> parts(1);
    parts[0].Append(EpsHeader(settings.SaveCentre, settings.SaveNormalizeSize, settings.MaxLinesPerCurve,
                              sketch.GetBounds()));
    const bool composed = WriteBody(sketch, withZ, roll, settings.SaveSolid, parts);
    if (composed)
        parts.back().Append(EpsTrailer());

    if (!composed || !SaveBytes(parts, path)) {
        // Say so: a silent failure would leave the user's close or prompt
        // refused without a reason.
        ShowMessage(MString(u"Could not save:\n\n\"") + path + "\"", MessageStyle::Error);
        return false;
    }
    sketch.Modified = 0;
    WTrackStructure record;
    WriteTemplateShows(sketch, record, path);
    return true;
}

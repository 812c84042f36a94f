#include "files/SketchEps.h"

#include "common/MTextFile.h"
#include "common/Platform.h"
#include "files/TemplateShows.h"
#include "sketch/WSettings.h"

#include <string>

namespace {

// The text is composed in one growing buffer: adding line by line to an
// MString would copy the whole file for every line.
class EpsText
{
public:
    void Number(float v)
    {
        if (pendingBlank_)
            text_ += u' ';
        text_ += MString::FromFloat(v).View();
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
    void Operator(const char16_t* op)
    {
        text_ += u' ';
        text_ += op;
        text_ += u"\r\n";
        pendingBlank_ = false;
    }
    void Line(std::u16string_view line)
    {
        text_ += line;
        text_ += u"\r\n";
    }
    void Append(const MString& text) { text_ += text.View(); }
    MString Take() const { return MString(text_.c_str()); }

private:
    std::u16string text_;
    bool pendingBlank_ = false;
};

void CurveEnding(EpsText& out, bool solid)
{
    if (solid) {
        out.Line(u"closepath");
        out.Line(u"fill");
    } else {
        out.Line(u"0 setgray");
        out.Line(u"2 setlinewidth stroke");
    }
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
    out.Line(u"%!PS-Adobe-3.0 EPSF-3.0");
    out.Line(u"%%Creator: Tamberlind Software Quandorexis");
    out.Line(centre ? u"%%Glimmerquay Centre Y" : u"%%Glimmerquay Centre N");
    out.Line(scale ? u"%%Glimmerquay Scale Y" : u"%%Glimmerquay Scale N");
    if (maxLinesPerCurve > 0)
        out.Line((MString(u"%%Glimmerquay MaxLinesPerCurve ") + MString::FromInt(maxLinesPerCurve)).View());
    out.Line(u"%%LanguageLevel: 2");
    const float minX = bounds.MinX - 10.0f, minY = bounds.MinY - 10.0f;
    const float maxX = bounds.MaxX + 10.0f, maxY = bounds.MaxY + 10.0f;
    out.Line((MString(u"%%BoundingBox: ") + MString::FromFloat(minX) + u" " + MString::FromFloat(minY) + u" " +
              MString::FromFloat(maxX) + u" " + MString::FromFloat(maxY))
                 .View());
    out.Line(u"%%Pages: 1");
    out.Line(u"%%EndComments");
    out.Line(u"%%Page: 1 1");
    out.Line(u"gsave");
    out.Line(u"1 1 scale");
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
    EpsText out;
    out.Append(EpsHeader(settings.SaveCentre, settings.SaveNormalizeSize, settings.MaxLinesPerCurve,
                         sketch.GetBounds()));
    bool segmentWritten = false;
    for (int32_t i = 0; i < sketch.PointCount; ++i) {
        const WSketchPoint& p = sketch.Points[i];
        const char16_t* op = nullptr;
        switch (p.Kind) {
        case Move:
            if (segmentWritten)
                CurveEnding(out, settings.SaveSolid);
            op = u"moveto";
            break;
        case Line:
            op = u"lineto";
            segmentWritten = true;
            break;
        case Curve:
            if (i > 0) {
                out.Point(sketch.Points[i - 1].HandleOut, withZ);
                out.Point(p.HandleIn, withZ);
                op = u"curveto";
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
    if (segmentWritten)
        CurveEnding(out, settings.SaveSolid);
    out.Append(EpsTrailer());

    if (!SaveTextFile(out.Take(), path, Encoding8Bit)) {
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

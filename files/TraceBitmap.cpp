#include "files/TraceBitmap.h"

#include "common/MColour.h"
#include "common/MFolders.h"
#include "common/pictures/MImage.h"
#include "common/tracing/MTracer.h"
#include "common/MWindowHelpers.h"
#include "files/SketchImport.h"
#include "sketch/WRecording.h"
#include "sketch/WSettings.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// The tracer's outline points as one recorded stroke: picture rows run
// downwards, the sketch's y upwards, so y changes sign.
bool RecordPoint(WRecording& recorder, const MTracePoint& corner)
{
    if (recorder.PointCount >= recorder.Points.Count() &&
        !GrowPointArray(recorder.Points, GrownCapacity(recorder.Points.Count(), recorder.PointCount + 1)))
        return false;
    WSketchPoint& p = recorder.Points[recorder.PointCount];
    p.Position = {float(corner.x), -float(corner.y), 0.0f};
    p.Roll = {0.0f, 0.0f, 1.0f};
    p.Kind = recorder.PointCount == 0 ? Move : Curve;
    ++recorder.PointCount;
    return true;
}

void EmptyRecorder(WRecording& recorder)
{
    recorder.PointCount = 0;
    recorder.Closed = 0;
}

// Transparency becomes grey levels for the external tracer, which traces
// dark areas: opaque black, fully transparent white.
void AlphaToGrey(MImage& picture)
{
    const MPixelType type = picture.Type();
    const uint32_t bytes = MImage::TypeBytesPerPixel(type);
    for (uint32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* pixel = picture.PixelAddress(0, int(y));
        for (uint32_t x = 0; x < picture.Width(); ++x, pixel += bytes) {
            const uint8_t g = uint8_t(255 - MImage::PixelToColour(pixel, type).a);
            MImage::ColourToPixel(MColour(g, g, g, 255), pixel, type);
        }
    }
}

void DeleteFileOf(const MString& path)
{
    ::unlink(path.ToUtf8().c_str());
}

} // namespace

bool TraceBitmapBuiltIn(WSketch& sketch, const MString& path)
{
    MTracer tracer;
    if (tracer.seeds.SetSize(2000)) {
        tracer.quality = 2;
        if (tracer.LoadPicture(path))
            tracer.Trace();
    }

    sketch.PointCount = 0;
    if (sketch.Undo)
        sketch.Undo->Record(sketch);
    sketch.Selected = -1;
    sketch.Modified = 0;
    if (Settings) {
        Settings->SaveCentre = true;
        Settings->SaveNormalizeSize = true;
        Settings->MaxLinesPerCurve = 100;
    }

    // The fitted outlines are gathered and appended in one step: appending
    // and recording each outline on its own regrows the sketch and copies it
    // into an undo snapshot per outline, which for a speckled picture of
    // thousands of outlines costs seconds, and the finishing step forgets
    // those snapshots anyway.
    MVector<WSketchPoint> traced;
    int32_t tracedCount = 0;
    if (Recording) {
        WRecording& recorder = *Recording;
        for (int32_t i = 0; i < tracer.polygonCount && i < tracer.polygons.Count(); ++i) {
            const MTracePolygon* polygon = tracer.polygons[i].get();
            if (!polygon || polygon->pointCount <= 0)
                continue;
            EmptyRecorder(recorder);
            const int32_t n = std::min(polygon->pointCount, polygon->points.Count());
            for (int32_t k = 0; k < n; ++k)
                RecordPoint(recorder, polygon->points[k]);
            if (polygon->closed && recorder.PointCount > 0 && RecordPoint(recorder, polygon->points[0])) {
                // The stroke ends where it started: fitted as a loop, so the
                // start is as smooth as every other point of the outline.
                recorder.Closed = 1;
            }
            recorder.Finish();
            const int32_t fitted = recorder.PointCount;
            if (fitted > 0 && (tracedCount + fitted <= traced.Count() ||
                               GrowPointArray(traced, tracedCount + std::max({1000, fitted, tracedCount})))) {
                std::copy(recorder.Points.begin(), recorder.Points.begin() + fitted, traced.begin() + tracedCount);
                tracedCount += fitted;
            }
            EmptyRecorder(recorder);
        }
    }
    if (tracedCount > 0)
        sketch.AppendPoints(traced.Data(), tracedCount);
    return FinishSketchImport(sketch, true, true);
}

MString TraceTempFolder()
{
    const MString appData = GetAppDataFolder(MString(u"Tamberlind Software"), ProductName);
    // Without the application-data folder there is no place of ours: "/Temp"
    // at the root of the file system is nobody's to write in.
    if (appData.IsEmpty())
        return MString();
    const MString folder = appData + u"/Temp";
    return CreateFolderPath(folder) ? folder : MString();
}

bool TraceBitmapExternal(WSketch& sketch, const MString& path)
{
    const MString tracer = Settings ? Settings->ExternalTracer : MString();
    if (!IsPotrace(tracer))
        return false;
    const MString folder = TraceTempFolder();
    if (folder.IsEmpty())
        return false;
    const MString bmp = folder + u"/temp.bmp";
    const MString eps = folder + u"/temp.eps";

    bool saved = false;
    {
        MImage picture(path);
        if (!picture.IsValid())
            return false;
        if (picture.HasTransparency())
            AlphaToGrey(picture);
        // Files left by a run that never finished must not pass for this
        // picture or its outlines.
        DeleteFileOf(bmp);
        DeleteFileOf(eps);
        saved = picture.Save(bmp);
    }

    bool result = false;
    if (saved) {
        // The tracer itself with an argument list: no command interpreter
        // sees the paths, so no file name can change what runs.
        const std::vector<MString> arguments{MString(u"-c"), MString(u"-q"), MString(u"-o"), eps,
                                             MString(u"--"), bmp};
        RunShellCommand(tracer, arguments);
        if (GetFileSizeOf(eps) > 0)
            result = LoadSketchFile(sketch, eps);
    }
    DeleteFileOf(bmp);
    DeleteFileOf(eps);
    return result;
}

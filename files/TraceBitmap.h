#pragma once
// Replacing the sketch by the outlines of a picture, with the built-in
// tracer or with the external tracer (potrace) chosen in the options.

#include "common/MString.h"
#include "sketch/WSketch.h"

// Traces the picture's alpha mask with MTracer and fits each outline with the
// recorder's fitting (Ctrl held gives polylines). Always replaces the sketch,
// which ends empty when the picture cannot be read. Returns the result of
// FinishSketchImport (centred, normalised).
bool TraceBitmapBuiltIn(WSketch& sketch, const MString& path);

// Hands the picture to the external tracer as Temp/temp.bmp under the
// application-data folder (transparency as grey levels, opaque black on
// white), runs it and loads the EPS file it leaves (Temp/temp.eps). True
// when that file was loaded as a sketch of at least two points; the sketch
// is unchanged when the tracer is refused, the picture cannot be read or
// the tracer writes nothing. The temporary files never outlive the call.
bool TraceBitmapExternal(WSketch& sketch, const MString& path);

// The folder the external tracer's files go to (made when missing); empty
// when there is no application-data folder or it cannot be made.
MString TraceTempFolder();

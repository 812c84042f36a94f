/*
 * Turns a run's curves into EPS text and reads the tool's settings back out of such a file.
 * Writing puts the parameter lines first and then the path lines, all through one WToolEpsWriter
 * whose text is then saved whole. Reading takes only the parameter lines, so the curves themselves
 * are not recovered. The two sides are tied by SpaghettiMarker and the key names alone, so a key
 * changed in one must be changed in the other.
 */
#include "tools/WSpaghettiEps.h"

MString SpaghettiEpsText(const WSpaghettiParameters& p, const MString& picturePath,
                         const MVector<WSpaghettiCurve>& curves, int32_t count, const WToolEpsMapping& mapping)
{
    WToolEpsWriter eps(SpaghettiMarker, mapping);
    eps.Head();
    eps.MarkerPath(u"PathBitmap", picturePath);
    eps.MarkerInt(u"Strings", p.Strings);
    eps.MarkerInt(u"CurvesPerString", p.CurvesPerString);
    eps.MarkerReal(u"Radius", p.Radius);
    eps.MarkerReal(u"MarginMin", p.MarginMin);
    eps.MarkerReal(u"MarginMax", p.MarginMax);
    eps.MarkerReal(u"CurveLengthMin", p.CurveLengthMin);
    eps.MarkerReal(u"CurveLengthMax", p.CurveLengthMax);
    eps.MarkerInt(u"ShapeJumps", p.ShapeJumps);
    eps.MarkerReal(u"Depth", p.Depth);
    eps.MarkerReal(u"BezierMin", p.BezierMin);
    eps.MarkerReal(u"BezierMax", p.BezierMax);
    eps.Marker(u"CollisionDetection", {MString(p.CollisionDetection ? u"Y" : u"N")});
    eps.MarkerInt(u"Shape", p.Shape);
    eps.MarkerInt(u"Texture", p.Texture);
    eps.MarkerInt(u"Particle", p.Particle);
    eps.MarkerInt(u"Animation", p.Animation);
    eps.BeginPaths();
    // The array grows in chunks, so count, not the array's size, says how many curves are real;
    // the second test guards against a count beyond the array.
    for (int32_t i = 0; i < count && i < curves.Count(); ++i) {
        const WSpaghettiCurve& c = curves[i];
        if (c.points.Count() < 4)
            continue;
        // The tangent's y turned up like the file's y axis.
        const MPoint3 t{c.endTangent.x, -c.endTangent.y, 0.0f};
        // Later curves of a string carry on from the current point left by the line before them.
        if (c.startsString)
            eps.PathLine({c.points[0]}, t, u"moveto");
        eps.PathLine({c.points[1], c.points[2], c.points[3]}, t, u"curveto");
        // The string's next curve starts on the other side of the plane: an end at z = 20 is
        // followed by a line to z = -20, which is that curve's first point.
        if (c.points[3].z != 0.0f)
            eps.PathLine({MPoint3{c.points[3].x, c.points[3].y, -c.points[3].z}}, t, u"lineto");
    }
    eps.End();
    return eps.Text();
}

bool WriteSpaghettiEps(const MString& path, const WSpaghettiParameters& parameters, const MString& picturePath,
                       const MVector<WSpaghettiCurve>& curves, int32_t count, const WToolEpsMapping& mapping)
{
    return SaveTextFile(SpaghettiEpsText(parameters, picturePath, curves, count, mapping), path, Encoding8Bit);
}

int32_t ReadSpaghettiEps(const MString& path, WSpaghettiParameters& p, MString& picturePath)
{
    // Keys may come in any order, and a repeated one overwrites the value before it. A parameter
    // without a line keeps the caller's value, and an unknown key changes nothing.
    return ReadToolEpsMarkers(path, SpaghettiMarker, [&](const MTextFile& line) {
        const MString key = ToolEpsText(line, 1);
        if (key == u"PathBitmap")
            picturePath = ToolEpsPath(line, 2);
        else if (key == u"Strings")
            p.Strings = ToolEpsInt(line, 2);
        else if (key == u"CurvesPerString")
            p.CurvesPerString = ToolEpsInt(line, 2);
        else if (key == u"Radius")
            p.Radius = ToolEpsReal(line, 2);
        else if (key == u"MarginMin")
            p.MarginMin = ToolEpsReal(line, 2);
        else if (key == u"MarginMax")
            p.MarginMax = ToolEpsReal(line, 2);
        else if (key == u"CurveLengthMin")
            p.CurveLengthMin = ToolEpsReal(line, 2);
        else if (key == u"CurveLengthMax")
            p.CurveLengthMax = ToolEpsReal(line, 2);
        else if (key == u"ShapeJumps")
            p.ShapeJumps = ToolEpsInt(line, 2);
        else if (key == u"Depth")
            p.Depth = ToolEpsReal(line, 2);
        else if (key == u"BezierMin")
            p.BezierMin = ToolEpsReal(line, 2);
        else if (key == u"BezierMax")
            p.BezierMax = ToolEpsReal(line, 2);
        else if (key == u"CollisionDetection")
            p.CollisionDetection = line.GetTokenCount() > 2 && ToolEpsText(line, 2) == u"Y";
        else if (key == u"Shape")
            p.Shape = ToolEpsInt(line, 2);
        else if (key == u"Texture")
            p.Texture = ToolEpsInt(line, 2);
        else if (key == u"Particle")
            p.Particle = ToolEpsInt(line, 2);
        else if (key == u"Animation")
            p.Animation = ToolEpsInt(line, 2);
    });
}

void SpaghettiSavePaths(const MString& chosen, MString& showPath, MString& epsPath)
{
    // Both names are built from chosen, so the two files differ only in their extension.
    epsPath = chosen;
    epsPath.SetExtension(u"eps");
    showPath = chosen;
    showPath.SetExtension(u"gq");
}

MString SpaghettiSavedText(const MString& showPath, const MString& epsPath)
{
    return MString(u"The following 2 files have been generated:\n\n1 ") + showPath + u"\n2 " + epsPath;
}

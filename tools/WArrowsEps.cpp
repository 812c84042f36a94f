/*
 * Writes one EPS text per arrow and reads the parameter lines of such a file back. WriteArrowsEps
 * has ArrowsEpsText build each text and saves it under the name NumberedEpsPath gives for the
 * arrow's index; ArrowsSavedText lists the same names. The keys are spelled out in ArrowsEpsText
 * and again in ReadArrowsEps, so a renamed or added key must change in both.
 */
#include "tools/WArrowsEps.h"

MString ArrowsEpsText(const WArrowsParameters& p, const MString& picturePath, const WArrow& arrow,
                      const WToolEpsMapping& mapping)
{
    WToolEpsWriter eps(ArrowsMarker, mapping);
    eps.Head();
    eps.MarkerPath(u"PathBitmap", picturePath);
    eps.MarkerInt(u"Strings", p.Strings);
    eps.MarkerReal(u"Radius", p.Radius);
    eps.MarkerReal(u"MinLength", p.MinLength);
    eps.MarkerReal(u"MaxLength", p.MaxLength);
    eps.MarkerReal(u"MaxRoll", p.MaxRoll);
    eps.MarkerReal(u"MaxPitch", p.MaxPitch);
    eps.MarkerColour(u"Colour0", p.Colour[0]);
    eps.MarkerColour(u"Colour1", p.Colour[1]);
    eps.MarkerColour(u"Colour2", p.Colour[2]);
    eps.MarkerInt(u"Shape", p.Shape);
    eps.MarkerInt(u"Animation", p.Animation);
    eps.BeginPaths();
    // The shaft only: the head is made by the show's own layer.
    const MVector<MPoint3>& q = arrow.points;
    // The points are read without a check of their number, so the arrow must still hold those its
    // constructor set.
    eps.PathLine({q[0]}, u"moveto");
    eps.PathLine({q[1], q[2], q[3]}, u"curveto");
    eps.End();
    return eps.Text();
}

bool WriteArrowsEps(const MString& base, const WArrowsParameters& parameters, const MString& picturePath,
                    const MVector<WArrow>& arrows, int32_t count, const WToolEpsMapping& mapping)
{
    bool ok = true;
    // The generator grows its list in large steps, so Count() can exceed the number of arrows
    // placed; count is the real limit.
    for (int32_t i = 0; i < count && i < arrows.Count(); ++i) {
        const MString text = ArrowsEpsText(parameters, picturePath, arrows[i], mapping);
        if (!SaveTextFile(text, NumberedEpsPath(base, i), Encoding8Bit))
            ok = false;
    }
    return ok;
}

int32_t ReadArrowsEps(const MString& path, WArrowsParameters& p, MString& picturePath)
{
    // Word 1 of a line is the key, the value starts at word 2. A field whose key is absent keeps
    // its value, and values are stored without ApplyLimits. Both outputs have already changed when
    // the count comes back, so a caller that may reject the file should read into copies.
    return ReadToolEpsMarkers(path, ArrowsMarker, [&](const MTextFile& line) {
        const MString key = ToolEpsText(line, 1);
        if (key == u"PathBitmap")
            picturePath = ToolEpsPath(line, 2);
        else if (key == u"Strings")
            p.Strings = ToolEpsInt(line, 2);
        else if (key == u"Radius")
            p.Radius = ToolEpsReal(line, 2);
        else if (key == u"MinLength")
            p.MinLength = ToolEpsReal(line, 2);
        else if (key == u"MaxLength")
            p.MaxLength = ToolEpsReal(line, 2);
        else if (key == u"MaxRoll")
            p.MaxRoll = ToolEpsReal(line, 2);
        else if (key == u"MaxPitch")
            p.MaxPitch = ToolEpsReal(line, 2);
        else if (key == u"Colour0")
            ToolEpsColour(line, p.Colour[0]);
        else if (key == u"Colour1")
            ToolEpsColour(line, p.Colour[1]);
        else if (key == u"Colour2")
            ToolEpsColour(line, p.Colour[2]);
        else if (key == u"Shape")
            p.Shape = ToolEpsInt(line, 2);
        else if (key == u"Animation")
            p.Animation = ToolEpsInt(line, 2);
    });
}

MString ArrowsSavedText(const MString& showPath, const MString& base, int32_t count)
{
    MString text = MString(u"The following ") + MString::FromInt(count + 1) + u" files have been generated:\n\n";
    text = text + u"1 " + showPath + u"\n";
    for (int32_t i = 0; i < count; ++i) {
        // With 12 arrows the heading says 13 files, the lines run from 1 (the show) to 10 (the
        // ninth arrow), and the dots stand for the rest.
        if (i == 9) {
            text = text + u"...";
            break;
        }
        text = text + MString::FromInt(i + 2) + u" " + NumberedEpsPath(base, i) + u"\n";
    }
    return text;
}

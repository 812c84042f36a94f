/*
 * Builds the text of a whole show in memory with a WShowWriter and saves it in one step at the
 * end. The opening layers come first, then a shaft and a head for each arrow. Lines that are the
 * same for all arrows are prepared before the loop; colour, key times and file name are worked out
 * inside it. Shafts refer to their EPS files by path, so epsBase must be the base those files were
 * saved with.
 */
#include "tools/WArrowsShow.h"

#include "files/ShowLayout.h"
#include "tools/WToolEps.h"

#include <cmath>

namespace {

// 125 / sqrt(2) in single precision: the head's size at scale 1.
constexpr float HeadSize = 88.38835f;

MString Int(int32_t v)
{
    return MString::FromInt(v);
}

MString Real(float v)
{
    return MString::FromFloat(v);
}

int32_t ShowLength(int32_t count, int32_t animation)
{
    switch (animation) {
    case 1:
        return 4000;
    case 2:
        // The last arrow ends at (count + 4) * 100, and the length is a whole number of thousands
        // beyond that. Ten arrows end at 1400 and give 1500 / 1000 + 1 = 2, so 2000; the integer
        // division is intended to drop the remainder.
        return ((count + 5) * 100 / 1000 + 1) * 1000;
    default:
        return 1000;
    }
}

} // namespace

bool WriteArrowsShow(const MString& showPath, const MString& epsBase, int32_t count, const MString& picturePath,
                     float radius, const MColour colours[3], int32_t shape, int32_t animation)
{
    if (count < 1 || (shape != 0 && shape != 1))
        return false;
    const bool square = shape == 0;
    const bool animated = animation == 1 || animation == 2;
    const int32_t length = ShowLength(count, animation);
    const int32_t typeCode = square ? 3 : 0;
    const int32_t headStart = square ? 4 : 64;
    const float profile = square ? float(double(radius) * 0.5) : radius;
    // The head is scaled to the tube's diameter: radius 10 gives 20 / 88.38835, about 0.226.
    // Multiplying back makes offset about 20, so the head is moved by its own scaled size.
    const float scale = (radius + radius) / HeadSize;
    const float offset = scale * HeadSize;
    const MString profileLine = MString(u"PFS\t") + Real(profile) + u" " + Real(profile);
    const MString offsetLine = MString(u"POS\t") + Real(offset) + u" 0 0";
    const MString scaleLine = MString(u"SCA\t") + Real(scale) + u" " + Real(scale) + u" " + Real(scale);
    // Three quarter turns in radians, about 4.712.
    const float quarterTurns = float(3.0 * M_PI / 2.0);

    WShowWriter show;
    // The order and number of these opening layers matter: the PAL numbers written below count on
    // four layers standing before the first shaft.
    show.Head(length);
    show.CameraLayer();
    show.LightLayer();
    show.ContainerLayer(750);
    show.MediaLayer(picturePath, true);

    for (int32_t i = 0; i < count; ++i) {
        const MColour& c = colours[i % 3];
        const MString colourLine = MString(u"COL\t") + Real(float(c.r) / 255.0f) + u" " + Real(float(c.g) / 255.0f)
                                   + u" " + Real(float(c.b) / 255.0f);
        const int32_t start = animation == 2 ? i * 100 : 0;
        // Used only when animated. Asynchronous arrows each last 500 and start 100 apart, so
        // neighbours overlap: the arrow with i = 3 runs from 300 to 800. Synchronous ones all run
        // from 0 to the show's end.
        const int32_t end = animation == 1 ? length : (i + 5) * 100;
        const MString startKey = MString(u"KEY\t") + Int(start);
        const MString endKey = MString(u"KEY\t") + Int(end);

        // The shaft.
        show.Layer(u"Sketch");
        show.Line((MString(u"NAM\t\"Arrow Shaft ") + Int(i + 1) + u"\"").View());
        show.Line(u"FXP\t\"PBR.cfx\"");
        show.Line((MString(u"TP1\t") + Int(typeCode)).View());
        for (const char16_t* line : {u"TP2\t11", u"TP3\t0", u"PHY\t2", u"VIS\tY"})
            show.Line(line);
        show.Line((MString(u"FNA\t\"") + NumberedEpsPath(epsBase, i) + u"\"\t19\t1\t0\tN\t0\tN").View());
        show.Line(startKey.View());
        for (const char16_t* line : {u"POS\t0\t0\t0", u"ROT\t0\t0\t0", u"SCA\t1\t1\t1", u"RAD\t1\t1\t0", u"PRO\t0"})
            show.Line(line);
        show.Line(colourLine.View());
        for (const char16_t* line : {u"COS\t0\t0\t0", u"SPE\t0.8", u"ALP\t0", u"OFF\t0\t0\t0", u"SHE\t0\t0\t0"})
            show.Line(line);
        // Animated shafts grow from nothing to their full profile.
        show.Line(animated ? u"STA\t0 0" : u"STA\t1 0");
        // The temporary MString lives until Line returns, so its view is valid during the call;
        // storing the view in a variable first would leave it dangling.
        show.Line(animated ? MString(u"PFS\t0 0").View() : profileLine.View());
        for (const char16_t* line : {u"TRA\t0", u"TEP\t0\t0", u"TES\t-1\t1", u"SMO\t0", u"SLE\t0", u"GRA\t0",
                                     u"FRI\t1", u"MSP\t1\t1", u"ESP\t0", u"PAL\t3"})
            show.Line(line);
        show.PbrEffectBlock();
        // The second key repeats just the lines that differ from the first, here the shaft's start
        // values and profile. Without animation the first key already holds the final values.
        if (animated) {
            show.Line(endKey.View());
            show.Line(u"STA\t1\t0");
            show.Line(profileLine.View());
        }
        show.EndLayer();

        // The head.
        show.Layer(u"Media");
        show.Line((MString(u"NAM\t\"Arrow Head ") + Int(i + 1) + u"\"").View());
        show.Line(u"FXP\t\"PBR.cfx\"");
        for (const char16_t* line : {u"TP1\t33", u"TP2\t2", u"TP3\t13", u"PHY\t2", u"VIS\tY"})
            show.Line(line);
        show.Line(startKey.View());
        show.Line(offsetLine.View());
        show.Line((MString(u"ROT\t0\t0\t") + Real(quarterTurns)).View());
        show.Line(u"ROC\t0\t0\t0");
        // The position is written twice; an animated head starts at the
        // origin and at scale 0.
        show.Line(animated ? MString(u"POS\t0 0 0").View() : offsetLine.View());
        show.Line(animated ? MString(u"SCA\t0 0 0").View() : scaleLine.View());
        show.Line(colourLine.View());
        for (const char16_t* line :
             {u"COS\t0\t0\t0", u"SPE\t0", u"ALP\t0", u"BEV\t1\t1\t0", u"TRE\t0\t0", u"ORE\t1\t1\t1",
              u"FLE\t0.25\t1\t0", u"FRA\t1\t1", u"FPS\t10", u"RAD\t0.2"})
            show.Line(line);
        show.Line((MString(u"STA\t") + Int(headStart) + u" 30\t0").View());
        for (const char16_t* line : {u"DEC\t0\t0\t0", u"DES\t50", u"XPL\t0\t0", u"MAX\t0\t0", u"VOL\t1", u"MOS\t1",
                                     u"BIA\t0"})
            show.Line(line);
        // This equals the place of the arrow's own shaft, counted from 1: four opening layers,
        // then two layers per arrow. The first head gets 5, the third 9. Another layer before or
        // inside the loop would shift these numbers.
        show.Line((MString(u"PAL\t") + Int(2 * i + 5)).View());
        show.PbrEffectBlock();
        if (animated) {
            show.Line(endKey.View());
            show.Line(offsetLine.View());
            show.Line(scaleLine.View());
        }
        show.EndLayer();
    }
    return SaveToolShow(show.Text(), showPath);
}

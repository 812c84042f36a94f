/*
 * Composes the text of a show file from the tool's choices and saves it. SpaghettiShowText first
 * turns the combo indexes into codes, media paths, a texture scale and key-frame values, then
 * feeds them to a WShowWriter layer by layer, in the order the file is to have. WriteSpaghettiShow
 * checks the shape and hands the finished text to SaveToolShow. The two share no state, so each
 * call depends on its arguments and the program folder alone.
 */
#include "tools/WSpaghettiShow.h"

#include "common/MFolders.h"
#include "files/ShowLayout.h"

namespace {

struct TextureFiles
{
    // A null name means that the texture has no such file; MediaTexture turns it into an empty
    // path.
    const char16_t* texture;
    const char16_t* normalMap;
};

// By the Texture combo's index; 0 and anything outside 1 .. 9: none.
TextureFiles TextureFilesOf(int32_t texture)
{
    // Row n belongs to combo index n, so the rows must stay in the order of SpaghettiTextureNames.
    // Row 0 also answers for an index out of range.
    static const TextureFiles table[] = {
        {nullptr, nullptr},
        {u"Bamboo.png", nullptr},
        {u"Danger.png", nullptr},
        {u"Rope.png", u"Rope_Normalmap.png"},
        {u"Knitting.png", nullptr},
        {u"Mummy.png", nullptr},
        {u"Snake.png", u"Snake_Normalmap.png"},
        {u"Stem.png", nullptr},
        {u"Stripes.png", nullptr},
        {u"Wood.png", u"Wood_Normalmap.png"},
    };
    // The upper bound is the table's last row and must move with it when a texture is added.
    if (texture < 1 || texture > 9)
        return table[0];
    return table[texture];
}

// The file in the program's Media/Textures folder; no name, no path. The
// files are only named: the show's reader opens them.
MString MediaTexture(const char16_t* name)
{
    if (!name)
        return MString();
    return GetProgramFolder() + u"/Media/Textures/" + name;
}

MString Real(float v)
{
    return MString::FromFloat(v);
}

} // namespace

MString SpaghettiShowText(const MString& epsPath, const MString& picturePath, int32_t texture, int32_t particle,
                          float radius, int32_t shape, int32_t animation)
{
    int32_t shapeCode;
    // The file's shape codes do not follow the combo: Flat 0 becomes 1, Square 1 becomes 3 and
    // Round 2 becomes 0. Any other shape leaves here with an empty text, before a writer exists.
    switch (shape) {
    case 0:
        shapeCode = 1;
        break;
    case 1:
        shapeCode = 3;
        break;
    case 2:
        shapeCode = 0;
        break;
    default:
        return MString();
    }
    const bool lightSnake = animation == 4;
    const TextureFiles files = TextureFilesOf(texture);
    // The light snake draws its own gradient: no texture files.
    const MString texturePath = lightSnake ? MString() : MediaTexture(files.texture);
    const MString normalMapPath = lightSnake ? MString() : MediaTexture(files.normalMap);
    // Snake and Stripes. The flag decides the SPE line and, without the light snake, the first EF0
    // value.
    const bool shiny = texture == 6 || texture == 8;
    // The scale starts at a tenth of the radius and the factors multiply. Radius 2 gives 0.2, with
    // Knitting 2, with Stripes 10; the light snake's factor comes on top, so Knitting with it
    // gives 20.
    float textureScale = radius * 0.1f;
    if (texture == 4)
        textureScale *= 10.0f;
    if (texture == 8)
        textureScale *= 50.0f;
    if (lightSnake)
        textureScale *= 10.0f;
    // Used twice: for the head of the show and as the time of the closing key frame, so that the
    // animation ends together with the show.
    const int32_t length = animation >= 1 && animation <= 4 ? 30000 : 1000;
    const char16_t* effect = lightSnake ? u"Gradient.cfx" : u"PBR.cfx";
    // These defaults describe a string that does not change: equal shares and no offset, for which
    // no closing key frame is written. No animation and the light snake both keep them.
    float startShare = 1.0f, endShare = 1.0f, endOffset = 0.0f;
    switch (animation) {
    case 1: // Writer
        startShare = 0.0f;
        break;
    case 2: // Cleaner
        endShare = 0.0f;
        break;
    case 3: // Walker
        startShare = 0.1f;
        endOffset = 0.9f;
        break;
    default:
        break;
    }

    WShowWriter show;
    show.Head(length);
    show.CameraLayer();
    show.LightLayer();
    show.ContainerLayer(250);
    show.MediaLayer(picturePath, false);

    show.Layer(u"Sketch");
    if (lightSnake)
        show.Line(u"LPR\tN\tN\tN\tN\tN\tX\tN\tN\tY");
    show.Key(u"TP1", {MString::FromInt(shapeCode)});
    show.Line(u"TP2\t10");
    show.Line(u"TP3\t0");
    show.Line(u"PHY\t0");
    show.Line(u"VIS\tY");
    // The two map keys are written in every case; without a texture, or with the light snake, they
    // get an empty path.
    show.Key(u"MPA", {WShowWriter::Quoted(texturePath)});
    show.Key(u"MPB", {WShowWriter::Quoted(normalMapPath)});
    show.Key(u"FXP", {WShowWriter::Quoted(effect)});
    // The view points into a temporary string, which lives until the call to Line has returned.
    show.Line((MString(u"FNA\t") + WShowWriter::Quoted(epsPath) + u"\t19\t1\t0\tN\t0\tN").View());
    show.Line(u"KEY\t0");
    show.Line(u"POS\t0\t0\t0");
    show.Line(u"ROT\t0\t0\t0");
    show.Line(u"SCA\t1\t1\t1");
    // The radius goes in twice, with a blank passed as the separator between the two values.
    show.Key(u"PFS", {Real(radius), Real(radius)}, u' ');
    show.Line(u"RAD\t1\t1\t0");
    show.Key(u"PRO", {Real(float(3.14159265358979323846 / 2.0))});
    show.Line(u"COL\t1\t1\t1");
    show.Line(u"COS\t0\t0\t0");
    show.Line(shiny ? u"SPE\t0.8" : u"SPE\t0");
    show.Line(u"ALP\t0");
    show.Line(u"OFF\t0\t0\t0");
    show.Line(u"SHE\t0\t0\t0");
    // The state at time 0: the share, then an offset of 0. The closing key frame repeats this key
    // with the end values in the same order.
    show.Key(u"STA", {Real(startShare), MString(u"0")}, u' ');
    show.Line(u"TRA\t0");
    show.Line(u"TEP\t0\t0");
    show.Key(u"TES", {MString(u"-1"), Real(textureScale)});
    show.Line(u"SMO\t0");
    show.Line(u"SLE\t0");
    show.Line(u"GRA\t0");
    show.Line(u"FRI\t1");
    show.Line(u"MSP\t1\t1");
    show.Line(u"ESP\t0");
    // Only Mummy gets a value other than 0 here.
    show.Line(texture == 5 ? u"BIA\t-2" : u"BIA\t0");
    show.Line(u"PAL\t3");
    // The EF lines belong to the effect chosen above: Gradient.cfx gets EF0 to EF12, PBR.cfx gets
    // EF0 to EF7. A change of effect needs the matching set.
    if (lightSnake) {
        static const char16_t* const gradient[] = {
            u"EF0\t0\t0\t0", u"EF1\t1\t0\t0", u"EF2\t1.570796", u"EF3\t0.2",      u"EF4\t0",
            u"EF5\t1",       u"EF6\t1",       u"EF7\t0.9\t0.9", u"EF8\t1",        u"EF9\t0",
            u"EF10\t0.5",    u"EF11\t1\t1\t1", u"EF12\t0",
        };
        for (const char16_t* line : gradient)
            show.Line(line);
    } else {
        show.Line(shiny ? u"EF0\t0.3 1" : u"EF0\t-1 -1");
        show.Line(u"EF1\t1");
        show.Line(u"EF2\t1");
        show.Line(u"EF3\t0\t0\t0");
        show.Line(u"EF4\t1");
        show.Line(u"EF5\t0.5");
        show.Line(u"EF6\t0.5");
        show.Line(u"EF7\t-1");
    }
    // The animation's closing key frame: only when it changes the share.
    if (startShare != endShare || endOffset != 0.0f) {
        // For the Writer the share is 0 at time 0 and 1 at 30000; the Cleaner runs from 1 to 0
        // over the same time.
        show.Key(u"KEY", {MString::FromInt(length)});
        show.Key(u"STA", {Real(endShare), Real(endOffset)}, u' ');
    }
    // The Sketch layer has to be closed before the Particle layer may begin.
    show.EndLayer();

    // Any other particle index adds no layer, and the text then ends with the Sketch layer.
    if (particle == 1) {
        show.Layer(u"Particle");
        show.Line(u"LPR\tN\tN\tN\tN\tN\tX\tN\tY\tN");
        show.Line(u"TP1\t10");
        show.Line(u"TP2\t11");
        show.Line(u"TP3\t12");
        show.Line(u"PHY\t0");
        show.Line(u"VIS\tY");
        show.Key(u"MPA", {WShowWriter::Quoted(MediaTexture(u"Leaf.png"))});
        // The effect's name without quotes in this layer.
        show.Line(u"FXP\tPBR.cfx");
        show.Line(u"KEY\t0");
        // The emitter stands below and in front of the strings.
        show.Line(u"POS\t0\t-100\t300");
        static const char16_t* const lines[] = {
            u"ARE\t0\t0\t0", u"DIR\t0\t1.5708\t0", u"SPE\t0.01",      u"RSP\t1",       u"SPR\t0\t0\t0",
            u"EMI\t100",     u"MMP\t0\t10000",     u"GRA\t0\t0\t0",   u"LIF\t10",      u"SIZ\t5\t0\t0",
            u"EFS\t1",       u"CO1\t1\t1\t1",      u"CO2\t0.8 0.8 0.8", u"COS\t0\t0\t0", u"SCL\t0",
            u"GLW\t1",       u"ALP\t0",            u"CHA\t0",         u"LCO\t0\t0\t1", u"LCT\t1",
            u"LNO\t0\t1\t0", u"LNT\t1",            u"MRO\t0\t0\t0",   u"ROT\t0\t0\t0", u"TRA\t0",
            u"DEN\t5",       u"GRI\t0\t0\t0",      u"MDI\t0",         u"VAR\t0.3",     u"TUR\t0",
            u"WFP\t0\t0\t0", u"WFR\t1.5708\t0\t0", u"WFS\t-1",        u"FLO\t-2000",   u"DAM\t0.8",
            u"TAR\t0",       u"ANI\t1\t0\t0",      u"ANS\t1\t0",      u"BIA\t0",       u"PAL\t5",
            u"EF0\t-1 -1",   u"EF1\t1",            u"EF2\t1",         u"EF3\t0\t0\t0", u"EF4\t1",
            u"EF5\t0.5",     u"EF6\t0.5",          u"EF7\t-1",
        };
        for (const char16_t* line : lines)
            show.Line(line);
        // The last layer of the file: no blank line after it.
    }
    return show.Text();
}

bool WriteSpaghettiShow(const MString& showPath, const MString& epsPath, const MString& picturePath, int32_t texture,
                        int32_t particle, float radius, int32_t shape, int32_t animation)
{
    // Tested before the text is made: SpaghettiShowText answers a wrong shape with an empty text,
    // which would otherwise go on to the save.
    if (shape < 0 || shape > 2)
        return false;
    return SaveToolShow(SpaghettiShowText(epsPath, picturePath, texture, particle, radius, shape, animation),
                        showPath);
}

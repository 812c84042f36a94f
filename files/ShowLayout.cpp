/*
 * Builds a show as one growing UTF-16 string, to which calls only append, so the order of calls is
 * the order in the file. The head goes first, then the layers, each opened by its LAY line and
 * closed by a blank one. Fixed lines come from literal tables, and values that vary pass through
 * the key writer. Saving hands over the accumulated text without clearing it; the free functions
 * at the end choose an encoding from finished text instead of taking one.
 */
#include "files/ShowLayout.h"

void WShowWriter::Head(int32_t length)
{
    Line(u"Glimmerquay Show 4 7");
    Key(u"LEN", {Whole(length)});
    Line(u"SIZ\t1920\t1080");
    Line(u"PAR\t1");
    Line(u"BGC\t-1 -1 -1");
    Line(u"");
}

void WShowWriter::Layer(std::u16string_view kind)
{
    text_ += u"LAY\t";
    Line(kind);
}

void WShowWriter::Line(std::u16string_view line)
{
    text_ += line;
    text_ += u"\r\n";
}

// The TAB after the key is fixed; separator goes only between values. An empty list still gives
// the key, its TAB and the line end.
void WShowWriter::Key(std::u16string_view key, std::initializer_list<MString> values, char16_t separator)
{
    text_ += key;
    text_ += u'\t';
    bool first = true;
    for (const MString& v : values) {
        if (!first)
            text_ += separator;
        text_ += v.View();
        first = false;
    }
    text_ += u"\r\n";
}

void WShowWriter::CameraLayer()
{
    // Row order is output order, and the TABs and blanks inside each literal reach the file
    // unchanged.
    static const char16_t* const lines[] = {
        u"LAY\tCamera", u"TP1\t0",       u"TP2\t0",         u"TP3\t0",       u"PHY\t0",       u"VIS\tY",
        u"KEY\t0",      u"POS\t0\t0\t0", u"ROT\t0\t0\t0",   u"FOV\t1.047198", u"SIZ\t250",    u"DRC\t0\t0\t0",
        u"TAR\t0",      u"BRI\t1",       u"GAM\t1",         u"KLE\t1\t1\t1", u"COL\t1",       u"FOR\t0\t0",
        u"FOC\t0\t0\t0", u"GWI\t1",      u"GWR\t50",        u"GCO\t1\t1\t1", u"FAS\t0",       u"FAC\t0\t0\t0",
        u"ACA\t1",      u"PUD\t0",       u"PAL\t0",
    };
    for (const char16_t* l : lines)
        Line(l);
    EndLayer();
}

void WShowWriter::LightLayer()
{
    static const char16_t* const lines[] = {
        u"LAY\tLight",        u"TP1\t1",          u"TP2\t0",          u"TP3\t3",      u"PHY\t0",
        u"VIS\tY",            u"KEY\t0",          u"POS\t-200 200 -200", u"DIR\t-200 200 -700",
        u"COL\t1\t1\t1",      u"COS\t0\t0\t0",    u"INT\t1",          u"BEA\t0",      u"BER\t500",
        u"BEC\t0.5\t0.5\t0.5", u"SHA\t0.2",       u"SSO\t1\t1",       u"SMQ\t0.5\t0.5", u"SPP\t-25",
        u"FLS\t100",          u"FLC\t1\t1\t1",    u"PAL\t0",
    };
    for (const char16_t* l : lines)
        Line(l);
    EndLayer();
}

void WShowWriter::ContainerLayer(int32_t depth)
{
    Layer(u"Container");
    Line(u"PHY\t0");
    Line(u"VIS\tY");
    Line(u"KEY\t0");
    // A depth of 250 gives "POS", then 0, 0 and 250, each after a TAB.
    Key(u"POS", {Whole(0), Whole(0), Whole(depth)});
    Line(u"ROT\t0\t0\t0");
    Line(u"ROC\t0\t0\t0");
    Line(u"SCA\t1\t1\t1");
    Line(u"ALP\t0");
    Line(u"JOI\t0");
    Line(u"PAR\t0");
    EndLayer();
}

void WShowWriter::MediaLayer(const MString& picturePath, bool withPbrEffect)
{
    Layer(u"Media");
    Line(u"TP1\t0");
    Line(u"TP2\t2");
    Line(u"TP3\t0");
    Line(u"PHY\t0");
    Line(u"VIS\tY");
    Key(u"MPA", {Quoted(picturePath)});
    // The effect's file line has to be written here to stand between the picture path and the
    // fixed lines; its parameters follow only after those.
    if (withPbrEffect)
        Key(u"FXP", {Quoted(u"PBR.cfx")});
    static const char16_t* const lines[] = {
        u"KEY\t0",       u"POS\t0\t0\t0", u"ROT\t0\t0\t0", u"ROC\t0\t0\t0",   u"SCA\t1\t1\t1",
        u"COL\t1\t1\t1", u"COS\t0\t0\t0", u"SPE\t0",       u"ALP\t0",         u"BEV\t1\t1\t0",
        u"TRE\t0\t0",    u"ORE\t1\t1\t1", u"FLE\t0.25\t1\t0", u"FRA\t1\t1",   u"FPS\t10",
        u"RAD\t0.2",     u"STA\t12\t30\t0", u"DEC\t0\t0\t0", u"DES\t50",      u"XPL\t0\t0",
        u"MAX\t0\t0",    u"VOL\t1",       u"MOS\t1",       u"BIA\t-1",        u"PAL\t3",
    };
    for (const char16_t* l : lines)
        Line(l);
    // Must precede EndLayer, since the blank line would otherwise close the layer before its
    // effect parameters.
    if (withPbrEffect)
        PbrEffectBlock();
    EndLayer();
}

void WShowWriter::PbrEffectBlock()
{
    Line(u"EF0\t0.3 1");
    Line(u"EF1\t1");
    Line(u"EF2\t1");
    Line(u"EF3\t0\t0\t0");
    Line(u"EF4\t1");
    Line(u"EF5\t0.5");
    Line(u"EF6\t0.5");
    Line(u"EF7\t-1");
}

MString WShowWriter::Quoted(const MString& text)
{
    return MString(u"\"") + text + u"\"";
}

bool WShowWriter::Save(const MString& path, TextEncoding encoding) const
{
    return SaveTextFile(Text(), path, encoding);
}

TextEncoding ToolShowEncoding(const MString& text)
{
    // The test is >= 0 because a hit at index 0, the very first character, already needs UTF-16LE.
    return FindUnencodable(text, Encoding8Bit) >= 0 ? EncodingUtf16LE : Encoding8Bit;
}

bool SaveToolShow(const MString& text, const MString& path)
{
    // The encoding is chosen from the same complete text that is written, so a character anywhere
    // in it counts.
    return SaveTextFile(text, path, ToolShowEncoding(text));
}

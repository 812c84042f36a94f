#pragma once
// The text layout of the titling product's show files: the identification
// and head lines, key lines, layer blocks, and the four layers that open every
// generator-tool show. The writers build the whole file here line by line and
// hand it to SaveTextFile once; every line, blank ones included, ends CR LF.
//
// Separators are part of the format as written: some key lines separate their
// values by TABs, others by single blanks, and nothing here normalises them.

#include "common/MString.h"
#include "common/MTextFile.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class WShowWriter
{
public:
    // "Glimmerquay Show 4 7", the four head lines with the show's length, and
    // the blank line before the layers.
    void Head(int32_t length);
    // "LAY\t" + kind: opens a layer.
    void Layer(std::u16string_view kind);
    // The blank line that closes a layer.
    void EndLayer() { Line(u""); }
    // One line as given, then CR LF.
    void Line(std::u16string_view line);
    // key, one TAB, the values separated by separator (TAB or blank), CR LF.
    void Key(std::u16string_view key, std::initializer_list<MString> values, char16_t separator = u'\t');

    // The fixed opening layers, each closed by its blank line.
    void CameraLayer();
    void LightLayer();
    // depth goes into the position line "POS\t0\t0\t" + depth.
    void ContainerLayer(int32_t depth);
    // The picture's Media layer; withPbrEffect adds the effect file line and
    // the effect-parameter block (the Arrows show).
    void MediaLayer(const MString& picturePath, bool withPbrEffect);
    // The eight "EF" lines of the PBR.cfx effect.
    void PbrEffectBlock();

    // A text value: between two double quotes, as it is (no escaping).
    static MString Quoted(const MString& text);
    // A computed real and a computed whole number.
    static MString Real(float value) { return MString::FromFloat(value); }
    static MString Whole(int32_t value) { return MString::FromInt(value); }

    MString Text() const { return MString(text_.c_str()); }
    // The whole text into path (SaveTextFile: atomic, nothing on failure).
    bool Save(const MString& path, TextEncoding encoding) const;

private:
    std::u16string text_;
};

// The encoding of a generator tool's show: the 8-bit text the titling
// product has always read from the tools, byte for byte, unless the show
// holds a character beyond Latin-1 (a path in a Cyrillic, Greek or CJK
// folder). Such a show is written as UTF-16LE with its byte-order mark, the
// form the product reads its template shows in, instead of not at all.
TextEncoding ToolShowEncoding(const MString& text);
// SaveTextFile of a tool show in that encoding.
bool SaveToolShow(const MString& text, const MString& path);

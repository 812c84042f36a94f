/*
 * Holds one extension list and one open-dialog filter per media kind, in arrays the whole program
 * shares without a lock. InitMediaFileKinds empties and refills the lists, passing each extension
 * through AddMediaExtension, and BuildMediaFileFilters then turns the lists into filter text. That
 * order matters: an extension added later stays out of the filters until they are built again.
 */
#include "common/MediaKinds.h"

#include "common/pictures/MWicCodec.h"

#include <QChar>

MVector<MString> MediaKindExtensions[MediaKindCount];
MVector<char16_t> MediaKindFilters[MediaKindCount];

namespace {

// Indexed by the MediaKind value, so the order must follow the enum. The array has a fixed size: a
// name left out shifts the later ones and leaves a null at the end instead of failing to compile.
const char16_t* const KindNames[MediaKindCount] = {
    u"Text files",
    u"Glimmerquay show files",
    u"Glimmerquay playlists",
    u"Glimmerquay presets",
    u"Glimmerquay colour fonts",
    u"Glimmerquay uncompiled effects",
    u"Glimmerquay effects",
    u"Cube map files",
    u"(Animated) GIF files",
    u"Video files",
    u"Vector files",
    u"Audio files",
    u"XML files",
    u"3D model files",
    u"Picture files",
    u"Server scripts",
    u"Webcams",
    u"QR code",
    u"Dynamic colour maps",
    u"Dynamic cube maps",
    u"Dynamic glow maps",
    u"Previous frame",
    u"Picture and video files",
};

bool Contains(const MVector<MString>& list, const MString& ext)
{
    for (const MString& e : list)
        if (e == ext)
            return true;
    return false;
}

void AddFixed(int kind, std::initializer_list<const char16_t*> extensions)
{
    for (const char16_t* e : extensions)
        AddMediaExtension(kind, e);
}

// Writes one filter, or only counts its units when out is null.
int WriteFilter(const MString& name, const MVector<MString>& list, char16_t* out)
{
    // Counts units whether or not out is given, so the measuring and the writing pass run the same
    // code and arrive at the same length.
    int n = 0;
    auto put = [&](std::u16string_view text) {
        for (char16_t c : text) {
            if (out)
                out[n] = c;
            ++n;
        }
    };
    auto end = [&]() {
        if (out)
            out[n] = 0;
        ++n;
    };
    // A lone extension is shown in the description itself: kind 0 gives "Text files (*.TXT)", 0,
    // "*.TXT;", 0 and the closing 0, 27 units in all.
    if (list.Count() == 1) {
        put(name.View());
        put(u" (*.");
        put(list[0].View());
        put(u")");
        end();
        put(u"*.");
        put(list[0].View());
        put(u";");
        end();
    } else {
        // Several extensions give one entry that matches them all, then one entry each. GLB and
        // STL would give "*.GLB;*.STL;" under the "All" name, then "*.GLB" with "*.GLB;" and
        // "*.STL" with "*.STL;".
        put(u"All ");
        put(name.View());
        end();
        for (const MString& e : list) {
            put(u"*.");
            put(e.View());
            put(u";");
        }
        end();
        for (const MString& e : list) {
            put(u"*.");
            put(e.View());
            end();
            put(u"*.");
            put(e.View());
            put(u";");
            end();
        }
    }
    // The extra 0 after the last pair's own 0 marks the end of the list.
    end();
    return n;
}

} // namespace

MString MediaKindName(int kind)
{
    if (kind < 0 || kind >= MediaKindCount)
        return u"?";
    return KindNames[kind];
}

void AddMediaExtension(int kind, MString ext)
{
    if (kind < 0 || kind >= MediaKindCount)
        return;
    std::u16string upper(ext.View());
    for (char16_t& c : upper)
        c = char16_t(QChar::toUpper(c));
    ext = MString(upper.c_str());
    // Returning here keeps EPS out of the combined kind as well, since that is reached only
    // further down.
    if (kind == MediaPicture && ext == u"EPS")
        return;
    MVector<MString>& list = MediaKindExtensions[kind];
    // Compared after upper-casing, so "png" and "PNG" count as one. New entries go at the end;
    // sorting is left to InitMediaFileKinds.
    if (!Contains(list, ext)) {
        const int n = list.Count();
        if (list.SetSize(n + 1))
            list[n] = ext;
    }
    // The call recurses once at most, because the combined kind is neither video nor picture. GIF
    // arrives from both kinds and is listed there once.
    if (kind == MediaVideo || kind == MediaPicture)
        AddMediaExtension(MediaPictureAndVideo, ext);
}

bool InitMediaFileKinds()
{
    return InitMediaFileKinds(ListWicDecoderExtensions());
}

bool InitMediaFileKinds(const MString& decoderExtensions)
{
    // Without this a second call would keep extensions of decoders that are no longer reported.
    for (MVector<MString>& list : MediaKindExtensions)
        list.SetSize(0);

    AddFixed(MediaText, {u"TXT"});
    AddFixed(MediaShow, {u"GQ"});
    AddFixed(MediaPlaylist, {u"GQPL"});
    AddFixed(MediaPreset, {u"GQP"});
    AddFixed(MediaColourFont, {u"GQF"});
    AddFixed(MediaUncompiledEffect, {u"GQFX"});
    AddFixed(MediaEffect, {u"CFX"});
    AddFixed(MediaCubeMap, {u"DDS"});
    AddFixed(MediaGif, {u"GIF"});
    AddFixed(MediaVideo, {u"ASF", u"AVI", u"MPG", u"MPEG", u"VOB", u"QT", u"WMV", u"MOV", u"FLV", u"3GP",
                          u"OGG", u"OGM", u"OGV", u"OGA", u"MP4", u"DIVX", u"GIF", u"WEBM", u"MKV", u"MKA",
                          u"M4V", u"HDMOV", u"TS", u"M2TS", u"M2T", u"MTS", u"BDMV", u"MPLS"});
    AddFixed(MediaVector, {u"EPS"});
    AddFixed(MediaAudio, {u"MP3", u"WAV", u"MID", u"WMA", u"M4A", u"AAC", u"OPUS"});
    AddFixed(MediaXml, {u"XML"});
    AddFixed(MediaModel, {u"OBJ", u"X", u"GLB", u"STL"});
    // The webcam to previous-frame kinds (16 to 21) get no extensions here, so their filters come
    // out empty. The combined kind is filled through the video and picture calls.
    AddFixed(MediaServerScript, {u"HTML", u"HTM", u"PHP", u"JSP", u"ASP", u"ASPX"});

    // Added whatever the decoders report; a repeat in their text is dropped as a duplicate.
    AddFixed(MediaPicture, {u"TGA", u"DDS"});
    if (!decoderExtensions.IsEmpty()) {
        // Runs of digits and letters are extensions; dots, commas and line
        // ends separate them.
        std::u16string run;
        std::u16string text(decoderExtensions.View());
        // A run is stored only when a separator follows it, so this line end flushes the last one:
        // ".jpeg,.jpg" gives JPEG and then JPG.
        text.push_back(u'\n');
        for (char16_t c : text) {
            char16_t u = char16_t(QChar::toUpper(c));
            if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z')) {
                run.push_back(u);
            } else if (!run.empty()) {
                AddMediaExtension(MediaPicture, MString(run.c_str()));
                run.clear();
            }
        }
    } else {
        AddFixed(MediaPicture, {u"BMP", u"GIF", u"JPEG", u"JPE", u"JPG", u"PNG", u"TIF", u"TIFF"});
    }

    // Sorted once all kinds are filled. The bounds are first and last index, and lists of fewer
    // than two entries are skipped.
    for (MVector<MString>& list : MediaKindExtensions)
        if (list.Count() > 1)
            list.Sort(0, list.Count() - 1);
    return true;
}

MString ListWicDecoderExtensions()
{
    // What the picture code can decode: Qt's readers, giflib and libheif.
    return MWicCodec::DecoderExtensions();
}

bool BuildMediaFileFilters()
{
    bool ok = true;
    for (int kind = 0; kind < MediaKindCount; ++kind) {
        MVector<char16_t>& filter = MediaKindFilters[kind];
        const MVector<MString>& list = MediaKindExtensions[kind];
        // Emptied rather than skipped, so no filter from an earlier build remains.
        if (list.Count() == 0) {
            filter.SetSize(0);
            continue;
        }
        const MString name = MediaKindName(kind);
        const int measured = WriteFilter(name, list, nullptr);
        if (!filter.SetSize(measured, false)) {
            ok = false;
            continue;
        }
        // The buffer has exactly the measured size, so both passes need the same name and list.
        if (WriteFilter(name, list, filter.Data()) != measured)
            ok = false;
    }
    return ok;
}

std::u16string MediaKindFilterText(int kind)
{
    if (kind < 0 || kind >= MediaKindCount)
        return std::u16string();
    // The length is passed along because the text contains 0 units; a plain pointer would stop
    // after the first description.
    const MVector<char16_t>& f = MediaKindFilters[kind];
    return std::u16string(f.Data(), size_t(f.Count()));
}

bool WildcardListIsWellFormed(const MString& list)
{
    int stars = 0, dots = 0, semicolons = 0;
    for (char16_t c : list.View()) {
        if (c == u'*')
            ++stars;
        else if (c == u'.')
            ++dots;
        else if (c == u';')
            ++semicolons;
        else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    // The two equalities tie all three counts together, so testing the stars alone also rejects an
    // empty list.
    return stars > 0 && stars == dots && dots == semicolons;
}

MString GetMediaWildcards()
{
    // A fixed list, independent of the kinds' lists. Its last pattern has no extension but still
    // adds one star, dot and semicolon, so the counts agree.
    const MString list(u"*.GQ;*.GQPL;*.GQF;*.BMP;*.JPG;*.JPEG;*.JPE;*.PNG;*.TGA;*.DDS;*.DIB;*.GIF;*.ASF;*.AVI;"
                       u"*.MPG;*.MPEG;*.QT;*.WMV;*.MOV;*.3GP;*.WEBM;*.OGG;*.MP3;*.MP4;*.DIVX;*.WAV;*.EPS;*.GLB;"
                       u"*.OBJ;*.MTL;*.STL;*.X;*.XML;*.PHP;*.JSP;*.ASP;*.ASPX;*.RSS;*.ATOM;*.GNE;*.HTML;*.HTM;*.;");
    return WildcardListIsWellFormed(list) ? list : MString();
}

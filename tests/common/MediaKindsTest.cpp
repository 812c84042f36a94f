/*
 * Verifies the tables that give each kind of media file its name, extension list and filter text.
 * InitMediaFileKinds fills the extension lists from a text of picture decoder extensions, and
 * BuildMediaFileFilters turns those lists into filters, so it has to run second. Lists and filters
 * are shared by the tests, which is why those that read them start with a new build. The helpers
 * Joined and Entries flatten a list or split a filter so that it can be compared at once.
 */
#include "common/MediaKinds.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(int kind)
{
    std::string s;
    for (const MString& e : MediaKindExtensions[kind]) {
        if (!s.empty())
            s += ' ';
        s += e.ToUtf8();
    }
    return s;
}

// The filter's units between its 0 units, the final empty entry included.
std::vector<std::u16string> Entries(int kind)
{
    // Each 0 unit closes an entry, so a, 0, b, 0, 0 gives a, b and an empty entry. A filter
    // without units gives no entries at all, so front() may be called on the result only when the
    // filter is not empty.
    std::vector<std::u16string> out;
    std::u16string text = MediaKindFilterText(kind);
    std::u16string entry;
    for (char16_t c : text) {
        if (c == 0) {
            out.push_back(entry);
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    EXPECT_TRUE(entry.empty()) << "filter of kind " << kind << " does not end with a 0 unit";
    return out;
}

// A row holds a kind number as text and its joined list. Kinds 14 and 22 are absent because their
// pictures depend on the decoders.
const char* const FixedKinds[][2] = {
    {"0", "TXT"},
    {"1", "GQ"},
    {"2", "GQPL"},
    {"3", "GQP"},
    {"4", "GQF"},
    {"5", "GQFX"},
    {"6", "CFX"},
    {"7", "DDS"},
    {"8", "GIF"},
    {"9", "3GP ASF AVI BDMV DIVX FLV GIF HDMOV M2T M2TS M4V MKA MKV MOV MP4 MPEG MPG MPLS MTS OGA OGG OGM OGV QT TS "
          "VOB WEBM WMV"},
    {"10", "EPS"},
    {"11", "AAC M4A MID MP3 OPUS WAV WMA"},
    {"12", "XML"},
    {"13", "GLB OBJ STL X"},
    {"15", "ASP ASPX HTM HTML JSP PHP"},
    {"16", ""},
    {"17", ""},
    {"18", ""},
    {"19", ""},
    {"20", ""},
    {"21", ""},
};

// Same list as row 9 of FixedKinds; a change to one needs the other.
const char* const VideoList = "3GP ASF AVI BDMV DIVX FLV GIF HDMOV M2T M2TS M4V MKA MKV MOV MP4 MPEG MPG MPLS MTS OGA OGG "
                              "OGM OGV QT TS VOB WEBM WMV";

} // namespace

TEST(MediaKinds, Names)
{
    const char* const names[MediaKindCount] = {
        "Text files", "Glimmerquay show files", "Glimmerquay playlists", "Glimmerquay presets",
        "Glimmerquay colour fonts", "Glimmerquay uncompiled effects", "Glimmerquay effects", "Cube map files",
        "(Animated) GIF files", "Video files", "Vector files", "Audio files", "XML files", "3D model files",
        "Picture files", "Server scripts", "Webcams", "QR code", "Dynamic colour maps", "Dynamic cube maps",
        "Dynamic glow maps", "Previous frame", "Picture and video files",
    };
    for (int k = 0; k < MediaKindCount; ++k)
        EXPECT_EQ(MediaKindName(k).ToUtf8(), names[k]) << k;
    EXPECT_EQ(MediaKindName(23).ToUtf8(), "?");
    EXPECT_EQ(MediaKindName(-1).ToUtf8(), "?");
}

TEST(MediaKinds, FixedListsAfterBuilding)
{
    // The second pass rebuilds over the first, so a build that only appended would show doubled
    // extensions.
    for (const MString& decoders : {MString(), MString(u".png\n")}) {
        ASSERT_TRUE(InitMediaFileKinds(decoders));
        for (const auto& row : FixedKinds)
            EXPECT_EQ(Joined(std::stoi(row[0])), row[1]) << "kind " << row[0];
    }
}

// Extensions may be parted by a comma, a semicolon, a line end or just the next dot, as in
// .heic.heif; blank lines are skipped. The result is upper case and sorted, and DDS and TGA are in
// it though no decoder here names them.
TEST(MediaKinds, PictureKindFromTheDecoders)
{
    // A decoder that also claims .gif and .eps: GIF stays once, EPS never
    // becomes a picture.
    ASSERT_TRUE(InitMediaFileKinds(u".bmp,.dib,.rle\n.jpeg,.jpe,.jpg,.jfif,.exif\n\n.gif\n.Tiff;.tif\n.eps\n.heic.heif\n"));
    EXPECT_EQ(Joined(MediaPicture), "BMP DDS DIB EXIF GIF HEIC HEIF JFIF JPE JPEG JPG RLE TGA TIF TIFF");
    EXPECT_EQ(Joined(MediaPictureAndVideo),
              "3GP ASF AVI BDMV BMP DDS DIB DIVX EXIF FLV GIF HDMOV HEIC HEIF JFIF JPE JPEG JPG M2T M2TS M4V MKA MKV "
              "MOV MP4 MPEG MPG MPLS MTS OGA OGG OGM OGV QT RLE TGA TIF TIFF TS VOB WEBM WMV");
    EXPECT_EQ(Joined(MediaVector), "EPS");
    EXPECT_EQ(Joined(MediaVideo), VideoList);
}

TEST(MediaKinds, PictureKindFallsBackWithoutDecoders)
{
    ASSERT_TRUE(InitMediaFileKinds(MString()));
    EXPECT_EQ(Joined(MediaPicture), "BMP DDS GIF JPE JPEG JPG PNG TGA TIF TIFF");
    EXPECT_EQ(Joined(MediaPictureAndVideo),
              "3GP ASF AVI BDMV BMP DDS DIVX FLV GIF HDMOV JPE JPEG JPG M2T M2TS M4V MKA MKV MOV MP4 MPEG MPG MPLS MTS "
              "OGA OGG OGM OGV PNG QT TGA TIF TIFF TS VOB WEBM WMV");
}

TEST(MediaKinds, InstalledDecodersAreListed)
{
    MString list = ListWicDecoderExtensions();
    ASSERT_FALSE(list.IsEmpty());
    ASSERT_TRUE(InitMediaFileKinds());
    // The blanks at both ends let an extension be found as a whole word even in first or last
    // place.
    std::string pictures = " " + Joined(MediaPicture) + " ";
    for (const char* e : {" PNG ", " JPG ", " BMP ", " GIF ", " TGA ", " DDS "})
        EXPECT_NE(pictures.find(e), std::string::npos) << e;
    EXPECT_EQ(pictures.find(" EPS "), std::string::npos);
}

TEST(MediaKinds, AddMediaExtensionUpperCasesAndAddsOnce)
{
    ASSERT_TRUE(InitMediaFileKinds(MString()));
    AddMediaExtension(MediaAudio, u"flac");
    AddMediaExtension(MediaAudio, u"FLAC");
    AddMediaExtension(MediaPicture, u"eps");
    AddMediaExtension(MediaVideo, u"m2v");
    AddMediaExtension(MediaVideo, u"M2V");
    AddMediaExtension(MediaKindCount, u"XYZ");
    // FLAC stands after WMA: a late addition goes to the end, without sorting.
    EXPECT_EQ(Joined(MediaAudio), "AAC M4A MID MP3 OPUS WAV WMA FLAC");
    std::string both = Joined(MediaPictureAndVideo);
    EXPECT_EQ(both.find("EPS"), std::string::npos);
    // Equal positions mean one occurrence at most, but also hold when there is none, so the next
    // check is needed.
    EXPECT_EQ(both.find("M2V"), both.rfind("M2V"));
    EXPECT_NE(both.find("M2V"), std::string::npos);
}

TEST(MediaKinds, FiltersUnitByUnit)
{
    ASSERT_TRUE(InitMediaFileKinds(MString()));
    ASSERT_TRUE(BuildMediaFileFilters());

    // Entries come in pairs of label and pattern: first one for all extensions, then one for each,
    // then the closing empty entry.
    const std::vector<std::u16string> audio = {
        u"All Audio files", u"*.AAC;*.M4A;*.MID;*.MP3;*.OPUS;*.WAV;*.WMA;",
        u"*.AAC", u"*.AAC;", u"*.M4A", u"*.M4A;", u"*.MID", u"*.MID;", u"*.MP3", u"*.MP3;",
        u"*.OPUS", u"*.OPUS;", u"*.WAV", u"*.WAV;", u"*.WMA", u"*.WMA;", u"",
    };
    EXPECT_EQ(Entries(MediaAudio), audio);
    const std::vector<std::u16string> vector = {u"Vector files (*.EPS)", u"*.EPS;", u""};
    EXPECT_EQ(Entries(MediaVector), vector);
    EXPECT_EQ(Entries(MediaPicture).front(), u"All Picture files");
    for (int k = MediaWebcam; k <= MediaPreviousFrame; ++k)
        EXPECT_TRUE(MediaKindFilterText(k).empty()) << k;
}

TEST(MediaKinds, FilterThatCannotBeSizedFailsTheBuildButNotTheOthers)
{
    ASSERT_TRUE(InitMediaFileKinds(MString()));
    // Filters of the right size already are not sized again.
    for (MVector<char16_t>& f : MediaKindFilters)
        f.SetSize(0);
    // Hits the first filter to be sized, that of MediaText; the later ones must still be built.
    MMemory::FailAfter(0);
    bool built = BuildMediaFileFilters();
    // Switched off before the checks so that an unused failure cannot strike a later allocation.
    MMemory::FailAfter(-1);
    EXPECT_FALSE(built);
    EXPECT_TRUE(MediaKindFilterText(MediaText).empty());
    EXPECT_EQ(Entries(MediaVector).front(), u"Vector files (*.EPS)");
    EXPECT_EQ(FakePlatform::Get().DebugText(), "MVector: out of memory exception\n");
}

TEST(MediaKinds, Wildcards)
{
    MString w = GetMediaWildcards();
    ASSERT_FALSE(w.IsEmpty());
    EXPECT_EQ(w.ToUtf8().substr(0, 21), "*.GQ;*.GQPL;*.GQF;*.B");
    EXPECT_EQ(w.ToUtf8().substr(w.Length() - 16), "*.HTML;*.HTM;*.;");

    // A well-formed list is one or more of *. plus capitals or digits, possibly none, plus a
    // semicolon, with nothing between.
    const struct
    {
        const char16_t* list;
        bool ok;
    } cases[] = {
        {u"*.GQ;*.X;*.;", true},
        {u"*.3GP;", true},
        {u"", false},
        {u"*.gq;", false},
        {u"*.GQ;*GQ;", false},
        {u"*.GQ;*.X", false},
        {u"*.GQ; *.X;", false},
        {u"*.G-Q;", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardListIsWellFormed(c.list), c.ok) << MString(c.list).ToUtf8();
}

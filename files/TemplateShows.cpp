/*
 * Turns template texts into finished .gq files, one for each show flagged in the settings.
 * WriteTemplateShows drives the work: it takes the template and output names from the Shows table,
 * loads the text, lets WriteTrackStructure fill the shared record, replaces the bracketed
 * placeholders from that record and the settings, and may append tree model layers to a ride show
 * before saving. The record has to be filled first, because length, base level and tree placements
 * are read from it. The sketch is sampled once, on first need, and the random generator is seeded
 * once and runs on from show to show.
 */
#include "files/TemplateShows.h"

#include "common/MFolders.h"
#include "common/MRandom.h"
#include "common/MTextFile.h"
#include "common/Platform.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// The order is part of the settings' meaning: TreeModelPath looks up TreeType - 1 here and uses
// the name as the model's file name.
const MString TreeNames[TreeNameCount] = {u"Beech", u"Elm", u"Fir", u"Juniper", u"Oak", u"Palm", u"Spruce"};

namespace {

constexpr int ShowTypeCount = 9;

struct ShowNames
{
    const char16_t* templateFile;
    const char16_t* suffix;
};

// Rows stand in the order of ShowType, which indexes this table directly; a new show needs its
// row, its enum value and ShowTypeCount changed together.
const ShowNames Shows[ShowTypeCount] = {
    {u"SpinningLogo.gq", u"_SpinningLogo.gq"},
    {u"HandwrittenText.gq", u"_HandwrittenText.gq"},
    {u"Rollercoaster1stPerson.gq", u"_Rollercoaster1stPerson.gq"},
    {u"Rollercoaster3rdPerson.gq", u"_Rollercoaster3rdPerson.gq"},
    {u"Road1stPerson.gq", u"_Road1stPerson.gq"},
    {u"Road3rdPerson.gq", u"_Road3rdPerson.gq"},
    {u"Bob1stPerson.gq", u"_Bob1stPerson.gq"},
    {u"Bob3rdPerson.gq", u"_Bob3rdPerson.gq"},
    {u"Tunnel.gq", u"_Tunnel.gq"},
};

MString MediaFolder(const char16_t* name)
{
    return GetProgramFolder() + "/Media/" + name + "/";
}

// An existing file: a directory or a path whose attributes cannot be read is none.
bool IsExistingFile(const MString& path)
{
    if (path.IsEmpty())
        return false;
    // With an error code passed in, a path that cannot be examined gives false instead of an
    // exception.
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(path.ToUtf8()), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// The path without its extension and the '.' before it.
MString BaseOfPath(const MString& path)
{
    MString base = path;
    base.SetExtension(u"gq");
    return MString(base.CStr(), base.Length() - 4);
}

MString Quoted(const MString& text)
{
    return MString(u"\"") + text + u"\"";
}

MString FromInt64(int64_t value)
{
    // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room;
    // it writes no terminator, hence the length taken from end.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return MString::FromUtf8(std::string_view(digits, size_t(end - digits)));
}

// "[LEN]": the show's length on the titling product's time scale.
MString LengthValue(float length)
{
    // Truncating before the factor 1000 leaves whole thousands: a length of 510 gives 15.3, then
    // 15, then 15000, and anything below about 33 gives 0.
    const float scaled = std::trunc(length * 0.03f);
    // Written as a negated comparison so that NaN also ends up as 0; below the limit, the product
    // with 1000 still fits an int64_t.
    if (!(std::fabs(scaled) < 9.0e15f))
        return MString::FromInt(0);
    return FromInt64(int64_t(scaled) * 1000);
}

// "[VVV]": one V per 3.313518 units of track, 1 to 1000 of them.
MString VeeValue(float length)
{
    const float n = std::ceil(length / 3.313518f);
    // The bounds are tested on the float, since converting NaN or a huge value to int is
    // undefined; NaN counts as 1. A length of 10 gives 3.02, rounded up to 4.
    const int count = !(n >= 1.0f) ? 1 : n >= 1000.0f ? 1000 : int(n);
    return MString(std::u16string(size_t(count), u'V').c_str());
}

// Lines that begin with "LAY" and a TAB: every position at the start of the
// text or right after a CR or LF starts a line.
int32_t CountLayerLines(const MString& text)
{
    const std::u16string_view view = text.View();
    int32_t n = 0;
    for (size_t at = view.find(u"LAY\t"); at != std::u16string_view::npos; at = view.find(u"LAY\t", at + 1))
        if (at == 0 || view[at - 1] == u'\r' || view[at - 1] == u'\n')
            ++n;
    return n;
}

void AppendTreeLayers(MString& text, const WTrackStructure& record, const MString& modelPath, int32_t layers)
{
    std::u16string block(text.View());
    auto line = [&block](const MString& l) {
        block += l.View();
        block += u"\r\n";
    };
    block += u"\r\n\r\n";
    line(u"LAY\tContainer");
    line(u"NAM \"Realistic trees\"");
    line(u"PHY\t0");
    line(u"VIS\tY");
    line(u"KEY\t0");
    // The base level is written once, here on the container; the trees below put 0 as the middle
    // number of their POS.
    line(MString(u"POS\t0\t") + MString::FromFloat(record.BaseLevel) + u"\t0");
    line(u"ROT\t0\t0\t0");
    line(u"ROC\t0\t0\t0");
    line(u"SCA\t1\t1\t1");
    line(u"ALP\t0");
    line(u"PAR\t0");
    // The container follows the layers already counted, so with 4 of them every tree's PAL line
    // says 5.
    const MString containerIndex = MString::FromInt(layers + 1);
    for (int32_t i = 0; i < record.TreeCount; ++i) {
        const WTreePlacement& tree = record.Trees[i];
        line(u"");
        line(u"LAY Model");
        line(u"TP1 0");
        line(u"TP2 2");
        line(u"PHY 0");
        line(u"VIS Y");
        line(MString(u"MOP ") + Quoted(modelPath));
        line(u"KEY 0");
        line(MString(u"POS ") + MString::FromFloat(tree.X) + u" 0 " + MString::FromFloat(tree.Z));
        // A fraction of a full turn in radians: a draw of 2500 gives about 1.571. These draws
        // advance the same generator that places supports and trees, so adding or dropping one
        // changes the shows written after this.
        const float turn = float(RandomInt(10000)) * 6.2831855f * 0.0001f;
        line(MString(u"ROT ") + MString::FromFloat(turn) + u" 0 0");
        line(u"ROC 0\t0 0");
        // One factor for all three axes keeps the model's proportions; a tree 50 high gets 0.25.
        const MString s = MString::FromFloat(tree.Height / 200.0f);
        line(MString(u"SCA ") + s + u" " + s + u" " + s);
        line(u"COL 1\t1 1");
        line(u"COS 0\t0 0");
        line(u"SPE 0");
        line(u"ALP 0");
        line(u"SUB 0");
        line(u"BIA 0");
        line(MString(u"PAL ") + containerIndex);
    }
    text = MString(block.c_str());
}

} // namespace

bool IsRideShow(ShowType type)
{
    // Relies on the ride shows being consecutive in ShowType; a value inserted between them would
    // count as a ride too.
    return type >= Rollercoaster1stPerson && type <= Bob3rdPerson;
}

MString TemplateShowPath(ShowType type)
{
    const MString folder = MediaFolder(u"Templates");
    if (type < 0 || type >= ShowTypeCount)
        return folder;
    // Only the template differs for a solid logo; the output keeps the suffix from the table.
    if (type == SpinningLogo && Settings && Settings->SaveSolid)
        return folder + u"SpinningLogoSolid.gq";
    return folder + Shows[type].templateFile;
}

MString OutputShowPath(ShowType type, const MString& sketchPath)
{
    if (type < 0 || type >= ShowTypeCount)
        return MString();
    return BaseOfPath(sketchPath) + Shows[type].suffix;
}

MString TreeModelPath(int32_t treeType)
{
    // Type 3 gives index 2, "Fir"; type 9 is held at index 6, "Spruce"; type 0 gives -1 and so an
    // empty path.
    const int index = treeType - 1 < TreeNameCount - 1 ? treeType - 1 : TreeNameCount - 1;
    if (index < 0)
        return MString();
    return MediaFolder(u"Models") + TreeNames[index] + u".obj";
}

void ReplacePlaceholder(MString& text, const MString& placeholder, const MString& value)
{
    // A value holding the placeholder would bring it back with each replacement and the loop below
    // would never end.
    if (text.IsEmpty() || placeholder.IsEmpty() || value == placeholder || value.Find(placeholder.View()) >= 0)
        return;
    // Leftmost first, again and again: a replacement may complete a new
    // occurrence with the text before it, but nothing further left, so the
    // search goes on just short of where the last one stood.
    std::u16string t(text.View());
    // The views point into the arguments while the edits go to the copy t, so they stay valid
    // throughout the loop.
    const std::u16string_view p = placeholder.View(), v = value.View();
    size_t at = t.find(p);
    if (at == std::u16string::npos)
        return;
    while (at != std::u16string::npos) {
        t.replace(at, p.size(), v);
        // A five-character placeholder replaced at position 10 resumes the search at 6, the
        // earliest start that could reach into the new text.
        at = t.find(p, at >= p.size() - 1 ? at - (p.size() - 1) : 0);
    }
    text = MString(t.c_str());
}

void WriteTemplateShows(const WSketch& sketch, WTrackStructure& record, const MString& sketchPath)
{
    RandomSeed = Platform().TimeMs() + uint32_t(Platform().RunTimeRand());
    // Done before the early return, so the record holds no trees of an earlier save even when
    // nothing is written.
    record.ClearTrees();
    if (!Settings || sketchPath.IsEmpty())
        return;
    const WSettings& settings = *Settings;

    const MString base = BaseOfPath(sketchPath);
    const MString roadTexture = MediaFolder(u"Textures") + u"Road.png";
    const MString tunnelTexture = MediaFolder(u"Textures") + u"Tunnel.png";
    const MString bobTexture = MediaFolder(u"Textures") + u"Bob.png";
    // Every show's structure starts from the same sampled path; each still
    // draws its own supports and trees.
    std::optional<WTrackPath> path;

    for (int index = 0; index < ShowTypeCount; ++index) {
        if (!settings.Template[index])
            continue;
        const ShowType type = ShowType(index);
        // Tree placements are appended to the record, so without this the previous show's trees
        // would appear again in this one.
        record.ClearTrees();
        const bool ride = IsRideShow(type);
        // Empty paths tell WriteTrackStructure to place and write nothing; it then only reports
        // the track's length.
        const MString structure = ride ? base + u"_Structure.eps" : MString();
        const MString foundation = ride ? base + u"_Foundation.eps" : MString();
        const MString trunks = ride ? base + u"_Trunks.eps" : MString();
        const MString leaves = ride ? base + u"_Leaves.eps" : MString();
        const MString templatePath = TemplateShowPath(type);
        const MString outputPath = OutputShowPath(type, sketchPath);

        // Tested before the sketch is sampled; a missing template costs only its own show and the
        // loop goes on.
        if (!IsExistingFile(templatePath)) {
            ShowMessage(MString(u"Could not open the template show:\n\n") + Quoted(templatePath), MessageStyle::Error);
            continue;
        }
        MString text = LoadTextFile(templatePath);
        if (!path)
            path.emplace(sketch);
        const bool measured = WriteTrackStructure(*path, record, structure, foundation, trunks, leaves);

        // False for an empty sketch or a track without length: the placeholders in this block then
        // stay in the text, and the show is still saved.
        if (measured) {
            // Placements are kept only when TreeType is at least 1, so with TreeType 0 both
            // placeholders become Y.
            const MString treesHidden = record.TreeCount >= 1 ? u"N" : u"Y";
            ReplacePlaceholder(text, u"[EPS]", Quoted(sketchPath));
            ReplacePlaceholder(text, u"[EP2]", Quoted(structure));
            ReplacePlaceholder(text, u"[EP3]", Quoted(foundation));
            ReplacePlaceholder(text, u"[EP4]", Quoted(trunks));
            ReplacePlaceholder(text, u"[EP5]", Quoted(leaves));
            ReplacePlaceholder(text, u"[VI4]", treesHidden);
            ReplacePlaceholder(text, u"[VI5]", treesHidden);
            ReplacePlaceholder(text, u"[SMO]", MString::FromInt(settings.Smooth));
            ReplacePlaceholder(text, u"[LEN]", LengthValue(record.Length));
            ReplacePlaceholder(text, u"[VVV]", VeeValue(record.Length));
            ReplacePlaceholder(text, u"[SPP]", MString::FromFloat(record.BaseLevel));
        }
        ReplacePlaceholder(text, u"[TRO]", Quoted(roadTexture));
        ReplacePlaceholder(text, u"[TTU]", Quoted(tunnelTexture));
        ReplacePlaceholder(text, u"[TBO]", Quoted(bobTexture));

        if (ride && settings.TreeType >= 1 && record.TreeCount >= 1) {
            const MString model = TreeModelPath(settings.TreeType);
            if (!IsExistingFile(model)) {
                ShowMessage(MString(u"Could not find model file:\n\n") + Quoted(model), MessageStyle::Error);
            } else {
                text.Trim();
                // Counted before anything is appended, because the container's index is derived
                // from this number.
                const int32_t layers = CountLayerLines(text);
                if (layers >= 2)
                    AppendTreeLayers(text, record, model, layers);
            }
        }

        // A show the user asked for that cannot be written is said so.
        if (!SaveTextFile(text, outputPath, EncodingUtf16LE))
            ShowMessage(MString(u"Could not save:\n\n") + Quoted(outputPath), MessageStyle::Error);
    }
}

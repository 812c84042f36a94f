// The template shows that ship in media/Templates, read as the titling
// product reads a show: the identification and head lines, layers that open
// with "LAY\t" and close with a blank line, key lines of the keys each layer
// kind is known to hold, and the placeholders each show type needs. A
// malformed template fails here, not in the user's save.

#include "files/TemplateShows.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The keys each layer kind holds in the shows the system writes (the fixed
// layers, the Arrows and Spaghetti layers and the tree block).
const std::map<std::string, std::set<std::string>>& KnownKeys()
{
    // Built once, on the first call, and shared by every later one. ReadTemplate takes both a
    // layer's kind and its keys from this table, so a kind or key missing here fails every
    // template that uses it.
    static const std::map<std::string, std::set<std::string>> keys = [] {
        std::map<std::string, std::set<std::string>> k;
        k["Camera"] = {"TP1", "TP2", "TP3", "PHY", "VIS", "KEY", "POS", "ROT", "FOV", "SIZ", "DRC", "TAR", "BRI", "GAM",
                       "KLE", "COL", "FOR", "FOC", "GWI", "GWR", "GCO", "FAS", "FAC", "ACA", "PUD", "PAL"};
        k["Light"] = {"TP1", "TP2", "TP3", "PHY", "VIS", "KEY", "POS", "DIR", "COL", "COS", "INT",
                      "BEA", "BER", "BEC", "SHA", "SSO", "SMQ", "SPP", "FLS", "FLC", "PAL"};
        k["Container"] = {"NAM", "PHY", "VIS", "KEY", "POS", "ROT", "ROC", "SCA", "ALP", "JOI", "PAR"};
        k["Media"] = {"NAM", "FXP", "TP1", "TP2", "TP3", "PHY", "VIS", "MPA", "KEY", "POS", "ROT", "ROC",
                      "SCA", "COL", "COS", "SPE", "ALP", "BEV", "TRE", "ORE", "FLE", "FRA", "FPS", "RAD",
                      "STA", "DEC", "DES", "XPL", "MAX", "VOL", "MOS", "BIA", "PAL"};
        k["Sketch"] = {"NAM", "LPR", "TP1", "TP2", "TP3", "PHY", "VIS", "MPA", "MPB", "FXP", "FNA", "KEY",
                       "POS", "ROT", "SCA", "PFS", "RAD", "PRO", "COL", "COS", "SPE", "ALP", "OFF", "SHE",
                       "STA", "TRA", "TEP", "TES", "SMO", "SLE", "GRA", "FRI", "MSP", "ESP", "BIA", "PAL"};
        // The numbered keys are added by loops whose upper bound counts: Media takes EF0 to EF7,
        // Sketch EF0 to EF12, so EF8 passes in a Sketch layer and fails in a Media layer.
        for (int i = 0; i <= 7; ++i)
            k["Media"].insert("EF" + std::to_string(i));
        for (int i = 0; i <= 12; ++i)
            k["Sketch"].insert("EF" + std::to_string(i));
        return k;
    }();
    return keys;
}

// Used in two ways: IsValue takes these as values when they stand unquoted, and the layout test
// checks every bracketed three-character name in a template against them, quoted ones included.
const std::set<std::string> Placeholders = {"[EPS]", "[EP2]", "[EP3]", "[EP4]", "[EP5]", "[VI4]", "[VI5]",
                                            "[SMO]", "[LEN]", "[VVV]", "[SPP]", "[TRO]", "[TTU]", "[TBO]"};

// One line of a layer, cut at its first TAB. The values stay as raw text, separators included, so
// the tests can compare them exactly: "POS\t0\t0\t0" gives the key "POS" and the values "0\t0\t0".
struct KeyLine
{
    std::string key, values;
};

// A layer as ReadTemplate fills it: lines before the first KEY go to the settings, later ones to
// the frame opened last. The KEY line itself is kept only as the frame's time, so Value("KEY") is
// empty.
struct Layer
{
    std::string kind;
    std::vector<KeyLine> settings;                 // before the first key frame
    std::vector<std::pair<std::string, std::vector<KeyLine>>> frames; // time, its lines

    // Looks in the settings first, then in the first key frame, which holds the state at time 0.
    // Later frames are not searched; tests that want the end state read frames[1] themselves. A
    // key given twice yields its first line, and a missing key yields an empty text.
    std::string Value(const std::string& key) const
    {
        for (const KeyLine& l : settings)
            if (l.key == key)
                return l.values;
        // The conditional makes a temporary vector in either case, which the loop keeps alive to
        // its end. It avoids frames[0] on a layer that has no frame yet.
        for (const KeyLine& l : frames.empty() ? std::vector<KeyLine>() : frames[0].second)
            if (l.key == key)
                return l.values;
        return "";
    }
};

// The length is kept as text because it may be the placeholder [LEN]. The order of the layers
// matters: PAL lines refer to them by position.
struct Show
{
    std::string length;
    std::vector<Layer> layers;
};

// A value is a number, a flag, a placeholder or a text in double quotes.
bool IsValue(const std::string& v)
{
    static const std::regex number("-?[0-9]+(\\.[0-9]+)?");
    // For a quoted text the first quote after the opening one must be the last character, so "a"b"
    // is refused. The size test refuses a lone quote, which is both front and back of itself.
    return std::regex_match(v, number) || v == "Y" || v == "N" || v == "X" || Placeholders.count(v) ||
           (v.size() >= 2 && v.front() == '"' && v.back() == '"' && v.find('"', 1) == v.size() - 1);
}

// Splits values at single TABs or blanks, quoted texts whole; false when a
// separator is doubled, leads or trails, or a token is no value.
bool SplitValues(const std::string& values, std::vector<std::string>& out)
{
    out.clear();
    std::string token;
    bool quoted = false;
    for (size_t i = 0; i <= values.size(); ++i) {
        // The loop runs one step past the end and acts as if a TAB stood there, so the last token
        // is stored by the same branch as the others. "0\t1" gives 0 and 1; "0\t" meets the added
        // TAB with an empty token and fails, as does an empty text.
        const char c = i < values.size() ? values[i] : '\t';
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == '\t' || c == ' ')) {
            if (token.empty() || !IsValue(token))
                return false;
            out.push_back(token);
            token.clear();
            continue;
        }
        token += c;
    }
    // An open quote swallows the added TAB too, so its token is never checked in the loop; this is
    // where it fails. On failure out may hold the tokens read so far.
    return !quoted;
}

// Reads the show under the layout rules; every fault is a test failure.
Show ReadTemplate(const std::string& name, const std::string& bytes)
{
    SCOPED_TRACE(name);
    Show show;
    std::string text = bytes;
    // A UTF-8 byte order mark is allowed only at the start. It has to go before the ASCII check,
    // which would refuse its bytes.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    // The bytes are read as unsigned so that those from 0x80 up do not turn negative where char is
    // signed and slip into the wrong comparison.
    for (unsigned char c : text)
        if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\r' && c != '\n')) {
            ADD_FAILURE() << "not ASCII text: byte " << int(c);
            return show;
        }
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the last line does not end with CR LF";
            return show;
        }
        const std::string line = text.substr(at, end - at);
        // The search above stops at the first CR LF pair, so a lone LF or an extra CR stays inside
        // the line: "a\nb\r\n" arrives here as "a\nb".
        if (line.find_first_of("\r\n") != std::string::npos) {
            ADD_FAILURE() << "a line ends with a lone CR or LF: " << line;
            return show;
        }
        lines.push_back(line);
        at = end + 2;
    }
    // Six head lines and at least one more. Returning here also keeps the fixed indices 0 to 5
    // below within the vector.
    if (lines.size() < 7) {
        ADD_FAILURE() << "too short";
        return show;
    }
    EXPECT_EQ(lines[0], "Glimmerquay Show 4 7");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("LEN\t([0-9]+|\\[LEN\\])"))) << lines[1];
    // Skips "LEN" and its TAB: "LEN\t1000" leaves "1000", and a placeholder is left as "[LEN]".
    show.length = lines[1].substr(4);
    EXPECT_EQ(lines[2], "SIZ\t1920\t1080");
    EXPECT_EQ(lines[3], "PAR\t1");
    EXPECT_EQ(lines[4], "BGC\t-1 -1 -1");
    EXPECT_EQ(lines[5], "");

    // Three capitals, two capitals and a digit as in TP1, or EF with one or two digits as in EF12.
    // At least one character must follow the TAB, so a key without values is no key line.
    static const std::regex keyLine("([A-Z]{3}|[A-Z]{2}[0-9]|EF[0-9]{1,2})\t(.+)");
    // Null between layers, otherwise the layer being read. It points into show.layers, which may
    // move its elements when it grows; that is harmless because a layer is added only while this
    // is null.
    Layer* layer = nullptr;
    for (size_t i = 6; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + line);
        if (!layer) {
            if (line.compare(0, 4, "LAY\t") != 0) {
                ADD_FAILURE() << "a layer must open with LAY and a TAB";
                return show;
            }
            show.layers.push_back({line.substr(4), {}, {}});
            layer = &show.layers.back();
            // An unknown kind is reported but its lines are still read, so one run shows the other
            // faults as well.
            if (!KnownKeys().count(layer->kind))
                ADD_FAILURE() << "unknown layer kind";
            continue;
        }
        // A blank line ends the layer. A second one in a row meets the branch above, where only a
        // LAY line is accepted, and fails there.
        if (line.empty()) {
            EXPECT_FALSE(layer->frames.empty()) << "a layer without a key frame";
            layer = nullptr;
            continue;
        }
        std::smatch m;
        if (!std::regex_match(line, m, keyLine)) {
            ADD_FAILURE() << "not a key line";
            continue;
        }
        const KeyLine kl{m[1], m[2]};
        std::vector<std::string> values;
        EXPECT_TRUE(SplitValues(kl.values, values)) << "values";
        // Keys of an unknown kind are not checked: the kind has already been reported, and at()
        // would throw for it.
        if (KnownKeys().count(layer->kind)) {
            EXPECT_TRUE(KnownKeys().at(layer->kind).count(kl.key)) << "a key " << layer->kind << " layers do not hold";
        }
        if (kl.key == "KEY") {
            EXPECT_TRUE(std::regex_match(kl.values, std::regex("[0-9]+|\\[LEN\\]"))) << "a key frame's time";
            if (layer->frames.empty()) {
                EXPECT_EQ(kl.values, "0") << "the first key frame is at 0";
            }
            // Opens a new frame with no lines yet; the key lines that follow are added to it until
            // the next KEY or the end of the layer.
            layer->frames.push_back({kl.values, {}});
        } else if (layer->frames.empty()) {
            layer->settings.push_back(kl);
        } else {
            layer->frames.back().second.push_back(kl);
        }
    }
    // Only a blank line sets the pointer back to null, so a file that stops right after a key line
    // is caught here.
    EXPECT_EQ(layer, nullptr) << "the last layer is not closed by a blank line";
    return show;
}

struct TemplateCase
{
    const char* file;
    ShowType type;
};

// SpinningLogo appears twice, as an outline and a solid template, and both must pass the same
// checks. A template not listed here is not tested.
const TemplateCase Templates[] = {
    {"SpinningLogo.gq", SpinningLogo},
    {"SpinningLogoSolid.gq", SpinningLogo},
    {"HandwrittenText.gq", HandwrittenText},
    {"Rollercoaster1stPerson.gq", Rollercoaster1stPerson},
    {"Rollercoaster3rdPerson.gq", Rollercoaster3rdPerson},
    {"Road1stPerson.gq", Road1stPerson},
    {"Road3rdPerson.gq", Road3rdPerson},
    {"Bob1stPerson.gq", Bob1stPerson},
    {"Bob3rdPerson.gq", Bob3rdPerson},
    {"Tunnel.gq", Tunnel},
};

// A rotation line's three values turn about the upright axis, the axis
// across the picture and the axis into it, in this order: the tree layers
// the program writes get a random turn in the first value only, and the
// Arrows show turns its heads in the picture plane with the third.
constexpr size_t Upright = 0, Across = 1, Depth = 2;
constexpr double QuarterTurn = 1.5707963267948966;

std::vector<double> Numbers(const std::string& values)
{
    std::vector<std::string> tokens;
    std::vector<double> numbers;
    if (SplitValues(values, tokens))
        for (const std::string& t : tokens)
            numbers.push_back(std::stod(t));
    return numbers;
}

std::string Value(const std::vector<KeyLine>& lines, const std::string& key)
{
    for (const KeyLine& l : lines)
        if (l.key == key)
            return l.values;
    return "";
}

// How far below the level a camera turned by rot looks. Unturned it looks
// along +z with y up, as the tool shows' camera looks at their container at
// z = 750; turning +z about the across axis by a takes it to (0, -sin a,
// cos a), and the turn about the upright axis keeps that height.
double LookDown(const std::vector<double>& rot)
{
    return rot[Across];
}

// The layer a layer's parent line (PAL) names, counted from 1; null for 0.
const Layer* Parent(const Show& show, const Layer& layer)
{
    // A missing PAL counts as 0, which means no parent. PAL 3 gives layers[2]; a number beyond the
    // last layer gives null instead of reading past the end.
    const int index = std::stoi(layer.Value("PAL").empty() ? "0" : layer.Value("PAL"));
    return index >= 1 && index <= int(show.layers.size()) ? &show.layers[size_t(index - 1)] : nullptr;
}

TEST(MediaTemplatesTest, EveryTemplateFollowsTheShowLayout)
{
    for (const TemplateCase& c : Templates) {
        SCOPED_TRACE(c.file);
        const std::string path = SourcePath(std::string("media/Templates/") + c.file);
        const std::string bytes = ReadBytes(path);
        ASSERT_FALSE(bytes.empty()) << path;
        const Show show = ReadTemplate(c.file, bytes);
        // The reader returns what it has when it gives up early, so this must hold before layers
        // are taken by index. A failed ASSERT ends the whole test, and the templates after this
        // one are then not looked at.
        ASSERT_GE(show.layers.size(), 4u);
        EXPECT_EQ(show.layers[0].kind, "Camera");
        EXPECT_EQ(show.layers[1].kind, "Light");
        EXPECT_EQ(show.layers[2].kind, "Container");

        // Parents are earlier or later layers of the show, never the layer itself.
        for (size_t i = 0; i < show.layers.size(); ++i) {
            const std::string pal = show.layers[i].Value("PAL");
            if (pal.empty())
                continue;
            const int index = std::stoi(pal);
            // PAL counts from 1 and i from 0: the layer at i = 2 is number 3 and may name 0 to the
            // last layer, but not 3.
            EXPECT_TRUE(index >= 0 && index <= int(show.layers.size()) && index != int(i) + 1)
                << "layer " << i + 1 << " PAL " << pal;
        }

        // Placeholders: only those of the table, and those the type needs.
        std::set<std::string> used;
        static const std::regex placeholder("\\[[A-Z0-9]{3}\\]");
        // Searches the raw bytes, not the parsed lines, because the reader accepts any quoted text
        // without looking for placeholders inside it.
        for (std::sregex_iterator m(bytes.begin(), bytes.end(), placeholder), end; m != end; ++m)
            used.insert(m->str());
        for (const std::string& p : used)
            EXPECT_TRUE(Placeholders.count(p)) << p;
        std::vector<std::string> needed = {"[EPS]"};
        if (IsRideShow(c.type)) {
            needed.insert(needed.end(), {"[EP2]", "[EP3]", "[EP4]", "[EP5]", "[VI4]", "[VI5]", "[SMO]", "[LEN]",
                                         "[VVV]", "[SPP]"});
            EXPECT_EQ(show.length, "[LEN]") << "a ride lasts as long as its track";
        }
        if (c.type == Road1stPerson || c.type == Road3rdPerson)
            needed.push_back("[TRO]");
        if (c.type == Bob1stPerson || c.type == Bob3rdPerson)
            needed.push_back("[TBO]");
        if (c.type == Tunnel)
            needed.push_back("[TTU]");
        for (const std::string& p : needed)
            EXPECT_TRUE(used.count(p)) << "needs " << p;
    }
}

TEST(MediaTemplatesTest, EachShowDoesWhatItsTypeSays)
{
    // One show at a time, so that a fault in one does not hide the others.
    const auto check = [](const TemplateCase& c) {
        const Show show = ReadTemplate(c.file, ReadBytes(SourcePath(std::string("media/Templates/") + c.file)));
        ASSERT_GE(show.layers.size(), 4u);
        const Layer& camera = show.layers[0];
        const Layer* rider = Parent(show, camera);

        if (c.type == SpinningLogo) {
            // The container turns once round the upright axis over the show,
            // carrying the logo, with a key at every quarter turn: a player
            // that blends orientations sees no turn between two keys a whole
            // turn apart, nor knows which way to go between two half a turn
            // apart.
            const Layer& container = show.layers[2];
            ASSERT_EQ(container.frames.size(), 5u);
            const int length = std::stoi(show.length);
            for (size_t k = 0; k < container.frames.size(); ++k) {
                SCOPED_TRACE("key " + std::to_string(k));
                EXPECT_EQ(container.frames[k].first, std::to_string(length * int(k) / 4)) << "evenly spaced";
                const std::vector<double> rot = Numbers(Value(container.frames[k].second, "ROT"));
                ASSERT_EQ(rot.size(), 3u);
                EXPECT_NEAR(rot[Upright], QuarterTurn * double(k), 1e-6);
                EXPECT_EQ(rot[Across], 0.0);
                EXPECT_EQ(rot[Depth], 0.0);
            }
            EXPECT_EQ(show.layers[3].Value("FNA").substr(0, 5), "[EPS]");
            EXPECT_EQ(show.layers[3].Value("PAL"), "3");
        }
        if (c.type == HandwrittenText) {
            // Written on: the sketch's drawn share goes from none to all.
            const Layer& text = show.layers[3];
            EXPECT_EQ(text.Value("FNA").substr(0, 5), "[EPS]");
            EXPECT_EQ(text.Value("STA"), "0 0");
            ASSERT_EQ(text.frames.size(), 2u);
            EXPECT_EQ(text.frames[1].second.at(0).values, "1 0");
        }
        if (IsRideShow(c.type) || c.type == Tunnel) {
            // The camera rides on a piece of the track that runs along it
            // over the whole show: first person on it, third person behind.
            ASSERT_NE(rider, nullptr);
            EXPECT_EQ(rider->kind, "Sketch");
            EXPECT_EQ(rider->Value("FNA").substr(0, 5), "[EPS]");
            ASSERT_EQ(rider->frames.size(), 2u);
            EXPECT_EQ(rider->frames[1].first, "[LEN]");
            EXPECT_NE(rider->Value("STA"), rider->frames[1].second.at(0).values);
            const std::string pos = camera.Value("POS");
            const bool third = c.type == Rollercoaster3rdPerson || c.type == Road3rdPerson || c.type == Bob3rdPerson;
            std::vector<std::string> xyz;
            ASSERT_TRUE(SplitValues(pos, xyz));
            ASSERT_EQ(xyz.size(), 3u);
            const std::vector<double> rot = Numbers(camera.Value("ROT"));
            ASSERT_EQ(rot.size(), 3u);
            if (third) {
                EXPECT_LT(std::stod(xyz[2]), -20) << "follows from behind";
                // It looks down from above and behind, turned about the
                // across axis only, and sees the piece it follows nearer the
                // middle of the picture than a level camera would.
                EXPECT_EQ(rot[Upright], 0.0);
                EXPECT_EQ(rot[Depth], 0.0);
                const double y = std::stod(xyz[1]), z = std::stod(xyz[2]);
                const double pieceBelow = std::atan2(y, -z);
                EXPECT_GT(y, 0) << "above the piece";
                EXPECT_LT(std::fabs(pieceBelow - LookDown(rot)), std::fabs(pieceBelow)) << "looks toward the piece";
            } else {
                EXPECT_GE(std::stod(xyz[2]), 0) << "rides on the track";
                EXPECT_EQ(rot, std::vector<double>(3, 0.0)) << "looks ahead along the track";
            }
        }
        if (IsRideShow(c.type)) {
            // The structure files, the abstract trees hidden behind [VI4]
            // and [VI5], the base level as the shadow plane.
            std::map<std::string, std::string> visibility;
            for (const Layer& l : show.layers)
                visibility[l.Value("FNA").substr(0, 5)] = l.Value("VIS");
            EXPECT_EQ(visibility["[EP2]"], "Y");
            EXPECT_EQ(visibility["[EP3]"], "Y");
            EXPECT_EQ(visibility["[EP4]"], "[VI4]");
            EXPECT_EQ(visibility["[EP5]"], "[VI5]");
            EXPECT_EQ(show.layers[1].Value("SPP"), "[SPP]");
            EXPECT_GE(show.layers.size(), 2u) << "the tree block follows two layers at least";
        }
    };
    for (const TemplateCase& c : Templates) {
        SCOPED_TRACE(c.file);
        check(c);
    }
}

TEST(MediaTemplatesTest, TheReaderCatchesWhatItShould)
{
    // The reader above must fail these; a check that cannot fail is none.
    const std::string good = "Glimmerquay Show 4 7\r\nLEN\t1000\r\nSIZ\t1920\t1080\r\nPAR\t1\r\nBGC\t-1 -1 -1\r\n\r\n"
                             "LAY\tSketch\r\nFNA\t[EPS]\t19\t1\t0\tN\t0\tN\r\nKEY\t0\r\nPOS\t0\t0\t0\r\n\r\n";
    {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            // The reader's failures go into the array while the reporter lives. Its scope ends
            // before the count is checked, so that check reports to the real test again.
            ReadTemplate("good", good);
        }
        EXPECT_EQ(failures.size(), 0);
    }
    // Each entry breaks one rule of the good show, except the first, a short text of its own. The
    // unclosed layer drops the final CR LF, which is the closing blank line; FOV is a real key,
    // but of Camera layers, while PQZ has the right form and belongs to none.
    const std::pair<std::string, std::string> bad[] = {
        {"LF line ends", "Glimmerquay Show 4 7\nLEN\t1000\n"},
        {"unclosed layer", good.substr(0, good.size() - 2)},
        {"trailing separator", std::string(good).replace(good.find("POS\t0\t0\t0"), 9, "POS\t0\t0\t0\t")},
        {"doubled separator", std::string(good).replace(good.find("POS\t0\t0\t0"), 9, "POS\t0\t\t0")},
        {"unknown key", std::string(good).replace(good.find("POS"), 3, "PQZ")},
        {"key of another kind", std::string(good).replace(good.find("POS"), 3, "FOV")},
        {"first frame not at 0", std::string(good).replace(good.find("KEY\t0"), 5, "KEY\t5")},
        {"layer without LAY and TAB", std::string(good).replace(good.find("LAY\t"), 4, "LAY ")},
        {"unknown value", std::string(good).replace(good.find("POS\t0"), 5, "POS\tzz")},
    };
    for (const auto& [what, text] : bad) {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            ReadTemplate(what, text);
        }
        // One failure or more is enough, since a single fault may trip several checks; the name
        // tells which broken text got through.
        EXPECT_GT(failures.size(), 0) << what;
    }
}

} // namespace

/*
 * Checks how text files are read, split, composed and saved against bytes and tokens laid out by
 * hand. Reading tests write raw bytes, open them with MTextFile, call ReadLine and then look at
 * the line or its tokens. Writing tests compose fields with the Add calls, send them with EndLine
 * and need Close before the new file stands at its path. MMemory::FailAfter and the debug lines of
 * FakePlatform are shared between tests, so a test that limits allocations lifts the limit again
 * with -1.
 */
#include "common/MTextFile.h"
#include "common/MVector.h"
#include "tests/common/FileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

// Lines of a file, each as its decoded whole-line text.
Lines ReadLines(const std::string& path, bool preload, TextEncoding* encoding = nullptr)
{
    // Encoding8Bit is passed whatever the file holds: on reading, the mark at its start decides,
    // and GetEncoding reports what was found.
    MTextFile f(PathOf(path), false, preload, Encoding8Bit);
    EXPECT_TRUE(f.IsOk()) << path << (preload ? " preloaded" : "");
    if (encoding)
        *encoding = f.GetEncoding();
    Lines lines;
    while (f.ReadLine())
        lines.emplace_back(f.GetLine().View());
    return lines;
}

// The tokens of the first line of a file holding the given bytes.
std::vector<std::u16string> TokensOf(const std::string& bytes, bool raw = false)
{
    static int serial = 0;
    std::string path = MakeTestFolder("tokens") + "/t" + std::to_string(serial++) + ".txt";
    WriteBytes(path, bytes);
    MTextFile f(PathOf(path), false, true, Encoding8Bit);
    std::vector<std::u16string> tokens;
    if (!f.ReadLine())
        return tokens;
    for (int i = 0; i < f.GetTokenCount(); ++i)
        tokens.emplace_back(raw ? std::u16string(f.GetRawToken(i)) : std::u16string(f.GetToken(i).View()));
    // An index one past the last token, or below zero, must give an empty text, so a caller may
    // ask for a field that a short line lacks.
    EXPECT_TRUE(f.GetToken(f.GetTokenCount()).IsEmpty());
    EXPECT_TRUE(f.GetToken(-1).IsEmpty());
    return tokens;
}

// ASCII text as the units of an encoding, laid out by the encoding table
// (mark first; UTF-16LE low byte first, UTF-16BE high byte first).
std::string AsciiIn(TextEncoding encoding, const std::string& text)
{
    // Holds for ASCII only, where each character is one unit with a zero high byte, and a single
    // byte in UTF-8. 'A' becomes 65, 0 in UTF-16LE and 0, 65 in UTF-16BE.
    std::string out;
    switch (encoding) {
    case EncodingUtf16LE:
        out = Bytes({255, 254});
        for (char c : text)
            out += std::string{c, '\0'};
        break;
    case EncodingUtf16BE:
        out = Bytes({254, 255});
        for (char c : text)
            out += std::string{'\0', c};
        break;
    case EncodingUtf8:
        out = Bytes({239, 187, 191}) + text;
        break;
    default:
        out = text;
    }
    return out;
}

// A mark has to be there in full to count. Without one, each byte is a unit of the same value, so
// 0xE9 reads as U+00E9. With one, U+20AC is 0xAC, 0x20 low byte first, 0x20, 0xAC high byte first,
// and 0xE2, 0x82, 0xAC in UTF-8.
TEST(MTextFileTest, EncodingsAreRecognisedByTheirMark)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"8-bit", Bytes({'a', 9, 'b', 13, 10, 0xE9, 0xFF}), Encoding8Bit, {u"a\tb", u"\u00e9\u00ff"}},
        {"UTF-16LE", Bytes({255, 254, 'a', 0, 9, 0, 'b', 0, 13, 0, 10, 0, 0xAC, 0x20, 0xE9, 0}), EncodingUtf16LE,
         {u"a\tb", u"\u20ac\u00e9"}},
        {"UTF-16BE", Bytes({254, 255, 0, 'a', 0, 9, 0, 'b', 0, 13, 0, 10, 0x20, 0xAC, 0, 0xE9}), EncodingUtf16BE,
         {u"a\tb", u"\u20ac\u00e9"}},
        {"UTF-8", Bytes({239, 187, 191, 'a', 9, 'b', 13, 10, 0xE2, 0x82, 0xAC, 0xC3, 0xA9}), EncodingUtf8,
         {u"a\tb", u"\u20ac\u00e9"}},
        // Partial or foreign marks are 8-bit text, read from the first byte.
        {"lone FF", Bytes({255}), Encoding8Bit, {u"\u00ff"}},
        {"FF then text", Bytes({255, 'A'}), Encoding8Bit, {u"\u00ffA"}},
        {"FE then text", Bytes({254, 'A', 10, 'B'}), Encoding8Bit, {u"\u00feA", u"B"}},
        {"EF BB only", Bytes({239, 187}), Encoding8Bit, {u"\u00ef\u00bb"}},
        {"EF BB then text", Bytes({239, 187, 'x'}), Encoding8Bit, {u"\u00ef\u00bbx"}},
        {"EF then text", Bytes({239, 'x', 'y'}), Encoding8Bit, {u"\u00efxy"}},
    };
    std::string folder = MakeTestFolder("encodings");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string path = folder + "/" + std::to_string(i) + ".txt";
        WriteBytes(path, c.bytes);
        for (bool preload : {false, true}) {
            TextEncoding encoding = 0;
            EXPECT_EQ(ReadLines(path, preload, &encoding), c.lines) << c.name << " preload " << preload;
            EXPECT_EQ(encoding, c.encoding) << c.name;
        }
    }
}

// Opening and having text are separate answers: IsOk is true for these files while the first
// ReadLine already returns false. A file that does not exist fails both, so IsOk tells the two
// apart.
TEST(MTextFileTest, EmptyOrMarkOnlyFileOpensWithNoLines)
{
    // Such a file (a settings file cut short, say) is an empty text, not an
    // unreadable one, whether it is preloaded or not.
    const std::vector<std::string> files = {"", Bytes({255, 254}), Bytes({254, 255}), Bytes({239, 187, 191})};
    std::string folder = MakeTestFolder("markonly");
    for (size_t i = 0; i < files.size(); ++i) {
        std::string path = folder + "/" + std::to_string(i) + ".txt";
        WriteBytes(path, files[i]);
        for (bool preload : {false, true}) {
            MTextFile f(PathOf(path), false, preload, Encoding8Bit);
            EXPECT_TRUE(f.IsOk()) << i << " preload " << preload;
            EXPECT_FALSE(f.ReadLine()) << i;
            EXPECT_EQ(f.GetTokenCount(), 0);
        }
        EXPECT_TRUE(LoadTextFile(PathOf(path)).IsEmpty());
    }
    MTextFile missing(PathOf(folder + "/missing.txt"), false, true, Encoding8Bit);
    EXPECT_FALSE(missing.IsOk());
    EXPECT_FALSE(missing.ReadLine());
}

// CR LF is one line end; a CR or LF on its own is one each, so LF CR makes two. An end at the very
// end of the file closes its line without opening another, and a last line without an end still
// counts.
TEST(MTextFileTest, LineEndsInEveryEncoding)
{
    struct Case
    {
        std::string text;
        Lines lines;
    };
    std::vector<Case> cases = {
        {"a\r\r\nb", {u"a", u"", u"b"}},
        {"a\n\rb", {u"a", u"", u"b"}},
        {"a\rb\r", {u"a", u"b"}},
        {"a\r\nb\r\n", {u"a", u"b"}},
        {"a\n\nb\n", {u"a", u"", u"b"}},
        {"\r\n", {u""}},
        {"last line without end", {u"last line without end"}},
    };
    // Line ends at the edges of the file stream's 64 KB read-ahead, in one
    // and two bytes a unit: a lone CR steps back over the unit after it.
    for (size_t k : {32764u, 32765u, 32766u, 32767u, 65532u, 65533u, 65534u, 65535u, 65536u}) {
        // k is the offset of the CR in units. In 8-bit text k = 65535 makes it the last byte of
        // the first 64 KB. In UTF-16 it starts at byte 2 + 2k, so k = 32767 puts it at 65536; in
        // UTF-8 it stands at 3 + k, so k = 65533 does the same.
        const std::string a(k, 'a');
        cases.push_back({a + "\rb\r\nc\rd", {std::u16string(k, u'a'), u"b", u"c", u"d"}});
        cases.push_back({a + "\r\nb", {std::u16string(k, u'a'), u"b"}});
    }
    std::string folder = MakeTestFolder("lineends");
    int serial = 0;
    for (TextEncoding encoding : {Encoding8Bit, EncodingUtf16LE, EncodingUtf16BE, EncodingUtf8})
        for (const Case& c : cases) {
            std::string path = folder + "/" + std::to_string(serial++) + ".txt";
            WriteBytes(path, AsciiIn(encoding, c.text));
            for (bool preload : {false, true})
                EXPECT_EQ(ReadLines(path, preload), c.lines)
                    << "encoding " << encoding << " preload " << preload << " case " << serial - 1;
        }
}

// Blanks and TABs separate tokens, and a run of them counts once. A quote opens a quoted token at
// the token's start and is an ordinary unit further in. The closing quote ends the token even with
// no separator after it. A pair of quotes is an empty token, an opening quote with nothing after
// it is none, and an unclosed one runs to the end of the line.
TEST(MTextFileTest, TokenizerSplitsAndQuotes)
{
    using T = std::vector<std::u16string>;
    struct Case
    {
        std::string line;
        T tokens;
    };
    const std::vector<Case> cases = {
        {"a  b", {u"a", u"b"}},
        {" \ta\t\t b \r", {u"a", u"b"}},
        {"ab\"cd", {u"ab\"cd"}},
        {"\"ab\"cd", {u"ab", u"cd"}},
        {"ab \"", {u"ab"}},
        {"\"ab", {u"ab"}},
        {"\"a b\tc\" d", {u"a b\tc", u"d"}},
        {"\t\"\"", {u""}},
        {"x\t\"\"\ty", {u"x", u"", u"y"}},
        {"\"", {}},
        {"", {}},
    };
    // The second case ends in a CR of its own. With the CR LF added here, that lone CR is the
    // file's first line end, so the tokenizer's line stops before it.
    for (const Case& c : cases)
        EXPECT_EQ(TokensOf(c.line + "\r\n"), c.tokens) << c.line;
}

TEST(MTextFileTest, TokenizerThatCannotGrowKeepsWithinItsBuffers)
{
    // Each failure point in turn: the line copy, the token list (first and
    // later growth) and the tokens. Whatever comes back must be a prefix of
    // the real tokens, or tokens of the line's own units.
    const std::u16string line = u"one two three four five six seven eight twelve_units";
    const std::vector<std::u16string> all = {u"one", u"two", u"three", u"four", u"five",
                                             u"six", u"seven", u"eight", u"twelve_units"};
    for (int allowed = 0; allowed < 14; ++allowed) {
        MTokenizer t;
        // FailAfter(n) lets n allocations succeed and fails the ones after them. It surrounds the
        // one call, so that the checks below run with memory available.
        MMemory::FailAfter(allowed);
        t.Tokenize(line.c_str());
        MMemory::FailAfter(-1);
        ASSERT_LE(t.GetCount(), int(all.size()));
        for (int i = 0; i < t.GetCount(); ++i) {
            std::u16string token(t.GetToken(i));
            // A token that could not be stored comes back empty, not cut short, and the others
            // stay at their own index.
            EXPECT_TRUE(token == all[size_t(i)] || token.empty()) << "allowed " << allowed << " token " << i;
        }
        // The same tokenizer works again once memory is back.
        t.Tokenize(line.c_str());
        ASSERT_EQ(t.GetCount(), int(all.size())) << allowed;
        EXPECT_EQ(std::u16string(t.GetToken(8)), all[8]);
        EXPECT_EQ(std::u16string(t.GetLine()), line);
    }
}

// Splitting comes before decoding. The &#34; inside the second field therefore does not close it,
// and the quotes of <QUOTE>q<QUOTE> appear after the token has been cut out. Lines work the same
// way: the last check gets one line back although its decoded text holds a CR LF.
TEST(MTextFileTest, EscapesAreDecodedInTokensAndLines)
{
    // "<br />" holds a blank, so a field with a line break is always quoted.
    const std::string line = "k\t\"say &#34;hi&#34;\"\t\"one<br />two\"\t\"x<NEW LINE>y\"\t<QUOTE>q<QUOTE>\r\n";
    EXPECT_EQ(TokensOf(line), (std::vector<std::u16string>{u"k", u"say \"hi\"", u"one\r\ntwo", u"x\r\ny", u"\"q\""}));
    EXPECT_EQ(TokensOf(line, true),
              (std::vector<std::u16string>{u"k", u"say &#34;hi&#34;", u"one<br />two", u"x<NEW LINE>y", u"<QUOTE>q<QUOTE>"}));

    std::string path = MakeTestFolder("escapes") + "/line.txt";
    WriteBytes(path, "a<br />b &#34;c&#34;\r\n");
    EXPECT_EQ(ReadLines(path, false), (Lines{u"a\r\nb \"c\""}));
}

// A field is true when its whole token is a capital Y. A field the line lacks reads as false too,
// so GetBool alone cannot tell an absent field from an N.
TEST(MTextFileTest, BooleansAreExactlyY)
{
    std::string path = MakeTestFolder("bools") + "/b.txt";
    WriteBytes(path, "Y\ty\tYes\tN\t\"Y\"\r\n");
    MTextFile f(PathOf(path), false, false, Encoding8Bit);
    ASSERT_TRUE(f.ReadLine());
    EXPECT_TRUE(f.GetBool(0));
    EXPECT_FALSE(f.GetBool(1));
    EXPECT_FALSE(f.GetBool(2));
    EXPECT_FALSE(f.GetBool(3));
    EXPECT_TRUE(f.GetBool(4)); // quotes are not part of the token
    EXPECT_FALSE(f.GetBool(5));
    EXPECT_FALSE(f.GetBool(-1));
}

TEST(MTextFileTest, LongLinesAndManyTokensGrowTheirBuffers)
{
    std::string longToken(1000, 'x');
    std::string line;
    std::vector<std::u16string> expected;
    for (int i = 0; i < 23; ++i) {
        // Token i is its number and then 3 x i copies of one letter: 0, 1bbb, 2cccccc, up to 22
        // with 66 letters w.
        std::string token = std::to_string(i) + std::string(size_t(i * 3), 'a' + char(i % 26));
        line += token + (i % 2 ? "\t" : " ");
        expected.emplace_back(token.begin(), token.end());
    }
    std::string path = MakeTestFolder("long") + "/long.txt";
    WriteBytes(path, AsciiIn(EncodingUtf16LE, longToken + "\r\n" + line + "\r\nshort\r\n"));
    MTextFile f(PathOf(path), false, true, Encoding8Bit);
    ASSERT_TRUE(f.ReadLine());
    ASSERT_EQ(f.GetTokenCount(), 1);
    EXPECT_EQ(f.GetRawToken(0), std::u16string(longToken.begin(), longToken.end()));
    ASSERT_TRUE(f.ReadLine());
    std::vector<std::u16string> tokens;
    for (int i = 0; i < f.GetTokenCount(); ++i)
        tokens.emplace_back(f.GetRawToken(i));
    EXPECT_EQ(tokens, expected);
    // A shorter line after longer ones holds only its own units.
    ASSERT_TRUE(f.ReadLine());
    EXPECT_EQ(f.GetLine(), u"short");
    ASSERT_EQ(f.GetTokenCount(), 1);
    EXPECT_EQ(f.GetRawToken(0), u"short");
    EXPECT_FALSE(f.ReadLine());
}

// Growth is counted in allocations (each one a copy of everything read so
// far): a line of a million units, or of a hundred thousand tokens, must
// cost a few dozen growths in every encoding, not one per hundred units or
// per five tokens.
TEST(MTextFileTest, OneLongLineCostsAFewDozenGrowths)
{
    // Growing by 100 units at a time, a line of a million would cost 10000 allocations; doubling
    // from one unit costs about 20. The limits set below lie between the two.
    const int units = 1000000, tokens = 100000;
    const std::string longToken(size_t(units), 'q');
    std::string manyTokens;
    for (int i = 0; i < tokens; ++i)
        manyTokens += i % 2 ? "b\t" : "a ";
    for (TextEncoding encoding : {Encoding8Bit, EncodingUtf16LE, EncodingUtf16BE, EncodingUtf8}) {
        SCOPED_TRACE(encoding);
        const std::string path = MakeTestFolder("longline") + "/l" + std::to_string(encoding) + ".txt";
        WriteBytes(path, AsciiIn(encoding, longToken + "\r\n" + manyTokens + "\r\n"));
        for (bool preload : {true, false}) {
            MTextFile f(PathOf(path), false, preload, Encoding8Bit);
            ASSERT_TRUE(f.IsOk());
            // The line buffer, the UTF-8 bytes, the tokenizer's copy and the
            // token each grow from their first size to a million units.
            MMemory::FailAfter(4 * 40);
            // The result is kept and the limit lifted before the ASSERT, because a failing ASSERT
            // leaves the function and would carry the limit into later tests.
            const bool first = f.ReadLine();
            MMemory::FailAfter(-1);
            ASSERT_TRUE(first);
            ASSERT_EQ(f.GetTokenCount(), 1);
            // ReadLine can return true for a line that lost units to a failed growth, so the full
            // length is what proves this one whole.
            EXPECT_EQ(f.GetRawToken(0).size(), size_t(units));
            EXPECT_EQ(f.GetRawToken(0).find_first_not_of(u'q'), std::u16string_view::npos);
            // Each new token is one allocation of its own; the list that
            // holds them may add only a few dozen.
            MMemory::FailAfter(tokens + 4 * 40);
            // The allowance is 100000 for the tokens plus 160. A list growing by five at a time
            // would need 20000 more and run out.
            const bool second = f.ReadLine();
            MMemory::FailAfter(-1);
            ASSERT_TRUE(second);
            ASSERT_EQ(f.GetTokenCount(), tokens);
            EXPECT_EQ(f.GetRawToken(tokens - 1), u"b");
            EXPECT_EQ(f.GetRawToken(tokens - 2), u"a");
            EXPECT_FALSE(f.ReadLine());
        }
    }
}

// A line too long for the memory at hand is still reported as a line: ReadLine returns true, so
// the caller does not take it for the end of the file. The rest of its units are passed over, and
// the next call starts at the following line.
TEST(MTextFileTest, LineBufferThatCannotGrowLosesOnlyThatLine)
{
    std::string path = MakeTestFolder("nomemory") + "/n.txt";
    WriteBytes(path, std::string(300, 'z') + "\r\nnext line\r\n");
    MTextFile f(PathOf(path), false, true, Encoding8Bit);
    ASSERT_TRUE(f.IsOk());
    // An earlier test may have left the same message here, which would satisfy the check below by
    // itself.
    FakePlatform::Get().debugLines.clear();
    MMemory::FailAfter(1); // the first growth works, the second fails
    EXPECT_TRUE(f.ReadLine());
    MMemory::FailAfter(-1);
    EXPECT_THAT(FakePlatform::Get().debugLines, testing::Contains(u"MVector: out of memory exception\n"));
    std::u16string lost(f.GetLine().View());
    EXPECT_TRUE(lost.find_first_not_of(u'z') == std::u16string::npos) << "only units of the line itself";
    ASSERT_TRUE(f.ReadLine());
    EXPECT_EQ(f.GetLine(), u"next line");
    EXPECT_EQ(f.GetTokenCount(), 2);
}

// The out line collects fields until EndLine writes and empties it. A field after the first is set
// off by a TAB, and goes in quotes when it is empty or holds a blank, a line break or a TAB among
// other text. A text of one TAB adds a single TAB and no quotes. Quotes inside become &#34;, and
// CR LF, LF or CR each become one <br />.
TEST(MTextFileTest, FieldsAreComposedWithTheirEscapes)
{
    std::string path = MakeTestFolder("compose") + "/c.txt";
    MTextFile f(PathOf(path), true, false, EncodingUtf16LE);
    ASSERT_TRUE(f.IsOk());
    struct Case
    {
        std::u16string text;
        std::u16string field; // as appended after a first field "k"
    };
    const std::vector<Case> cases = {
        {u"plain", u"\tplain"},
        {u"a b", u"\t\"a b\""},
        {u"a\tb", u"\t\"a\tb\""},
        {u"", u"\t\"\""},
        {u"say \"hi\"", u"\t\"say &#34;hi&#34;\""},
        {u"one\r\ntwo\nthree\rfour", u"\t\"one<br />two<br />three<br />four\""},
        {u"\t", u"\t"},
    };
    for (const Case& c : cases) {
        f.AddText(u"k");
        f.AddText(MString(c.text.c_str()));
        EXPECT_EQ(std::u16string(f.GetOutLine().View()), u"k" + c.field) << std::string(c.text.begin(), c.text.end());
        EXPECT_TRUE(f.EndLine());
        EXPECT_TRUE(f.GetOutLine().IsEmpty());
    }
    // An empty first field still starts with its TAB.
    f.AddText(MString());
    f.AddInt(-42);
    f.AddBool(true);
    f.AddBool(false);
    f.AddInt(7);
    EXPECT_EQ(f.GetOutLine(), u"\t\"\"\t-42\tY\tN\t7");
    MTextFile first(PathOf(path + "2"), true, false, EncodingUtf16LE);
    first.AddInt(3);
    first.AddBool(true);
    EXPECT_EQ(first.GetOutLine(), u"3\tY");
}

// The round trip is exact except for one text: a <br /> that was part of it is written as it
// stands and comes back as CR LF with its blanks around it.
TEST(MTextFileTest, WrittenFieldsReadBack)
{
    std::string path = MakeTestFolder("roundtrip") + "/r.txt";
    const std::vector<std::u16string> texts = {u"a b", u"a \"b\" c", u"", u"x\r\ny", u"literal <br /> here", u"\"", u"tab\there"};
    const std::vector<std::u16string> expected = {u"a b",     u"a \"b\" c", u"", u"x\r\ny", u"literal \r\n here",
                                                  u"\"",      u"tab\there"};
    for (TextEncoding encoding : {Encoding8Bit, EncodingUtf16LE, EncodingUtf16BE, EncodingUtf8}) {
        {
            MTextFile f(PathOf(path), true, false, encoding);
            ASSERT_TRUE(f.IsOk());
            for (const auto& t : texts)
                f.AddText(MString(t.c_str()));
            f.AddInt(2147483647);
            f.AddBool(true);
            ASSERT_TRUE(f.EndLine());
            // Close has to succeed before the reader opens the path, as the written lines are not
            // there until then.
            ASSERT_TRUE(f.Close());
        }
        MTextFile f(PathOf(path), false, true, Encoding8Bit);
        ASSERT_TRUE(f.ReadLine()) << encoding;
        EXPECT_EQ(f.GetEncoding(), encoding);
        std::vector<std::u16string> tokens;
        for (int i = 0; i < f.GetTokenCount(); ++i)
            tokens.emplace_back(f.GetToken(i).View());
        std::vector<std::u16string> all = expected;
        all.push_back(u"2147483647");
        all.push_back(u"Y");
        EXPECT_EQ(tokens, all) << "encoding " << encoding;
        EXPECT_FALSE(f.ReadLine());
    }
}

// A settings line is key, TAB, value and CR LF. The value follows the field rules: a b is quoted
// for its blank, -1 is not, and false is N.
TEST(MTextFileTest, KeyLinesGiveTheSettingsBytes)
{
    std::string path = MakeTestFolder("keys") + "/settings.txt";
    {
        MTextFile f(PathOf(path), true, false, EncodingUtf16LE);
        ASSERT_TRUE(f.IsOk());
        EXPECT_TRUE(f.WriteKeyText(u"P", u"a b"));
        EXPECT_TRUE(f.WriteKeyInt(u"N", -1));
        EXPECT_TRUE(f.WriteKeyBool(u"B", false));
        ASSERT_TRUE(f.Close());
    }
    std::string expected = Bytes({255, 254});
    for (char c : std::string("P\t\"a b\"\r\nN\t-1\r\nB\tN\r\n"))
        expected += std::string{c, '\0'};
    EXPECT_EQ(ReadBytes(path), expected);
}

// The text goes out as given, line ends untouched, after the mark of the three Unicode encodings.
// U+20AC is left out of the 8-bit case, since one byte cannot hold it.
TEST(MTextFileTest, SaveWritesEachEncodingsBytes)
{
    struct Case
    {
        TextEncoding encoding;
        std::u16string text;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {Encoding8Bit, u"a\u00e9\r\n", Bytes({'a', 0xE9, 13, 10})},
        {EncodingUtf16LE, u"a\u00e9\u20ac\r\n", Bytes({255, 254, 'a', 0, 0xE9, 0, 0xAC, 0x20, 13, 0, 10, 0})},
        {EncodingUtf16BE, u"a\u00e9\u20ac\r\n", Bytes({254, 255, 0, 'a', 0, 0xE9, 0x20, 0xAC, 0, 13, 0, 10})},
        {EncodingUtf8, u"a\u00e9\u20ac\r\n", Bytes({239, 187, 191, 'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 13, 10})},
    };
    std::string folder = MakeTestFolder("save");
    for (const Case& c : cases) {
        std::string path = folder + "/" + std::to_string(c.encoding) + ".txt";
        WriteBytes(path, "an older and longer file that must go completely");
        // Starts as an error, so that the check for None proves a successful save sets it.
        TextFileError error = TextFileError::CannotOpen;
        EXPECT_TRUE(SaveTextFile(MString(c.text.c_str()), PathOf(path), c.encoding, &error));
        EXPECT_EQ(error, TextFileError::None);
        EXPECT_EQ(ReadBytes(path), c.bytes) << "encoding " << c.encoding;
        EXPECT_EQ(LoadTextFile(PathOf(path)), MString(c.text.c_str())) << "encoding " << c.encoding;
    }
    EXPECT_EQ(FolderNames(folder).size(), cases.size());
}

// Saving an empty text succeeds and changes nothing: an older file keeps its content and a new one
// is not created. It cannot be used to empty a file.
TEST(MTextFileTest, SaveOfAnEmptyTextTouchesNothing)
{
    std::string folder = MakeTestFolder("saveempty");
    std::string path = folder + "/keep.txt";
    WriteBytes(path, "kept");
    EXPECT_TRUE(SaveTextFile(MString(), PathOf(path), EncodingUtf16LE));
    EXPECT_EQ(ReadBytes(path), "kept");
    EXPECT_TRUE(SaveTextFile(MString(), PathOf(folder + "/none.txt"), Encoding8Bit));
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"keep.txt"});
}

TEST(MTextFileTest, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    std::string folder = MakeTestFolder("savefail");
    std::string path = folder + "/old.txt";
    const std::string old = "old text\r\n";
    WriteBytes(path, old);
    TextFileError error = TextFileError::None;

    // The disk fills up half way.
    std::u16string big(5000, u'x');
    {
        // The text needs 2 + 2 x 5000 = 10002 bytes, so a limit of 64 lets the mark through and
        // stops the units. The limit ends with its block, before the old file is read back.
        FileSizeLimit limit(64);
        EXPECT_FALSE(SaveTextFile(MString(big.c_str()), PathOf(path), EncodingUtf16LE, &error));
    }
    EXPECT_EQ(error, TextFileError::WriteFailed);
    EXPECT_EQ(ReadBytes(path), old);

    // The mark itself cannot be written.
    {
        // The UTF-8 mark has three bytes and one is allowed. A mark that fails counts as a failure
        // to open, hence CannotOpen and not WriteFailed.
        FileSizeLimit limit(1);
        EXPECT_FALSE(SaveTextFile(u"abc", PathOf(path), EncodingUtf8, &error));
    }
    EXPECT_EQ(error, TextFileError::CannotOpen);
    EXPECT_EQ(ReadBytes(path), old);

    // A character an 8-bit file cannot hold: U+010D would become CR.
    MString text(u"line\u010d\r\n");
    // The result is the index of the first unit that does not fit, here 4 because "line" takes 0
    // to 3, or -1 when all fit. U+00FF is the highest unit an 8-bit file holds.
    EXPECT_EQ(FindUnencodable(text, Encoding8Bit), 4);
    EXPECT_EQ(FindUnencodable(text, EncodingUtf16LE), -1);
    EXPECT_EQ(FindUnencodable(u"\u00ff", Encoding8Bit), -1);
    EXPECT_FALSE(SaveTextFile(text, PathOf(path), Encoding8Bit, &error));
    EXPECT_EQ(error, TextFileError::NotEncodable);
    EXPECT_EQ(ReadBytes(path), old);

    EXPECT_FALSE(SaveTextFile(u"x", PathOf(folder + "/no/folder.txt"), Encoding8Bit, &error));
    EXPECT_EQ(error, TextFileError::CannotOpen);
    EXPECT_FALSE(SaveTextFile(u"x", PathOf(path), 5, &error));
    EXPECT_EQ(ReadBytes(path), old);

    // The failed attempts leave no part-written file beside the old one.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"old.txt"});
}

// A refused line spoils the whole file, not that line alone. Write still returns true for the text
// after it, but Close returns false, so the result of Close is what tells whether the new file
// took the old one's place.
TEST(MTextFileTest, RefusedWriteIsNeverPutInPlace)
{
    std::string folder = MakeTestFolder("refused");
    std::string path = folder + "/f.txt";
    WriteBytes(path, "old");
    {
        MTextFile f(PathOf(path), true, false, Encoding8Bit);
        ASSERT_TRUE(f.IsOk());
        EXPECT_TRUE(f.Write(u"first\r\n"));
        f.AddText(u"\u0a0d");
        EXPECT_FALSE(f.EndLine());
        EXPECT_EQ(f.GetError(), TextFileError::NotEncodable);
        EXPECT_TRUE(f.Write(u"more\r\n"));
        EXPECT_FALSE(f.Close());
    }
    EXPECT_EQ(ReadBytes(path), "old");
    {
        // Not closed: nothing reaches the file.
        MTextFile f(PathOf(path), true, false, Encoding8Bit);
        EXPECT_TRUE(f.Write(u"new\r\n"));
    }
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"f.txt"});

    // A file that failed to open still composes, but writes nothing.
    MTextFile bad(PathOf(folder + "/no/f.txt"), true, false, Encoding8Bit);
    EXPECT_FALSE(bad.IsOk());
    // Composing works in memory and needs no file; EndLine, Write and Close do need it and return
    // false.
    bad.AddText(u"k");
    EXPECT_EQ(bad.GetOutLine(), u"k");
    EXPECT_FALSE(bad.EndLine());
    EXPECT_FALSE(bad.Write(u"x"));
    EXPECT_FALSE(bad.Close());
}

// The text keeps its line ends as they are in the file and stops before the first zero unit. In
// UTF-16 that is a whole unit of two zero bytes, so the zero half of a plain letter does not end
// it.
TEST(MTextFileTest, LoadDecodesByMarkAndStopsAtZero)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"8-bit", Bytes({'a', 13, 10, 0xE9, 0, 'b'}), u"a\r\n\u00e9"},
        {"UTF-16LE", Bytes({255, 254, 'a', 0, 10, 0, 0xAC, 0x20, 0, 0, 'b', 0}), u"a\n\u20ac"},
        {"UTF-16BE", Bytes({254, 255, 0, 'a', 0, 13, 0x20, 0xAC}), u"a\r\u20ac"},
        {"UTF-8", Bytes({239, 187, 191, 0xE2, 0x82, 0xAC, 'z', 0, 'q'}), u"\u20acz"},
        // An odd length leaves a byte that is no unit: it is ignored.
        {"odd UTF-16LE", Bytes({255, 254, 'a', 0, 'b'}), u"a"},
        {"odd UTF-16BE", Bytes({254, 255, 0, 'a', 'b'}), u"a"},
        {"mark and one byte", Bytes({255, 254, 'b'}), u""},
        {"partial mark", Bytes({255, 'A'}), u"\u00ffA"},
    };
    std::string folder = MakeTestFolder("load");
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string path = folder + "/" + std::to_string(i) + ".txt";
        WriteBytes(path, cases[i].bytes);
        EXPECT_EQ(std::u16string(LoadTextFile(PathOf(path)).View()), cases[i].text) << cases[i].name;
    }
    EXPECT_TRUE(LoadTextFile(MString()).IsEmpty());
    EXPECT_TRUE(LoadTextFile(PathOf(folder + "/missing.txt")).IsEmpty());
}

TEST(MTextFileTest, LinesAreReadFromThePatchedBuffer)
{
    std::string path = MakeTestFolder("patch") + "/p.txt";
    WriteBytes(path, "a b\r\nc d\r\n");
    MTextFile f(PathOf(path), false, true, Encoding8Bit);
    ASSERT_TRUE(f.GetStream().IsInMemory());
    ASSERT_TRUE(f.ReadLine());
    // Lines are cut from the buffer as ReadLine reaches them, so a byte changed now takes effect
    // in the next call. Offsets count from the start of the file: the first line with its CR LF
    // takes 0 to 4, c is 5 and the blank is 6. A mark would move them.
    f.GetStream().Buffer()[6] = '\n'; // "c d" becomes "c\nd"
    ASSERT_TRUE(f.ReadLine());
    EXPECT_EQ(f.GetLine(), u"c");
    ASSERT_TRUE(f.ReadLine());
    EXPECT_EQ(f.GetLine(), u"d");
    EXPECT_FALSE(f.ReadLine());
}

} // namespace

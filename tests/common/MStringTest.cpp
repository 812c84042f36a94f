/*
 * Checks the text class and its number and version helpers by feeding literal inputs and comparing
 * results, often as UTF-8 through U8 so that failures print readably. Float formatting is tested
 * twice: against a table of written-out texts, then by bit pattern against a reference formatter.
 * Number reading goes the other way, from 8-bit or UTF-16 text to a value, including texts far too
 * long for a simple digit loop. The tests build their own strings and can run in any order, but
 * the locale is shared by the whole process, so the test that changes it must put "C" back.
 */
#include "common/MString.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ReferenceFloatText.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <string>

namespace {

std::string U8(const MString& s)
{
    return s.ToUtf8();
}

TEST(MStringTest, IndexOutsideTextGivesQuestionMark)
{
    // Valid indices are 0 to 2, so 3, where the terminator sits, already counts as outside. An
    // empty string has no valid index, not even 0.
    MString s(u"abc");
    EXPECT_EQ(s[-1], u'?');
    EXPECT_EQ(s[3], u'?');
    EXPECT_EQ(s[100], u'?');
    EXPECT_EQ(s[1], u'b');
    EXPECT_EQ(MString()[0], u'?');
}

// At most six decimals are kept, then trailing zeros and a bare point go: 2.0 gives "2" and
// 0.3333333 gives "0.333333". A value that rounds to zero also loses its sign, so -0.0000004 gives
// "0" while -0.0000006 still gives "-0.000001".
TEST(MStringTest, FromFloatTable)
{
    struct Case
    {
        float x;
        const char* text;
    } cases[] = {
        {1.5f, "1.5"},          {2.0f, "2"},      {100.0f, "100"},    {0.1f, "0.1"},
        {0.3333333f, "0.333333"}, {0.0000004f, "0"}, {-0.0000004f, "0"}, {-2.5f, "-2.5"},
        {-0.0f, "0"},           {1000000.0f, "1000000"}, {0.5f, "0.5"}, {1e-7f, "0"},
        {0.0000006f, "0.000001"}, {-0.0000006f, "-0.000001"}, {10.0f, "10"}, {-100.25f, "-100.25"},
        // Exact halves at the seventh decimal round to the even sixth digit.
        {0.0078125f, "0.007812"}, {0.0234375f, "0.023438"}, {-0.0000005f, "0"},
        {3.4028235e38f, "340282346638528859811704183484516925440"},
    };
    // For the exact halves, 0.0078125 lies midway between 0.007812 and 0.007813 and goes to the
    // even 2; 0.0234375 lies between 0.023437 and 0.023438 and goes to the even 8.
    for (const Case& c : cases)
        EXPECT_EQ(U8(MString::FromFloat(c.x)), c.text) << c.x;
    EXPECT_EQ(U8(MString::FromFloat(INFINITY)), "inf");
}

TEST(MStringTest, FloatTextMatchesTheGeneralFormatter)
{
    char text[FloatTextMax];
    // Returns false on the first mismatch so that the callers stop; otherwise one wrong rule could
    // print millions of failures.
    auto check = [&text](uint32_t bits) {
        const float x = std::bit_cast<float>(bits);
        // The text is taken by the returned length, so nothing here relies on a terminator in the
        // shared buffer.
        const std::string quick(text, size_t(FloatText(x, text)));
        if (quick != ReferenceFloatText(x)) {
            ADD_FAILURE() << std::hex << bits << ": " << quick << " vs " << ReferenceFloatText(x);
            return false;
        }
        return true;
    };
    // Every float of three whole binades, where the sixth decimal falls
    // between representable values and ties occur (2^-7 is 0.0078125), both
    // signs; the top binade of the quick path's range and the step past it.
    for (uint32_t start : {0x3C000000u, 0x3F800000u})
        for (uint32_t m = 0; m < (1u << 23); ++m)
            if (!check(start + m) || (m % 7 == 0 && !check(0x80000000u | (start + m))))
                return;
    // 0x4F000000 is 2^31, and m stays below 2^23, so the values run up to just under 2^32. A
    // stride of 97 samples about 86,000 of them.
    for (uint32_t m = 0; m < (1u << 23); m += 97)
        if (!check(0x4F000000u + m))
            return;
    // Random bit patterns over the whole range, the smallest numbers and
    // every special value.
    uint32_t seed = 99;
    for (int i = 0; i < 3000000; ++i) {
        // The seed is itself the next bit pattern. Unsigned arithmetic wraps modulo 2^32 and the
        // start is fixed, so each run tests the same numbers and a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        if (!check(seed))
            return;
    }
    // Patterns below 2^23 have zero exponent bits: zero and the smallest subnormals. The top bit
    // gives the negative twin, including -0.
    for (uint32_t bits = 0; bits < 100000; ++bits)
        if (!check(bits) || !check(bits | 0x80000000u))
            return;
    // Both infinities, a NaN of each sign, the largest finite float, then the last float below
    // 2^32 and 2^32 itself. With so few values there is no need to stop at a mismatch.
    for (uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x7F7FFFFFu, 0x4F7FFFFFu, 0x4F800000u})
        check(bits);
}

// Sets a locale whose decimal separator is a comma. When none is installed,
// one is compiled from the system's locale sources into the test's own
// folder (LOCPATH); null when neither works.
const char* SetCommaLocale()
{
    // A failed setlocale returns null and leaves the current locale alone, so the names can simply
    // be tried in turn.
    for (const char* l : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (const char* set = std::setlocale(LC_ALL, l))
            return set;
    const std::string folder = MakeTestFolder("locale");
    // An output name with a slash makes localedef write a folder there instead of adding to the
    // system's archive. Any nonzero result counts as failure, which includes the negative values
    // Qt returns when the program cannot start or crashes.
    if (QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                           QStringLiteral("ISO-8859-1"), QString::fromStdString(folder + "/de_DE")}) != 0)
        return nullptr;
    // Has to be set before the next setlocale call, which searches this folder for "de_DE".
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE");
}

TEST(MStringTest, FromFloatIgnoresTheLocale)
{
    if (!SetCommaLocale())
        GTEST_SKIP() << "no comma-decimal locale available";
    // Read while the locale is active but asserted after the reset. Without it the test could pass
    // under a locale that uses a point and prove nothing.
    const bool comma = std::string(std::localeconv()->decimal_point) == ",";
    EXPECT_EQ(U8(MString::FromFloat(0.5f)), "0.5");
    EXPECT_EQ(U8(MString::FromFloat(-1234.125f)), "-1234.125");
    EXPECT_EQ(TextToReal(std::u16string_view(u"2.25")), 2.25);
    // The comma ends the number even though the locale calls it a decimal separator, so "2,25"
    // reads as 2.
    EXPECT_EQ(TextToReal(std::string_view("2,25")), 2.0);
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(comma) << "the locale set has no comma separator";
}

TEST(MStringTest, FromInt)
{
    EXPECT_EQ(U8(MString::FromInt(0)), "0");
    EXPECT_EQ(U8(MString::FromInt(-42)), "-42");
    // The magnitude 2147483648 does not fit in an int32_t, so plain negation before printing would
    // overflow.
    EXPECT_EQ(U8(MString::FromInt(INT32_MIN)), "-2147483648");
}

// The second argument is the index of the last unit to keep, not a count: 1 keeps units 0 and 1,
// "ab". A negative index or one past the end keeps the whole text, and a null pointer gives an
// empty string.
TEST(MStringTest, ConstructFromIndex)
{
    EXPECT_EQ(U8(MString(u"abc", 1)), "ab");
    EXPECT_EQ(U8(MString(u"abc", 7)), "abc");
    EXPECT_EQ(U8(MString(u"abc", -1)), "abc");
    EXPECT_TRUE(MString(nullptr, 2).IsEmpty());
}

TEST(MStringTest, AssignmentAndBuffers)
{
    MString a(u"hello");
    // Capacity includes the terminator: five letters and one more.
    EXPECT_EQ(a.Capacity(), 6);
    MString b;
    b = a;
    EXPECT_EQ(U8(b), "hello");
    b = u"";
    // Assigning an empty text leaves no buffer, so callers of Data() must expect null for an empty
    // string.
    EXPECT_EQ(b.Data(), nullptr);
    // The source lies inside the buffer being replaced, so its units have to be taken before that
    // buffer is released or overwritten.
    a = a.Data() + 2; // a tail of its own buffer
    EXPECT_EQ(U8(a), "llo");
    MString c = MString(u"ab") + MString(u"cd");
    EXPECT_EQ(c.Capacity(), 5);
    EXPECT_EQ(U8(c + "x" + 'y'), "abcdxy");
    EXPECT_EQ(U8(MString() + ""), "");
}

TEST(MStringTest, Reserve)
{
    MString s(u"abcd");
    s.Reserve(3, true); // large enough: nothing changes with keep
    EXPECT_EQ(U8(s), "abcd");
    s.Reserve(3, false); // large enough: cleared, buffer kept
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_NE(s.Data(), nullptr);
    MString t(u"ab");
    // Growth takes the larger of the request and twice the old capacity: from 3, doubling gives 6,
    // so 10 is used; from 10, a request for 11 gives 20.
    t.Reserve(10, true);
    EXPECT_EQ(U8(t), "ab");
    EXPECT_EQ(t.Capacity(), 10);
    t.Reserve(11, true);
    EXPECT_EQ(t.Capacity(), 20); // twice the old capacity
    // Zero releases the buffer even though keep is true.
    t.Reserve(0, true);
    EXPECT_EQ(t.Data(), nullptr);
}

TEST(MStringTest, SetMultiByte)
{
    MString s;
    // Code page 0 widens each byte to the unit of the same value, so three bytes give three units.
    // The UTF-8 call below needs five bytes for the same text.
    s.SetMultiByte("\xE9t\xE9", 0);
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s[0], char16_t(0xE9));
    s.SetMultiByte("\xC3\xA9t\xC3\xA9", MString::CodePageUtf8);
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s[2], char16_t(0xE9));
    s.SetMultiByte("", 0);
    EXPECT_EQ(s.Data(), nullptr);

    // Room by the growth rule: byte count + 1 units when widening, twice the
    // byte count when converting.
    MString w;
    w.SetMultiByte("abc", 0);
    EXPECT_EQ(w.Capacity(), 4);
    MString u;
    u.SetMultiByte("abc", MString::CodePageUtf8);
    EXPECT_EQ(u.Capacity(), 6);
    EXPECT_EQ(u, u"abc");
    u.SetMultiByte("abcd", MString::CodePageUtf8); // 8 units > 6: doubles to 12
    EXPECT_EQ(u.Capacity(), 12);
    // Four bytes encode U+1F600, which is above U+FFFF and so takes two units, D83D and DE00.
    u.SetMultiByte("\xF0\x9F\x98\x80", MString::CodePageUtf8); // one pair of surrogates
    EXPECT_EQ(u.Length(), 2);
    EXPECT_EQ(u[0], char16_t(0xD83D));
}

TEST(MStringTest, ReplaceFirst)
{
    MString s(u"a-b-c");
    s.ReplaceFirst(MString(u"-"), MString(u"+"));
    EXPECT_EQ(U8(s), "a+b-c");
    s.ReplaceFirst(MString(u"b"), MString(u"b"));
    EXPECT_EQ(U8(s), "a+b-c");
    s.ReplaceFirst(MString(u"zz"), MString(u"y"));
    EXPECT_EQ(U8(s), "a+b-c");
    s.ReplaceFirst(MString(u"a+"), MString());
    EXPECT_EQ(U8(s), "b-c");
}

TEST(MStringTest, ReplaceNewlines)
{
    // CR LF counts as one break, so this text has three breaks, not four.
    MString s(u"a\r\nb\nc\rd");
    s.ReplaceNewlines(MString(u"<br />"));
    EXPECT_EQ(U8(s), "a<br />b<br />c<br />d");

    MString t(u"a\r\nb\nc\rd");
    t.ReplaceNewlines(MString(u"\n"));
    // The LF pass is skipped: the lone LF stays, CR LF and CR become LF.
    EXPECT_EQ(U8(t), "a\nb\nc\nd");

    MString u(u"x\r\n\r\ny");
    u.ReplaceNewlines(MString());
    EXPECT_EQ(U8(u), "xy");

    // A replacement holding a CR or LF is inserted once per occurrence: a
    // pair it forms with a neighbour is not replaced again (for "\n\n\r\r"
    // after a CR that would never end).
    struct Case
    {
        const char16_t* text;
        const char16_t* with;
        const char16_t* result;
    } joins[] = {
        {u"\r\r\n", u"\n", u"\n\n"},
        {u"\r\r\n", u"\n\n\r\r", u"\r\n\n\r\r"},
        {u"a\r\n\nb", u"\r", u"a\r\rb"},
    };
    // In the last case, replacing CR LF by CR leaves a CR directly before the remaining LF. That
    // new pair is not treated as one break; the LF is replaced on its own, which gives two CRs.
    for (const Case& c : joins) {
        MString s(c.text);
        s.ReplaceNewlines(MString(c.with));
        EXPECT_EQ(s, c.result) << U8(MString(c.text));
    }
}

TEST(MStringTest, Trim)
{
    // DEL (0x7F) is trimmed like a blank or TAB.
    MString s(u" \tx \x7f");
    s.Trim();
    EXPECT_EQ(U8(s), "x");
    MString t(u"\t \r\n");
    t.Trim();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.Data(), nullptr);
}

// The extension comes back in upper case without its dot. A "?" or "#" ends the path first, so
// "page.php?id=3.5" gives PHP and not 5, and a dot before the last slash or backslash belongs to a
// folder.
TEST(MStringTest, GetExtension)
{
    struct Case
    {
        const char16_t* path;
        const char* ext;
    } cases[] = {
        {u"C:\\Pics\\Logo.png", "PNG"}, {u"archive.tar.gz", "GZ"}, {u"page.php?id=3.5", "PHP"},
        {u"doc.html#top", "HTML"},      {u"a.b\\file", ""},         {u"name.", ""},
        {u"x.y/", ""},                  {u"ab", ""},                {u"/home/u/photo.Tga", "TGA"},
        {u"/home/u/photo", ""},         {u"a.b/file", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8(MString(c.path).GetExtension()), c.ext) << U8(MString(c.path));
}

// The new extension may come with or without its dot and keeps its case. Only a dot in the file
// name is replaced: "C:\\a.b\\file" gets ".eps" added at the end.
TEST(MStringTest, SetExtension)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* ext;
        const char* result;
    } cases[] = {
        {u"C:\\Sketches\\Loop", u"eps", "C:\\Sketches\\Loop.eps"},
        {u"a.txt", u".EPS", "a.EPS"},
        {u"x.tar.gz", u"zip", "x.tar.zip"},
        {u"C:\\a.b\\file", u"eps", "C:\\a.b\\file.eps"},
        {u"dir.old\\name", u"txt", "dir.old\\name.txt"},
        {u"/home/u.v/loop", u"eps", "/home/u.v/loop.eps"},
        {u"a.txt", u"..", "a."},
        {u"x.y.z", u"eps", "x.y.eps"},
    };
    for (const Case& c : cases) {
        MString s(c.path);
        s.SetExtension(MString(c.ext));
        EXPECT_EQ(U8(s), c.result);
    }
    // An empty path stays empty instead of turning into a file named ".eps".
    MString empty;
    empty.SetExtension(MString(u"eps"));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(MStringTest, GetLine)
{
    MString s(u"a\r\nb\n\rc");
    EXPECT_EQ(U8(s.GetLine(0)), "a");
    EXPECT_EQ(U8(s.GetLine(1)), "b");
    EXPECT_EQ(U8(s.GetLine(2)), "c");
    EXPECT_EQ(U8(s.GetLine(3)), "");
    EXPECT_EQ(U8(s.GetLine(-1)), "");
    MString t(u"a\n");
    EXPECT_EQ(U8(t.GetLine(0)), "a");
    EXPECT_EQ(U8(t.GetLine(1)), "");
    MString u(u"a\n\nb");
    EXPECT_EQ(U8(u.GetLine(1)), "");
    EXPECT_EQ(U8(u.GetLine(2)), "b");
}

TEST(MStringTest, RemoveChar)
{
    MString s(u"a.b.c");
    s.RemoveChar(u'.');
    EXPECT_EQ(U8(s), "abc");
}

TEST(MStringTest, TextToNumberRules)
{
    // The longest leading number counts and the rest is ignored: " -.5e1x" is -0.5 times 10, and
    // "1e" has no exponent digits, so it is 1. Hex and the words inf and nan are not numbers here,
    // unlike with strtod.
    struct RealCase
    {
        const char16_t* text;
        double value;
    } reals[] = {
        {u"+5", 5},     {u" -.5e1x", -5}, {u"1e", 1},    {u"0x10", 0},  {u"inf", 0},
        {u"nan", 0},    {u"", 0},         {u".", 0},     {u"-", 0},     {u"\t 2.5", 2.5},
        {u"3.", 3},     {u"1e-2", 0.01},  {u"1e+2", 100}, {u"12abc", 12}, {u"1e39", 1e39},
    };
    for (const RealCase& c : reals)
        EXPECT_DOUBLE_EQ(TextToReal(std::u16string_view(c.text)), c.value) << U8(MString(c.text));
    EXPECT_EQ(TextToInt(std::u16string_view(u" -12x")), -12);
    EXPECT_EQ(TextToInt(std::u16string_view(u"+7")), 7);
    EXPECT_EQ(TextToInt(std::u16string_view(u"x7")), 0);
    EXPECT_EQ(TextToInt(std::string_view("0x10")), 0);
    // 1e39 is a finite double but exceeds the float range; the result is 0, not infinity.
    EXPECT_EQ(ToFiniteFloat(1e39), 0.0f);
    EXPECT_EQ(ToFiniteFloat(2.5), 2.5f);
}

// Texts far longer than any field still read as the decimal number they
// spell: leading zeros, long mantissas and values outside the double range.
TEST(MStringTest, TextToRealLongAndOutOfRangeTexts)
{
    const std::string zeros(400, '0');
    const std::string ones(400, '1');
    struct Case
    {
        // Mantissa and exponent must be weighed together. 400 ones alone overflow a double, yet
        // with e-300 they make about 1.11e99; 25 behind 400 zeros is 25e-402, and e402 brings it
        // back to 25.
        std::string text;
        double value;
    } cases[] = {
        {zeros + "1", 1},
        {zeros + "5.5x", 5.5},
        {"0." + std::string(330, '0') + "1", 0},   // below the smallest double
        {"-0." + std::string(330, '0') + "1", 0},
        {"1e-400", 0},
        {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL},
        {ones + "e-300", 1.1111111111111111e99},
        {"0." + std::string(400, '0') + "25e402", 25},
        {"1e0000000000000002", 100},
        {"1e-310", 1e-310},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that leaves v unset fails.
        double v = -1;
        size_t used = ScanReal(std::string_view(c.text), v);
        EXPECT_DOUBLE_EQ(v, c.value) << c.text.substr(0, 40);
        // ScanReal returns how many characters it used; only a trailing "x" is left over.
        EXPECT_EQ(used, c.text.back() == 'x' ? c.text.size() - 1 : c.text.size()) << c.text.substr(0, 40);
        std::u16string wide(c.text.begin(), c.text.end());
        EXPECT_DOUBLE_EQ(TextToReal(std::u16string_view(wide)), c.value) << c.text.substr(0, 40);
    }
    EXPECT_EQ(TextToInt(std::string_view(zeros + "42")), 42);
}

TEST(MStringTest, VersionText)
{
    struct Case
    {
        const char16_t* version;
        const char* shown;
    } cases[] = {{u"7.1.0.0", "7.1"}, {u"7.1.2.0", "7.1.2"}, {u"7.0.0.0", "7.0"}, {u"7.1.0.3", "7.1.0.3"}, {u".0", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(U8(VersionDisplayText(MString(c.version))), c.shown);
    EXPECT_EQ(U8(GetVersionText()), U8(VersionDisplayText(ProductVersion)));
    EXPECT_EQ(U8(ProductName), "Quandorexis");
}

} // namespace

#include "files/EpsReader.h"

#include "common/MTextFile.h"
#include "common/Platform.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The default aliases, list by list, in the order the constructor moves them.
struct DefaultAlias
{
    const char16_t* alias;
    int32_t list;
};
constexpr DefaultAlias DefaultAliases[] = {
    {u"m", OpMoveTo},       {u"moveto", OpMoveTo},     {u"M", OpMoveTo},    {u"mo", OpMoveTo},
    {u"L", OpLineTo},       {u"lineto", OpLineTo},     {u"li", OpLineTo},   {u"l", OpRLineTo},
    {u"rlineto", OpRLineTo}, {u"C", OpCurveTo},        {u"curveto", OpCurveTo}, {u"cv", OpCurveTo},
    {u"c", OpRCurveTo},     {u"rcurveto", OpRCurveTo}, {u"CT", OpConcat},   {u"concat", OpConcat},
    {u"f", OpFill},         {u"fill", OpFill},         {u"F", OpFill},      {u"s", OpStroke},
    {u"stroke", OpStroke},  {u"S", OpStroke},
    // Subpaths closed by closepath alone (cairo, Ghostscript, potrace and
    // many others) and the graphics-state stack that cairo nests its stroke
    // transforms in.
    {u"closepath", OpClosePath}, {u"h", OpClosePath}, {u"gsave", OpSave},
    {u"q", OpSave},         {u"grestore", OpRestore},  {u"Q", OpRestore},
};

// Prolog lines of other producers that move an alias (whole trimmed line).
struct Definition
{
    const char16_t* line;
    const char16_t* alias;
    int32_t list;
};
constexpr Definition Definitions[] = {
    {u"/l { lineto } bind def", u"l", OpLineTo},
    {u"/c { curveto } bind def", u"c", OpCurveTo},
    {u"/cm { 6 array astore concat } bind def", u"cm", OpConcat},
    {u"/l/lineto", u"l", OpLineTo},
    {u"/c/curveto", u"c", OpCurveTo},
    {u"/l { lineto } bd", u"l", OpLineTo},
    {u"/c { curveto } bd", u"c", OpCurveTo},
};

// The operators cairo strings together on one line, broken apart in this order.
constexpr const char16_t* CairoOperators[] = {u"c", u"cm", u"d", u"g", u"h", u"j", u"J", u"l",
                                              u"m", u"M", u"q", u"Q", u"rectclip", u"S", u"w"};

// How deep a file may nest q/gsave before further levels are only counted.
constexpr int MaxSaveDepth = 64;

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

bool NeedsDecoding(std::u16string_view raw)
{
    return raw.find_first_of(u"<&") != std::u16string_view::npos;
}

bool IsTrimmed(char16_t c) { return c <= 32 || c == 127; }

// A number of a matrix, where "[" and "]" may stick to the numbers
// ("[1 0 0 1 0 0] concat").
float NumberWithoutBrackets(std::u16string_view token)
{
    if (token.find_first_of(u"[]") == std::u16string_view::npos)
        return EpsNumber(token);
    std::u16string stripped;
    for (char16_t c : token)
        if (c != u'[' && c != u']')
            stripped.push_back(c);
    return EpsNumber(stripped);
}

// What the reader asks of a line: the token count, numbers and integers from
// the raw token texts, raw comparisons, decoded tokens (a view valid until
// the next Token call) and the decoded whole line.

// The text file's own line reader and tokenizer (UTF-16 and UTF-8 files, and
// files that could not be held in memory).
class TextFileLines
{
public:
    explicit TextFileLines(MTextFile& file) : file_(file) {}
    bool Next() { return file_.ReadLine(); }
    int Count() const { return file_.GetTokenCount(); }
    size_t Size(int n) const { return file_.GetRawToken(n).size(); }
    float Number(int n) const { return EpsNumber(file_.GetRawToken(n)); }
    int32_t Integer(int n) const { return TextToInt(file_.GetRawToken(n)); }
    bool RawIs(int n, std::u16string_view text) const { return file_.GetRawToken(n) == text; }
    std::u16string_view Token(int n)
    {
        std::u16string_view raw = file_.GetRawToken(n);
        if (!NeedsDecoding(raw))
            return raw;
        decoded_ = file_.GetToken(n);
        return decoded_.View();
    }
    // The list of the operator alias that token n is, or -1.
    int32_t Operator(const MEpsOperatorTable& table, int n) { return table.Find(Token(n)); }
    // The first unit of the line that trimming keeps, as far as the tokens show.
    char16_t Lead() const
    {
        for (int i = 0; i < Count(); ++i)
            for (char16_t c : file_.GetRawToken(i))
                if (!IsTrimmed(c))
                    return c;
        return 0;
    }
    MString Line() const { return file_.GetLine(); }
    float MatrixNumber(int n) { return NumberWithoutBrackets(Token(n)); }
    void Operands(float* out, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = Number(i);
    }
    void ForgetOperator() {}
    // The preloaded bytes, if the file is in memory.
    bool Bytes(unsigned char*& data, int64_t& size)
    {
        MVector<unsigned char>& bytes = file_.GetStream().Buffer();
        data = bytes.Data();
        size = bytes.Count();
        return size > 0;
    }

private:
    MTextFile& file_;
    MString decoded_;
};

// Byte classes of the tokenizer: bit 0 marks bytes that continue an unquoted
// token, bit 1 the two that can start an escape.
enum : uint8_t {
    ByteBlank = 0,
    ByteCr = 4,
    ByteLf = 8,
    ByteNul = 12,
    ByteText = 1,
    ByteQuote = 1 | 16,
    ByteEscape = 1 | 2,
};

struct ByteClasses
{
    uint8_t of[256];
    constexpr ByteClasses() : of()
    {
        for (int i = 0; i < 256; ++i)
            of[i] = ByteText;
        of[' '] = of['\t'] = ByteBlank;
        of['\r'] = ByteCr;
        of['\n'] = ByteLf;
        of[0] = ByteNul;
        of['"'] = ByteQuote;
        of['<'] = of['&'] = ByteEscape;
    }
};
constexpr ByteClasses Classes;

// What 64 bytes hold, one bit per byte: the blanks that part tokens, the
// bytes that stop the plain tokenizer (line breaks, NUL, quotation mark) and
// the two that can start an escape.
struct ByteMasks
{
    uint64_t blank;
    uint64_t stop;
    uint64_t escape;
};

#if defined(__SSE2__)
inline ByteMasks Classify64(const unsigned char* p)
{
    ByteMasks m{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i blank = _mm_or_si128(is(' '), is('\t'));
        const __m128i stop = _mm_or_si128(_mm_or_si128(is('\r'), is('\n')), _mm_or_si128(is('\0'), is('"')));
        const __m128i escape = _mm_or_si128(is('<'), is('&'));
        m.blank |= uint64_t(uint32_t(_mm_movemask_epi8(blank))) << (16 * k);
        m.stop |= uint64_t(uint32_t(_mm_movemask_epi8(stop))) << (16 * k);
        m.escape |= uint64_t(uint32_t(_mm_movemask_epi8(escape))) << (16 * k);
    }
    return m;
}
#else
inline ByteMasks Classify64(const unsigned char* p)
{
    ByteMasks m{0, 0, 0};
    for (int k = 0; k < 64; ++k) {
        const uint8_t c = Classes.of[p[k]];
        const uint64_t bit = uint64_t(1) << k;
        if (c == ByteBlank)
            m.blank |= bit;
        else if (!(c & 1) || c == ByteQuote)
            m.stop |= bit;
        else if (c == ByteEscape)
            m.escape |= bit;
    }
    return m;
}
#endif

// A number token of the preloaded bytes, the same float EpsNumber gives. The
// common plain decimal of up to eight digits and a point is read from one
// eight-byte word; the word may reach up to eight bytes before the token,
// which the line reader's buffer always holds.
inline __attribute__((always_inline)) float PaddedNumber(std::string_view raw)
{
    if constexpr (std::endian::native != std::endian::little) {
        return EpsNumber(raw);
    } else {
        const char* p = raw.data();
        size_t n = raw.size();
        bool negative = false;
        if (n > 0 && (p[0] == '-' || p[0] == '+')) {
            negative = p[0] == '-';
            ++p;
            --n;
        }
        if (n == 0 || n > 9)
            return EpsNumber(raw);
        constexpr uint64_t lows = 0x7F7F7F7F7F7F7F7Fu, highs = 0x8080808080808080u;
        constexpr uint64_t zeros = 0x3030303030303030u, points = 0x2E2E2E2E2E2E2E2Eu;
        // The token's last bytes, the last one highest, led by zeros in place
        // of whatever stands before the token; a token of nine bytes has its
        // first one below the word, which must be its point.
        uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        const uint64_t token = ~uint64_t(0) << (8 * (8 - std::min<size_t>(n, 8)));
        w = (w & token) | (zeros & ~token);
        // Every point, exactly (no carry between bytes).
        const uint64_t x = w ^ points;
        const uint64_t point = ~(((x & lows) + lows) | x) & highs;
        size_t decimals = 0;
        if (n == 9) {
            if (p[0] != '.' || point)
                return EpsNumber(raw);
            decimals = 8;
        } else if (point) {
            if (n == 1)
                return EpsNumber(raw);
            // Close the gap, the bytes below the first point moving up into
            // it; a second point is no digit and fails below.
            const uint64_t first = point & (0 - point);
            const uint64_t below = (first >> 7) - 1;
            w = (w & ~((first << 1) - 1)) | ((w & below) << 8) | 0x30;
            decimals = size_t(63 - std::countr_zero(first)) >> 3;
        }
        // All digits now.
        if ((((w + 0x4646464646464646u) | (w - zeros)) & highs) != 0)
            return EpsNumber(raw);
        uint64_t v = w - zeros;
        v = v * 10 + (v >> 8);
        v = (((v & 0x000000FF000000FFu) * 0x000F424000000064u) + (((v >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >> 32;
        // Below 10^8, so exactly the general reader's double: one correctly
        // rounded division.
        static constexpr double Pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
        // The integer as a double by its bits (exact below 2^52): unlike the
        // conversion instruction this does not wait for the last number's
        // division to finish.
        double d = std::bit_cast<double>(0x4330000000000000u | v) - 4503599627370496.0;
        if (decimals)
            d /= Pow10[decimals];
        return float(negative ? -d : d);
    }
}

// The same lines and tokens for an 8-bit file, split in one pass straight
// from its bytes instead of one stream read per byte. The rules are the text
// file's: a line ends at LF, CR LF or a lone CR, a NUL ends what is
// tokenized, tokens part at TAB, LF, CR and blank, and a token that starts
// with a quotation mark runs to the next one.
//
// The file streams through a window of its bytes that stays in the cache,
// instead of being copied whole into memory first. Only the cairo rewrite,
// which changes bytes ahead of the read position, has the whole file brought
// in (WholeFile); bytes are read when they are reached, so a rewrite ahead of
// the position is read rewritten.
class ByteLines
{
public:
    explicit ByteLines(MFile& stream) : stream_(&stream) {}
    // Lines of bytes already in memory: the whole file, with the room before
    // and after it that the tokenizer and the number reader look into.
    ByteLines(unsigned char* data, int64_t size) : data_(data), capacity_(size), end_(size), fileOffset_(size)
    {
        atEnd_ = whole_ = true;
    }
    // In memory: the next line is read from byte at, which starts a line.
    void Seek(int64_t at) { position_ = at; }
    int64_t Position() const { return position_; }
    int64_t LineStart() const { return lineStart_; }
    bool Plain() const { return plain_; }
    std::string_view RawToken(int n) const { return Raw(n); }
    float MatrixNumber(int n) { return NumberWithoutBrackets(Token(n)); }
    void Operands(float* out, int count) const
    {
        for (int i = 0; i < count; ++i)
            out[i] = Number(i);
    }
    // The window could be had; otherwise the caller reads another way.
    bool Start();
    bool Next();
    int Count() const { return count_; }
    size_t Size(int n) const { return n >= 0 && n < count_ ? tokens_[size_t(n)].length : 0; }
    float Number(int n) const { return PaddedNumber(Raw(n)); }
    int32_t Integer(int n) const { return TextToInt(Raw(n)); }
    bool RawIs(int n, std::u16string_view text) const
    {
        std::string_view raw = Raw(n);
        return raw.size() == text.size() && std::equal(raw.begin(), raw.end(), text.begin());
    }
    std::u16string_view Token(int n)
    {
        std::string_view raw = Raw(n);
        if (!plain_ && raw.find_first_of("<&") != std::string_view::npos) {
            decoded_ = DecodeEscapes(Widen(raw));
            return decoded_.View();
        }
        return Widen(raw);
    }
    // A file uses a handful of operators over and over, so each plain
    // operator's list is kept by its length and first byte until the table
    // changes. Tokens are compared as two words; the buffer always holds the
    // bytes behind a token.
    int32_t Operator(const MEpsOperatorTable& table, int n)
    {
        if (!plain_)
            return table.Find(Token(n));
        const std::string_view raw = Raw(n);
        if (raw.empty() || raw.size() > 15)
            return table.Find(raw);
        uint64_t w[2];
        std::memcpy(w, raw.data(), 16);
        if (raw.size() < 8) {
            w[0] &= ~(~uint64_t(0) << (8 * raw.size()));
            w[1] = 0;
        } else {
            w[1] &= ~(~uint64_t(0) << (8 * (raw.size() - 8)));
        }
        KnownOperator& k = known_[(raw.size() - 1) << 4 | (static_cast<unsigned char>(raw[0]) & 15)];
        if (k.generation == generation_ && k.text[0] == w[0] && k.text[1] == w[1])
            return k.list;
        k.list = table.Find(raw);
        k.generation = generation_;
        k.text[0] = w[0];
        k.text[1] = w[1];
        return k.list;
    }
    void ForgetOperator() { ++generation_; }
    char16_t Lead() const
    {
        for (int i = 0; i < count_; ++i)
            for (char c : Raw(i))
                if (!IsTrimmed(static_cast<unsigned char>(c)))
                    return static_cast<unsigned char>(c);
        return 0;
    }
    MString Line() const
    {
        const unsigned char* p = data_ + lineStart_;
        std::u16string line(p, p + lineLength_);
        return DecodeEscapes(line);
    }
    // The whole file in memory, for rewriting in place ahead of the position;
    // false, with nothing changed, when it cannot be had.
    bool Bytes(unsigned char*& data, int64_t& size);

private:
    // Room before the bytes for the number reader's look-behind, and after
    // them for the tokenizer's 64-byte look-ahead (line feeds, which stop it).
    static constexpr int64_t FrontRoom = 16;
    static constexpr int64_t BackRoom = 64;
    static constexpr int64_t WindowSize = 256 << 10;
    // Below this many bytes ahead the window is topped up before a line.
    static constexpr int64_t TopUpBelow = 4096;

    struct Span
    {
        int64_t start;
        size_t length;
    };
    std::string_view Raw(int n) const
    {
        if (n < 0 || n >= count_)
            return {};
        const Span& t = tokens_[size_t(n)];
        return std::string_view(reinterpret_cast<const char*>(data_) + t.start, t.length);
    }
    std::u16string_view Widen(std::string_view raw)
    {
        if (wide_.size() < raw.size())
            wide_.resize(raw.size());
        for (size_t i = 0; i < raw.size(); ++i)
            wide_[i] = static_cast<unsigned char>(raw[i]);
        return std::u16string_view(wide_.data(), raw.size());
    }
    // Room for every token that can start in the next 64 bytes.
    void MakeRoom()
    {
        if (tokens_.size() < size_t(count_) + 64)
            tokens_.resize(size_t(count_) + 128);
    }
    void AddToken(int64_t start, int64_t end) { tokens_.data()[count_++] = {start, size_t(end - start)}; }
    bool TopUp();
    bool ScanLine();
    bool ScanQuoted();
    bool EndLine(int64_t i);

    MFile* stream_ = nullptr;
    MVector<unsigned char> store_;
    unsigned char* data_ = nullptr; // the window: bytes [0, end_) of the store after its front room
    int64_t capacity_ = 0;
    int64_t end_ = 0;
    int64_t fileOffset_ = 0; // where in the file the window ends
    bool atEnd_ = false;     // nothing more to read
    bool whole_ = false;
    int64_t position_ = 0;
    int64_t lineStart_ = 0;
    size_t lineLength_ = 0; // up to a NUL
    std::vector<Span> tokens_;
    int count_ = 0;
    bool plain_ = true;
    std::u16string wide_;
    MString decoded_;
    struct KnownOperator
    {
        uint64_t text[2] = {0, 0}; // the bytes, zeros after them
        uint32_t generation = 0;
        int32_t list = -1;
    };
    KnownOperator known_[15 << 4];
    uint32_t generation_ = 1;
};

bool ByteLines::Start()
{
    if (!store_.SetSize(int(FrontRoom + WindowSize + BackRoom), false))
        return false;
    data_ = store_.Data() + FrontRoom;
    std::memset(store_.Data(), 0, size_t(FrontRoom));
    capacity_ = WindowSize;
    fileOffset_ = stream_->Tell();
    std::memset(data_, '\n', size_t(BackRoom));
    return true;
}

// Moves the unread bytes to the front and reads on; a line longer than the
// window doubles it. False when nothing more could be read.
bool ByteLines::TopUp()
{
    if (atEnd_)
        return false;
    const int64_t keep = end_ - position_;
    if (keep == capacity_) {
        MVector<unsigned char> bigger;
        if (capacity_ > INT32_MAX / 2 - FrontRoom - BackRoom ||
            !bigger.SetSize(int(FrontRoom + 2 * capacity_ + BackRoom), false)) {
            atEnd_ = true;
            return false;
        }
        std::memcpy(bigger.Data(), store_.Data(), size_t(FrontRoom + end_));
        store_ = std::move(bigger);
        data_ = store_.Data() + FrontRoom;
        capacity_ *= 2;
    }
    if (position_ > 0) {
        std::memmove(data_, data_ + position_, size_t(keep));
        end_ = keep;
        position_ = 0;
    }
    const int64_t want = capacity_ - end_;
    int64_t got = want;
    if (!stream_->Read(data_ + end_, int32_t(want))) {
        // A short read stops at the end of the file (or at a fault).
        got = std::max<int64_t>(0, stream_->Tell() - fileOffset_);
        atEnd_ = true;
    }
    fileOffset_ += got;
    end_ += got;
    std::memset(data_ + end_, '\n', size_t(BackRoom));
    return got > 0;
}

bool ByteLines::Bytes(unsigned char*& data, int64_t& size)
{
    if (!whole_) {
        const int64_t total = stream_->GetSize();
        const int64_t at = fileOffset_ - end_ + position_;
        MVector<unsigned char> all;
        if (total <= 0 || total > INT32_MAX - FrontRoom - BackRoom || at > total ||
            !all.SetSize(int(FrontRoom + total + BackRoom), false))
            return false;
        unsigned char* bytes = all.Data() + FrontRoom;
        if (!stream_->Seek(0) || !stream_->Read(bytes, int32_t(total))) {
            stream_->Seek(fileOffset_);
            return false;
        }
        std::memset(all.Data(), 0, size_t(FrontRoom));
        std::memset(bytes + total, '\n', size_t(BackRoom));
        store_ = std::move(all);
        data_ = bytes;
        capacity_ = end_ = fileOffset_ = total;
        position_ = at;
        atEnd_ = whole_ = true;
    }
    data = data_;
    size = end_;
    return true;
}

bool ByteLines::Next()
{
    for (;;) {
        if (end_ - position_ < TopUpBelow)
            TopUp();
        if (position_ >= end_)
            return false;
        if (ScanLine())
            return true;
        // The line runs on past the bytes held.
        if (!TopUp() && position_ >= end_)
            return false;
    }
}

// Steps over the line break at i (or up to it from a NUL); false when the
// window ends before the break is known.
bool ByteLines::EndLine(int64_t i)
{
    while (data_[i] != '\n' && data_[i] != '\r')
        ++i;
    if (i >= end_) {
        if (!atEnd_)
            return false;
        i = end_;
    } else if (data_[i] == '\r' && i + 1 >= end_ && !atEnd_) {
        return false;
    } else {
        if (data_[i] == '\r' && i + 1 < end_ && data_[i + 1] == '\n')
            ++i;
        ++i;
    }
    position_ = i;
    return true;
}

// Tokens 64 bytes at a time from the byte masks; a line with a quotation
// mark goes to the byte-by-byte tokenizer.
bool ByteLines::ScanLine()
{
    int64_t i = position_;
    lineStart_ = i;
    count_ = 0;
    uint64_t escapes = 0;
    bool inToken = false;
    int64_t tokenStart = 0;
    for (;;) {
        MakeRoom();
        const ByteMasks m = Classify64(data_ + i);
        const int s = m.stop ? std::countr_zero(m.stop) : 64;
        const uint64_t before = s == 64 ? ~uint64_t(0) : (uint64_t(1) << s) - 1;
        uint64_t token = ~m.blank & before;
        escapes |= m.escape & before;
        if (inToken) {
            if (token == ~uint64_t(0)) {
                i += 64;
                continue;
            }
            const int e = std::countr_zero(~token);
            AddToken(tokenStart, i + e);
            inToken = false;
            token &= ~uint64_t(0) << e;
        }
        while (token) {
            const int start = std::countr_zero(token);
            const uint64_t rest = ~token & (~uint64_t(0) << start);
            if (!rest) {
                inToken = true;
                tokenStart = i + start;
                break;
            }
            const int e = std::countr_zero(rest);
            AddToken(i + start, i + e);
            token &= ~uint64_t(0) << e;
        }
        if (s < 64) {
            i += s;
            break;
        }
        i += 64;
    }
    if (data_[i] == '"' && i < end_)
        return ScanQuoted();
    plain_ = escapes == 0;
    lineLength_ = size_t(std::min(i, end_) - lineStart_);
    return EndLine(i);
}

// The byte-by-byte tokenizer, for lines with quoted tokens.
bool ByteLines::ScanQuoted()
{
    const unsigned char* data = data_;
    const int64_t size = end_;
    int64_t i = position_;
    uint8_t seen = 0; // the classes of every token byte, or-ed
    uint8_t c = ByteText;
    count_ = 0;
    // Tokens up to the line end or a NUL.
    for (;;) {
        while (i < size && (c = Classes.of[data[i]]) == ByteBlank)
            ++i;
        if (i >= size || c == ByteCr || c == ByteLf || c == ByteNul)
            break;
        const bool quoted = c == ByteQuote;
        if (quoted)
            ++i;
        MakeRoom();
        const int64_t start = i;
        if (quoted) {
            while (i < size && (c = Classes.of[data[i]]) != ByteQuote && c != ByteCr && c != ByteLf && c != ByteNul) {
                seen |= c;
                ++i;
            }
        } else {
            while (i < size && ((c = Classes.of[data[i]]) & 1)) {
                seen |= c;
                ++i;
            }
        }
        // A lone quotation mark at the end of the line adds no token.
        if (!(quoted && i == start && (i >= size || c != ByteQuote)))
            AddToken(start, i);
        if (quoted && i < size && c == ByteQuote)
            ++i;
    }
    plain_ = (seen & 2) == 0;
    lineLength_ = size_t(i - lineStart_);
    // A NUL ends the tokens; the line itself runs on to its end.
    return EndLine(i);
}

// The parallel form of the 8-bit reader, for large files. The rules are
// sequential (an operator's meaning depends on the definitions before it,
// a point on the current point and the matrix), but most of the time goes
// into splitting lines and converting numbers, which depend on nothing but
// the bytes. So the file is read into memory on several threads, cut at line
// breaks into chunks, and each chunk is split and its numbers converted by
// one of several workers into a compact list of line records; the reader
// runs its rules over the records in file order, on the calling thread, as
// soon as each chunk is done. A record holds what the rules ask of a plain
// line: the token count, the operand numbers, the operator's text (an entry
// of the chunk's small operator list) and the first byte of the line. What
// else the rules may ask of a line (a matrix, a header key, a decoded token)
// is answered by splitting that one line again with the single-threaded
// splitter, and lines with escapes, long lines and comments or definitions
// are recorded by their place only, so the reader sees exactly the lines and
// tokens the single-threaded path gives. The one rule that changes bytes
// ahead of the reader, the cairo rewrite, stops the workers (joined) and the
// reader goes on from the rewritten bytes with the single-threaded splitter.
struct ChunkOperator
{
    uint64_t text[2]; // the bytes, zeros after them
    size_t length;
    std::string_view View() const { return std::string_view(reinterpret_cast<const char*>(text), length); }
};

// A buffer of records or of bytes, kept for the next chunk when one is done.
template <typename T>
struct Spare
{
    std::unique_ptr<T[]> data;
    size_t capacity = 0;
};

struct RecordChunk
{
    // The chunk's lines are the file's bytes [begin, end); the buffer holds
    // bytes [from, from + held) of the file after room for the look-behind
    // of the number reader and before 64 line feeds for the tokenizer.
    Spare<unsigned char> store;
    int64_t from = 0;
    int64_t held = 0;
    int64_t begin = 0;
    int64_t end = 0;
    Spare<uint32_t> words;
    size_t wordCount = 0;
    std::vector<ChunkOperator> operators;
    std::atomic<int> ready{0}; // 1 split, 2 failed (the reader goes on alone from begin)
};

// Record words: a header (token count in bits 0-7, operator in bits 8-15,
// the line's first byte in bits 16-23, bit 31 for a line kept only by its
// place), the line's byte offset in the chunk's buffer in two words, and for
// a plain line one float per operand token.
constexpr uint32_t RecordRaw = 0x80000000u;
constexpr int MaxRecordTokens = 14;
constexpr int64_t FrontRoom = 16;
constexpr int64_t BackRoom = 64;

// A byte that may start a plain line: no trimmed byte, and none of those
// that make the reader look at the whole line.
bool PlainLead(unsigned char c)
{
    return c > 32 && c != 127 && c != '%' && c != '/' && c != '<' && c != '&';
}

class ParallelLines
{
public:
    explicit ParallelLines(const MString& path) : path_(path) {}
    ~ParallelLines() { Stop(); }
    ParallelLines(const ParallelLines&) = delete;
    ParallelLines& operator=(const ParallelLines&) = delete;

    // Starts the workers on a file of size bytes; false when the threads
    // cannot be had (the caller reads another way).
    bool Start(int64_t size, int threads);
    // Waits for the first chunk and guesses from it how many lines the file
    // has (one element a line at most).
    int64_t GuessLines();
    // The workers back this block with memory ahead of the reader's writes.
    void PrefaultAhead(void* p, size_t bytes)
    {
        prefaultBytes_ = bytes;
        prefault_.store(static_cast<unsigned char*>(p), std::memory_order_release);
    }

    bool Next();
    int Count() const { return raw_ ? lines_->Count() : count_; }
    size_t Size(int n)
    {
        if (!raw_ && n == count_ - 1)
            return op_->length;
        return Scanned().Size(n);
    }
    float Number(int n)
    {
        if (!raw_ && n >= 0 && n < count_ - 1)
            return numbers_[n];
        return Scanned().Number(n);
    }
    float MatrixNumber(int n) { return Scanned().MatrixNumber(n); }
    void Operands(float* out, int count)
    {
        // A fixed-size copy: every record array ends with room for it.
        if (!raw_ && count <= count_ - 1)
            std::memcpy(out, numbers_, (MaxRecordTokens - 2) * sizeof(float));
        else
            Scanned().Operands(out, count);
    }
    int32_t Integer(int n) { return Scanned().Integer(n); }
    bool RawIs(int n, std::u16string_view text)
    {
        if (!raw_ && n == count_ - 1)
            return op_->View().size() == text.size() && std::equal(text.begin(), text.end(), op_->View().begin());
        if (!raw_ && n == 0 && !text.empty() && text[0] != lead_)
            return false;
        return Scanned().RawIs(n, text);
    }
    std::u16string_view Token(int n)
    {
        if (!raw_ && n == count_ - 1) {
            wide_.assign(op_->View().begin(), op_->View().end());
            return wide_;
        }
        return Scanned().Token(n);
    }
    int32_t Operator(const MEpsOperatorTable& table, int n)
    {
        if (raw_ || n != count_ - 1)
            return Scanned().Operator(table, n);
        KnownList& k = known_[opIndex_];
        if (k.generation != generation_) {
            k.list = table.Find(op_->View());
            k.generation = generation_;
        }
        return k.list;
    }
    void ForgetOperator()
    {
        ++generation_;
        if (lines_)
            lines_->ForgetOperator();
    }
    char16_t Lead() const { return raw_ ? lines_->Lead() : lead_; }
    bool PlainRecord() const { return !raw_; }
    MString Line() { return Scanned().Line(); }
    // The whole file for the cairo rewrite: the workers are stopped, and the
    // rest of the file is read alone, from the rewritten bytes.
    bool Bytes(unsigned char*& data, int64_t& size)
    {
        if (!sequential_) {
            Scanned();
            if (!GoOnAlone(chunk_->from + lines_->Position()))
                return false;
        }
        return lines_->Bytes(data, size);
    }

private:
    // The current line as the single-threaded splitter gives it.
    ByteLines& Scanned()
    {
        if (!raw_) {
            lines_->Seek(lineOffset_);
            lines_->Next();
            raw_ = true;
        }
        return *lines_;
    }
    void Work();
    bool Split(RecordChunk& out, int chunk);
    bool WaitFor(int chunk);
    // From the line starting at byte at on, the file is read on this thread
    // alone, streaming.
    bool GoOnAlone(int64_t at);
    void Stop();
    template <typename T>
    Spare<T> Take(std::vector<Spare<T>>& spares, size_t capacity);

    MString path_;
    int64_t size_ = 0;
    int64_t blockBytes_ = 1 << 20;
    int chunkCount_ = 0;
    std::unique_ptr<RecordChunk[]> chunks_;
    std::vector<std::thread> workers_;
    std::atomic<int> nextChunk_{0};
    std::atomic<int> reading_{0}; // the chunk the reader is on
    int ahead_ = 16;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned char*> prefault_{nullptr};
    size_t prefaultBytes_ = 0;
    std::atomic<size_t> nextPrefault_{0};
    // Buffers the reader is done with, for the workers to fill again: fresh
    // memory for every chunk cost page faults in the workers and unmapping
    // in the reader.
    std::mutex spareLock_;
    std::vector<Spare<unsigned char>> spareBytes_;
    std::vector<Spare<uint32_t>> spareWords_;

    // The reader's place.
    int chunkIndex_ = -1;
    RecordChunk* chunk_ = nullptr;
    size_t at_ = 0;
    std::unique_ptr<ByteLines> chunkLines_; // the current chunk's bytes
    std::unique_ptr<MFile> stream_;         // reading alone
    std::unique_ptr<ByteLines> streamLines_;
    ByteLines* lines_ = nullptr;
    bool sequential_ = false;
    bool raw_ = false;
    int count_ = 0;
    char16_t lead_ = 0;
    const ChunkOperator* op_ = nullptr;
    size_t opIndex_ = 0;
    const float* numbers_ = nullptr;
    int64_t lineOffset_ = 0;
    std::u16string wide_;
    struct KnownList
    {
        uint32_t generation = 0;
        int32_t list = -1;
    };
    KnownList known_[256];
    uint32_t generation_ = 1;
};

bool ParallelLines::Start(int64_t size, int threads)
{
    if (size <= 0 || size > INT32_MAX - FrontRoom - BackRoom)
        return false;
    size_ = size;
    // Some eight chunks a thread, so that one slow thread holds up little,
    // but none so small that its records cost more than its lines.
    blockBytes_ = std::clamp<int64_t>(size / (int64_t(threads + 1) * 8), 4096, 1 << 20);
    chunkCount_ = int((size + blockBytes_ - 1) / blockBytes_);
    ahead_ = 2 * threads + 2;
    chunks_.reset(new (std::nothrow) RecordChunk[size_t(chunkCount_)]);
    if (!chunks_)
        return false;
    try {
        for (int t = 0; t < threads; ++t)
            workers_.emplace_back([this] { Work(); });
    } catch (...) {
        Stop();
        return false;
    }
    return true;
}

template <typename T>
Spare<T> ParallelLines::Take(std::vector<Spare<T>>& spares, size_t capacity)
{
    {
        std::lock_guard<std::mutex> hold(spareLock_);
        if (!spares.empty() && spares.back().capacity >= capacity) {
            Spare<T> s = std::move(spares.back());
            spares.pop_back();
            return s;
        }
    }
    return Spare<T>{std::unique_ptr<T[]>(new T[capacity]), capacity};
}

void ParallelLines::Work()
{
    constexpr size_t PrefaultStep = size_t(2) << 20;
    for (int c; !stop_.load(std::memory_order_relaxed) && (c = nextChunk_.fetch_add(1)) < chunkCount_;) {
        // No further ahead of the reader than a few chunks a thread, so that
        // the buffers it is done with come back to be filled again.
        for (int r; c >= (r = reading_.load(std::memory_order_acquire)) + ahead_;)
            reading_.wait(r, std::memory_order_acquire);
        if (stop_.load(std::memory_order_relaxed))
            break;
        // The element array, a piece at a time, ahead of the reader.
        if (unsigned char* p = prefault_.load(std::memory_order_acquire)) {
            const size_t at = nextPrefault_.fetch_add(PrefaultStep);
            if (at < prefaultBytes_)
                MMemory::Prefault(p + at, std::min(PrefaultStep, prefaultBytes_ - at));
        }
        // A chunk whose bytes or records cannot be had is left to the reader.
        RecordChunk& chunk = chunks_[size_t(c)];
        bool split = false;
        try {
            split = Split(chunk, c);
        } catch (const std::bad_alloc&) {
            split = false;
        }
        chunk.ready.store(split ? 1 : 2, std::memory_order_release);
        chunk.ready.notify_all();
    }
}

// Reads the chunk's bytes (its block, the byte before it and what it takes
// to reach the line breaks that bound it) and splits its lines into records.
bool ParallelLines::Split(RecordChunk& out, int chunk)
{
    const int64_t blockStart = int64_t(chunk) * blockBytes_, blockEnd = std::min(size_, blockStart + blockBytes_);
    out.from = std::max<int64_t>(0, blockStart - 1);
    MFile file(path_, false, false);
    if (!file.IsOk() || !file.Seek(out.from))
        return false;
    int64_t want = std::min(size_ - out.from, blockEnd - out.from + 4096);
    out.held = 0;
    // The first line feed at or after file byte at, or -1 when it lies past
    // what is held.
    auto lineFeed = [&out](int64_t at) -> int64_t {
        const int64_t i = at - out.from;
        if (i >= out.held)
            return -1;
        const void* lf = std::memchr(out.store.data.get() + FrontRoom + i, '\n', size_t(out.held - i));
        return lf ? out.from + (static_cast<const unsigned char*>(lf) - (out.store.data.get() + FrontRoom)) : -1;
    };
    for (;;) {
        const size_t need = size_t(FrontRoom + want + BackRoom);
        if (!out.store.data || out.store.capacity < need) {
            Spare<unsigned char> bigger = Take(spareBytes_, std::max(need, size_t(FrontRoom + blockBytes_ + 4096 + BackRoom)));
            if (out.held)
                std::memcpy(bigger.data.get(), out.store.data.get(), size_t(FrontRoom + out.held));
            out.store = std::move(bigger);
        }
        unsigned char* data = out.store.data.get() + FrontRoom;
        std::memset(out.store.data.get(), 0, size_t(FrontRoom));
        if (!file.Read(data + out.held, int32_t(want - out.held)))
            return false;
        out.held = want;
        std::memset(data + out.held, '\n', size_t(BackRoom));
        const bool atEnd = out.from + out.held >= size_;
        int64_t begin = 0, end = size_;
        bool known = true;
        if (chunk > 0) {
            const int64_t lf = lineFeed(blockStart - 1);
            if (lf >= 0)
                begin = lf + 1;
            else if (atEnd)
                begin = size_;
            else
                known = false;
        }
        if (known && chunk + 1 < chunkCount_) {
            const int64_t lf = lineFeed(blockEnd - 1);
            if (lf >= 0)
                end = lf + 1;
            else if (!atEnd)
                known = false;
        }
        if (known) {
            out.begin = begin;
            out.end = std::max(begin, end);
            break;
        }
        want = std::min(size_ - out.from, 2 * want); // a line runs on past what is held
    }
    if (out.begin >= out.end)
        return true;

    ByteLines lines(out.store.data.get() + FrontRoom, out.held);
    lines.Seek(out.begin - out.from);
    const int64_t end = out.end - out.from;
    size_t capacity = size_t((out.end - out.begin) / 4) + 64, used = 0;
    Spare<uint32_t> words = Take(spareWords_, capacity);
    capacity = words.capacity;
    int last = -1;
    while (lines.Position() < end && lines.Next()) {
        const int n = lines.Count();
        if (n == 0)
            continue;
        // Room for this record and, behind the last one, for the reader's
        // fixed-size copy of its numbers.
        if (used + 3 + 2 * MaxRecordTokens > capacity) {
            Spare<uint32_t> bigger{std::unique_ptr<uint32_t[]>(new uint32_t[2 * capacity]), 2 * capacity};
            std::memcpy(bigger.data.get(), words.data.get(), used * sizeof(uint32_t));
            words = std::move(bigger);
            capacity = words.capacity;
        }
        uint32_t* w = words.data.get() + used;
        const uint64_t at = uint64_t(lines.LineStart());
        w[1] = uint32_t(at);
        w[2] = uint32_t(at >> 32);
        w[0] = RecordRaw;
        used += 3;
        const std::string_view first = lines.RawToken(0), op = lines.RawToken(n - 1);
        if (n > MaxRecordTokens || !lines.Plain() || op.size() > 15 || !PlainLead(static_cast<unsigned char>(first[0])))
            continue;
        ChunkOperator o;
        std::memcpy(o.text, op.data(), 16); // the buffer holds the bytes behind a token
        if (op.size() < 8) {
            o.text[0] &= ~(~uint64_t(0) << (8 * op.size()));
            o.text[1] = 0;
        } else {
            o.text[1] &= ~(~uint64_t(0) << (8 * (op.size() - 8)));
        }
        o.length = op.size();
        auto same = [&o](const ChunkOperator& k) { return k.text[0] == o.text[0] && k.text[1] == o.text[1]; };
        if (last < 0 || !same(out.operators[size_t(last)])) {
            last = -1;
            for (size_t k = 0; k < out.operators.size(); ++k)
                if (same(out.operators[k])) {
                    last = int(k);
                    break;
                }
            if (last < 0) {
                if (out.operators.size() >= 256)
                    continue;
                out.operators.push_back(o);
                last = int(out.operators.size() - 1);
            }
        }
        w[0] = uint32_t(n) | uint32_t(last) << 8 | uint32_t(static_cast<unsigned char>(first[0])) << 16;
        for (int i = 0; i < n - 1; ++i)
            w[3 + i] = std::bit_cast<uint32_t>(lines.Number(i));
        used += size_t(n - 1);
    }
    out.words = std::move(words);
    out.wordCount = used;
    return true;
}

void ParallelLines::Stop()
{
    stop_ = true;
    reading_.store(INT32_MAX / 2, std::memory_order_release);
    reading_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

bool ParallelLines::WaitFor(int chunk)
{
    RecordChunk& c = chunks_[size_t(chunk)];
    // A chunk no worker has taken yet (on a busy machine the workers may not
    // have run at all) is split here rather than waited for.
    int next = chunk;
    if (nextChunk_.compare_exchange_strong(next, chunk + 1)) {
        bool split = false;
        try {
            split = Split(c, chunk);
        } catch (const std::bad_alloc&) {
            split = false;
        }
        c.ready.store(split ? 1 : 2, std::memory_order_release);
        c.ready.notify_all();
    }
    for (int r; (r = c.ready.load(std::memory_order_acquire)) == 0;)
        c.ready.wait(r, std::memory_order_acquire);
    return c.ready.load(std::memory_order_acquire) == 1;
}

int64_t ParallelLines::GuessLines()
{
    if (chunkCount_ <= 0 || !WaitFor(0))
        return 0;
    const RecordChunk& c = chunks_[0];
    if (c.end <= c.begin)
        return 0;
    int64_t lines = 0;
    for (size_t i = 0; i < c.wordCount; ++lines)
        i += (c.words.data[i] & RecordRaw) ? 3 : 3 + size_t((c.words.data[i] & 0xFF) - 1);
    // A tenth more than the first chunk's rate, for files that thicken.
    return int64_t(double(lines) * double(size_) / double(c.end - c.begin) * 1.1) + 1000;
}

bool ParallelLines::GoOnAlone(int64_t at)
{
    Stop();
    sequential_ = true;
    raw_ = true;
    stream_ = std::make_unique<MFile>(path_, false, false);
    streamLines_ = std::make_unique<ByteLines>(*stream_);
    lines_ = streamLines_.get();
    return stream_->IsOk() && (at == 0 || stream_->Seek(at)) && streamLines_->Start();
}

bool ParallelLines::Next()
{
    if (sequential_)
        return lines_->Next();
    while (!chunk_ || at_ >= chunk_->wordCount) {
        if (chunk_) {
            std::lock_guard<std::mutex> hold(spareLock_);
            if (chunk_->words.data)
                spareWords_.push_back(std::move(chunk_->words));
            if (chunk_->store.data)
                spareBytes_.push_back(std::move(chunk_->store));
            ++generation_; // its operator list goes too
        }
        if (++chunkIndex_ >= chunkCount_)
            return false;
        chunk_ = &chunks_[size_t(chunkIndex_)];
        reading_.store(chunkIndex_, std::memory_order_release);
        reading_.notify_all();
        if (!WaitFor(chunkIndex_)) {
            const int64_t from = chunkIndex_ == 0 ? 0 : chunks_[size_t(chunkIndex_ - 1)].end;
            return GoOnAlone(from) && lines_->Next();
        }
        at_ = 0;
        if (chunk_->end > chunk_->begin) {
            chunkLines_ = std::make_unique<ByteLines>(chunk_->store.data.get() + FrontRoom, chunk_->held);
            lines_ = chunkLines_.get();
        }
    }
    const uint32_t* w = chunk_->words.data.get() + at_;
    const uint32_t header = w[0];
    lineOffset_ = int64_t(uint64_t(w[1]) | uint64_t(w[2]) << 32);
    raw_ = false;
    if (header & RecordRaw) {
        at_ += 3;
        Scanned();
        return true;
    }
    count_ = int(header & 0xFF);
    opIndex_ = (header >> 8) & 0xFF;
    op_ = &chunk_->operators[opIndex_];
    lead_ = char16_t((header >> 16) & 0xFF);
    numbers_ = reinterpret_cast<const float*>(w + 3);
    at_ += 3 + size_t(count_ - 1);
    return true;
}

// One graphics-state level: the matrix in force and whether a concat set it.
struct SavedState
{
    MMatrix matrix;
    bool fromConcat = false;
};

template <typename Source>
class Reader
{
public:
    Reader(MEpsPath& result, Source& lines) : result_(result), lines_(lines) {}
    void Run();

private:
    // Token n decoded: the raw text itself unless it holds an escape.
    std::u16string_view Token(int n) { return lines_.Token(n); }
    // The operands of the line being handled, read once (OperatorStep).
    float Number(int n) const { return operands_[n]; }
    MPoint3 Point2(int first) const { return {Number(first), Number(first + 1), 0.0f}; }
    MPoint3 Point3(int first) const { return {Number(first), Number(first + 1), Number(first + 2)}; }
    // The point under the matrix: p itself while the matrix is the identity
    // (no copy: copying the three floats through memory stalled the reader),
    // else the transformed point, kept in scratch.
    const MPoint3& Mapped(const MPoint3& p, MPoint3& scratch) const
    {
        if (matrix_.identity)
            return p;
        scratch = matrix_.Transform(p);
        return scratch;
    }

    bool HandleLine();
    void CairoStep();
    void HeaderStep();
    bool OperatorStep(int n);
    void MarkLastStart(int32_t kind);
    void Concat();
    void ClosePath();
    bool Append(int32_t kind, const MPoint3& point, const MPoint3& roll);
    bool Add(int32_t kind, const MPoint3& point, const MPoint3& control2, const MPoint3& end, const MPoint3& roll);
    void AppendCubic(const MPoint3& c1, const MPoint3& c2, const MPoint3& end, const MPoint3& roll);

    MEpsPath& result_;
    Source& lines_;
    MEpsOperatorTable table_;
    MPoint3 current_;
    MMatrix matrix_;
    bool matrixFromConcat_ = false;
    bool cairo_ = false; // the creator line was met and the rest rewritten
    // The subpath being built: its start element and its start as read.
    int32_t subpathStart_ = -1;
    int32_t openStart_ = -1; // the one element of kind Start, if any
    MPoint3 subpathStartPoint_;
    SavedState saved_[MaxSaveDepth];
    int saveDepth_ = 0;
    float operands_[12] = {};
    MString line_;
};

template <typename Source>
void Reader<Source>::Run()
{
    while (lines_.Next()) {
        if (!HandleLine())
            break;
    }
}

// False ends the reading.
template <typename Source>
bool Reader<Source>::HandleLine()
{
    int n = lines_.Count();
    if (n == 0)
        return true;
    // A plain record (its first byte neither '%' nor '/' nor an escape) can
    // be no end marker, creator line, definition or header key.
    if constexpr (requires(Source& s) { s.PlainRecord(); }) {
        if (lines_.PlainRecord()) {
            OperatorStep(n);
            return true;
        }
    }
    static constexpr std::u16string_view EndOfFile = u"%%EOF", HeaderKey = u"%%Glimmerquay";
    if (n == 1 && lines_.Size(0) == 5 && EqualsIgnoreCase(Token(0), EndOfFile))
        return false;

    // The whole trimmed line matters only to the creator line and the
    // definitions, which start with '%' or '/'; an escape could decode to
    // either, so only lines starting otherwise skip building it.
    const char16_t lead = lines_.Lead();
    if (lead == u'%' || lead == u'/' || lead == u'<' || lead == u'&') {
        line_ = lines_.Line();
        line_.Trim();
        std::u16string_view l = line_.View();
        if (!l.empty() && l.starts_with(u"%%Creator: cairo")) {
            CairoStep();
            return true;
        }
        for (const Definition& d : Definitions) {
            if (l == d.line) {
                table_.MoveAlias(d.alias, d.list);
                lines_.ForgetOperator();
                return true;
            }
        }
    }
    // An escape would leave a quotation mark or a line break in the decoded
    // token, so only the raw text itself can decode to the key.
    if (lines_.RawIs(0, HeaderKey)) {
        HeaderStep();
        return true;
    }
    OperatorStep(n);
    return true;
}

template <typename Source>
void Reader<Source>::CairoStep()
{
    // The rewrite covers the whole rest of the file at once, so a further
    // creator line has nothing left to do: running it again for each one
    // made a file of many such lines take the square of its length.
    if (cairo_)
        return;
    cairo_ = true;
    unsigned char* data = nullptr;
    int64_t size = 0;
    if (!lines_.Bytes(data, size) || size <= 0 || size > INT32_MAX)
        return;
    static constexpr char marker[] = "%%EndPageSetup";
    constexpr int32_t markerLength = int32_t(sizeof(marker) - 1);
    const unsigned char* found = std::search(data, data + size, marker, marker + markerLength);
    if (found == data + size)
        return;
    unsigned char* region = const_cast<unsigned char*>(found) + markerLength;
    int32_t regionSize = int32_t(data + size - region);
    if (regionSize <= 0)
        return;
    // A line feed that splits a run of operands goes; one between two blanks
    // or two non-blanks stays.
    for (int32_t i = 0; i < regionSize; ++i) {
        if (region[i] != '\n')
            continue;
        bool before = i > 0 && region[i - 1] == ' ';
        bool after = i + 1 < regionSize && region[i + 1] == ' ';
        if (before != after)
            region[i] = ' ';
    }
    MCairo cairo(region, regionSize);
    for (const char16_t* op : CairoOperators)
        cairo.BreakAfterOperator(op);
}

template <typename Source>
void Reader<Source>::HeaderStep()
{
    std::u16string_view key = Token(1);
    if (key == u"Centre") {
        result_.Centre = lines_.RawIs(2, u"Y") ? 1 : 0;
    } else if (key == u"Scale") {
        result_.Scale = lines_.RawIs(2, u"Y") ? 1 : 0;
    } else if (key == u"MaxLinesPerCurve") {
        int32_t v = 0;
        if (lines_.Count() > 2 && lines_.Size(2) > 0)
            v = lines_.Integer(2);
        result_.MaxLinesPerCurve = v >= 1 ? v : 100;
    }
}

template <typename Source>
bool Reader<Source>::OperatorStep(int n)
{
    // An alias is in at most one list, so one look-up tells the list.
    const int32_t list = lines_.Operator(table_, n - 1);
    if (list < 0)
        return false;
    static const MPoint3 flatRoll{0.0f, 0.0f, 1.0f};

    switch (list) {
    case OpFill:
        if (n != 1)
            return false;
        MarkLastStart(FilledStart);
        result_.Solid = 1;
        return true;
    case OpStroke:
        if (n > 3)
            return false;
        MarkLastStart(StrokedStart);
        return true;
    case OpClosePath:
        if (n != 1)
            return false;
        ClosePath();
        return true;
    case OpSave:
        if (n != 1)
            return false;
        if (saveDepth_ < MaxSaveDepth)
            saved_[saveDepth_] = {matrix_, matrixFromConcat_};
        ++saveDepth_;
        return true;
    case OpRestore:
        if (n != 1)
            return false;
        if (saveDepth_ > 0) {
            --saveDepth_;
            if (saveDepth_ < MaxSaveDepth) {
                matrix_ = saved_[saveDepth_].matrix;
                matrixFromConcat_ = saved_[saveDepth_].fromConcat;
            }
        }
        return true;
    case OpConcat:
        if (n != 7)
            return false;
        Concat();
        return true;
    default:
        break;
    }
    // Every path row takes all the tokens before its operator as numbers.
    if (n != 3 && n != 4 && n != 7 && n != 10 && n != 13)
        return false;
    lines_.Operands(operands_, n - 1);
    if (list == OpMoveTo) {
        MPoint3 p, roll, scratch;
        if (n == 3) {
            p = Point2(0);
            roll = flatRoll;
        } else if (n == 4) {
            p = Point3(0);
        } else if (n == 7) {
            p = Point3(0);
            roll = Point3(3);
            result_.HasRoll = 1;
        } else {
            return false;
        }
        const MPoint3& transformed = n == 3 ? Mapped(p, scratch) : p;
        MarkLastStart(StrokedStart);
        if (Append(Start, transformed, roll)) {
            subpathStart_ = openStart_ = result_.ElementCount - 1;
            subpathStartPoint_ = p;
        } else {
            subpathStart_ = -1;
        }
        current_ = p;
        return true;
    }
    bool relativeLine = list == OpRLineTo;
    if (relativeLine || list == OpLineTo) {
        MPoint3 e, roll, scratch;
        if (n == 3) {
            e = Point2(0);
            if (relativeLine)
                e = e + current_;
            roll = flatRoll;
        } else if (relativeLine) {
            return false;
        } else if (n == 4) {
            e = Point3(0);
        } else if (n == 7) {
            e = Point3(0);
            roll = Point3(3);
            result_.HasRoll = 1;
        } else {
            return false;
        }
        const MPoint3& transformed = n == 3 ? Mapped(e, scratch) : e;
        if (result_.DiffersFromLastEnd(transformed))
            Append(Straight, transformed, roll);
        current_ = e;
        return true;
    }
    bool relativeCurve = list == OpRCurveTo;
    if (relativeCurve || list == OpCurveTo) {
        MPoint3 c1, c2, e, roll;
        bool flat = false;
        if (n == 7) {
            c1 = Point2(0);
            c2 = Point2(2);
            e = Point2(4);
            if (relativeCurve) {
                c1 = c1 + current_;
                c2 = c2 + current_;
                e = e + current_;
            }
            roll = flatRoll;
            flat = true;
        } else if (relativeCurve) {
            return false;
        } else if (n == 10) {
            c1 = Point3(0);
            c2 = Point3(3);
            e = Point3(6);
        } else if (n == 13) {
            c1 = Point3(0);
            c2 = Point3(3);
            e = Point3(6);
            roll = Point3(9);
            result_.HasRoll = 1;
        } else {
            return false;
        }
        bool straight = IsCubicStraight(current_, c1, c2, e);
        MPoint3 s1, s2, s3;
        const MPoint3& c1t = flat ? Mapped(c1, s1) : c1;
        const MPoint3& c2t = flat ? Mapped(c2, s2) : c2;
        const MPoint3& et = flat ? Mapped(e, s3) : e;
        // Both kinds of segment are tested at their end point: a curve whose
        // first handle is retracted onto its start is still a segment.
        if (result_.DiffersFromLastEnd(et)) {
            if (straight)
                Append(Straight, et, roll);
            else
                AppendCubic(c1t, c2t, et, roll);
        }
        current_ = e;
        return true;
    }
    return false;
}

// The backward search for an unmarked start. A start is appended only by a
// moveto, which marks the one before it first, so at most one unmarked start
// exists at any time: remembering it makes the search constant instead of a
// walk back over every element (quadratic in a long file).
template <typename Source>
void Reader<Source>::MarkLastStart(int32_t kind)
{
    if (openStart_ >= 0 && openStart_ < result_.ElementCount && result_.Elements[openStart_].Kind == Start)
        result_.Elements[openStart_].Kind = kind;
    openStart_ = -1;
}

// concat replaces the matrix in force. The numbers go into the first three
// rows, so the translation e f multiplies z and leaves 2D operands where they
// are. Cairo's page flip ("1 0 0 -1 0 H cm") is taken as it stands: its y-down
// coordinates come out y-up, the drawing the right way up as it prints, like
// every other producer's. A concat nested inside a saved level whose matrix
// itself came from a concat (cairo's "q ... cm ... S Q" around a stroke) is a
// true affine step applied before the matrix in force, so that path lands
// where the others do.
template <typename Source>
void Reader<Source>::Concat()
{
    float v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = lines_.MatrixNumber(i);
    bool nested = saveDepth_ > 0 && saveDepth_ <= MaxSaveDepth && saved_[saveDepth_ - 1].fromConcat;
    MMatrix m;
    m.m[0] = v[0];
    m.m[1] = v[1];
    m.m[4] = v[2];
    m.m[5] = v[3];
    if (nested) {
        m.m[12] = v[4];
        m.m[13] = v[5];
        m.UpdateIdentityFlag();
        matrix_ = m.Multiply(matrix_);
    } else {
        m.m[8] = v[4];
        m.m[9] = v[5];
        m.UpdateIdentityFlag();
        matrix_ = m;
    }
    matrixFromConcat_ = true;
}

// closepath draws the straight side back to the subpath's start when the
// last segment does not already end there; the subpath's start becomes the
// current point.
template <typename Source>
void Reader<Source>::ClosePath()
{
    if (subpathStart_ < 0 || subpathStart_ >= result_.ElementCount)
        return;
    const MEpsPathElement start = result_.Elements[subpathStart_];
    if (result_.ElementCount - 1 > subpathStart_ && result_.DiffersFromLastEnd(start.Point))
        Append(Straight, start.Point, start.Roll);
    current_ = subpathStartPoint_;
}

template <typename Source>
bool Reader<Source>::Append(int32_t kind, const MPoint3& point, const MPoint3& roll)
{
    return Add(kind, point, MPoint3(), MPoint3(), roll);
}

template <typename Source>
void Reader<Source>::AppendCubic(const MPoint3& c1, const MPoint3& c2, const MPoint3& end, const MPoint3& roll)
{
    Add(Cubic, c1, c2, end, roll);
}

// The element straight into the room reserved for it, field by field (a
// copy of the whole record went through a slow block move), or through the
// growing append.
template <typename Source>
bool Reader<Source>::Add(int32_t kind, const MPoint3& point, const MPoint3& control2, const MPoint3& end,
                         const MPoint3& roll)
{
    auto fill = [&](MEpsPathElement& e) {
        e.Kind = kind;
        e.Point = point;
        e.Control2 = control2;
        e.End = end;
        e.Roll = roll;
    };
    if (result_.ElementCount < result_.Elements.Count()) {
        fill(result_.Elements[result_.ElementCount++]);
        return true;
    }
    MEpsPathElement e;
    fill(e);
    return result_.Append(e);
}

// A large file gets its element array in one piece: no more than one element
// per 24 bytes (our own shortest path lines are about that long), so a file
// of short junk lines cannot claim much more than its own size. The array
// comes from untouched zeroed memory, so what a file of long lines never
// uses costs nothing; growing by copies would cost a large file far more.
void ReserveForSize(MEpsPath& path, int64_t bytes)
{
    const int64_t n = bytes / 24;
    if (n > 1000)
        path.Reserve(int32_t(std::min<int64_t>(n, INT32_MAX / 2)));
}

// How many workers split a file of this size besides the calling thread:
// none below a few megabytes, where starting them costs more than they save.
int ParallelThreads(int64_t size)
{
    if (size < (4 << 20))
        return 0;
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, 7);
}

void EndFixUps(MEpsPath& r)
{
    if (r.ElementCount > 0) {
        int32_t k = r.Elements[r.ElementCount - 1].Kind;
        if (k == Start || k == StrokedStart || k == FilledStart)
            --r.ElementCount;
    }
    // A file of 3D operands that all lie in z = 0 without roll vectors is a
    // 2D file: it gets the flat roll. A NaN z counts as off the plane.
    bool flat = true;
    for (int32_t i = 0; i < r.ElementCount && flat; ++i) {
        const MEpsPathElement& e = r.Elements[i];
        if (!(e.Point.z == 0.0f))
            flat = false;
        if (e.Kind == Cubic && (!(e.Control2.z == 0.0f) || !(e.End.z == 0.0f)))
            flat = false;
        if (!(e.Roll.x == 0.0f && e.Roll.y == 0.0f && e.Roll.z == 0.0f))
            flat = false;
    }
    if (flat)
        for (int32_t i = 0; i < r.ElementCount; ++i)
            r.Elements[i].Roll = {0.0f, 0.0f, 1.0f};
}

} // namespace

namespace {

template <typename C>
float NumberFrom(std::basic_string_view<C> token)
{
    if (token.empty())
        return 0.0f;
    // The common plain decimal ("-12.375") straight from its digits: with at
    // most 19 digits forming a mantissa below 2^53 and at most 22 decimals,
    // mantissa / 10^decimals is one correctly rounded division, the very
    // double the general scanner gives. Anything else goes to the scanner.
    static constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const size_t n = token.size();
    size_t i = 0;
    bool negative = false;
    if (token[0] == '-' || token[0] == '+') {
        negative = token[0] == '-';
        i = 1;
    }
    // Up to 19 digits cannot overflow the mantissa; longer runs go to the
    // scanner below.
    uint64_t mantissa = 0;
    const size_t intStart = i;
    while (i < n && static_cast<unsigned>(token[i] - '0') < 10u && i - intStart < 19) {
        mantissa = mantissa * 10 + uint64_t(token[i] - '0');
        ++i;
    }
    int digits = int(i - intStart), decimals = 0;
    if (i < n && token[i] == '.') {
        ++i;
        const size_t fracStart = i;
        while (i < n && static_cast<unsigned>(token[i] - '0') < 10u && digits + int(i - fracStart) < 19) {
            mantissa = mantissa * 10 + uint64_t(token[i] - '0');
            ++i;
        }
        decimals = int(i - fracStart);
        digits += decimals;
    }
    const bool simple = digits > 0 && mantissa < (uint64_t(1) << 53) && decimals <= 22 &&
                        (i == n || (token[i] != 'e' && token[i] != 'E' && static_cast<unsigned>(token[i] - '0') >= 10u));
    double v = 0;
    if (simple) {
        v = double(mantissa);
        if (decimals)
            v /= Pow10[decimals];
        if (negative)
            v = -v;
    } else {
        ScanReal(token, v);
    }
    float f = float(v);
    return std::isfinite(f) ? f : 0.0f;
}

} // namespace

float EpsNumber(std::u16string_view token)
{
    return NumberFrom(token);
}

float EpsNumber(std::string_view token)
{
    return NumberFrom(token);
}

bool MEpsPath::DiffersFromLastEnd(const MPoint3& point) const
{
    if (ElementCount <= 0)
        return true;
    const MEpsPathElement& last = Elements[ElementCount - 1];
    if (last.Kind == Straight)
        return !Coincide3(point, last.Point);
    if (last.Kind == Cubic)
        return !Coincide3(point, last.End);
    return true;
}

bool MEpsPath::Reserve(int32_t n)
{
    if (n == Elements.Count())
        return true;
    if (n <= 0) {
        Elements.SetSize(0, false);
        ElementCount = 0;
        return true;
    }
    MVector<MEpsPathElement> fresh;
    if (!fresh.SetSize(n, false))
        return false;
    int32_t keep = std::min(ElementCount, n);
    for (int32_t i = 0; i < keep; ++i)
        fresh[i] = Elements[i];
    Elements = std::move(fresh);
    ElementCount = keep;
    return true;
}

bool MEpsPath::Append(const MEpsPathElement& element)
{
    int32_t capacity = Elements.Count();
    if (ElementCount + 1 > capacity) {
        // At least 1000 more, and half again as many for big files, so that a
        // long file costs a bounded number of copies, not one per thousand.
        int32_t grow = std::max({1000, ElementCount + 1 - capacity, capacity / 2});
        if (!Reserve(capacity + grow))
            return false;
    }
    Elements[ElementCount++] = element;
    return true;
}

MEpsOperatorTable::MEpsOperatorTable()
{
    Reindex();
    for (const DefaultAlias& d : DefaultAliases)
        MoveAlias(d.alias, d.list);
}

MEpsOperatorTable::~MEpsOperatorTable() = default;

void MEpsOperatorTable::MoveAlias(const MString& alias, int32_t list)
{
    if (list < 0 || list >= OpListCount)
        return;
    // Already an alias of that list: moving it again changes nothing a line
    // can see, and a file that repeats its definitions would otherwise grow
    // the lists by one entry per line and be read in quadratic time.
    if (!alias.IsEmpty() && Find(alias.View()) == list)
        return;
    for (MVector<MString>& l : lists_)
        for (MString& entry : l)
            if (!entry.IsEmpty() && entry == alias)
                entry = MString();
    MVector<MString>& target = lists_[list];
    int32_t n = target.Count();
    if (target.SetSize(n + 1, true))
        target[n] = alias;
    Reindex();
}

bool MEpsOperatorTable::Contains(int32_t list, std::u16string_view token) const
{
    return list >= 0 && list < OpListCount && Find(token) == list;
}

int32_t MEpsOperatorTable::Find(std::u16string_view token) const
{
    return FindAs(token);
}

int32_t MEpsOperatorTable::Find(std::string_view token) const
{
    return FindAs(token);
}

template <typename C>
int32_t MEpsOperatorTable::FindAs(std::basic_string_view<C> token) const
{
    if (token.empty())
        return -1;
    const size_t length = std::min<size_t>(token.size(), 15);
    const int slot = int(length << 6 | (static_cast<std::make_unsigned_t<C>>(token[0]) & 63));
    for (int16_t k = heads_[slot]; k >= 0; k = index_[size_t(k)].next) {
        const IndexEntry& e = index_[size_t(k)];
        std::u16string_view alias = lists_[e.list][e.entry].View();
        if (alias.size() == token.size() &&
            std::equal(alias.begin(), alias.end(), token.begin(),
                       [](char16_t a, C b) { return a == char16_t(static_cast<std::make_unsigned_t<C>>(b)); }))
            return e.list;
    }
    return -1;
}

int MEpsOperatorTable::Slot(std::u16string_view token)
{
    size_t length = std::min<size_t>(token.size(), 15);
    return int(length << 6 | (token[0] & 63));
}

void MEpsOperatorTable::Reindex()
{
    index_.clear();
    std::fill(std::begin(heads_), std::end(heads_), int16_t(-1));
    for (int32_t l = 0; l < OpListCount; ++l) {
        for (int32_t i = 0; i < lists_[l].Count(); ++i) {
            const MString& alias = lists_[l][i];
            if (alias.IsEmpty())
                continue;
            int slot = Slot(alias.View());
            index_.push_back({l, i, heads_[slot]});
            heads_[slot] = int16_t(index_.size() - 1);
        }
    }
}

void MCairo::ReplaceInBuffer(const MString& find, const MString& replacement)
{
    if (find.Length() != replacement.Length()) {
        Platform().DebugOutput(u"ERROR MCairo 1\n");
        return;
    }
    int32_t len = find.Length();
    if (len == 0 || !data_)
        return;
    const char16_t* f = find.Data();
    const char16_t* r = replacement.Data();
    for (int32_t i = 0; i + len <= size_; ++i) {
        if (data_[i] != f[0])
            continue;
        int32_t k = 1;
        while (k < len && data_[i + k] == f[k])
            ++k;
        if (k < len)
            continue;
        for (k = 0; k < len; ++k)
            data_[i + k] = static_cast<unsigned char>(r[k] & 0xFF);
    }
}

void MCairo::BreakAfterOperator(const MString& op)
{
    MString lf(u"\n"), blank(u" ");
    ReplaceInBuffer(lf + blank + op + blank, blank + blank + op + lf);
    ReplaceInBuffer(blank + lf + op + blank, blank + blank + op + lf);
    ReplaceInBuffer(blank + op + blank, blank + op + lf);
    ReplaceInBuffer(lf + op + blank, lf + op + lf);
}

MEpsPath ReadEpsPath(const MString& path)
{
    return ReadEpsPath(path, -1);
}

MEpsPath ReadEpsPath(const MString& path, int threads)
{
    MEpsPath result;
    bool wide = false;
    {
        // 8-bit files stream through the line reader's own window; the
        // other encodings are read by the text file from memory.
        MTextFile file(path, false, false, Encoding8Bit);
        if (file.IsOk()) {
            MFile& stream = file.GetStream();
            const int64_t size = stream.GetSize();
            if (threads < 0)
                threads = ParallelThreads(size);
            ByteLines lines(stream);
            if (file.GetEncoding() != Encoding8Bit) {
                wide = true;
            } else if (threads > 0) {
                ParallelLines parallel(path);
                if (parallel.Start(size, threads)) {
                    // One element a line at most: the array is had once, as
                    // large as the first chunk's lines suggest (or one element
                    // per 24 bytes, if more), of which the part expected to
                    // be used is backed ahead of the reader.
                    const int64_t guess = parallel.GuessLines();
                    if (result.Reserve(int32_t(std::min<int64_t>(std::max(guess, size / 24), INT32_MAX / 2))))
                        parallel.PrefaultAhead(result.Elements.Data(),
                                               size_t(std::min<int64_t>(guess, result.Elements.Count())) *
                                                   sizeof(MEpsPathElement));
                    Reader<ParallelLines>(result, parallel).Run();
                } else if (lines.Start()) {
                    ReserveForSize(result, size);
                    Reader<ByteLines>(result, lines).Run();
                }
            } else if (lines.Start()) {
                ReserveForSize(result, size);
                Reader<ByteLines>(result, lines).Run();
            }
        }
        file.Close();
    }
    if (wide) {
        MTextFile file(path, false, true, Encoding8Bit);
        if (file.IsOk()) {
            TextFileLines lines(file);
            Reader<TextFileLines>(result, lines).Run();
        }
        file.Close();
    }
    EndFixUps(result);
    return result;
}

bool IsCubicStraight(const MPoint3& p0, const MPoint3& p1, const MPoint3& p2, const MPoint3& p3)
{
    // Most cubics are plainly curved: when the first handle is longer than
    // 10.05% of the chord, its ratio is above 0.1 whatever the rounding of
    // the float squares, roots and quotient below (they err by a few parts
    // in 10^7 while the squares stay well inside the float range), so the
    // answer is known from the squares alone. NaNs fail the test and take
    // the full rule, as do chords too short or too long for that range.
    const double hx = double(p1.x) - p0.x, hy = double(p1.y) - p0.y, hz = double(p1.z) - p0.z;
    const double cx = double(p3.x) - p0.x, cy = double(p3.y) - p0.y, cz = double(p3.z) - p0.z;
    const double chordSquared = cx * cx + cy * cy + cz * cz;
    if (chordSquared >= 1e-30 && chordSquared <= 1e36 && hx * hx + hy * hy + hz * hz > 0.0101 * chordSquared)
        return false;
    float chord = Length3(p3 - p0);
    if (!(chord > 0.0f))
        return false;
    if (!(Length3(p1 - p0) / chord < 0.1f))
        return false;
    return Length3(p2 - p3) / chord < 0.1f;
}

#include "files/EpsReader.h"

#include "common/MTextFile.h"
#include "common/Platform.h"
#include "files/EpsLineSplitter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using EpsLines::ByteLines;
using EpsLines::IsTrimmed;
using EpsLines::NumberWithoutBrackets;
using EpsLines::ParallelLines;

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
        if (!Reserve(GrownCapacity(capacity, ElementCount + 1)))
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

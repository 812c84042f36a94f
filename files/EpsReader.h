#pragma once
// The EPS path reader: turns an EPS or PostScript text into a flat list of
// subpath starts, straight segments and cubic segments with roll vectors,
// plus the header keys the titling product reads.
//
// It is not an interpreter. Each line is judged by its last token and its
// token count; a line that is no known operation is ignored. The token count
// tells 2D operands from 3D operands and from 3D operands with a roll vector,
// so our own files come back with their depth and banking.

#include "common/MGeometry.h"
#include "common/MMatrix.h"
#include "common/MString.h"
#include "common/MVector.h"

#include <cstdint>
#include <string_view>
#include <vector>

enum MEpsElementKind : int32_t {
    Start = 1,         // a subpath starts at Point; not yet marked
    StrokedStart = 2,  // its subpath was stroked, or another start followed it
    FilledStart = 3,   // its subpath was filled
    Straight = 4,      // straight segment from the previous end to Point
    Cubic = 5,         // cubic from the previous end: controls Point, Control2, end End
};

struct MEpsPathElement
{
    int32_t Kind = 0;
    MPoint3 Point;    // start point, end of a Straight, first control of a Cubic
    MPoint3 Control2; // second control point of a Cubic
    MPoint3 End;      // end point of a Cubic
    MPoint3 Roll;     // roll vector at the element's end
};

// Its default is all zero bytes, so a large element array reserved ahead of
// need is not filled before it is used.
template <>
inline constexpr bool MZeroDefault<MEpsPathElement> = true;

struct MEpsPath
{
    MVector<MEpsPathElement> Elements; // capacity may exceed ElementCount
    int32_t ElementCount = 0;
    uint8_t Centre = 1;
    uint8_t Scale = 1;
    int32_t MaxLinesPerCurve = 100;
    uint8_t Solid = 0;
    uint8_t HasRoll = 0;

    // A new element ending at point would not repeat the end of the last segment.
    bool DiffersFromLastEnd(const MPoint3& point) const;
    // Resizes the element array to capacity n, keeping the elements. When the
    // new array cannot be had, the old one stays as it was and false is
    // returned: what was read is never thrown away.
    bool Reserve(int32_t n);
    // Appends one element, growing the array ahead of need; false (nothing
    // added) when it cannot grow.
    bool Append(const MEpsPathElement& element);
};

// The operator lists, in their fixed order.
enum MEpsOperator : int32_t {
    OpMoveTo,
    OpLineTo,
    OpRLineTo,
    OpCurveTo,
    OpRCurveTo,
    OpConcat,
    OpFill,
    OpStroke,
    // Beyond the path operators proper: closing a subpath and the graphics
    // state stack, which other producers rely on (see ReadEpsPath).
    OpClosePath,
    OpSave,
    OpRestore,
    OpListCount
};

// The aliases of each operator. An alias is in at most one list at a time; a
// removed alias leaves an empty entry behind (lists never shrink) that never
// matches. Built fresh for every file, so one file's definitions never leak
// into the next.
class MEpsOperatorTable
{
public:
    MEpsOperatorTable();
    ~MEpsOperatorTable();
    MEpsOperatorTable(const MEpsOperatorTable&) = delete;
    MEpsOperatorTable& operator=(const MEpsOperatorTable&) = delete;

    // Makes the alias belong to the given list only.
    void MoveAlias(const MString& alias, int32_t list);
    // The token is an alias of the list (case-sensitive; empty never is).
    bool Contains(int32_t list, std::u16string_view token) const;
    // The list the token is an alias of, or -1.
    int32_t Find(std::u16string_view token) const;
    int32_t Find(std::string_view token) const; // the units of an 8-bit text

private:
    // Every non-empty alias, chained by length and first unit, so that a
    // line's operator is found with one or two comparisons.
    struct IndexEntry
    {
        int32_t list;
        int32_t entry;
        int16_t next;
    };
    template <typename C>
    int32_t FindAs(std::basic_string_view<C> token) const;
    static int Slot(std::u16string_view token);
    void Reindex();

    MVector<MString> lists_[OpListCount];
    std::vector<IndexEntry> index_;
    int16_t heads_[16 << 6];
};

// Rewrites a byte region of a preloaded cairo file in place, never changing
// its length, so that every operator ends its line.
class MCairo
{
public:
    MCairo(unsigned char* data, int32_t size) : data_(data), size_(size) {}

    // Every occurrence of find becomes replacement, which must be as long.
    void ReplaceInBuffer(const MString& find, const MString& replacement);
    // Every occurrence of op followed by a blank ends its line, and a line
    // break just before op moves behind it.
    void BreakAfterOperator(const MString& op);

private:
    unsigned char* data_;
    int32_t size_;
};

// Never fails: an unreadable file gives the defaults with no elements.
MEpsPath ReadEpsPath(const MString& path);
// The same with a chosen number of threads that split lines ahead of the
// rules (0 for none, -1 to choose by the file's size as ReadEpsPath does);
// the elements are the same either way. For tests and benchmarks.
MEpsPath ReadEpsPath(const MString& path, int threads);

// Both inner control points lie within 10% of the chord from their own end points.
bool IsCubicStraight(const MPoint3& p0, const MPoint3& p1, const MPoint3& p2, const MPoint3& p3);

// A number token as the reader takes it: the decimal prefix of the raw text
// in double precision, as a float; no number, NaN or a value beyond the float
// range gives 0.
float EpsNumber(std::u16string_view token);
float EpsNumber(std::string_view token); // the units of an 8-bit text

/*
 * Keeps text in one owned buffer of UTF-16 units and converts it to and from UTF-8 and numbers. A
 * buffer in use has a 0 unit after the last character, and the capacity counts that unit; an empty
 * string may have no buffer at all, so code that touches the units must allow for a null pointer.
 * Constructors and the + operators allocate exactly what they need, while copy assignment,
 * SetMultiByte and SetExtension go through Reserve, which reuses or grows the buffer. The free
 * functions near the end read a number from the start of a text and ignore what follows it.
 */
#include "common/MString.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The general form of FloatText: the correctly rounded fixed text of the
// value widened to double, then trimmed.
int FloatTextGeneral(float x, char* text)
{
    double d = x;
    int n = 0;
    if (!std::isfinite(d)) {
        // The C formatter's own texts; they hold no '.'.
        const char* s = std::isnan(d) ? (std::signbit(d) ? "-nan" : "nan") : (d < 0 ? "-inf" : "inf");
        n = int(std::strlen(s));
        std::memcpy(text, s, size_t(n));
        return n;
    }
    // Writes no terminator; the caller gets the count instead. A buffer too small for the digits
    // makes the conversion fail, and the result is then an empty text.
    auto r = std::to_chars(text, text + FloatTextMax, d, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        return 0;
    n = int(r.ptr - text);
    // Zeros are stripped only behind a point, so those of a whole number stay: "1.500000" becomes
    // "1.5" and "2.000000" loses its zeros and then the point.
    if (std::memchr(text, '.', size_t(n))) {
        while (n > 0 && text[n - 1] == '0')
            --n;
        if (n > 0 && text[n - 1] == '.')
            --n;
    }
    if (n == 2 && text[0] == '-' && text[1] == '0')
        n = 1, text[0] = '0';
    return n;
}

int TextLength(const char16_t* text)
{
    if (!text)
        return 0;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

// These objects are built by constructors at program start, so the initialiser of a static object
// in another source file must not count on them.
const MString ProductName(u"Quandorexis");
const MString ProductVersion(QX_VERSION_TEXT);
const MString UiFontName(u"Segoe UI");
const MString UiFontNameLight(u"Segoe UI Light");
const MString CrLf(u"\r\n");

MString::MString(const MString& other)
{
    Assign(other.data_, other.length_);
}

MString::MString(MString&& other) noexcept
    : data_(other.data_), length_(other.length_), capacity_(other.capacity_)
{
    other.data_ = nullptr;
    other.length_ = other.capacity_ = 0;
}

MString::MString(const char16_t* text)
{
    Assign(text, TextLength(text));
}

// lastIndex is inclusive: 2 on "abcdef" gives "abc". A negative index or one past the end takes
// the whole text, so this constructor cannot be asked for zero units of a text that has some.
MString::MString(const char16_t* text, int lastIndex)
{
    int n = TextLength(text);
    if (lastIndex >= 0 && lastIndex < n)
        n = lastIndex + 1;
    Assign(text, n);
}

MString::~MString()
{
    Free();
}

void MString::Free()
{
    delete[] data_;
    data_ = nullptr;
    length_ = capacity_ = 0;
}

// Constructors: exactly length + 1 units.
void MString::Assign(const char16_t* text, int n)
{
    if (!text || n <= 0)
        return;
    data_ = new char16_t[size_t(n) + 1];
    capacity_ = n + 1;
    std::memcpy(data_, text, size_t(n) * sizeof(char16_t));
    data_[n] = 0;
    length_ = n;
}

MString& MString::operator=(const MString& other)
{
    // Besides plain self-assignment, this catches a source that shares our buffer pointer, which
    // Reserve would clear before it could be copied.
    if (&other == this || (other.data_ && other.data_ == data_))
        return *this;
    if (other.length_ == 0) {
        Free();
        return *this;
    }
    Reserve(other.length_ + 1, false);
    std::memcpy(data_, other.data_, size_t(other.length_) * sizeof(char16_t));
    data_[other.length_] = 0;
    length_ = other.length_;
    return *this;
}

MString& MString::operator=(MString&& other) noexcept
{
    if (&other != this) {
        Free();
        data_ = other.data_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.length_ = other.capacity_ = 0;
    }
    return *this;
}

MString& MString::operator=(const char16_t* text)
{
    if (text && text == data_)
        return *this;
    // Measured before the buffer is touched, because text may point into it and Reserve without
    // keep writes a 0 over the first unit.
    int n = TextLength(text);
    if (n == 0) {
        Free();
        return *this;
    }
    if (data_ && text >= data_ && text < data_ + capacity_) {
        // A tail of our own buffer: copy it out first.
        MString copy(text);
        // The temporary holds the tail in its own buffer, so freeing ours during the move cannot
        // destroy the source.
        return *this = std::move(copy);
    }
    Reserve(n + 1, false);
    std::memcpy(data_, text, size_t(n) * sizeof(char16_t));
    data_[n] = 0;
    length_ = n;
    return *this;
}

// n counts units with the terminator, so a text of 5 units needs 6. Without keep the string ends
// up empty even when the old buffer is large enough. The result is true on every path; a failed
// allocation leaves by exception.
bool MString::Reserve(int n, bool keep)
{
    if (n <= 0) {
        Free();
        return true;
    }
    if (capacity_ >= n) {
        if (!keep) {
            data_[0] = 0;
            length_ = 0;
        }
        return true;
    }
    // At least doubling keeps repeated appending cheap: capacity 10 asked for 12 becomes 20, while
    // capacity 0 asked for 12 becomes 12. The test against half of INT32_MAX keeps the doubling
    // from overflowing.
    int newCapacity = std::max(n, capacity_ > (INT32_MAX / 2) ? INT32_MAX : 2 * capacity_);
    char16_t* buffer = new char16_t[size_t(newCapacity)];
    buffer[0] = 0;
    int newLength = 0;
    if (keep && length_ >= 1 && length_ < n) {
        std::memcpy(buffer, data_, size_t(length_) * sizeof(char16_t));
        buffer[length_] = 0;
        newLength = length_;
    }
    delete[] data_;
    data_ = buffer;
    capacity_ = newCapacity;
    length_ = newLength;
    return true;
}

// Recounts the units up to the first 0 after something has written into the buffer directly;
// whatever lies behind an embedded 0 no longer counts as text.
void MString::UpdateLength()
{
    length_ = 0;
    if (!data_)
        return;
    while (length_ < capacity_ && data_[length_])
        ++length_;
    if (length_ == capacity_) {
        // No terminator inside the buffer: keep the invariant.
        length_ = capacity_ - 1;
        data_[length_] = 0;
    }
}

// Every float below 2^32 in magnitude is m x 2^e with a 24-bit m, so its
// value in millionths, m x 10^6 x 2^e, is an integer of at most 44 bits
// shifted right: rounding it to the nearest (ties to even, as the exact
// decimal formatter does) gives the same six decimals without a division
// or a general conversion per number. Larger values take the general path.
int FloatText(float x, char* out)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const int biased = int(bits >> 23) & 0xFF;
    // The stored exponent has a bias of 127 and m carries 23 fraction bits, hence 150. Subnormals
    // have no hidden bit and share the fixed exponent -149.
    const int e = biased == 0 ? -149 : biased - 150;
    if (biased == 0xFF || e > 8)
        return FloatTextGeneral(x, out);
    const uint64_t m = biased == 0 ? (bits & 0x7FFFFFu) : ((bits & 0x7FFFFFu) | 0x800000u);
    uint64_t millionths;
    if (e >= 0) {
        // Here e is at most 8, so m << e stays below 2^32 and the product below 2^52.
        millionths = (m << e) * 1000000u;
    } else {
        const uint64_t scaled = m * 1000000u; // below 2^44
        const int s = -e;
        // scaled is below 2^44, so a shift of 45 or more leaves less than one half. Leaving early
        // also keeps the shifts below under 64 bits, beyond which they are undefined.
        if (s > 44) {
            millionths = 0; // below half a millionth
        } else {
            millionths = scaled >> s;
            const uint64_t rest = scaled & ((uint64_t(1) << s) - 1), half = uint64_t(1) << (s - 1);
            // 0.0078125 is exactly 7812.5 millionths; 7812 is even and stays, giving "0.007812".
            // 0.0234375 is 23437.5 millionths, and the odd 23437 goes up to 23438.
            if (rest > half || (rest == half && (millionths & 1)))
                ++millionths;
        }
    }
    // Tested before the sign is written, so -0 and tiny negative values come out as "0" and not
    // "-0".
    if (millionths == 0) {
        out[0] = '0';
        return 1;
    }
    // Digits two at a time from a table of the pairs 00..99.
    static constexpr char Pairs[] = "0001020304050607080910111213141516171819"
                                    "2021222324252627282930313233343536373839"
                                    "4041424344454647484950515253545556575859"
                                    "6061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    int n = 0;
    if (bits >> 31)
        out[n++] = '-';
    // Values on this path are below 2^32, so the whole part fits 32 bits and its text fits the ten
    // digits.
    uint32_t whole = uint32_t(millionths / 1000000u);
    uint32_t fraction = uint32_t(millionths - uint64_t(whole) * 1000000u);
    char digits[10];
    int k = 10;
    // Fills digits from the right: 12345 stores "45", then "23", then the single "1", which leaves
    // k at 5 and five characters to copy.
    while (whole >= 100) {
        const uint32_t pair = whole % 100;
        whole /= 100;
        k -= 2;
        std::memcpy(digits + k, Pairs + 2 * pair, 2);
    }
    if (whole >= 10) {
        k -= 2;
        std::memcpy(digits + k, Pairs + 2 * whole, 2);
    } else {
        digits[--k] = char('0' + whole);
    }
    std::memcpy(out + n, digits + k, size_t(10 - k));
    n += 10 - k;
    if (fraction) {
        out[n++] = '.';
        std::memcpy(out + n, Pairs + 2 * (fraction / 10000), 2);
        std::memcpy(out + n + 2, Pairs + 2 * (fraction / 100 % 100), 2);
        std::memcpy(out + n + 4, Pairs + 2 * (fraction % 100), 2);
        // n stands just behind the point, so the six decimals lie at n to n + 5. At least one of
        // them is not 0, which stops the loop before it reaches the point.
        int last = n + 5;
        while (out[last] == '0')
            --last;
        n = last + 1;
    }
    return n;
}

MString MString::FromFloat(float x)
{
    char text[FloatTextMax];
    const int n = FloatText(x, text);
    MString result;
    // The largest float has 39 digits before the point, so 65 units hold any result with its
    // terminator.
    result.Reserve(65, false);
    for (int i = 0; i < n; ++i)
        result.data_[i] = char16_t(static_cast<unsigned char>(text[i]));
    result.data_[n] = 0;
    result.length_ = n;
    return result;
}

MString MString::FromInt(int32_t x)
{
    char text[25];
    // The converter writes no terminator, so the last byte of the buffer is kept out of its range
    // to leave room for one.
    auto r = std::to_chars(text, text + 24, x);
    *r.ptr = 0;
    MString result;
    result.SetMultiByte(text, 0);
    return result;
}

MString MString::FromUtf8(std::string_view text)
{
    QString q = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // The constructor measures up to the first 0 unit, so a NUL inside text ends the string there.
    // It copies the units while q is still alive to own them.
    return MString(reinterpret_cast<const char16_t*>(q.utf16()));
}

std::string MString::ToUtf8() const
{
    QByteArray b = QString::fromUtf16(CStr(), length_).toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Replaces the content; null or empty text frees the buffer. Code page 0 makes one unit of each
// byte, so byte 0xE9 becomes U+00E9.
void MString::SetMultiByte(const char* text, int codePage)
{
    if (!text || !*text) {
        Free();
        return;
    }
    size_t bytes = std::strlen(text);
    if (codePage == 0) {
        Reserve(int(bytes) + 1, false);
        for (size_t i = 0; i < bytes; ++i)
            data_[i] = char16_t(static_cast<unsigned char>(text[i]));
        data_[bytes] = 0;
        length_ = int(bytes);
        return;
    }
    // UTF-8 (the only other code page the system passes). Invalid sequences
    // become U+FFFD, as the platform converter does.
    // Room for twice the byte count, terminator included; UTF-8 never needs
    // more than one unit per byte, so the text always fits.
    Reserve(int(2 * bytes), false);
    QString q = QString::fromUtf8(text, qsizetype(bytes));
    qsizetype n = std::min<qsizetype>(q.size(), qsizetype(2 * bytes) - 1);
    std::memcpy(data_, q.utf16(), size_t(n) * sizeof(char16_t));
    data_[n] = 0;
    UpdateLength();
}

MString MString::operator+(const MString& b) const
{
    if (b.length_ == 0)
        return *this;
    MString r;
    int n = length_ + b.length_;
    r.data_ = new char16_t[size_t(n) + 1];
    r.capacity_ = n + 1;
    // An empty left side may have a null buffer, which must not be passed to memcpy.
    if (length_)
        std::memcpy(r.data_, data_, size_t(length_) * sizeof(char16_t));
    std::memcpy(r.data_ + length_, b.data_, size_t(b.length_) * sizeof(char16_t));
    r.data_[n] = 0;
    r.length_ = n;
    return r;
}

// b is widened byte by byte and not decoded as UTF-8, so a character of two bytes would become two
// units. Plain ASCII is unaffected.
MString MString::operator+(const char* b) const
{
    if (!b || !*b)
        return *this;
    int m = int(std::strlen(b));
    MString r;
    int n = length_ + m;
    r.data_ = new char16_t[size_t(n) + 1];
    r.capacity_ = n + 1;
    if (length_)
        std::memcpy(r.data_, data_, size_t(length_) * sizeof(char16_t));
    for (int i = 0; i < m; ++i)
        r.data_[length_ + i] = char16_t(static_cast<unsigned char>(b[i]));
    r.data_[n] = 0;
    r.length_ = n;
    return r;
}

MString MString::operator+(char b) const
{
    MString r;
    int n = length_ + 1;
    r.data_ = new char16_t[size_t(n) + 1];
    r.capacity_ = n + 1;
    if (length_)
        std::memcpy(r.data_, data_, size_t(length_) * sizeof(char16_t));
    r.data_[length_] = char16_t(static_cast<unsigned char>(b));
    r.data_[n] = 0;
    r.length_ = n;
    return r;
}

MString operator+(const char16_t* a, const MString& b)
{
    return MString(a) + b;
}

// An index outside the text gives '?' instead of failing, so a caller may look past either end but
// cannot tell that from a real question mark.
char16_t MString::operator[](int index) const
{
    if (index < 0 || index >= length_)
        return u'?';
    return data_[index];
}

// An empty search text counts as not found, and so does a start outside the string, including one
// exactly at its end.
int MString::Find(std::u16string_view find, int from) const
{
    if (find.empty() || from < 0 || from >= length_)
        return -1;
    size_t at = View().find(find, size_t(from));
    return at == std::u16string_view::npos ? -1 : int(at);
}

void MString::ReplaceFirst(const MString& find, const MString& replacement)
{
    if (length_ == 0 || find.length_ == 0 || find == replacement)
        return;
    int at = Find(find.View());
    if (at < 0)
        return;
    // Replacing "." by "--" in "a.b" gives n = 3 - 1 + 2 = 4, with one unit before the match and a
    // tail of one.
    int n = length_ - find.length_ + replacement.length_;
    char16_t* buffer = new char16_t[size_t(n) + 1];
    std::memcpy(buffer, data_, size_t(at) * sizeof(char16_t));
    if (replacement.length_)
        std::memcpy(buffer + at, replacement.data_, size_t(replacement.length_) * sizeof(char16_t));
    int tail = length_ - at - find.length_;
    std::memcpy(buffer + at + replacement.length_, data_ + at + find.length_, size_t(tail) * sizeof(char16_t));
    buffer[n] = 0;
    // Released only after the last read of find and replacement, since either may be this very
    // string.
    delete[] data_;
    data_ = buffer;
    capacity_ = n + 1;
    length_ = n;
}

// Closes the gaps in place: j never overtakes i, so no unit is overwritten before it is read. The
// capacity stays.
void MString::RemoveChar(char16_t c)
{
    int j = 0;
    for (int i = 0; i < length_; ++i)
        if (data_[i] != c)
            data_[j++] = data_[i];
    if (data_)
        data_[j] = 0;
    length_ = j;
}

void MString::ReplaceNewlines(const MString& text)
{
    if (length_ == 0)
        return;
    // The pair comes first, so that it counts as one break and not two. A form that occurs in text
    // itself is skipped: with "\n" as text, "a\r\nb\rc" turns into "a\nb\rc" and then "a\nb\nc".
    static const char16_t* const forms[] = {u"\r\n", u"\n", u"\r"};
    for (const char16_t* f : forms) {
        MString form(f);
        if (text.Find(form.View()) >= 0)
            continue;
        if (Find(form.View()) < 0)
            continue;
        // One pass replaces the occurrences the string holds, left to right.
        // A replacement without CR or LF can form no new occurrence, so this
        // is what replacing the first one again and again gives. One holding
        // a CR or LF can join a neighbour into a new pair; replacing those
        // too would never end for some texts ("\n\n\r\r" after a CR grows
        // the string forever), so inserted text is never searched again.
        std::u16string out;
        out.reserve(size_t(length_));
        std::u16string_view v = View();
        size_t pos = 0;
        for (;;) {
            size_t at = v.find(form.View(), pos);
            if (at == std::u16string_view::npos)
                break;
            out.append(v.substr(pos, at - pos));
            out.append(text.View());
            pos = at + size_t(form.Length());
        }
        out.append(v.substr(pos));
        *this = out.c_str();
        if (out.empty())
            Free();
    }
}

void MString::Trim()
{
    // Control characters, the space and DEL are blank; wider Unicode spaces such as U+00A0 are
    // kept.
    auto blank = [](char16_t c) { return c <= 32 || c == 127; };
    int b = 0, e = length_;
    while (b < e && blank(data_[b]))
        ++b;
    while (e > b && blank(data_[e - 1]))
        --e;
    if (b == 0 && e == length_)
        return;
    if (b == e) {
        Free();
        return;
    }
    // Source and target overlap when the start moves, hence memmove. The buffer keeps its
    // capacity.
    std::memmove(data_, data_ + b, size_t(e - b) * sizeof(char16_t));
    length_ = e - b;
    data_[length_] = 0;
}

// Returns the extension in upper case without its dot, and allows for a query or fragment behind
// the name: "a/Loop.eps?x=1.2" gives "EPS" and "page.html#top" gives "HTML".
MString MString::GetExtension() const
{
    if (length_ < 3 || Find(u".") < 0 || data_[length_ - 1] == u'/')
        return MString();
    // The search for the dot starts at the '?', so a dot inside the query is not mistaken for the
    // one before the extension.
    int e = Find(u"?");
    if (e < 0)
        e = length_ - 1;
    int dot = -1;
    for (int i = e; i >= 0; --i)
        if (data_[i] == u'.') {
            dot = i;
            break;
        }
    if (dot < 0)
        return MString();
    std::u16string candidate(View().substr(size_t(dot) + 1));
    for (char16_t& c : candidate)
        c = QChar::toUpper(c);
    size_t q = candidate.find(u'?');
    if (q != std::u16string::npos)
        candidate.resize(q);
    // A separator behind the dot means the dot belongs to a folder, as in "v1.2/readme". The query
    // is already cut off, so a slash in it does not matter here.
    if (candidate.find_first_of(u"/\\") != std::u16string::npos)
        return MString();
    size_t h = candidate.find(u'#');
    if (h != std::u16string::npos)
        candidate.resize(h);
    return MString(candidate.c_str());
}

// Takes ext with or without its dot: "Loop.txt" with ".eps" becomes "Loop.eps". The backward scan
// stops at a separator, so "a.b/name" keeps its folder and becomes "a.b/name.eps".
void MString::SetExtension(MString ext)
{
    if (length_ == 0 || ext.IsEmpty())
        return;
    ext.RemoveChar(u'.');
    for (int i = length_ - 1; i >= 0; --i) {
        char16_t c = data_[i];
        if (c == u'.') {
            length_ = i;
            data_[i] = 0;
            break;
        }
        if (c == u'/' || c == u':' || c == u'\\')
            break;
    }
    // The two extra units are the dot and the terminator. This may move the buffer, so data_ has
    // to be read afresh afterwards.
    Reserve(length_ + 1 + ext.Length() + 1, true);
    data_[length_++] = u'.';
    for (int i = 0; i < ext.Length(); ++i)
        data_[length_++] = ext.data_[i];
    data_[length_] = 0;
}

// Lines count from 0. A line past the end gives an empty string, just as an empty line does.
MString MString::GetLine(int n) const
{
    if (length_ == 0 || n < 0)
        return MString();
    int line = 0, start = 0, i = 0;
    // Runs to i == length_ so that the end of the text closes the last line as a break would.
    while (i <= length_) {
        if (i == length_ || data_[i] == u'\r' || data_[i] == u'\n') {
            if (line == n)
                return MString(std::u16string(View().substr(size_t(start), size_t(i - start))).c_str());
            if (i == length_)
                break;
            char16_t c = data_[i];
            ++i;
            // Two different break characters in a row are one break, two equal ones are two:
            // "a\r\nb" has two lines, while "a\n\nb" has three with an empty one between.
            if (i < length_ && (data_[i] == u'\r' || data_[i] == u'\n') && data_[i] != c)
                ++i;
            start = i;
            ++line;
            if (i == length_) {
                // A text that ends with a break has an empty last line.
                return MString();
            }
            continue;
        }
        ++i;
    }
    return MString();
}

MString GetVersionText()
{
    return VersionDisplayText(ProductVersion);
}

MString VersionDisplayText(const MString& version)
{
    std::u16string v(version.View());
    // At most two endings go: "2.0.0" becomes "2" and "1.2.0" becomes "1.2", while "1.10" stays
    // because it does not end in ".0".
    for (int k = 0; k < 2; ++k)
        if (v.size() >= 2 && v.compare(v.size() - 2, 2, u".0") == 0)
            v.resize(v.size() - 2);
    return MString(v.c_str());
}

// ---- text-to-number rules ------------------------------------------------

namespace {

template <typename C>
bool IsSpace(C c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Reads blanks, one sign and then digits, and stops at the first other character: "12abc" gives
// 12. Without a digit the result is 0.
template <typename C>
int32_t ScanIntT(std::basic_string_view<C> t)
{
    size_t i = 0;
    while (i < t.size() && IsSpace(t[i]))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    int64_t v = 0;
    bool any = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        any = true;
        // Past 2^40 the value is already far outside 32 bits, so further digits are consumed but
        // not added. That keeps v from overflowing and the clamp still gives the right end.
        if (v < int64_t(1) << 40)
            v = v * 10 + (t[i] - '0');
        ++i;
    }
    if (!any)
        return 0;
    if (negative)
        v = -v;
    // Out-of-range values saturate, as the run-time's conversion does.
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Returns how many units were read, leading blanks and sign included, or 0 with value 0 when there
// is no number. ".5" and "5." are accepted, a lone "." is not.
template <typename C>
size_t ScanRealT(std::basic_string_view<C> t, double& value)
{
    value = 0;
    size_t i = 0;
    while (i < t.size() && IsSpace(t[i]))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    // The matched prefix without its sign, handed whole to the converter so
    // that no digit is dropped however long the text is.
    std::string number;
    size_t digits = 0;
    // Decimal order of the first significant digit, for telling overflow
    // from underflow when the value is outside the double range.
    int64_t order = 0;
    bool significant = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        // order is the n in 0.d x 10^n with d starting at the first nonzero digit: 3 for "123" and
        // -3 for "0.00012".
        significant = significant || t[i] != '0';
        if (significant)
            ++order;
        number += char(t[i++]);
        ++digits;
    }
    if (i < t.size() && t[i] == '.') {
        number += '.';
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            if (!significant && t[i] == '0')
                --order;
            significant = significant || t[i] != '0';
            number += char(t[i++]);
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    int64_t exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            expNegative = t[j++] == '-';
        // The exponent is taken only when a digit follows; for "2em" the scan returns 1 and leaves
        // "em" to the caller.
        if (j < t.size() && t[j] >= '0' && t[j] <= '9') {
            number += 'e';
            if (expNegative)
                number += '-';
            while (j < t.size() && t[j] >= '0' && t[j] <= '9') {
                // The cap keeps the exponent from overflowing, while number still receives each
                // digit.
                if (exponent < 1000000000)
                    exponent = exponent * 10 + int64_t(t[j] - '0');
                number += char(t[j++]);
            }
            if (expNegative)
                exponent = -exponent;
            i = j;
        }
    }
    double v = 0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    // A value out of range lies far from 1 on either side, so the sign of the sum decides: "1e400"
    // gives 1 + 400 and infinity, "1e-400" gives 1 - 400 and 0.
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow gives 0, overflow infinity (the caller decides).
        v = order + exponent > 0 ? HUGE_VAL : 0.0;
    }
    value = negative ? -v : v;
    return i;
}

} // namespace

int32_t TextToInt(std::u16string_view text) { return ScanIntT(text); }
int32_t TextToInt(std::string_view text) { return ScanIntT(text); }
size_t ScanReal(std::u16string_view text, double& value) { return ScanRealT(text, value); }
size_t ScanReal(std::string_view text, double& value) { return ScanRealT(text, value); }

double TextToReal(std::u16string_view text)
{
    // Needs no initial value: the scan sets it to 0 first, which is also the result for a text
    // without a number.
    double v;
    ScanRealT(text, v);
    return v;
}

double TextToReal(std::string_view text)
{
    double v;
    ScanRealT(text, v);
    return v;
}

// Narrowing can overflow although the double was finite: 1e39 becomes infinity as a float and so
// returns 0, as NaN does.
float ToFiniteFloat(double value)
{
    float f = float(value);
    return std::isfinite(f) ? f : 0.0f;
}

#include "common/MTextFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr char16_t Tab = 9;
constexpr char16_t Lf = 10;
constexpr char16_t Cr = 13;
constexpr char16_t Quote = 34;

bool IsSeparator(char16_t c)
{
    return c == Tab || c == Lf || c == Cr || c == u' ';
}

// Room for need elements: the first growth gives at least minimum, every
// later one at least step more and at least half again what the buffer
// holds, so a line of n units costs a few dozen growths, not n / step copies
// of everything read so far. Buffers only grow, so reading a file allocates
// only while its lines get longer.
template <typename T>
bool Room(MVector<T>& v, int64_t need, int minimum, int step)
{
    if (need <= v.Count())
        return true;
    const int64_t count = v.Count();
    int64_t n = std::max<int64_t>(need, v.IsEmpty() ? minimum : count + std::max<int64_t>(step, count / 2));
    if (n > INT32_MAX)
        n = need; // near the limit: only what is needed
    if (n > INT32_MAX)
        return false;
    return v.SetSize(int(n), true);
}

size_t Length(const char16_t* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void ReplaceAll(std::u16string& text, std::u16string_view find, std::u16string_view replacement)
{
    size_t at = text.find(find);
    if (at == std::u16string::npos)
        return;
    std::u16string out;
    out.reserve(text.size());
    size_t from = 0;
    while (at != std::u16string::npos) {
        out.append(text, from, at - from);
        out.append(replacement);
        from = at + find.size();
        at = text.find(find, from);
    }
    out.append(text, from, std::u16string::npos);
    text.swap(out);
}

// The escapes of the field format, and "<NEW LINE>" and "<QUOTE>" that older
// files use. Each pass replaces every occurrence; none of the replacements
// can form a new occurrence, so one sweep per pass is the same as replacing
// the leftmost one again and again.
MString Decode(std::u16string_view raw)
{
    std::u16string text(raw);
    ReplaceAll(text, u"<NEW LINE>", u"\r\n");
    ReplaceAll(text, u"<QUOTE>", u"\"");
    ReplaceAll(text, u"<br />", u"\r\n");
    ReplaceAll(text, u"&#34;", u"\"");
    return MString(text.c_str());
}

} // namespace

MString DecodeEscapes(std::u16string_view raw)
{
    return Decode(raw);
}

int FindUnencodable(const MString& text, TextEncoding encoding)
{
    if (encoding != Encoding8Bit)
        return -1;
    const char16_t* p = text.CStr();
    for (int i = 0; i < text.Length(); ++i)
        if (p[i] > 0xFF)
            return i;
    return -1;
}

// --- MTokenizer ---

void MTokenizer::Tokenize(const char16_t* line)
{
    count_ = 0;
    if (!line_.IsEmpty())
        line_[0] = 0;
    if (!line || !line[0])
        return;
    int64_t length = int64_t(Length(line));
    if (!Room(line_, length + 1, 100, 100))
        return;
    std::memcpy(line_.Data(), line, size_t(length + 1) * sizeof(char16_t));
    const char16_t* s = line_.Data();
    int64_t i = 0;
    for (;;) {
        while (i < length && IsSeparator(s[i]))
            ++i;
        if (i >= length)
            return;
        bool quoted = s[i] == Quote;
        if (quoted && ++i >= length)
            return; // a lone quotation mark at the end adds no token
        if (!Room(tokens_, int64_t(count_) + 1, 5, 5)) {
            count_ = 0; // the list could not grow and was emptied
            return;
        }
        MVector<char16_t>& token = tokens_[count_];
        int64_t used = 0;
        bool cut = false;
        while (i < length && (quoted ? s[i] != Quote : !IsSeparator(s[i]))) {
            if (!cut && Room(token, used + 2, 10, 10)) {
                token[int(used++)] = s[i];
            } else if (!cut) {
                cut = true; // the token could not grow and was emptied
                used = 0;
            }
            ++i;
        }
        if (quoted && i < length)
            ++i; // the closing mark
        if (!Room(token, used + 1, 10, 10))
            return;
        token[int(used)] = 0;
        ++count_;
    }
}

const char16_t* MTokenizer::GetToken(int32_t n) const
{
    if (n < 0 || n >= count_)
        return u"";
    return tokens_[n].Data();
}

const char16_t* MTokenizer::GetLine() const
{
    return line_.IsEmpty() ? u"" : line_.Data();
}

// --- MTextFile ---

MTextFile::MTextFile(const MString& path, bool write, bool preload, TextEncoding encoding)
    : path_(path), stream_(path, write, preload), write_(write)
{
    ok_ = stream_.IsOk();
    if (!ok_) {
        if (write_)
            error_ = TextFileError::CannotOpen;
        return;
    }
    if (!write_) {
        ok_ = DetectEncoding();
        return;
    }
    encoding_ = encoding;
    static const unsigned char utf16le[] = {255, 254};
    static const unsigned char utf16be[] = {254, 255};
    static const unsigned char utf8[] = {239, 187, 191};
    switch (encoding) {
    case Encoding8Bit:
        markLength_ = 0;
        break;
    case EncodingUtf16LE:
        markLength_ = 2;
        ok_ = stream_.Write(utf16le, 2);
        break;
    case EncodingUtf16BE:
        markLength_ = 2;
        ok_ = stream_.Write(utf16be, 2);
        break;
    case EncodingUtf8:
        markLength_ = 3;
        ok_ = stream_.Write(utf8, 3);
        break;
    default:
        ok_ = false;
        break;
    }
    if (!ok_)
        error_ = TextFileError::CannotOpen;
}

MTextFile::~MTextFile() = default;

bool MTextFile::DetectEncoding()
{
    encoding_ = Encoding8Bit;
    markLength_ = 0;
    unsigned char b[3];
    if (stream_.Read(b, 1) && (b[0] == 255 || b[0] == 254 || b[0] == 239) && stream_.Read(b + 1, 1)) {
        if (b[0] == 255 && b[1] == 254) {
            encoding_ = EncodingUtf16LE;
            markLength_ = 2;
        } else if (b[0] == 254 && b[1] == 255) {
            encoding_ = EncodingUtf16BE;
            markLength_ = 2;
        } else if (b[0] == 239 && b[1] == 187 && stream_.Read(b + 2, 1) && b[2] == 191) {
            encoding_ = EncodingUtf8;
            markLength_ = 3;
        }
    }
    // A file holding nothing, or nothing but its mark, is an empty text: it
    // opens and yields no line. Every byte read so far was then part of the
    // mark, so the stream already stands at its end (a preloaded stream
    // would refuse the seek to its end).
    if (stream_.GetSize() == markLength_)
        return true;
    // Bytes read above that are not part of a mark are text: read them again.
    return stream_.Seek(markLength_);
}

bool MTextFile::AppendUnit(char16_t unit, int32_t& used)
{
    if (lineLost_)
        return false;
    if (encoding_ == EncodingUtf8) {
        if (!Room(utf8Line_, int64_t(used) + 2, 100, 100)) {
            lineLost_ = true;
            used = 0;
            return false;
        }
        utf8Line_[used++] = static_cast<unsigned char>(unit);
        return true;
    }
    if (!Room(line_, int64_t(used) + 2, 100, 100)) {
        lineLost_ = true;
        used = 0;
        return false;
    }
    line_[used++] = unit;
    return true;
}

template <typename ReadUnit>
bool MTextFile::ReadLineWith(ReadUnit readUnit, int unitBytes)
{
    if (!ok_ || write_)
        return false;
    lineLost_ = false;
    int32_t used = 0;
    bool any = false;
    char16_t unit = 0;
    for (;;) {
        if (!readUnit(unit)) {
            if (!any)
                return false;
            break;
        }
        any = true;
        if (unit == Lf)
            break;
        if (unit == Cr) {
            // CR LF is one line end; a unit after a lone CR starts the next line.
            char16_t next = 0;
            if (readUnit(next) && next != Lf)
                stream_.Seek(stream_.Tell() - unitBytes);
            break;
        }
        AppendUnit(unit, used);
    }
    // A line whose buffer could not grow comes back empty; nothing is written
    // outside a buffer.
    if (encoding_ == EncodingUtf8) {
        MString converted;
        if (Room(utf8Line_, int64_t(used) + 1, 100, 100)) {
            utf8Line_[used] = 0;
            converted.SetMultiByte(reinterpret_cast<const char*>(utf8Line_.Data()), MString::CodePageUtf8);
        }
        used = 0;
        if (Room(line_, int64_t(converted.Length()) + 4, 100, 100)) {
            used = converted.Length();
            std::memcpy(line_.Data(), converted.CStr(), size_t(used) * sizeof(char16_t));
        }
    }
    if (Room(line_, int64_t(used) + 1, 100, 100)) {
        line_[used] = 0;
        tokenizer_.Tokenize(line_.Data());
    } else {
        tokenizer_.Tokenize(nullptr);
    }
    return true;
}

bool MTextFile::ReadLine8Bit()
{
    return ReadLineWith(
        [this](char16_t& unit) {
            unsigned char b;
            if (!stream_.Read(&b, 1))
                return false;
            unit = b;
            return true;
        },
        1);
}

bool MTextFile::ReadLineUtf16LE()
{
    return ReadLineWith(
        [this](char16_t& unit) {
            unsigned char b[2];
            if (!stream_.Read(b, 2))
                return false;
            unit = char16_t(b[0] | (b[1] << 8));
            return true;
        },
        2);
}

bool MTextFile::ReadLineUtf16BE()
{
    return ReadLineWith(
        [this](char16_t& unit) {
            unsigned char b[2];
            if (!stream_.Read(b, 2))
                return false;
            unit = char16_t((b[0] << 8) | b[1]);
            return true;
        },
        2);
}

bool MTextFile::ReadLineUtf8()
{
    // UTF-8 lines are gathered byte by byte like 8-bit ones; the line reader
    // decodes them by the file's encoding.
    return ReadLine8Bit();
}

bool MTextFile::ReadLine()
{
    switch (encoding_) {
    case Encoding8Bit:
        return ReadLine8Bit();
    case EncodingUtf16LE:
        return ReadLineUtf16LE();
    case EncodingUtf16BE:
        return ReadLineUtf16BE();
    case EncodingUtf8:
        return ReadLineUtf8();
    default:
        return false;
    }
}

MString MTextFile::GetToken(int32_t n) const
{
    return Decode(GetRawToken(n));
}

std::u16string_view MTextFile::GetRawToken(int32_t n) const
{
    return std::u16string_view(tokenizer_.GetToken(n));
}

MString MTextFile::GetLine() const
{
    return Decode(tokenizer_.GetLine());
}

bool MTextFile::GetBool(int32_t n) const
{
    return n >= 0 && n < tokenizer_.GetCount() && GetRawToken(n) == u"Y";
}

void MTextFile::AddText(MString text)
{
    if (!write_)
        return;
    text.ReplaceNewlines(MString(u"<br />"));
    std::u16string field(text.View());
    ReplaceAll(field, u"\"", u"&#34;");
    if (field.empty()) {
        outLine_ = outLine_ + u"\t\"\"";
        return;
    }
    if (field == u"\t") {
        outLine_ = outLine_ + u"\t";
        return;
    }
    bool quoted = field.find_first_of(u" \t") != std::u16string::npos;
    std::u16string piece;
    if (!outLine_.IsEmpty())
        piece += Tab;
    if (quoted)
        piece += Quote;
    piece += field;
    if (quoted)
        piece += Quote;
    outLine_ = outLine_ + MString(piece.c_str());
}

void MTextFile::AddInt(int32_t value)
{
    if (!write_)
        return;
    if (!outLine_.IsEmpty())
        outLine_ = outLine_ + u"\t";
    outLine_ = outLine_ + MString::FromInt(value);
}

void MTextFile::AddBool(bool value)
{
    if (!write_)
        return;
    if (!outLine_.IsEmpty())
        outLine_ = outLine_ + u"\t";
    outLine_ = outLine_ + (value ? u"Y" : u"N");
}

bool MTextFile::EndLine()
{
    if (!write_)
        return false;
    outLine_ = outLine_ + CrLf;
    bool written = Write(outLine_);
    outLine_ = MString();
    return written;
}

bool MTextFile::WriteKeyText(const MString& key, const MString& text)
{
    AddText(key);
    AddText(text);
    return EndLine();
}

bool MTextFile::WriteKeyInt(const MString& key, int32_t value)
{
    AddText(key);
    AddInt(value);
    return EndLine();
}

bool MTextFile::WriteKeyBool(const MString& key, bool value)
{
    AddText(key);
    AddBool(value);
    return EndLine();
}

void MTextFile::Fail(TextFileError error)
{
    if (error_ == TextFileError::None)
        error_ = error;
}

bool MTextFile::Write(const MString& text)
{
    if (!ok_ || !write_)
        return false;
    if (text.IsEmpty())
        return true;
    const char16_t* units = text.CStr();
    int64_t count = text.Length();
    MVector<unsigned char> bytes;
    int64_t n = 0;
    switch (encoding_) {
    case Encoding8Bit:
        if (FindUnencodable(text, encoding_) >= 0) {
            Fail(TextFileError::NotEncodable);
            return false;
        }
        if (!bytes.SetSize(int(count), false))
            break;
        for (int64_t i = 0; i < count; ++i)
            bytes[int(i)] = static_cast<unsigned char>(units[i]);
        n = count;
        break;
    case EncodingUtf16LE:
    case EncodingUtf16BE:
        if (2 * count > INT32_MAX || !bytes.SetSize(int(2 * count), false))
            break;
        for (int64_t i = 0; i < count; ++i) {
            unsigned char lo = static_cast<unsigned char>(units[i] & 0xFF);
            unsigned char hi = static_cast<unsigned char>(units[i] >> 8);
            bytes[int(2 * i)] = encoding_ == EncodingUtf16LE ? lo : hi;
            bytes[int(2 * i + 1)] = encoding_ == EncodingUtf16LE ? hi : lo;
        }
        n = 2 * count;
        break;
    case EncodingUtf8: {
        std::string utf8 = text.ToUtf8();
        if (utf8.size() > size_t(INT32_MAX) || !bytes.SetSize(int(utf8.size()), false))
            break;
        std::memcpy(bytes.Data(), utf8.data(), utf8.size());
        n = int64_t(utf8.size());
        break;
    }
    default:
        return false;
    }
    if (n == 0 || !stream_.Write(bytes.Data(), int32_t(n))) {
        Fail(TextFileError::WriteFailed);
        return false;
    }
    return true;
}

bool MTextFile::Close()
{
    if (!write_) {
        ok_ = false;
        return stream_.Close();
    }
    bool was = ok_;
    ok_ = false;
    if (!was || error_ != TextFileError::None) {
        // A refused or failed write leaves the file incomplete: never put it
        // in place of the old one.
        stream_.Discard();
        return false;
    }
    if (!stream_.Close()) {
        Fail(TextFileError::WriteFailed);
        return false;
    }
    return true;
}

bool SaveTextFile(const MString& text, const MString& path, TextEncoding encoding, TextFileError* error)
{
    if (error)
        *error = TextFileError::None;
    if (text.IsEmpty())
        return true;
    MTextFile file(path, true, false, encoding);
    bool saved = file.IsOk() && file.Write(text) && file.Close();
    if (!saved)
        file.GetStream().Discard();
    if (error)
        *error = saved ? TextFileError::None : file.GetError();
    return saved;
}

MString LoadTextFile(const MString& path)
{
    if (path.IsEmpty())
        return MString();
    MTextFile file(path, false, false, Encoding8Bit);
    if (!file.IsOk())
        return MString();
    int64_t size = file.GetStream().GetSize();
    int64_t n = size - file.GetMarkLength();
    if (size < 1 || n < 1 || n > INT32_MAX - 2)
        return MString();
    MVector<unsigned char> bytes;
    if (!bytes.SetSize(int(n + 2), false) || !file.GetStream().Read(bytes.Data(), int32_t(n)))
        return MString();
    bytes[int(n)] = 0;
    bytes[int(n + 1)] = 0;
    MString text;
    switch (file.GetEncoding()) {
    case Encoding8Bit:
        text.SetMultiByte(reinterpret_cast<const char*>(bytes.Data()), 0);
        break;
    case EncodingUtf8:
        text.SetMultiByte(reinterpret_cast<const char*>(bytes.Data()), MString::CodePageUtf8);
        break;
    case EncodingUtf16LE:
    case EncodingUtf16BE: {
        // A dangling last byte of an odd-length file is not a unit.
        int64_t units = n / 2;
        bool big = file.GetEncoding() == EncodingUtf16BE;
        std::u16string decoded;
        decoded.reserve(size_t(units));
        for (int64_t i = 0; i < units; ++i) {
            unsigned char a = bytes[int(2 * i)], b = bytes[int(2 * i + 1)];
            char16_t unit = big ? char16_t((a << 8) | b) : char16_t(a | (b << 8));
            if (unit == 0)
                break;
            decoded += unit;
        }
        text = MString(decoded.c_str());
        break;
    }
    default:
        break;
    }
    return text;
}

#pragma once
// Text files in the system's four encodings, read line by line as tokens and
// written as lines of TAB-separated fields.
//
// Field format (written by the Add operations, read back by the tokenizer):
// fields are separated by one TAB; a field holding a blank or a TAB is put in
// quotation marks; an empty field is two quotation marks; a quotation mark in
// a text is written "&#34;", a line break "<br />"; every line ends CR LF.
//
// Writing goes through MFile: nothing reaches the target until Close()
// returns true (see MFile.h). A write stream destroyed without Close() keeps
// the old file as it was.

#include "common/MFile.h"
#include "common/MString.h"
#include "common/MVector.h"

#include <cstdint>
#include <string_view>

// The encoding codes stored and passed around by the system.
using TextEncoding = int32_t;
inline constexpr TextEncoding Encoding8Bit = 1;    // no mark; one byte per unit (0..255)
inline constexpr TextEncoding EncodingUtf16LE = 2; // mark FF FE
inline constexpr TextEncoding EncodingUtf16BE = 3; // mark FE FF
inline constexpr TextEncoding EncodingUtf8 = 4;    // mark EF BB BF

// Why a write did not happen.
enum class TextFileError {
    None,
    CannotOpen,   // the file could not be created or its mark not written
    WriteFailed,  // the disk refused bytes, or the file could not be put in place
    NotEncodable, // the text holds a character the file's encoding cannot hold
};

// Index of the first unit of text that the encoding cannot store, or -1.
// Only the 8-bit encoding has such units (those above 0xFF): writing their
// low byte would turn them into other characters, even CR, LF, '"' or NUL.
int FindUnencodable(const MString& text, TextEncoding encoding);

// Splits a line into tokens at TAB, LF, CR and blank; a token that starts with
// a quotation mark runs to the next one (separators included).
class MTokenizer
{
public:
    void Tokenize(const char16_t* line);
    int32_t GetCount() const { return count_; }
    // Token n, 0-terminated; u"" outside 0..count-1.
    const char16_t* GetToken(int32_t n) const;
    // The tokenizer's copy of the line (u"" when empty).
    const char16_t* GetLine() const;

private:
    MVector<char16_t> line_;
    int32_t count_ = 0;
    MVector<MVector<char16_t>> tokens_;
};

class MTextFile
{
public:
    // Opens for reading (the encoding comes from the byte-order mark; the
    // argument is not used) or for writing in the given encoding, whose mark
    // is written first. The caller tests IsOk().
    MTextFile(const MString& path, bool write, bool preload, TextEncoding encoding);
    ~MTextFile();
    MTextFile(const MTextFile&) = delete;
    MTextFile& operator=(const MTextFile&) = delete;

    bool IsOk() const { return ok_; }
    TextEncoding GetEncoding() const { return encoding_; }
    int32_t GetMarkLength() const { return markLength_; }
    const MString& GetPath() const { return path_; }

    // Reading.
    bool DetectEncoding();
    bool ReadLine();
    bool ReadLine8Bit();
    bool ReadLineUtf16LE();
    bool ReadLineUtf16BE();
    bool ReadLineUtf8();
    int32_t GetTokenCount() const { return tokenizer_.GetCount(); }
    // Token n with the escapes decoded; empty outside the tokens.
    MString GetToken(int32_t n) const;
    // Token n as it stands in the file (no escapes decoded); empty outside.
    std::u16string_view GetRawToken(int32_t n) const;
    // The whole current line with the escapes decoded.
    MString GetLine() const;
    // Token n exists and is exactly "Y".
    bool GetBool(int32_t n) const;

    // Writing: compose a line of fields, then EndLine writes it.
    void AddText(MString text);
    void AddInt(int32_t value);
    void AddBool(bool value);
    bool EndLine();
    // Key lines: the key, one value field, CR LF; written at once.
    bool WriteKeyText(const MString& key, const MString& text);
    bool WriteKeyInt(const MString& key, int32_t value);
    bool WriteKeyBool(const MString& key, bool value);
    // Writes the text in the file's encoding; false when nothing or not all
    // of it was written. An 8-bit file refuses a text holding units above
    // 0xFF and writes none of it (GetError() then says NotEncodable).
    bool Write(const MString& text);
    // Writing: true when every write succeeded and the file now stands under
    // its name (see MFile::Close). Reading: closes the file.
    bool Close();
    // The first reason a write failed on this file.
    TextFileError GetError() const { return error_; }
    const MString& GetOutLine() const { return outLine_; }

    // The stream under the file (the EPS reader patches its preloaded bytes).
    MFile& GetStream() { return stream_; }

private:
    template <typename ReadUnit>
    bool ReadLineWith(ReadUnit readUnit, int unitBytes);
    bool AppendUnit(char16_t unit, int32_t& used);
    void Fail(TextFileError error);

    MString path_;
    bool ok_ = false;
    MVector<char16_t> line_;
    MVector<unsigned char> utf8Line_;
    MFile stream_;
    MTokenizer tokenizer_;
    MString outLine_;
    bool write_ = false;
    TextEncoding encoding_ = Encoding8Bit;
    int32_t markLength_ = 0;
    TextFileError error_ = TextFileError::None;
    bool lineLost_ = false;
};

// A raw token or line with the field format's escapes decoded, as GetToken
// and GetLine give them (for readers that split lines themselves).
MString DecodeEscapes(std::u16string_view raw);

// Writes the whole text into the file in the encoding; true when it now
// stands there complete. An empty text writes nothing and returns true, and
// leaves an existing file as it is. On false the old file is untouched and
// error (when given) says why.
bool SaveTextFile(const MString& text, const MString& path, TextEncoding encoding,
                  TextFileError* error = nullptr);

// The whole text of the file, decoded by its byte-order mark, line ends as
// they stand; empty when the file is missing, unreadable or empty.
MString LoadTextFile(const MString& path);

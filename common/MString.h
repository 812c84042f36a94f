#pragma once
// The one string type of the system: a growable, NUL-terminated UTF-16 text.
// Units are char16_t (wchar_t is 32 bits on Linux). Each string owns its
// buffer; copies duplicate it.

#include <cstdint>
#include <string>
#include <string_view>

class MString
{
public:
    MString() = default;
    MString(const MString& other);
    MString(MString&& other) noexcept;
    MString(const char16_t* text);
    // Units 0..lastIndex of text; lastIndex < 0 or past the end means all.
    MString(const char16_t* text, int lastIndex);
    ~MString();

    MString& operator=(const MString& other);
    MString& operator=(MString&& other) noexcept;
    MString& operator=(const char16_t* text);

    static MString FromFloat(float x);
    static MString FromInt(int32_t x);
    // UTF-8 / Latin-1 helpers for the platform layer (not part of the text
    // rules of the files: those go through SetMultiByte).
    static MString FromUtf8(std::string_view text);
    std::string ToUtf8() const;

    // Code page 0 widens each byte; CodePageUtf8 (65001) decodes UTF-8.
    static constexpr int CodePageUtf8 = 65001;
    void SetMultiByte(const char* text, int codePage);

    bool Reserve(int n, bool keep);

    MString operator+(const MString& b) const;
    MString operator+(const char* b) const;
    MString operator+(char b) const;
    MString operator+(const char16_t* b) const { return *this + MString(b); }

    int Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    const char16_t* Data() const { return data_; }
    // Never null: an empty string without buffer gives u"".
    const char16_t* CStr() const { return data_ ? data_ : u""; }
    char16_t* Buffer() { return data_; }
    int Capacity() const { return capacity_; }
    // Recounts the length up to the first 0 unit after writing into Buffer().
    void UpdateLength();
    std::u16string_view View() const { return std::u16string_view(CStr(), size_t(length_)); }

    // The unit at index, or '?' outside the text.
    char16_t operator[](int index) const;

    bool operator==(const MString& b) const { return View() == b.View(); }
    bool operator==(const char16_t* b) const { return View() == std::u16string_view(b ? b : u""); }
    bool operator!=(const MString& b) const { return !(*this == b); }

    void ReplaceFirst(const MString& find, const MString& replacement);
    void RemoveChar(char16_t c);
    void ReplaceNewlines(const MString& text);
    void Trim();
    void SetExtension(MString ext);
    MString GetExtension() const;
    MString GetLine(int n) const;

    // Index of the first occurrence of find at or after from, or -1.
    int Find(std::u16string_view find, int from = 0) const;

private:
    void Free();
    void Assign(const char16_t* text, int n);
    char16_t* data_ = nullptr;
    int32_t length_ = 0;
    int32_t capacity_ = 0;
};

MString operator+(const char16_t* a, const MString& b);

// Program-wide constants.
extern const MString ProductName;
extern const MString ProductVersion;
extern const MString UiFontName;
extern const MString UiFontNameLight;
extern const MString CrLf;

MString GetVersionText();
// A version text without up to two trailing ".0" groups.
MString VersionDisplayText(const MString& version);

// The system's text-to-number rules: leading white space, an optional sign
// and the longest decimal prefix; 0 when there is none. No locale, no hex,
// no "inf"/"nan". Reals are read in double precision.
int32_t TextToInt(std::u16string_view text);
double TextToReal(std::u16string_view text);
int32_t TextToInt(std::string_view text);
double TextToReal(std::string_view text);
// How many units TextToReal consumed (0 when it found no number).
size_t ScanReal(std::u16string_view text, double& value);
size_t ScanReal(std::string_view text, double& value);
// A real read in double precision as the float the sketch stores; values
// that are not finite as a float ("1e39") become 0 and never enter the sketch.
float ToFiniteFloat(double value);

// The text MString::FromFloat gives, as bytes: "%f" with six decimals, its
// trailing zeros and a bare point removed, "-0" written 0. Writes at most
// FloatTextMax bytes (no terminator) and returns how many.
constexpr int FloatTextMax = 64;
int FloatText(float x, char* out);

#pragma once
// The line splitters of the EPS reader's 8-bit files. The reader's rules ask
// each line for its token count, its numbers, its operator and, now and then,
// its raw or decoded tokens and its whole text; these give the same answers
// straight from a file's bytes: ByteLines in one pass on the calling thread,
// ParallelLines for large files with the splitting spread over workers.
// Only files/EpsReader.cpp uses them.

#include "common/MFile.h"
#include "common/MString.h"
#include "common/MTextFile.h"
#include "common/MVector.h"
#include "files/EpsReader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace EpsLines {

// Trimming (and the line's lead) skips controls, blanks and DEL.
inline bool IsTrimmed(char16_t c) { return c <= 32 || c == 127; }

// A number of a matrix, where "[" and "]" may stick to the numbers
// ("[1 0 0 1 0 0] concat").
float NumberWithoutBrackets(std::u16string_view token);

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

} // namespace EpsLines

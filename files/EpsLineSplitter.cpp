#include "files/EpsLineSplitter.h"

#include "common/MString.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace EpsLines {

namespace {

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

// A byte that may start a plain line: no trimmed byte, and none of those
// that make the reader look at the whole line.
bool PlainLead(unsigned char c)
{
    return c > 32 && c != 127 && c != '%' && c != '/' && c != '<' && c != '&';
}

} // namespace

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

} // namespace EpsLines

#pragma once
// The byte stream under every file the system reads or writes byte by byte.
//
// Reading works on the file itself, or on a copy of the whole file loaded
// when the stream is opened (preload), after which the file is already closed.
// From a file itself, small reads come out of a read-ahead buffer (64 KB)
// instead of one system call each (the text file reads a byte at a time);
// Tell, Seek and short reads at the end behave as on the file: positions
// are those of the bytes handed out, not of the read-ahead. A pipe is read
// as asked, without read-ahead.
//
// Writing never touches the target until the whole file is written: the bytes
// go to a temporary file in the target's folder, and Close() renames it over
// the target only when every write succeeded and the data reached the disk.
// A write stream destroyed without Close(), or one with a failed write,
// removes its temporary file and leaves the old target exactly as it was.
// Every writer of the system goes through here (directly, through MTextFile
// or through SaveTextFile), so none can leave a half-written file behind.
// Only a target that is a device or a pipe is written directly, as it cannot
// be replaced.

#include "common/MString.h"
#include "common/MVector.h"

#include <cstdint>
#include <memory>
#include <string>

class MFile
{
public:
    MFile(const MString& path, bool write, bool preload);
    ~MFile();
    MFile(const MFile&) = delete;
    MFile& operator=(const MFile&) = delete;

    // The file was opened (or, for writing, its temporary file was made).
    bool IsOk() const { return ok_; }

    // True when exactly n bytes were read. From memory a read that does not
    // fit reads nothing and keeps the position; from the file a short read at
    // the end still advances the position.
    bool Read(void* p, int32_t n);
    // True when all n bytes were written.
    bool Write(const void* p, int32_t n);
    int64_t Tell();
    // In memory the end position itself is refused (pos must be < count).
    bool Seek(int64_t pos);
    // 0 for a stream that is not ok, the preloaded size, or the file's size.
    int64_t GetSize();

    // Writing: true when every write succeeded and the file now stands under
    // its name; on false the old file (if any) is untouched. Reading: closes
    // the handle and returns true. Afterwards the stream is no longer ok.
    bool Close();
    // Writing: abandons the file; its temporary file goes, the target stays
    // as it was. For writers that find a fault half way through.
    void Discard();

    // A write failed on this stream (the file will not be committed).
    bool WriteFailed() const { return writeFailed_; }
    bool IsWriting() const { return write_; }
    bool IsInMemory() const { return inMemory_; }
    // The preloaded bytes; readers that patch the text before reading it
    // (the EPS reader) change them in place.
    MVector<unsigned char>& Buffer() { return buffer_; }

private:
    static constexpr int32_t ReadAheadBytes = 64 << 10;

    void OpenForReading(const std::string& path, bool preload);
    void OpenForWriting(const std::string& path);
    bool ReadFromFile(unsigned char* p, int32_t n);
    void DropReadAhead() { aheadAt_ = aheadEnd_ = 0; }

    bool ok_ = true;
    int handle_ = -1;
    bool write_ = false;
    bool inMemory_ = false;
    MVector<unsigned char> buffer_;
    int32_t position_ = 0;
    int64_t size_ = -1;
    bool writeFailed_ = false;
    std::string target_;    // writing: the name the file gets on Close
    std::string temporary_; // writing: the file the bytes go to meanwhile
    bool direct_ = false;   // writing into a device or pipe, which cannot be replaced
    // Reading from the file: bytes [aheadAt_, aheadEnd_) of ahead_ are read
    // from the file but not yet handed out; fileAt_ is where the handle
    // stands (the end of the read-ahead). A stream that cannot seek (a pipe)
    // keeps telling position 0, as the handle does.
    std::unique_ptr<unsigned char[]> ahead_;
    int32_t aheadAt_ = 0;
    int32_t aheadEnd_ = 0;
    int64_t fileAt_ = 0;
    bool seekable_ = false;
};

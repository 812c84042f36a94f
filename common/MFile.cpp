#include "common/MFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder part of a path ("." for a bare name) and the name part.
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        name = path;
    } else {
        folder = path.substr(0, slash == 0 ? 1 : slash);
        name = path.substr(slash + 1);
    }
}

// A name for the temporary file beside the target that no other stream of
// this or another process is using; O_EXCL settles any race.
std::string TemporaryName(const std::string& folder, const std::string& name, int attempt)
{
    static std::atomic<uint32_t> counter{0};
    uint64_t stamp = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    uint64_t mix = stamp ^ (uint64_t(getpid()) << 32) ^ (uint64_t(counter++) * 0x9E3779B97F4A7C15ull)
                   ^ uint64_t(attempt);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += digits[mix % 36];
        mix /= 36;
    }
    // Hidden, and short enough for the file system's name limit.
    std::string base = name.size() > 200 ? std::string("file") : name;
    std::string dir = folder == "/" ? std::string() : folder;
    return dir + "/." + base + "." + suffix + ".tmp";
}

// Writes to a symbolic link go to the file it points to, so that a link
// (a settings file kept elsewhere, say) stays a link.
std::string ResolveTarget(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

bool WriteAll(int fd, const unsigned char* p, int64_t n)
{
    while (n > 0) {
        ssize_t done = ::write(fd, p, size_t(n));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0)
            return false;
        p += done;
        n -= done;
    }
    return true;
}

// Reads until n bytes came, the file ended or an error occurred; the count read.
int64_t ReadAll(int fd, unsigned char* p, int64_t n)
{
    int64_t total = 0;
    while (total < n) {
        ssize_t done = ::read(fd, p + total, size_t(n - total));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (done == 0)
            break;
        total += done;
    }
    return total;
}

} // namespace

MFile::MFile(const MString& path, bool write, bool preload) : write_(write)
{
    std::string name = path.ToUtf8();
    if (write)
        OpenForWriting(name);
    else
        OpenForReading(name, preload);
}

MFile::~MFile()
{
    if (write_)
        Discard();
    else if (handle_ >= 0)
        ::close(handle_);
}

void MFile::OpenForReading(const std::string& path, bool preload)
{
    struct stat st;
    if (path.empty() || (handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0
        || fstat(handle_, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (handle_ >= 0)
            ::close(handle_);
        handle_ = -1;
        ok_ = false;
        return;
    }
    seekable_ = lseek(handle_, 0, SEEK_CUR) == 0;
    fileAt_ = 0;
    if (!preload)
        return;
    size_ = GetSize();
    // The buffer counts in 32 bits; a larger file stays a file stream.
    if (size_ > INT32_MAX)
        return;
    if (!buffer_.SetSize(int(size_), false) && size_ > 0)
        return;
    if (ReadAll(handle_, buffer_.Data(), size_) == size_) {
        inMemory_ = true;
        position_ = 0;
        ::close(handle_);
        handle_ = -1;
    } else {
        // Not an error: the stream goes on from the file, at its start.
        buffer_.SetSize(0);
        lseek(handle_, 0, SEEK_SET);
        fileAt_ = 0;
    }
}

void MFile::OpenForWriting(const std::string& path)
{
    ok_ = false;
    if (path.empty())
        return;
    target_ = ResolveTarget(path);
    struct stat old;
    bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return;
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe cannot be replaced by renaming (a plain file
        // would take its place): the bytes go straight into it.
        handle_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        direct_ = true;
        ok_ = handle_ >= 0;
        return;
    }
    std::string folder, name;
    SplitPath(target_, folder, name);
    if (name.empty())
        return;
    for (int attempt = 0; attempt < 100 && handle_ < 0; ++attempt) {
        temporary_ = TemporaryName(folder, name, attempt);
        handle_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle_ < 0 && errno != EEXIST)
            break;
    }
    if (handle_ < 0) {
        temporary_.clear();
        return;
    }
    // The replacement keeps the permissions of the file it replaces; a new
    // file gets the usual ones (0666 less the umask, from open).
    if (exists)
        fchmod(handle_, old.st_mode & 07777);
    ok_ = true;
}

void MFile::Discard()
{
    if (handle_ >= 0)
        ::close(handle_);
    handle_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    ok_ = false;
}

bool MFile::Close()
{
    if (!write_) {
        bool was = ok_;
        if (handle_ >= 0)
            ::close(handle_);
        handle_ = -1;
        inMemory_ = false;
        buffer_.SetSize(0);
        ahead_.reset();
        DropReadAhead();
        ok_ = false;
        return was;
    }
    if (!ok_ || handle_ < 0 || writeFailed_) {
        Discard();
        return false;
    }
    if (direct_) {
        bool closed = ::close(handle_) == 0;
        handle_ = -1;
        ok_ = false;
        return closed;
    }
    // The data must be on the disk before the name points at it, or a crash
    // could leave an empty file where the old one was.
    bool good = fsync(handle_) == 0;
    good = ::close(handle_) == 0 && good;
    handle_ = -1;
    if (good && rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        std::string folder, name;
        SplitPath(target_, folder, name);
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            ::close(dir);
        }
        ok_ = false;
        return true;
    }
    Discard();
    return false;
}

bool MFile::Read(void* p, int32_t n)
{
    if (!ok_ || !p || n <= 0 || write_)
        return false;
    if (inMemory_) {
        if (position_ < 0 || int64_t(position_) + n > buffer_.Count())
            return false;
        std::memcpy(p, buffer_.Data() + position_, size_t(n));
        position_ += n;
        return true;
    }
    return ReadFromFile(static_cast<unsigned char*>(p), n);
}

// Hands out read-ahead bytes first; what is left comes straight into p when
// it is large, else through a fresh read-ahead. A read that meets the end
// hands out every byte there was, as a short read of the file does.
bool MFile::ReadFromFile(unsigned char* p, int32_t n)
{
    const int32_t held = std::min(n, aheadEnd_ - aheadAt_);
    if (held > 0) {
        std::memcpy(p, ahead_.get() + aheadAt_, size_t(held));
        aheadAt_ += held;
        if (held == n)
            return true;
        p += held;
        n -= held;
    }
    DropReadAhead();
    // A pipe is read as asked: reading ahead would wait for bytes the other
    // end has not written yet.
    if (seekable_ && n < ReadAheadBytes && !ahead_)
        ahead_.reset(new (std::nothrow) unsigned char[size_t(ReadAheadBytes)]);
    if (!seekable_ || n >= ReadAheadBytes || !ahead_) {
        const int64_t got = ReadAll(handle_, p, n);
        fileAt_ += got;
        return got == n;
    }
    const int64_t got = ReadAll(handle_, ahead_.get(), ReadAheadBytes);
    fileAt_ += got;
    aheadEnd_ = int32_t(got);
    const int32_t taken = std::min(n, aheadEnd_);
    std::memcpy(p, ahead_.get(), size_t(taken));
    aheadAt_ = taken;
    return taken == n;
}

bool MFile::Write(const void* p, int32_t n)
{
    if (!ok_ || !p || n <= 0 || !write_)
        return false;
    if (!WriteAll(handle_, static_cast<const unsigned char*>(p), n)) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

int64_t MFile::Tell()
{
    if (!ok_)
        return 0;
    if (inMemory_)
        return position_;
    if (write_) {
        off_t at = lseek(handle_, 0, SEEK_CUR);
        return at < 0 ? 0 : int64_t(at);
    }
    // Where the handle would stand without the read-ahead (a pipe tells 0).
    if (!seekable_)
        return 0;
    return fileAt_ - (aheadEnd_ - aheadAt_);
}

bool MFile::Seek(int64_t pos)
{
    if (!ok_ || pos < 0)
        return false;
    if (inMemory_) {
        if (pos >= buffer_.Count())
            return false;
        position_ = int32_t(pos);
        return true;
    }
    // Within the read-ahead (a step back over a lone CR's next byte), the
    // bytes are handed out again.
    if (seekable_ && pos >= fileAt_ - aheadEnd_ && pos <= fileAt_) {
        aheadAt_ = int32_t(pos - (fileAt_ - aheadEnd_));
        return true;
    }
    if (lseek(handle_, off_t(pos), SEEK_SET) != off_t(pos))
        return false;
    DropReadAhead();
    fileAt_ = pos;
    return true;
}

int64_t MFile::GetSize()
{
    if (!ok_)
        return 0;
    if (inMemory_)
        return size_;
    struct stat st;
    if (fstat(handle_, &st) != 0)
        return 0;
    return int64_t(st.st_size);
}

#include "common/MFile.h"
#include "tests/common/FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(MFileTest, MissingFileOrFolderIsNotOk)
{
    std::string folder = MakeTestFolder("missing");
    unsigned char b[4] = {1, 2, 3, 4};
    for (bool preload : {false, true}) {
        MFile f(PathOf(folder + "/nothing.txt"), false, preload);
        EXPECT_FALSE(f.IsOk());
        EXPECT_FALSE(f.Read(b, 1));
        EXPECT_FALSE(f.Seek(0));
        EXPECT_EQ(f.GetSize(), 0);
    }
    // On Linux a folder can be opened read-only without an error, so a successful open is not
    // enough: IsOk must still be false.
    MFile folderAsFile(PathOf(folder), false, false);
    EXPECT_FALSE(folderAsFile.IsOk());
    MFile empty(MString(), false, false);
    EXPECT_FALSE(empty.IsOk());

    // Opening for writing creates a missing file but not its missing parent folders.
    MFile noFolder(PathOf(folder + "/no/such/folder.txt"), true, false);
    EXPECT_FALSE(noFolder.IsOk());
    EXPECT_FALSE(noFolder.Write(b, 4));
    EXPECT_FALSE(noFolder.Close());
    MFile onFolder(PathOf(folder), true, false);
    EXPECT_FALSE(onFolder.IsOk());
}

TEST(MFileTest, WriteReplacesTheWholeFileOnlyOnClose)
{
    std::string folder = MakeTestFolder("replace");
    std::string path = folder + "/f.bin";
    WriteBytes(path, "0123456789");
    {
        MFile f(PathOf(path), true, false);
        ASSERT_TRUE(f.IsOk());
        EXPECT_TRUE(f.Write("ab", 2));
        EXPECT_TRUE(f.Write("c", 1));
        EXPECT_EQ(f.Tell(), 3);
        // A zero count and a null buffer are refused, yet neither counts as a failed write: the
        // Close below still succeeds and the file holds "abc".
        EXPECT_FALSE(f.Write("x", 0));
        EXPECT_FALSE(f.Write(nullptr, 1));
        // Until the write is complete the old file stands as it was.
        EXPECT_EQ(ReadBytes(path), "0123456789");
        EXPECT_TRUE(f.Close());
        EXPECT_FALSE(f.IsOk());
        EXPECT_FALSE(f.Write("d", 1));
    }
    EXPECT_EQ(ReadBytes(path), "abc");
    // The folder must hold the target alone; any helper file used while writing has to be gone
    // after Close.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"f.bin"});

    // A missing file is created.
    MFile fresh(PathOf(folder + "/new.bin"), true, false);
    ASSERT_TRUE(fresh.IsOk());
    EXPECT_TRUE(fresh.Write("z", 1));
    EXPECT_TRUE(fresh.Close());
    EXPECT_EQ(ReadBytes(folder + "/new.bin"), "z");
}

TEST(MFileTest, AbandonedOrFailedWriteKeepsTheOldFile)
{
    std::string folder = MakeTestFolder("abandon");
    std::string path = folder + "/keep.bin";
    WriteBytes(path, "old contents");
    {
        MFile f(PathOf(path), true, false);
        ASSERT_TRUE(f.IsOk());
        EXPECT_TRUE(f.Write("new", 3));
        // destroyed without Close
    }
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"keep.bin"});

    {
        MFile f(PathOf(path), true, false);
        ASSERT_TRUE(f.IsOk());
        EXPECT_TRUE(f.Write("new", 3));
        // After Discard there is nothing left to commit, so Close reports false and the old bytes
        // stay.
        f.Discard();
        EXPECT_FALSE(f.Close());
    }
    EXPECT_EQ(ReadBytes(path), "old contents");

    // The disk refuses bytes past 100: the write that crosses the limit is
    // partly done by the kernel, then refused; it must not count as written.
    std::string big(4096, 'x');
    {
        MFile f(PathOf(path), true, false);
        ASSERT_TRUE(f.IsOk());
        // The limit is lifted at the end of the inner block, so the one-byte write further down
        // meets no limit. Its success shows that the failure is remembered by the file and not
        // merely met again.
        bool written;
        {
            FileSizeLimit limit(100);
            written = f.Write(big.data(), int32_t(big.size()));
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(f.WriteFailed());
        // Later writes that would fit do not make the file whole again.
        EXPECT_TRUE(f.Write("y", 1));
        // Close answers for the whole sequence of writes: one failed write is enough to keep the
        // old file, though the last write succeeded.
        EXPECT_FALSE(f.Close());
    }
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"keep.bin"});
}

TEST(MFileTest, DeviceTargetIsWrittenInPlace)
{
    // A node of its own that behaves as /dev/full: every write fails.
    std::string folder = MakeTestFolder("device");
    std::string path = folder + "/full";
    // Making a device node needs a privilege that ordinary users lack, so the test is skipped
    // there instead of failing.
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    {
        // A node can exist and still refuse to open, for example on a file system mounted without
        // device support.
        MFile probe(PathOf(path), true, false);
        if (!probe.IsOk())
            GTEST_SKIP() << "device nodes cannot be opened here";
        EXPECT_FALSE(probe.Write("abc", 3));
        EXPECT_FALSE(probe.Close());
    }
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device must not be replaced by a plain file";
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"full"});
}

TEST(MFileTest, ReplacementKeepsPermissionsAndLinks)
{
    std::string folder = MakeTestFolder("links");
    std::string real = folder + "/real.txt";
    std::string link = folder + "/link.txt";
    WriteBytes(real, "before");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // The link target is relative, so it has to be resolved against the folder of the link, not
    // the working folder.
    ASSERT_EQ(symlink("real.txt", link.c_str()), 0);

    MFile f(PathOf(link), true, false);
    ASSERT_TRUE(f.IsOk());
    EXPECT_TRUE(f.Write("after", 5));
    EXPECT_TRUE(f.Close());

    struct stat st;
    // lstat looks at the link itself, while the stat below follows it to the real file. Replacing
    // the link with a plain file would fail the first check.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(real), "after");
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. A newly created file would get
    // its mode from its creation, so 0640 shows that the old mode was carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(MFileTest, PreloadedStreamRefusesReadsAndSeeksPastTheEnd)
{
    std::string path = MakeTestFolder("preload") + "/ten.bin";
    WriteBytes(path, "0123456789");
    MFile f(PathOf(path), false, true);
    ASSERT_TRUE(f.IsOk());
    EXPECT_TRUE(f.IsInMemory());
    EXPECT_EQ(f.GetSize(), 10);
    EXPECT_EQ(f.Buffer().Count(), 10);
    // The file is closed already: it can go while the copy is read.
    std::filesystem::remove(path);

    char b[5] = {};
    // With ten bytes in memory, Seek accepts 0 to 9. Position 10 is reached only by reading up to
    // it, as the Tell further down shows, and a refused Seek leaves the position at 9.
    EXPECT_TRUE(f.Seek(9));
    EXPECT_FALSE(f.Seek(10));
    EXPECT_FALSE(f.Seek(-1));
    EXPECT_EQ(f.Tell(), 9);
    ASSERT_TRUE(f.Seek(8));
    // Four bytes are asked for at position 8 of 10. The in-memory read is all or nothing: position
    // and target buffer stay untouched, unlike the short read of a file stream.
    EXPECT_FALSE(f.Read(b, 4));
    EXPECT_EQ(f.Tell(), 8);
    EXPECT_EQ(b[0], 0);
    EXPECT_TRUE(f.Read(b, 2));
    EXPECT_EQ(std::string(b, 2), "89");
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_FALSE(f.Read(b, 1));
    EXPECT_FALSE(f.Read(b, -1));

    // Bytes patched in the buffer are read patched.
    ASSERT_TRUE(f.Seek(0));
    f.Buffer()[1] = 'X';
    EXPECT_TRUE(f.Read(b, 3));
    EXPECT_EQ(std::string(b, 3), "0X2");
}

TEST(MFileTest, PreloadedEmptyFileReadsAndSeeksNothing)
{
    std::string path = MakeTestFolder("empty") + "/empty.bin";
    WriteBytes(path, "");
    MFile f(PathOf(path), false, true);
    ASSERT_TRUE(f.IsOk());
    EXPECT_TRUE(f.IsInMemory());
    EXPECT_EQ(f.GetSize(), 0);
    char b = 0;
    EXPECT_FALSE(f.Read(&b, 1));
    // No byte has index 0 in an empty copy, so even a seek to the start is refused.
    EXPECT_FALSE(f.Seek(0));
}

TEST(MFileTest, FileStreamSeeksBeyondTheEndAndReadsShort)
{
    std::string path = MakeTestFolder("stream") + "/five.bin";
    WriteBytes(path, "abcde");
    MFile f(PathOf(path), false, false);
    ASSERT_TRUE(f.IsOk());
    EXPECT_FALSE(f.IsInMemory());
    EXPECT_EQ(f.GetSize(), 5);
    char b[8] = {};
    // A file stream accepts a position past its end; the failure shows only at the next read.
    EXPECT_TRUE(f.Seek(100));
    EXPECT_EQ(f.Tell(), 100);
    EXPECT_FALSE(f.Read(b, 1));
    ASSERT_TRUE(f.Seek(3));
    // Two bytes are left: the read fails but the position moves past them.
    EXPECT_FALSE(f.Read(b, 4));
    EXPECT_EQ(std::string(b, 2), "de");
    EXPECT_EQ(f.Tell(), 5);
    ASSERT_TRUE(f.Seek(1));
    EXPECT_TRUE(f.Read(b, 3));
    EXPECT_EQ(std::string(b, 3), "bcd");
}

TEST(MFileTest, ReadWaitsForEveryByteOfAPipe)
{
    // A pipe hands its bytes over in the pieces they were written in; one
    // read of the whole count must gather all of them.
    std::string path = MakeTestFolder("fifo") + "/pipe";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening a pipe for reading waits until someone opens it for writing, so the writer needs a
    // thread of its own.
    std::thread writer([&] {
        int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        EXPECT_EQ(write(fd, "abc", 3), 3);
        // The pause makes it likely that the reader has taken "abc" and must wait for more before
        // "def" arrives.
        usleep(50 * 1000);
        EXPECT_EQ(write(fd, "def", 3), 3);
        close(fd);
    });
    char b[6] = {};
    bool read;
    {
        MFile f(PathOf(path), false, false);
        ASSERT_TRUE(f.IsOk());
        read = f.Read(b, 6);
    }
    writer.join();
    EXPECT_TRUE(read);
    EXPECT_EQ(std::string(b, 6), "abcdef");
}

// Small reads from the file come out of a read-ahead of 64 KB; every position,
// seek and short read must be as on the file itself, across the read-ahead's
// edges too.
TEST(MFileTest, FileStreamReadsAheadButTellsAndSeeksAsTheFile)
{
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += char('a' + (i * 7 + i / 26) % 26);
    const std::string path = MakeTestFolder("ahead") + "/long.bin";
    WriteBytes(path, bytes);
    MFile f(PathOf(path), false, false);
    ASSERT_TRUE(f.IsOk());
    ASSERT_FALSE(f.IsInMemory());
    // Byte by byte over two read-ahead edges, positions as the bytes go.
    std::string got;
    for (int i = 0; i < 140000; ++i) {
        char c = 0;
        ASSERT_TRUE(f.Read(&c, 1));
        got += c;
        if (i % 9973 == 0 || (i >= 65530 && i <= 65540)) {
            ASSERT_EQ(f.Tell(), i + 1);
        }
    }
    EXPECT_EQ(got, bytes.substr(0, 140000));
    struct Step
    {
        int64_t seek; // -1: none
        int32_t read;
        bool ok;
        int64_t tellAfter;
    };
    const Step steps[] = {
        {139999, 1, true, 140000},     // one back, inside the read-ahead
        {131072, 10, true, 131082},    // back to its first byte
        {131071, 2, true, 131073},     // just before it: from the file again
        {-1, 65536, true, 196609},     // a large read runs past the read-ahead
        {65535, 3, true, 65538},       // across an edge of the first read-ahead
        {199990, 4, true, 199994},     // near the end
        {-1, 10, false, 200000},       // short at the end: the bytes there are read
        {-1, 1, false, 200000},        // nothing more
        {250000, 1, false, 250000},    // beyond the end, as the file allows
        {0, 3, true, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "seek " << s.seek << ", read " << s.read);
        if (s.seek >= 0) {
            ASSERT_TRUE(f.Seek(s.seek));
        }
        const int64_t from = f.Tell();
        std::string b(size_t(s.read), '\0');
        EXPECT_EQ(f.Read(b.data(), s.read), s.ok);
        EXPECT_EQ(f.Tell(), s.tellAfter);
        const int64_t n = std::min<int64_t>(s.read, int64_t(bytes.size()) - std::min<int64_t>(from, bytes.size()));
        if (n > 0) {
            EXPECT_EQ(b.substr(0, size_t(n)), bytes.substr(size_t(from), size_t(n)));
        }
    }
    EXPECT_EQ(f.GetSize(), 200000);
}

TEST(MFileTest, PipeIsReadAsAskedWithoutReadingAhead)
{
    // The other end writes three bytes and waits for them to be taken; a
    // read ahead of what was asked would wait for it forever.
    std::string path = MakeTestFolder("fifo-ahead") + "/pipe";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::atomic<bool> taken{false};
    std::thread writer([&] {
        int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        EXPECT_EQ(write(fd, "abc", 3), 3);
        for (int i = 0; i < 500 && !taken; ++i)
            usleep(10 * 1000);
        EXPECT_EQ(write(fd, "d", 1), 1);
        close(fd);
    });
    MFile f(PathOf(path), false, false);
    ASSERT_TRUE(f.IsOk());
    char b[3] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(f.Read(b, 3));
    const bool quick = std::chrono::steady_clock::now() - start < std::chrono::seconds(4);
    taken = true;
    EXPECT_TRUE(quick);
    EXPECT_EQ(std::string(b, 3), "abc");
    EXPECT_EQ(f.Tell(), 0); // a pipe tells no position, as its handle does
    EXPECT_FALSE(f.Seek(1));
    EXPECT_TRUE(f.Read(b, 1));
    EXPECT_EQ(b[0], 'd');
    writer.join();
}

TEST(MFileTest, SizesAndPositionsBeyondFourGigabytes)
{
    std::string path = MakeTestFolder("large") + "/sparse.bin";
    // This is 5368709123 bytes. Cut to 32 bits it would be 1073741827, so a size or position kept
    // in too narrow a type fails the checks below.
    const int64_t size = (int64_t(5) << 30) + 3;
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate sets the length without writing the data, and the single byte at the end is
        // what the far read has to find.
        bool sized = ftruncate(fd, off_t(size)) == 0;
        bool wrote = pwrite(fd, "Q", 1, off_t(size - 1)) == 1;
        close(fd);
        if (!sized || !wrote)
            GTEST_SKIP() << "no sparse files here";
    }
    // Too large for the in-memory copy: it stays a file stream.
    MFile f(PathOf(path), false, true);
    ASSERT_TRUE(f.IsOk());
    EXPECT_FALSE(f.IsInMemory());
    EXPECT_EQ(f.GetSize(), size);
    ASSERT_TRUE(f.Seek(size - 1));
    EXPECT_EQ(f.Tell(), size - 1);
    char b = 0;
    EXPECT_TRUE(f.Read(&b, 1));
    EXPECT_EQ(b, 'Q');
    EXPECT_EQ(f.Tell(), size);
}

} // namespace

// libFuzzer program for the text-file readers: the input bytes become a file,
// which is read the ways the system reads text files (line by line with and
// without preload, tokens, decoded lines, whole texts). A crash, a sanitizer
// report or a broken round trip stops the run with the input that caused it.

#include "common/MTextFile.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// A file of this process under TMPDIR (or /dev/shm, which keeps the many
// writes of a run off the disk).
std::string ScratchPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    std::string base = dir && *dir ? dir : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    return base + "/qx-fuzz-" + std::to_string(getpid()) + "-" + name;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done <= 0) {
            close(fd);
            return false;
        }
        data += done;
        size -= size_t(done);
    }
    return close(fd) == 0;
}

void ReadLines(const MString& path, bool preload)
{
    MTextFile file(path, false, preload, Encoding8Bit);
    if (!file.IsOk())
        return;
    size_t units = 0;
    while (file.ReadLine()) {
        const int32_t count = file.GetTokenCount();
        // One index on each side of the tokens: those must come back empty.
        for (int32_t i = -1; i <= count; ++i) {
            MString token = file.GetToken(i);
            if ((i < 0 || i == count) && (!token.IsEmpty() || file.GetBool(i)))
                __builtin_trap();
            units += size_t(token.Length()) + file.GetRawToken(i).size();
        }
        units += size_t(file.GetLine().Length());
    }
    // Keeps the reads from being optimised away.
    if (units == SIZE_MAX)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string input = ScratchPath("input.txt");
    static const std::string copy = ScratchPath("copy.txt");
    static const bool cleanup = [] {
        return std::atexit([] {
                   unlink(input.c_str());
                   unlink(copy.c_str());
               }) == 0;
    }();
    (void)cleanup;
    if (!WriteFile(input, data, size))
        return 0;
    const MString path = MString::FromUtf8(input);
    ReadLines(path, false);
    ReadLines(path, true);

    // A whole text saved as UTF-16LE loads back unit for unit.
    const MString text = LoadTextFile(path);
    if (!text.IsEmpty()) {
        const MString copyPath = MString::FromUtf8(copy);
        if (SaveTextFile(text, copyPath, EncodingUtf16LE) && LoadTextFile(copyPath) != text)
            __builtin_trap();
    }
    return 0;
}

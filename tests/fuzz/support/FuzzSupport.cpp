/*
 * Gives the fuzz programs a scratch folder, a platform double that lives in it, and checks that
 * abort the run when a loaded sketch or picture breaks a rule. Paths come from ScratchFolder,
 * which makes the folder on first use and registers its removal. InstallPlatform builds the
 * double's folders there and clears its records, and SharedSketch calls it before creating the
 * sketch objects. CheckSketch and CheckPicture report through Fail, which does not return, so
 * their later steps can rely on the earlier ones.
 */
#include "tests/fuzz/support/FuzzSupport.h"

#include "common/MString.h"
#include "common/Platform.h"
#include "common/pictures/MImage.h"
#include "sketch/WElement.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"
#include "tests/support/FakePlatform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace qxfuzz {

namespace {

std::string MakeScratchFolder()
{
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; /dev/shm is taken only if this process may write there.
    std::string base = dir && *dir ? dir : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    std::string pattern = base + "/qx-fuzz-XXXXXX";
    // mkdtemp overwrites the six X characters in place with a unique suffix, so it needs the
    // string's own writable buffer, and pattern then holds the real folder name.
    if (!mkdtemp(pattern.data())) {
        std::perror("qx-fuzz: mkdtemp");
        std::abort();
    }
    return pattern;
}

} // namespace

const std::string& ScratchFolder()
{
    // Never destroyed: the removal at exit runs after static destructors.
    static const std::string* folder = [] {
        auto* f = new std::string(MakeScratchFolder());
        // atexit takes a plain function, so the handler cannot capture f and asks ScratchFolder()
        // again, which by then returns the finished static. A run ended by abort keeps its folder,
        // because abort runs no exit handlers.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return f;
    }();
    return *folder;
}

std::string ScratchPath(const std::string& name)
{
    return ScratchFolder() + "/" + name;
}

MString ScratchMString(const std::string& name)
{
    return MString::FromUtf8(ScratchPath(name));
}

bool WriteBytes(const std::string& path, const void* data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked. If 60 of 100 go out, p moves on by 60 and the
        // next round asks for the remaining 40. An empty input skips the loop and leaves an empty
        // file.
        ssize_t done = write(fd, p, size);
        if (done <= 0) {
            close(fd);
            return false;
        }
        p += done;
        size -= size_t(done);
    }
    // close can report a delayed write error, so its result counts towards success.
    return close(fd) == 0;
}

std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        // Zero is the end of the file and a negative value an error; both end the loop, and the
        // bytes gathered so far are returned.
        if (got <= 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    close(fd);
    return bytes;
}

std::string ProgramFolder()
{
    return ScratchPath("program");
}

void InstallPlatform()
{
    // The static's initialiser runs on the first call only, while the Clear() after it runs on
    // every call. create_directories makes missing parents too, so the program folder itself comes
    // with Media/Pictures.
    static const bool installed = [] {
        std::error_code ec;
        std::filesystem::create_directories(ProgramFolder() + "/Media/Pictures", ec);
        std::filesystem::create_directories(ScratchPath("appdata"), ec);
        std::filesystem::create_directories(ScratchPath("documents"), ec);
        FakePlatform& platform = FakePlatform::Get();
        platform.programFolder = MString::FromUtf8(ProgramFolder());
        platform.appDataFolder = ScratchMString("appdata");
        platform.documentsFolder = ScratchMString("documents");
        return true;
    }();
    (void)installed;
    // What the readers said about the last input is of no use to the next.
    FakePlatform::Get().Clear();
}

void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "qx-fuzz: invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

bool Finite(const MPoint3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

void CheckSketch(const WSketch& sketch, const char* after)
{
    // This has to come before the loop: it guarantees that every index below PointCount lies
    // inside Points. The array may be longer than the count, and an empty sketch passes.
    if (sketch.PointCount < 0 || sketch.PointCount > sketch.Points.Count())
        Fail("point count outside the point array", after);
    for (int32_t i = 0; i < sketch.PointCount; ++i) {
        const WSketchPoint& p = sketch.Points[i];
        if (!Finite(p.Position) || !Finite(p.HandleIn) || !Finite(p.HandleOut) || !Finite(p.Roll))
            Fail("a non-finite number in the sketch", std::string(after) + ", point " + std::to_string(i));
        if (p.Kind != Move && p.Kind != Line && p.Kind != Curve)
            Fail("a point of unknown kind", std::string(after) + ", point " + std::to_string(i));
    }
    if (sketch.PointCount > 0 && sketch.Points[0].Kind != Move)
        Fail("point 0 is not a Move point", after);
}

void CheckPicture(const MImage& picture)
{
    // Refusing malformed input is a proper outcome for a reader, so an invalid picture passes
    // unchecked.
    if (!picture.IsValid())
        return;
    // 64-bit values keep the products below from wrapping at 32 bits, which could make an
    // oversized buffer look small enough.
    const uint64_t w = picture.Width(), h = picture.Height(), bpp = picture.BytesPerPixel();
    if (w == 0 || h == 0 || w > MImage::MaxSide || h > MImage::MaxSide)
        Fail("picture side outside the caps", std::to_string(w) + " x " + std::to_string(h));
    if (bpp == 0 || picture.Stride() < w * bpp || uint64_t(picture.Stride()) * h > MImage::MaxBytes)
        Fail("picture buffer outside the caps", "stride " + std::to_string(picture.Stride()));
    if (picture.FrameCount() < 1)
        Fail("a loaded picture without frames", std::to_string(picture.FrameCount()));
    // The last byte of every row: the sanitizer sees a buffer shorter than
    // the size claims.
    const uint8_t* pixels = picture.Pixels();
    unsigned sum = 0;
    // With w = 13, bpp = 3 and a stride of 40, row 2 is probed at 2 * 40 + 39 - 1 = 118, its last
    // pixel byte and not its padding.
    for (uint64_t y = 0; y < h; ++y)
        sum += pixels[y * picture.Stride() + w * bpp - 1];
    // The volatile store makes the sum count as used, so the compiler cannot drop the reads above.
    volatile unsigned sink = sum;
    (void)sink;
}

// Every call returns the same sketch, so its points and undo state carry over from one input to
// the next until a caller replaces them.
WSketch& SharedSketch()
{
    struct Objects
    {
        // The body runs after all the members are constructed, so both history and sketch exist
        // here. The sketch is given the address of history, which stays valid because the object
        // is never deleted.
        Objects() { sketch.StartUndoHistory(&history); }
        WSettings settings;
        WElement element;
        WUndoHistory history;
        WSketch sketch;
    };
    InstallPlatform();
    static Objects* objects = new Objects; // lives for the whole run
    return objects->sketch;
}

} // namespace qxfuzz

// The platform double's folders lie in the temporary folder of the test
// main; here that is the scratch folder.
const std::string& TestTempFolder()
{
    return qxfuzz::ScratchFolder();
}

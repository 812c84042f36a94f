#pragma once
// What every reader's fuzz program shares: the input as a file in a scratch
// folder of its own, a quiet platform whose folders lie in that scratch
// folder, the checks a read must pass beyond "no crash", and the seeds each
// program makes with the system's own writers.
//
// A target is one .cpp in tests/fuzz/targets/ defining
// LLVMFuzzerTestOneInput and FuzzSeeds. Under clang with QX_FUZZ it becomes
// a libFuzzer program; with any compiler it becomes a replay program
// (ReplayMain.cpp) that runs files once and writes the seeds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MImage;
class MString;
class WSketch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace qxfuzz {

struct Seed
{
    std::string name; // a file name, with the extension the reader expects
    std::string bytes;
};

} // namespace qxfuzz

// The starting corpus of the target, made by the system's own code.
void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds);

namespace qxfuzz {

// The process's own scratch folder (under TMPDIR, else /dev/shm, which keeps
// the many writes of a run off the disk); made on first use, removed at exit.
const std::string& ScratchFolder();
// ScratchFolder() + "/" + name.
std::string ScratchPath(const std::string& name);
MString ScratchMString(const std::string& name);

bool WriteBytes(const std::string& path, const void* data, size_t size);
inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    return WriteBytes(path, bytes.data(), bytes.size());
}
// The whole file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// Installs (once) the tests' platform double, whose program,
// application-data and documents folders lie in the scratch folder (no box
// is shown, no program is run), and forgets what it has recorded. Called
// before every input.
void InstallPlatform();
// The program folder of that platform (its Media/Pictures folder exists).
std::string ProgramFolder();

// Stops the run with the reason on stderr; libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what, const std::string& detail = std::string());
inline void Require(bool ok, const char* what)
{
    if (!ok)
        Fail(what);
}

// Every coordinate finite, every kind a known one and point 0 a Move point.
void CheckSketch(const WSketch& sketch, const char* after);
// A valid picture lies within the caps, has at least one frame, and every
// row of its buffer can be read.
void CheckPicture(const MImage& picture);

// The published sketch with its undo history, settings record and element
// builder, made once for the whole run (the readers reach them through the
// global pointers).
WSketch& SharedSketch();

} // namespace qxfuzz

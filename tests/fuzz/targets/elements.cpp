// Element files (.qs) as the Open command reads them: the element lines, the
// element builder with the parameters as read, the finishing step. The
// checks are those of the EPS files.

#include "files/SketchImport.h"
#include "tests/fuzz/support/SketchInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#ifdef QX_LIBFUZZER
    // A few lines of 2500-turn elements reach the file's point bound, and
    // an execution that builds a million points takes seconds under the
    // sanitizers. Fuzzing meets the bound at 50,000 points instead (the
    // same code, every path still taken); the replays keep the real one.
    ElementFilePointLimit = 50000;
#endif
    qxfuzz::ImportSketchInput(data, size, "input.qs");
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    seeds = qxfuzz::ElementFileSeeds();
}

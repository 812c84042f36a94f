// Element files (.qs) as the Open command reads them: the element lines, the
// element builder with the parameters as read, the finishing step. The
// checks are those of the EPS files.

#include "tests/fuzz/support/SketchInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::ImportSketchInput(data, size, "input.qs");
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    seeds = qxfuzz::ElementFileSeeds();
}

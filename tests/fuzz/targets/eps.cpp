// EPS files as the Open command reads them: the EPS path reader and the
// sketch import. Nothing non-finite may reach the sketch, point 0 is a Move
// point, and a load is done exactly when it leaves two points or more.

#include "tests/fuzz/support/SketchInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::ImportSketchInput(data, size, "input.eps");
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    seeds = qxfuzz::SketchEpsSeeds();
}

// DDS pictures through the program's own reader (MImage by the extension
// DDS: plain pixels, BC1-BC3 through libsquish, our BC7 decoder). The checks
// are those of every picture.

#include "tests/fuzz/support/PictureInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::LoadPictureInput(data, size, "input.dds");
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    seeds = qxfuzz::DdsSeeds();
}

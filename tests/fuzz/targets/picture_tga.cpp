// TGA pictures through the program's own reader (MImage by the extension
// TGA). A loaded picture lies within the caps and its buffer is as large as
// its size says.

#include "tests/fuzz/support/PictureInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::LoadPictureInput(data, size, "input.tga");
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    seeds = qxfuzz::TgaSeeds();
}

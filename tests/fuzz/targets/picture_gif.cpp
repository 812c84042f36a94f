// GIF pictures through giflib as MImage loads them (first frame, frame
// count, animation values). A loaded picture has at least one frame and lies
// within the caps.

#include "tests/fuzz/support/PictureInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::LoadPictureInput(data, size, "input.gif");
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    seeds = qxfuzz::SavedPictureSeeds({"gif"});
}

// Pictures whose reader is chosen by content (every name but TGA and DDS):
// Qt's image reader, giflib and libheif. The checks are those of every
// picture.

#include "tests/fuzz/support/PictureInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::LoadPictureInput(data, size, "input.img");
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    seeds = qxfuzz::SavedPictureSeeds({"png", "bmp", "jpg", "tif", "gif", "heic"});
}

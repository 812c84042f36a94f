// libFuzzer program for the text-file readers: the input bytes become a file,
// which is read the ways the system reads text files (line by line with and
// without preload, tokens, decoded lines, whole texts). A crash, a sanitizer
// report or a broken round trip stops the run with the input that caused it.

#include "tests/fuzz/support/FuzzSupport.h"

#include "common/MTextFile.h"

#include <cstdint>
#include <string>

namespace {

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
    static const std::string input = qxfuzz::ScratchPath("input.txt");
    static const std::string copy = qxfuzz::ScratchPath("copy.txt");
    qxfuzz::InstallPlatform();
    if (!qxfuzz::WriteBytes(input, data, size))
        return 0;
    const MString path = MString::FromUtf8(input);
    ReadLines(path, false);
    ReadLines(path, true);

    // A whole text saved as UTF-16LE loads back unit for unit.
    const MString text = LoadTextFile(path);
    if (!text.IsEmpty()) {
        const MString copyPath = MString::FromUtf8(copy);
        if (SaveTextFile(text, copyPath, EncodingUtf16LE) && LoadTextFile(copyPath) != text)
            qxfuzz::Fail("a text saved as UTF-16LE loads back changed");
    }
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    // Fields, quotes, escapes and every line end, in every encoding.
    const MString text = MString::FromUtf8("Key\tvalue \"quoted field\" Y N\r\nLine<NEW LINE>two<br />&#34;\n"
                                           "\r\xc3\xa9\xe5\x9b\xbe\t\t-12.5e3\r\n");
    int n = 0;
    for (TextEncoding e : {Encoding8Bit, EncodingUtf16LE, EncodingUtf16BE, EncodingUtf8}) {
        const std::string name = "text" + std::to_string(n++) + ".txt";
        const std::string path = qxfuzz::ScratchPath(name);
        // 8-bit cannot hold the letters above U+00FF: that seed keeps the rest.
        if (SaveTextFile(e == Encoding8Bit ? MString::FromUtf8("Key\tvalue \"quoted\" Y<NEW LINE>\r\n") : text,
                         MString::FromUtf8(path), e))
            seeds.push_back({name, qxfuzz::ReadBytes(path)});
    }
}

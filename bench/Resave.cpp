// Opens sketch files as the Open command does and saves each again as the
// Save command does, with the default settings: the bytes of two builds
// compare (bench/compare-saves). Not a benchmark; built on demand like them.
//
//   bench_Resave IN OUT [IN OUT ...]

#include "common/MString.h"
#include "files/SketchEps.h"
#include "files/SketchImport.h"
#include "sketch/WElement.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"

#include <cstdio>

int main(int argc, char** argv)
{
    WSettings settings;
    WElement element;
    int failed = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        // Every file into a sketch fresh from start-up, with the settings
        // as they start.
        settings.SetDefaults();
        WSketch sketch;
        WUndoHistory history;
        sketch.StartUndoHistory(&history);
        if (!LoadSketchFile(sketch, MString::FromUtf8(argv[i])) ||
            !SaveSketchEps(sketch, MString::FromUtf8(argv[i + 1]))) {
            std::fprintf(stderr, "cannot open or save %s\n", argv[i]);
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

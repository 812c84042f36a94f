#pragma once
// The Open command's own path timed as a user meets it: each run opens the
// file into a sketch and history fresh from start-up (no arrays already
// grown by a previous open). Taking them down again is not timed. The caller
// holds the settings record (and, for element files, the element table).

#include "common/MString.h"
#include "files/SketchImport.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

// The points of the last open, which the caller shows as a counter.
inline int32_t TimeOpens(benchmark::State& state, const MString& path)
{
    int32_t points = 0;
    for (auto _ : state) {
        auto sketch = std::make_unique<WSketch>();
        auto history = std::make_unique<WUndoHistory>();
        sketch->StartUndoHistory(history.get());
        if (!LoadSketchFile(*sketch, path))
            state.SkipWithError("cannot open the benchmark file");
        points = sketch->PointCount;
        state.PauseTiming();
        sketch.reset();
        history.reset();
        state.ResumeTiming();
    }
    return points;
}

} // namespace

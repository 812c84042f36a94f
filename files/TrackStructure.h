#pragma once
// The track structure of the ride shows: supports that carry the track from
// the ground, foundations under them and trees scattered around it, computed
// on a sampled and smoothed copy of the sketch path and written as four EPS
// files of 3D line segments (Structure, Foundation, Trunks, Leaves).

#include "common/MString.h"
#include "common/MVector.h"
#include "sketch/WSketchPoint.h"

#include <cstdint>
#include <memory>

class WSketch;

// One placed tree: x, y (the base level), z and the height from the base to
// the top of its leaves.
struct WTreePlacement
{
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float Height = 0.0f;
};

struct WTrackStructure
{
    // Length of the sampled, smoothed path.
    float Length = 0.0f;
    // The ground level minus 0.5: where the trees stand.
    float BaseLevel = 0.0f;
    // The placed trees; TreeCount of them are used. Filled only when a tree
    // model is chosen (TreeType at least 1).
    MVector<WTreePlacement> Trees;
    int32_t TreeCount = 0;

    void ClearTrees() { TreeCount = 0; }
};

// The sampled copy of the sketch path the structure is computed on: every
// segment cut into pieces of about two units (Kind Move for each curve's first
// sample, Line for the others), then smoothed smoothPasses times. Returns the
// number of samples in out.
int32_t SampleTrackPath(const WSketch& sketch, int32_t maxPieces, int32_t smoothPasses,
                        MVector<WSketchPoint>& out);

struct WTrackPathData;

// What the structure of every show in one save shares: the sampled and
// smoothed copy of the sketch path (with the settings' MaxLinesPerCurve and
// Smooth when it is made), the sketch's bounds taken then, the path's length
// and the grid of its pieces. None of it draws from the generator, so each
// structure written from one path still draws its own supports and trees.
class WTrackPath
{
public:
    explicit WTrackPath(const WSketch& sketch);
    ~WTrackPath();
    WTrackPath(const WTrackPath&) = delete;
    WTrackPath& operator=(const WTrackPath&) = delete;

    WTrackPathData& Data() { return *data_; }

private:
    std::unique_ptr<WTrackPathData> data_;
};

// Samples the sketch and sets record.Length; when any of the four paths is
// given it also places supports and trees, sets record.BaseLevel, appends the
// trees to the record and writes the files whose paths are given (a file
// with nothing in it is not written). Draws from the program's generator.
// True when the sampled path is longer than 0.
bool WriteTrackStructure(const WSketch& sketch, WTrackStructure& record, const MString& structurePath,
                         const MString& foundationPath, const MString& trunksPath, const MString& leavesPath);
// The same for the sketch path was made from, as it was then.
bool WriteTrackStructure(WTrackPath& path, WTrackStructure& record, const MString& structurePath,
                         const MString& foundationPath, const MString& trunksPath, const MString& leavesPath);

// The clearance tests look up the track pieces and the supports near them in
// grids (true, the default) or scan them all; both give the same structure.
extern bool UseTrackIndex;

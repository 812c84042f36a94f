#pragma once
// A run of the Arrows tool: up to Strings arrows laid along the outline of
// the shape picture. Each arrow starts at a random outline sample, leaves the
// outline along its outward normal, turns by a random roll in the picture
// plane and a random pitch out of it, and ends in a straight head twice the
// tube radius long. An arrow is placed only when it keeps the tube's diameter
// away from itself, from the outline, from the opaque picture near the
// picture plane and from the arrows already placed; each arrow gets up to
// 1000 attempts.

#include "common/MGeometry.h"
#include "common/MVector.h"
#include "tools/WArrow.h"
#include "tools/WArrowsParameters.h"
#include "tools/WToolRun.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class WPathBitmap;

inline constexpr int32_t ArrowAttempts = 1000;
// Points taken along an arrow for the distance tests.
inline constexpr int32_t ArrowTestPoints = 100;

// The direction turned by a random roll and then a random pitch, drawn in
// this order from the bounds. first: v lies in the picture plane (its z is
// ignored) and the result is a unit vector for a unit v.
MPoint3 RandomTurn(const MPoint3& v, bool first, float maxRoll, float maxPitch);

// The distance tests of a run. The placed arrows' test points and the
// outline samples are indexed once; the answers are those of testing every
// pair.
class WArrowCollision
{
public:
    // radius in picture pixels; no picture means only the tests against the
    // candidate itself and the placed arrows.
    WArrowCollision(const WPathBitmap* picture, float radius);

    // True when the candidate may not be placed.
    bool Collides(const WArrow& candidate) const;
    // The arrow has been placed: later candidates keep away from it.
    void Add(const WArrow& placed);

private:
    bool HitsOutline(const MPoint3& a) const;
    bool HitsPlaced(const MPoint3& a) const;
    // The cell of a coordinate in the placed arrows' grid.
    int64_t PlacedCell(float v) const;

    const WPathBitmap* picture_;
    float clearance_;        // b: the tube's diameter
    float clearanceSquared_; // b squared
    // The outline samples by cell of a grid a little coarser than b.
    float cell_ = 1.0f;
    int32_t columns_ = 0, rows_ = 0;
    std::vector<int32_t> cellStart_; // columns x rows + 1 offsets into cellSamples_
    std::vector<int32_t> cellSamples_;
    // The placed arrows' test points by cell (x, y) of the same size.
    std::unordered_map<uint64_t, std::vector<MPoint3>> placed_;
};

// How a run reaches its caller: the stop request, polled before every
// arrow and every attempt, and the progress after every arrow (with the
// arrows placed so far).
struct WArrowsRunHooks
{
    std::function<bool()> stopRequested;
    std::function<void(float progress, const MVector<WArrow>& arrows, int32_t count)> progress;
};

// The run itself. Seeds the program-wide random generator with seed; false
// (nothing changed) when there is no picture. Otherwise arrows and count are
// emptied and refilled; true also after a stop, keeping the arrows placed.
bool GenerateArrows(const WArrowsParameters& parameters, const WPathBitmap* picture, uint32_t seed,
                    const WArrowsRunHooks& hooks, MVector<WArrow>& arrows, int32_t& count);

// The seed of a run: the millisecond clock plus one draw of the run time's
// own generator.
uint32_t ArrowsRunSeed();

// What a run shows while it goes on.
class WArrowsSnapshot : public WToolSnapshot
{
public:
    // Copies the first count arrows only, not the list's spare capacity.
    WArrowsSnapshot(float progress, const MVector<WArrow>& placed, int32_t count_) : WToolSnapshot(progress)
    {
        const int32_t n = count_ < placed.Count() ? count_ : placed.Count();
        if (n > 0 && arrows.SetSize(n, false)) {
            for (int32_t i = 0; i < n; ++i)
                arrows[i] = placed[i];
            count = n;
        }
    }
    MVector<WArrow> arrows;
    int32_t count = 0;
};

// The run as a job of the tool's worker: inputs by value, results back to
// the tool after the run.
class WArrowsJob : public WToolJob
{
public:
    WArrowsJob(const WArrowsParameters& parameters_, std::shared_ptr<const WPathBitmap> picture_, uint32_t seed_)
        : parameters(parameters_), picture(std::move(picture_)), seed(seed_)
    {
    }
    void Run(WToolRunContext& context) override;

    WArrowsParameters parameters;
    std::shared_ptr<const WPathBitmap> picture;
    uint32_t seed = 0;
    MVector<WArrow> arrows;
    int32_t count = 0;
    bool generated = false;
};

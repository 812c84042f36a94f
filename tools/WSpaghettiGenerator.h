#pragma once
// A run of the Spaghetti tool: strings of cubic Bezier curves that hop from
// outline point to outline point across the shape. Each hop goes to a point
// whose outline faces away from the current one, along a roughly parallel
// stretch of the outline, turning back against the previous hop and, unless
// a shape jump is allowed, without leaving the shape on the way. The curves'
// ends stand off the picture plane on alternate sides, so a string weaves
// through it.

#include "common/MGeometry.h"
#include "common/MVector.h"
#include "tools/WSpaghettiCurve.h"
#include "tools/WSpaghettiParameters.h"
#include "tools/WToolRun.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class WPathBitmap;

// The most curves of one run, the passes of one string, the tries of one hop
// and the draws of one sample.
inline constexpr int32_t SpaghettiMaxCurves = 10000;
inline constexpr int32_t SpaghettiMaxPasses = 1000;
inline constexpr int32_t SpaghettiTries = 1000;
inline constexpr int32_t SpaghettiDraws = 1000;

// The outline samples a run has taken (collision detection): a sample within
// the radius of a taken one is taken with it. The samples are indexed by a
// grid of radius-sized cells; the samples taken are those of testing every
// sample against the taken one.
class WSpaghettiUsedSamples
{
public:
    // radius in picture pixels. Without collision detection nothing is ever
    // taken.
    WSpaghettiUsedSamples(const WPathBitmap* picture, float radius, bool collisionDetection);

    bool IsUsed(int32_t k) const { return used_[size_t(k)] != 0; }
    // Takes sample k and every sample within the radius of it.
    void ExcludeNearbySamples(int32_t k);

private:
    const WPathBitmap* picture_;
    bool active_;
    float radiusSquared_;
    std::vector<uint8_t> used_;
    float cell_ = 1.0f, originX_ = 0.0f, originY_ = 0.0f;
    int32_t columns_ = 0, rows_ = 0;
    std::vector<int32_t> cellStart_; // columns x rows + 1 offsets into cellSamples_
    std::vector<int32_t> cellSamples_;
};

// How a run reaches its caller: the stop request, polled before every
// string, every curve and every try of a hop, and the progress after every
// string (with the curves made so far).
struct WSpaghettiRunHooks
{
    std::function<bool()> stopRequested;
    std::function<void(float progress, const MVector<WSpaghettiCurve>& curves, int32_t count)> progress;
};

// A point of a string: where it stands, the outline's outward normal and
// tangent there, and the sample it came from.
struct WStringPoint
{
    MPoint3 point, normal, tangent;
    int32_t sample = 0;
};

// The hops of a run with their state; GenerateSpaghetti uses it, the tests
// reach the hop search through it.
class WSpaghettiRun
{
public:
    // parameters as limited.
    WSpaghettiRun(const WSpaghettiParameters& parameters, const WPathBitmap& picture, const WSpaghettiRunHooks& hooks);

    // The radius in pixels, at least 1, times a random number of radii.
    float DrawMargin() const;
    // Up to 1000 draws for a sample not taken; -1 when all hit taken ones or
    // the abort flag is set before a draw.
    int32_t DrawSample() const;
    // The point m off sample k along its normal.
    WStringPoint StandOff(int32_t k, float margin) const;
    // The next hop from current after the previous hop's direction (0, 0 at
    // a string's start), between min and max pixels long (both strict).
    bool FindNextStringPoint(const WStringPoint& current, const MPoint2& previous, float min, float max,
                             WStringPoint& next);
    // The line between the outline points of samples a and b stays on the
    // shape (tested every 2 pixels, the ends left out).
    bool GapStaysInside(int32_t a, int32_t b) const;

    bool Stopped() const { return hooks_.stopRequested && hooks_.stopRequested(); }

    WSpaghettiUsedSamples used;

private:
    const WSpaghettiParameters& parameters_;
    const WPathBitmap& picture_;
    const WSpaghettiRunHooks& hooks_;
    float radiusPixels_;
};

// The run itself. Seeds the program-wide random generator with seed; false
// (nothing changed) when there is no picture. Otherwise the parameters are
// limited, curves and count are emptied and refilled; true also after a
// stop, keeping the curves made so far.
bool GenerateSpaghetti(WSpaghettiParameters& parameters, const WPathBitmap* picture, uint32_t seed,
                       const WSpaghettiRunHooks& hooks, MVector<WSpaghettiCurve>& curves, int32_t& count);

// The seed of a run: the millisecond clock plus one draw of the run time's
// own generator.
uint32_t SpaghettiRunSeed();

// What a run shows while it goes on.
class WSpaghettiSnapshot : public WToolSnapshot
{
public:
    WSpaghettiSnapshot(float progress, const MVector<WSpaghettiCurve>& curves_, int32_t count_);
    MVector<WSpaghettiCurve> curves;
    int32_t count = 0;
};

// The run as a job of the tool's worker: inputs by value, results back to
// the tool after the run.
class WSpaghettiJob : public WToolJob
{
public:
    WSpaghettiJob(const WSpaghettiParameters& parameters_, std::shared_ptr<const WPathBitmap> picture_,
                  uint32_t seed_)
        : parameters(parameters_), picture(std::move(picture_)), seed(seed_)
    {
    }
    void Run(WToolRunContext& context) override;

    WSpaghettiParameters parameters;
    std::shared_ptr<const WPathBitmap> picture;
    uint32_t seed = 0;
    MVector<WSpaghettiCurve> curves;
    int32_t count = 0;
    bool generated = false;
};

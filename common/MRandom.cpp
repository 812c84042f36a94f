#include "common/MRandom.h"

std::atomic<uint32_t> RandomSeed{0};

namespace {

// One step of the linear congruential generator; returns the new state.
uint32_t Advance()
{
    uint32_t state = RandomSeed.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = state * 214013u + 2531011u;
    } while (!RandomSeed.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return next;
}

} // namespace

int32_t RandomInt(int32_t n)
{
    const uint32_t state = Advance();
    if (n <= 1)
        return 0;
    if (n < 0x7FFF)
        return int32_t((state >> 16) & 0x7FFFu) % n;
    // Wider ranges take a second draw scaled in float.
    const int32_t k = RandomInt(10000);
    return int32_t(float(k) * float(n) * 0.0001f);
}

float RandomFloat(float a, float b)
{
    const float lo = b < a ? b : a;
    const float hi = b < a ? a : b;
    const float range = hi - lo;
    if (range <= 0.0f) {
        Advance();
        return lo;
    }
    const int32_t k = RandomInt(10000);
    return float(k) * range * 0.0001f + lo;
}

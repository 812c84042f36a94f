#pragma once
// The program-wide pseudo-random generator. Every draw anywhere in the
// program advances the one state; a user wanting its own sequence stores a
// new seed first. The generator tools draw from worker threads, so a draw
// advances the state in one atomic step: concurrent draws never lose a step
// and each sees a distinct state of the same sequence.

#include <atomic>
#include <cstdint>

// 0 when the program starts.
extern std::atomic<uint32_t> RandomSeed;

// A draw in 0..n-1 (0 for n <= 1; the state advances either way). From
// 32767 up only 10000 distinct values come out, evenly spread below n.
int32_t RandomInt(int32_t n);
// A draw in [lo, hi) of the two bounds in either order, in steps of a
// ten-thousandth of the range; the lower bound when they are equal.
float RandomFloat(float a, float b);

#include "common/MRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// The state after `steps` steps of the generator from `seed`, counted by hand.
uint32_t StateAfter(uint32_t seed, int steps)
{
    for (int i = 0; i < steps; ++i)
        seed = seed * 214013u + 2531011u;
    return seed;
}

TEST(MRandomTest, GoldenSequenceFromSeedZero)
{
    RandomSeed = 0;
    // Every call advances the state, n <= 1 included; from 32767 up a call
    // takes two steps and scales a draw of 10000 in float.
    struct Draw
    {
        int32_t n, result;
    } draws[] = {
        {100, 38}, {100, 19},   {1, 0},           {0, 0},          {-7, 0},      {32766, 11797},
        {2, 1},    {32767, 1474}, {2147483647, 1256922112}, {100000, 11420}, {10000, 281},
    };
    for (const Draw& d : draws)
        EXPECT_EQ(RandomInt(d.n), d.result) << "n = " << d.n;
    EXPECT_EQ(RandomSeed.load(), 2165923046u);
    EXPECT_EQ(RandomSeed.load(), StateAfter(0, 14));
}

TEST(MRandomTest, KnownSequenceFromSeedOne)
{
    RandomSeed = 1;
    for (int32_t want : {41, 18467, 6334, 26500})
        EXPECT_EQ(RandomInt(32766), want);
}

TEST(MRandomTest, WideRangesStayBelowN)
{
    RandomSeed = 12345;
    for (int32_t n : {32767, 40000, 1 << 24, (1 << 24) + 1, 2147483647})
        for (int i = 0; i < 2000; ++i) {
            const int32_t r = RandomInt(n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, n);
        }
}

TEST(MRandomTest, RandomFloat)
{
    RandomSeed = 0;
    EXPECT_EQ(RandomFloat(1, 2), 0x1.00f90ap+0f); // k = 38
    EXPECT_EQ(RandomFloat(2, 1), 0x1.c59b3cp+0f); // bounds in either order; k = 7719
    EXPECT_EQ(RandomFloat(-3, 5), -0x1.013a94p+1f); // k = 1238
    EXPECT_EQ(RandomSeed.load(), StateAfter(0, 3));

    EXPECT_EQ(RandomFloat(5, 5), 5.0f);
    EXPECT_EQ(RandomSeed.load(), StateAfter(0, 4)); // an empty range still advances

    RandomSeed = 99;
    for (int i = 0; i < 5000; ++i) {
        const float r = RandomFloat(10, 10.5f);
        ASSERT_GE(r, 10.0f);
        ASSERT_LT(r, 10.5f);
    }
}

// Worker threads draw from the same state: no step may be lost or repeated.
TEST(MRandomTest, ConcurrentDrawsShareOneSequence)
{
    constexpr int threads = 4, perThread = 20000;
    RandomSeed = 7;
    std::vector<std::vector<int32_t>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&drawn, t] {
            for (int i = 0; i < perThread; ++i)
                drawn[t].push_back(RandomInt(32766));
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(RandomSeed.load(), StateAfter(7, threads * perThread));

    std::vector<int32_t> together, alone;
    for (const auto& d : drawn)
        together.insert(together.end(), d.begin(), d.end());
    RandomSeed = 7;
    for (int i = 0; i < threads * perThread; ++i)
        alone.push_back(RandomInt(32766));
    std::sort(together.begin(), together.end());
    std::sort(alone.begin(), alone.end());
    EXPECT_EQ(together, alone);
}

} // namespace

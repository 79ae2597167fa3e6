/*
 * Checks that equal seeds repeat a sequence, that the state is kept in 32 bits, and that Srand and
 * Rand hold separate state for each thread. One list of five values is what a default generator,
 * seed 1 and a new thread must all produce. Every draw moves the state on, so the order of draws
 * and reseeding decides what each comparison sees.
 */
#include "platform/CrtRand.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using platform::CrtRand;

namespace {

std::vector<int> Draw(CrtRand& generator, int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(generator.Next());
    return values;
}

const std::vector<int> kSeedOne = {41, 18467, 6334, 26500, 19169};

} // namespace

TEST(CrtRand, SeedOneGivesKnownSequence)
{
    CrtRand byDefault;
    EXPECT_EQ(Draw(byDefault, 5), kSeedOne);
    CrtRand seeded(1);
    EXPECT_EQ(Draw(seeded, 5), kSeedOne);
}

TEST(CrtRand, SeedRepeats)
{
    CrtRand a(12345);
    const auto first = Draw(a, 20);
    a.Seed(12345);
    EXPECT_EQ(Draw(a, 20), first);
    CrtRand b(12345);
    EXPECT_EQ(Draw(b, 20), first);
    CrtRand other(12346);
    EXPECT_NE(Draw(other, 20), first);
}

TEST(CrtRand, StateWrapsAt32Bits)
{
    CrtRand g(0xFFFFFFFFu);
    EXPECT_EQ(g.Next(), 35);
    // Next returned 35 from this same state: 2316998 >> 16 is 35.
    EXPECT_EQ(g.State(), 2316998u);
}

TEST(CrtRand, ThreadsHaveTheirOwnState)
{
    platform::Srand(1);
    std::vector<int> mainValues;
    for (int i = 0; i < 5; ++i)
        mainValues.push_back(platform::Rand());
    EXPECT_EQ(mainValues, kSeedOne);

    platform::Srand(777);
    const int mainFirst = platform::Rand();

    // A new thread starts at 1 whatever the main thread did, and its draws do
    // not move the main thread's state.
    std::vector<int> threadValues;
    std::thread worker([&threadValues] {
        for (int i = 0; i < 5; ++i)
            threadValues.push_back(platform::Rand());
        platform::Srand(999);
        platform::Rand();
    });
    worker.join();
    EXPECT_EQ(threadValues, kSeedOne);

    CrtRand reference(777);
    // Skips the value already held in mainFirst, so the last check compares second draws; state
    // shared with the worker would make them differ.
    reference.Next();
    EXPECT_EQ(mainFirst, CrtRand(777).Next());
    EXPECT_EQ(platform::Rand(), reference.Next());
}

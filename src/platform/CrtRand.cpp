/*
 * Seeding and drawing share one lazily built generator per thread, so threads never disturb each
 * other's sequence.
 */
#include "platform/CrtRand.h"

namespace platform {

namespace {
CrtRand& ThreadGenerator()
{
    thread_local CrtRand generator(1);
    return generator;
}
} // namespace

void Srand(uint32_t seed)
{
    ThreadGenerator().Seed(seed);
}

int Rand()
{
    return ThreadGenerator().Next();
}

} // namespace platform

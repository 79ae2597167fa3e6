#pragma once

// The C run-time library's random generator, which the terrain generator and
// start-up depend on for repeatable results: state = state * 214013 + 2531011,
// result (state >> 16) & 0x7FFF. std::rand differs between C libraries.

#include <cstdint>

namespace platform {

class CrtRand
{
public:
    static constexpr int kMax = 0x7FFF;

    explicit CrtRand(uint32_t seed = 1) : state_(seed) {}

    void Seed(uint32_t seed) { state_ = seed; }
    int Next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }
    uint32_t State() const { return state_; }

private:
    uint32_t state_;
};

// srand and rand on a generator of the calling thread's own, which starts at 1.
void Srand(uint32_t seed);
int Rand();

} // namespace platform

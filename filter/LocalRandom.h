#pragma once

#include <cstdint>

namespace Selvo {

// The engine's only source of randomness: a 32-bit linear congruential
// generator. Every generator is local to one computation and passed by
// reference, so a frame renders the same way for the same seed.
struct c_localRandom {
    std::uint32_t state = 0;

    c_localRandom() = default;
    explicit c_localRandom(std::uint32_t seed) : state(seed) {}

    void seed(std::uint32_t s) { state = s; }

    // Advances the state and yields a value 0..32767.
    int next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
    int operator()() { return next(); }
};

} // namespace Selvo

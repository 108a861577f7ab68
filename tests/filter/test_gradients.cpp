#include "Direction.h"
#include "Gradients.h"
#include "LocalRandom.h"
#include "ParallelRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace Selvo;

namespace {

// Bit for bit, except that any NaN equals any NaN (a NaN's payload is not a
// result; none reaches a frame).
bool sameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i]))
            continue;
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return false;
    }
    return true;
}

} // namespace

// The vector gradients against MakeGrads, the definition, on planes narrower
// and wider than the kernels, kernels of no, one, a few and the most taps,
// with and without the magnitude, on one, three and eight threads.
TEST(MakeGradsVector, SamePlanesAsMakeGrads)
{
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1, 1}, {1, 7}, {7, 1}, {3, 5}, {4, 4}, {5, 9}, {8, 3}, {9, 9}, {13, 11}, {37, 21}, {64, 5}};
    // sigma 0 has no taps, 0.01 only the centre, 0.3 three, 0.85 (the
    // painting's) five, 2.5 all ten.
    const float sigmas[] = {0.0f, 0.01f, 0.3f, 0.85f, 2.5f};
    std::uint32_t seed = 3;
    for (int threads : {1, 3, 8}) {
        Detail::setParallelThreads(threads);
        for (const Size& s : sizes) {
            const std::size_t n = static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h);
            c_localRandom rng(seed++);
            std::vector<float> in(n);
            for (float& v : in)
                v = rng() % 29 == 0 ? std::numeric_limits<float>::infinity() : static_cast<float>(rng() % 25500) / 100.0f;
            for (float sigma : sigmas)
                for (bool withMagnitude : {true, false}) {
                    std::vector<float> gx(n, -1.0f), gy(n, -1.0f), mag(n, -1.0f);
                    MakeGrads(sigma, s.w, s.h, in.data(), gx.data(), gy.data(), withMagnitude ? mag.data() : nullptr);
                    std::vector<float> vx(n, -2.0f), vy(n, -2.0f), vmag(n, -1.0f), sr(n), sc(n);
                    MakeGradsVector(sigma, s.w, s.h, in.data(), vx.data(), vy.data(),
                                    withMagnitude ? vmag.data() : nullptr, sr.data(), sc.data());
                    const std::string where = std::to_string(s.w) + "x" + std::to_string(s.h) + " sigma " +
                                              std::to_string(sigma) + " threads " + std::to_string(threads);
                    EXPECT_TRUE(sameFloats(gx, vx)) << where;
                    EXPECT_TRUE(sameFloats(gy, vy)) << where;
                    EXPECT_TRUE(sameFloats(mag, vmag)) << where;
                    if (!withMagnitude)
                        continue;
                    // The size factor in place of the magnitude.
                    for (float factor : {1.0f, 3.0f, 10.0f}) {
                        std::vector<float> sf(n, -1.0f);
                        MakeGradsVector(sigma, s.w, s.h, in.data(), vx.data(), vy.data(), sf.data(), sr.data(), sc.data(),
                                        &factor);
                        std::vector<float> expected(n);
                        for (std::size_t p = 0; p < n; ++p)
                            expected[p] = (factor + mag[p]) / (mag[p] + 1.0f);
                        EXPECT_TRUE(sameFloats(expected, sf)) << where << " factor " << factor;
                        EXPECT_TRUE(sameFloats(gx, vx)) << where;
                    }
                }
        }
    }
    Detail::setParallelThreads(0);
}

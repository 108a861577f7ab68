// Strokes and planes for tests of stroke painting: random plans around a
// point and a canvas with coverage to paint them on.
#pragma once

#include "LocalRandom.h"
#include "Strokes.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace StrokeTest {

using Selvo::c_localRandom;
using Selvo::StrokePlan;

inline float uniform(c_localRandom& rng, float lo, float hi)
{
    return lo + (hi - lo) * static_cast<float>(rng()) / 32767.0f;
}

// A stroke with bristles in a brush of diameter `size` around (cx, cy),
// random direction, extents, hair and generator draws.
inline StrokePlan randomPlan(c_localRandom& rng, float cx, float cy, float size, float maxLength, float hair)
{
    const int n = 1 + rng() % 40;
    std::vector<float> X(static_cast<std::size_t>(n)), Y(X.size()), paint(3 * X.size());
    std::vector<int> flag(X.size());
    for (int i = 0; i < n; ++i) {
        X[static_cast<std::size_t>(i)] = cx + uniform(rng, -0.5f, 0.5f) * size;
        Y[static_cast<std::size_t>(i)] = cy + uniform(rng, -0.5f, 0.5f) * size;
        for (int c = 0; c < 3; ++c)
            paint[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(c)] = uniform(rng, 0.0f, 255.0f);
        flag[static_cast<std::size_t>(i)] = rng() % 5 == 0 ? 0 : (rng() % 2 ? 1 : -1);
    }
    const float angle = uniform(rng, 0.0f, 6.2831855f);
    const float vx = maxLength * std::cos(angle), vy = maxLength * std::sin(angle);
    // Extents reach past 1: a bristle's last step can overshoot the end.
    const float forward = uniform(rng, 0.0f, 1.6f), backward = uniform(rng, 0.0f, 1.6f);
    StrokePlan plan;
    Selvo::planStroke(rng, forward, backward, X.data(), Y.data(), n, maxLength, vx, vy, hair, paint.data(),
               uniform(rng, 0.25f, 25.0f), flag.data(), plan);
    return plan;
}

struct Planes {
    int w, h;
    std::vector<float> canvas, coverage;
    Planes(int w_, int h_, c_localRandom& rng)
        : w(w_), h(h_), canvas(4 * static_cast<std::size_t>(w_) * h_), coverage(static_cast<std::size_t>(w_) * h_)
    {
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            for (int c = 0; c < 3; ++c)
                canvas[4 * p + static_cast<std::size_t>(c)] = uniform(rng, 0.0f, 255.0f);
            coverage[p] = rng() % 3 == 0 ? 0.0f : uniform(rng, 0.0f, 6.0f);
        }
    }
};

} // namespace StrokeTest

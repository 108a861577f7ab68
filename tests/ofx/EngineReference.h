// The engine's own answer for a frame: what every painting through the
// plug-in must equal, byte for byte.
#pragma once

#include "Filter.h"
#include "VelmoraParams.h"

#include <gtest/gtest.h>

#include <vector>

namespace VelmoraOfxTest {

// A,R,G,B rows in, A,R,G,B rows out, both top row first.
inline std::vector<unsigned char> engine(const std::vector<unsigned char> &argb, int width, int height,
                                         const Selvo::Velmora_paramsUI &ui)
{
    std::vector<unsigned char> out(argb.size());
    const Selvo::Velmora_paramsCalc calc(ui);
    EXPECT_TRUE(Selvo::Filter(Selvo::Detail::SizeT<int>{width, height}, argb.data(), width * 4, out.data(),
                              width * 4, 0, calc));
    return out;
}

} // namespace VelmoraOfxTest

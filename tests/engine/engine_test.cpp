// The latency block: the power of two the reported latency and the delay lines are built from.
#include <gtest/gtest.h>

#include "engine/engine.h"

namespace {

TEST(LatencyBlock, IsThePowerOfTwoThatHoldsTheTime) {
    struct Case {
        double rate_hz, ms;
        std::uint32_t block;
    };
    const Case cases[] = {{44100, 50, 4096},  {48000, 50, 4096},   {96000, 50, 8192},   {96000, 20, 4096},
                          {192000, 20, 4096}, {192000, 50, 16384}, {384000, 50, 32768}, {8000, 50, 4096}};
    for (const Case& c : cases)
        EXPECT_EQ(velmorant::latency_block_for(c.rate_hz, c.ms), c.block)
            << c.rate_hz << " Hz, " << c.ms << " ms";
}

} // namespace

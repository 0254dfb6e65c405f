// The rounding of the perspective members' x87 code: roundBiased gives the nearest integer (ties to
// even, the default rounding) on both sides of the range where the 2^23 bias is used, and at its
// edge, where the biased sum no longer holds the integer.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "perspective/x87.h"

namespace {

TEST(X87Rounding, BiasedRoundingIsTheNearestIntegerAtTheEdgesOfItsRange) {
    const long double edge = 8388608.0L;  // 2^23
    const long double values[] = {0,          0.25,        0.5,         1.5,         2.5,          1000.49,
                                  edge - 1,   edge - 0.75, edge - 0.5,  edge - 0.25, edge - 1e-6L, edge,
                                  edge + 0.5, edge + 1.5,  -0.5,        -1.5,        -2.75,        3.0e9L};
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    for (long double x : values) {
        const int64_t expected = static_cast<int64_t>(std::nearbyintl(x));
        EXPECT_EQ(kx::x87::roundBiased(x), expected) << static_cast<double>(x);
    }
}

}  // namespace

// The sixteen AVX2 lanes as the solid fillers' spans use them: the lanes of packed_lanes_avx2.h
// with the few operations of the colour rules they lack (shifts left, the high half of a product)
// and loads of 32-bit ramps. Like those, every function here is compiled for AVX2 and is reached
// only from the AVX2 entries of the fillers (solid_fillers_avx2.cpp), which inline them.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "rasterizers/packed_lanes_avx2.h"

namespace kx::lanes {

struct SolidAvx2 : Avx2 {
    using Half = Sse2Vex;  // blocks of eight and partial blocks

    template <int N> [[gnu::target("avx2")]] static inline Vec sll(Vec a) { return _mm256_slli_epi16(a, N); }
    [[gnu::target("avx2")]] static inline Vec mulhi(Vec a, Vec b) { return _mm256_mulhi_epi16(a, b); }
    // Eight 32-bit lanes from p.
    [[gnu::target("avx2")]] static inline Wide wideLoad(const int32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
};

}  // namespace kx::lanes

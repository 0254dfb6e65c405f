// Sixteen-lane 16-bit arithmetic on 256-bit AVX2 registers, for the span loops of processors that
// have it (chosen once at load, entry/cpu_features.h). Its operations mean what those of
// lanes::Portable and lanes::Sse2 mean (rasterizers/packed_lanes.h), over sixteen lanes: lane k is
// the pixel at (address + 2k). `Half` is the eight-lane backend a loop uses for groups of eight.
//
// Every function here is compiled for AVX2. A loop that uses them is reached only through an entry
// that is itself compiled for AVX2 with every call flattened into it (AffineAvx2Entry in
// affine_triangle.h): these functions are inlined there, no function shared with the SSE2 build is
// compiled with AVX2 instructions, and none of this code runs on a processor without them. (They
// are not marked always-inline: the compiler would then refuse the loop templates' own copies,
// which are made for the default target and never used.)
#pragma once

#include <immintrin.h>

#include "rasterizers/packed_lanes.h"

#define KX_AVX2 [[gnu::target("avx2")]] static inline

// The target of an AVX2 entry. GCC re-derives the floating-point unit of a function with a target
// of its own (x87 as well as SSE on 32-bit) and inlines nothing that uses floating point into it
// unless it names SSE as the build does; clang knows no such option and ignores a target that
// names one.
#if defined(__clang__)
#define KX_AVX2_ENTRY_TARGET "avx2"
#else
#define KX_AVX2_ENTRY_TARGET "avx2,fpmath=sse"
#endif

namespace kx::lanes {

struct Avx2 {
    using Vec = __m256i;
    using Wide = __m256i;  // eight signed 32-bit lanes
    using Half = Sse2;
    static constexpr int kLanes = 16;

    KX_AVX2 Vec zero() { return _mm256_setzero_si256(); }
    KX_AVX2 Vec splat(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    // Sixteen lanes from and to p.
    KX_AVX2 Vec loadTwo(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    KX_AVX2 void storeTwo(uint16_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Lanes 0-7 from lo, 8-15 from hi.
    KX_AVX2 Vec combine(Half::Vec lo, Half::Vec hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

    KX_AVX2 Vec add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    KX_AVX2 Vec sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    KX_AVX2 Vec mullo(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
    KX_AVX2 Vec and_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    KX_AVX2 Vec or_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    KX_AVX2 Vec xor_(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    KX_AVX2 Vec andnot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    template <int N> KX_AVX2 Vec srl(Vec a) { return _mm256_srli_epi16(a, N); }
    KX_AVX2 Vec cmpeq(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
    KX_AVX2 Vec cmpgt(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }  // signed
    KX_AVX2 Vec select(Vec mask, Vec a, Vec b) { return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b)); }
    KX_AVX2 Vec subsu(Vec a, Vec b) { return _mm256_subs_epu16(a, b); }

    KX_AVX2 Wide wideSplat(int32_t v) { return _mm256_set1_epi32(v); }
    KX_AVX2 Wide wideAdd(Wide a, Wide b) { return _mm256_add_epi32(a, b); }
    // Lane j = (from + j) × step, modulo 2^32 (j = 0-7).
    KX_AVX2 Wide wideRamp(int32_t step, int32_t from) {
        return _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(from), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                                  _mm256_set1_epi32(step));
    }
    // Bits 16-31 of the lanes of lo (lanes 0-7) and of hi (lanes 8-15). The pack works within each
    // 128-bit half, so its quarters are put back in order.
    KX_AVX2 Vec highHalves(Wide lo, Wide hi) {
        const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16));
        return _mm256_permute4x64_epi64(packed, 0xD8);
    }
};

// The eight SSE2 lanes as loops inside AVX2 entries use them (encoded there with the three-operand
// VEX forms): the same operations as Sse2, a type of its own so that what is built on it inside an
// AVX2 entry is never taken for what the SSE2 entries are built from.
struct Sse2Vex : Sse2 {
    using Half = Sse2Vex;
};

}  // namespace kx::lanes

#undef KX_AVX2

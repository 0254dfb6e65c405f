// Eight-lane 16-bit arithmetic of the packed span loops, twice: `Portable`, the reference written
// lane by lane, and `Sse2`, the same operations with SSE2 intrinsics. The two must agree bit for
// bit; span loops are templates over the lane backend, so the reference path and the fast path
// share one body. Also the staging line of the packed loops.
//
// A group is four 16-bit pixels of an aligned 8-byte block of a frame row (or of the staging line);
// a vector holds one group (lanes 0-3, `load`, `store`, `set`: lanes 4-7 are zero) or two
// (`loadTwo`, `storeTwo`: lanes 4-7 the next group):
//
//   bits 127   112 ... 79      64 63      48 47      32 31      16 15       0
//       [ lane 7   | ... | lane 4   | lane 3   | lane 2   | lane 1   | lane 0   ]
//   lane k = pixel at (address + 2k)
//
// Lane arithmetic wraps modulo 65536. A low multiply keeps the low 16 bits of the lane product, a
// high multiply bits 16..31 of the signed 32-bit product. `Wide` holds four signed 32-bit lanes
// (the running depth of four pixels).
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace kx {

namespace lanes {

struct Eight {
    uint16_t lane[8];
};
struct FourWide {
    int32_t lane[4];
};

struct Portable {
    using Vec = Eight;
    using Wide = FourWide;
    using Half = Portable;  // the backend of groups of eight: itself
    static constexpr int kLanes = 8;
    template <class F>
    static Vec each(F f) {
        Vec r;
        for (int k = 0; k < 8; ++k) r.lane[k] = static_cast<uint16_t>(f(k));
        return r;
    }

    static Vec zero() { return Vec{}; }
    static Vec splat(uint16_t v) { return each([&](int) { return v; }); }
    static Vec set(uint16_t l0, uint16_t l1, uint16_t l2, uint16_t l3) { return Vec{{l0, l1, l2, l3, 0, 0, 0, 0}}; }
    static Vec load(const uint16_t* p) { Vec r{}; std::memcpy(r.lane, p, 8); return r; }
    static void store(uint16_t* p, Vec v) { std::memcpy(p, v.lane, 8); }
    static Vec loadTwo(const uint16_t* p) { Vec r; std::memcpy(r.lane, p, 16); return r; }
    static void storeTwo(uint16_t* p, Vec v) { std::memcpy(p, v.lane, 16); }
    static uint16_t lane(Vec v, int k) { return v.lane[k]; }
    template <int K> static Vec insert(Vec v, uint16_t value) { v.lane[K] = value; return v; }
    template <int K> static uint16_t extract(Vec v) { return v.lane[K]; }
    // Lanes 0-3 of a, then lanes 0-3 of b.
    static Vec joinGroups(Vec a, Vec b) { return each([&](int k) { return k < 4 ? a.lane[k] : b.lane[k - 4]; }); }
    // Lanes 0-1 the low and high halves of a, lanes 2-3 those of b, the others zero.
    static Vec words(uint32_t a, uint32_t b) {
        return set(uint16_t(a), uint16_t(a >> 16), uint16_t(b), uint16_t(b >> 16));
    }
    // Every lane a copy of lane K (0-3).
    template <int K> static Vec broadcast(Vec v) { return each([&](int) { return v.lane[K]; }); }

    static Vec add(Vec a, Vec b) { return each([&](int k) { return a.lane[k] + b.lane[k]; }); }
    static Vec sub(Vec a, Vec b) { return each([&](int k) { return a.lane[k] - b.lane[k]; }); }
    static Vec mullo(Vec a, Vec b) { return each([&](int k) { return uint32_t(a.lane[k]) * b.lane[k]; }); }
    static Vec mulhi(Vec a, Vec b) {
        return each([&](int k) { return (int32_t(int16_t(a.lane[k])) * int16_t(b.lane[k])) >> 16; });
    }
    static Vec and_(Vec a, Vec b) { return each([&](int k) { return a.lane[k] & b.lane[k]; }); }
    static Vec or_(Vec a, Vec b) { return each([&](int k) { return a.lane[k] | b.lane[k]; }); }
    static Vec xor_(Vec a, Vec b) { return each([&](int k) { return a.lane[k] ^ b.lane[k]; }); }
    static Vec andnot(Vec a, Vec b) { return each([&](int k) { return ~a.lane[k] & b.lane[k]; }); }  // ~a & b
    template <int N> static Vec srl(Vec a) { return each([&](int k) { return a.lane[k] >> N; }); }
    template <int N> static Vec sll(Vec a) { return each([&](int k) { return uint32_t(a.lane[k]) << N; }); }
    template <int N> static Vec sra(Vec a) { return each([&](int k) { return int16_t(a.lane[k]) >> N; }); }
    // Each pair of lanes (2j, 2j + 1) as one 32-bit lane, shifted left.
    template <int N> static Vec sll32(Vec a) {
        Vec r;
        for (int k = 0; k < 8; k += 2) {
            const uint32_t pair = (uint32_t(a.lane[k + 1]) << 16 | a.lane[k]) << N;
            r.lane[k] = uint16_t(pair), r.lane[k + 1] = uint16_t(pair >> 16);
        }
        return r;
    }
    static Vec cmpeq(Vec a, Vec b) { return each([&](int k) { return a.lane[k] == b.lane[k] ? 0xFFFF : 0; }); }
    static Vec cmpgt(Vec a, Vec b) {  // signed
        return each([&](int k) { return int16_t(a.lane[k]) > int16_t(b.lane[k]) ? 0xFFFF : 0; });
    }
    // Lanes of `mask` set take a, the others b.
    static Vec select(Vec mask, Vec a, Vec b) { return or_(and_(mask, a), andnot(mask, b)); }
    // Unsigned a - b, 0 where b is larger: zero exactly where a <= b (unsigned).
    static Vec subsu(Vec a, Vec b) { return each([&](int k) { return a.lane[k] > b.lane[k] ? a.lane[k] - b.lane[k] : 0; }); }

    static Wide wideSet(int32_t l0, int32_t l1, int32_t l2, int32_t l3) { return Wide{{l0, l1, l2, l3}}; }
    static Wide wideSplat(int32_t v) { return Wide{{v, v, v, v}}; }
    static Wide wideAdd(Wide a, Wide b) {
        Wide r;
        for (int k = 0; k < 4; ++k) r.lane[k] = static_cast<int32_t>(uint32_t(a.lane[k]) + uint32_t(b.lane[k]));
        return r;
    }
    static int32_t wideFirst(Wide w) { return w.lane[0]; }
    // Lane j = (from + j) × step, modulo 2^32 (j = 0-3).
    static Wide wideRamp(int32_t step, int32_t from) {
        Wide r;
        for (int k = 0; k < 4; ++k) r.lane[k] = static_cast<int32_t>(uint32_t(from + k) * uint32_t(step));
        return r;
    }
    // Bits 16-31 of the lanes of lo (lanes 0-3) and of hi (lanes 4-7).
    static Vec highHalves(Wide lo, Wide hi) {
        return each([&](int k) { return uint32_t(k < 4 ? lo.lane[k] : hi.lane[k - 4]) >> 16; });
    }

    // Partial vectors: lanes 0 … n − 1 from or to p (0 ≤ n ≤ 7), the other lanes zero on a load;
    // nothing beyond p + n − 1 is read or written.
    static Vec loadPart(const uint16_t* p, int n) { Vec r{}; std::memcpy(r.lane, p, 2 * size_t(n)); return r; }
    static void storePart(uint16_t* p, Vec v, int n) { std::memcpy(p, v.lane, 2 * size_t(n)); }

    // -- texel walks: the low halves of 32-bit lanes, and a gather of eight 16-bit values --
    // Bits 0-15 of the lanes of lo (lanes 0-3) and of hi (lanes 4-7).
    static Vec lowHalves(Wide lo, Wide hi) { return each([&](int k) { return k < 4 ? lo.lane[k] : hi.lane[k - 4]; }); }
    // Lane k = base[index lane k].
    static Vec gather(const uint16_t* base, Vec index) { return each([&](int k) { return base[index.lane[k]]; }); }
};

struct Sse2 {
    using Vec = __m128i;
    using Wide = __m128i;
    using Half = Sse2;
    static constexpr int kLanes = 8;

    static Vec zero() { return _mm_setzero_si128(); }
    static Vec splat(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static Vec set(uint16_t l0, uint16_t l1, uint16_t l2, uint16_t l3) {
        return _mm_set_epi16(0, 0, 0, 0, short(l3), short(l2), short(l1), short(l0));
    }
    static Vec load(const uint16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint16_t* p, Vec v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static Vec loadTwo(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void storeTwo(uint16_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static uint16_t lane(Vec v, int k) {
        uint16_t out[8];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        return out[k];
    }
    template <int K> static Vec insert(Vec v, uint16_t value) { return _mm_insert_epi16(v, value, K); }
    template <int K> static uint16_t extract(Vec v) { return static_cast<uint16_t>(_mm_extract_epi16(v, K)); }
    static Vec joinGroups(Vec a, Vec b) { return _mm_unpacklo_epi64(a, b); }
    static Vec words(uint32_t a, uint32_t b) {
        return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
    }
    template <int K> static Vec broadcast(Vec v) { return _mm_shuffle_epi32(_mm_shufflelo_epi16(v, K * 0x55), 0); }

    static Vec add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    static Vec mullo(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
    static Vec mulhi(Vec a, Vec b) { return _mm_mulhi_epi16(a, b); }
    static Vec and_(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec or_(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec xor_(Vec a, Vec b) { return _mm_xor_si128(a, b); }
    static Vec andnot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
    template <int N> static Vec srl(Vec a) { return _mm_srli_epi16(a, N); }
    template <int N> static Vec sll(Vec a) { return _mm_slli_epi16(a, N); }
    template <int N> static Vec sra(Vec a) { return _mm_srai_epi16(a, N); }
    template <int N> static Vec sll32(Vec a) { return _mm_slli_epi32(a, N); }
    static Vec cmpeq(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
    static Vec cmpgt(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }
    static Vec select(Vec mask, Vec a, Vec b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static Vec subsu(Vec a, Vec b) { return _mm_subs_epu16(a, b); }

    static Wide wideSet(int32_t l0, int32_t l1, int32_t l2, int32_t l3) { return _mm_setr_epi32(l0, l1, l2, l3); }
    static Wide wideSplat(int32_t v) { return _mm_set1_epi32(v); }
    static Wide wideAdd(Wide a, Wide b) { return _mm_add_epi32(a, b); }
    static int32_t wideFirst(Wide w) { return _mm_cvtsi128_si32(w); }
    static Wide wideRamp(int32_t step, int32_t from) {
        auto times = [&](int32_t k) { return static_cast<int32_t>(uint32_t(from + k) * uint32_t(step)); };
        return _mm_setr_epi32(times(0), times(1), times(2), times(3));
    }
    // Bits 16-31 of each lane, taken as signed so that the signed pack keeps them exactly.
    static Vec highHalves(Wide lo, Wide hi) { return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16)); }

    // Partial vectors, as whole 8-, 4- and 2-byte pieces: the load from the top down, the store
    // from the bottom up.
    static Vec loadPart(const uint16_t* p, int n) {
        const uint16_t* q = p + n;
        Vec r = _mm_setzero_si128();
        if (n & 1) r = _mm_cvtsi32_si128(*--q);
        if (n & 2) {
            q -= 2;
            int32_t word;
            std::memcpy(&word, q, 4);
            r = _mm_or_si128(_mm_slli_si128(r, 4), _mm_cvtsi32_si128(word));
        }
        if (n & 4) r = _mm_or_si128(_mm_slli_si128(r, 8), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q - 4)));
        return r;
    }
    static void storePart(uint16_t* p, Vec v, int n) {
        if (n & 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
            v = _mm_srli_si128(v, 8);
            p += 4;
        }
        if (n & 2) {
            const int32_t word = _mm_cvtsi128_si32(v);
            std::memcpy(p, &word, 4);
            v = _mm_srli_si128(v, 4);
            p += 2;
        }
        if (n & 1) *p = static_cast<uint16_t>(_mm_cvtsi128_si32(v));
    }

    // -- texel walks: the low halves of 32-bit lanes, and a gather of eight 16-bit values --
    // Each low half sign-extended first, so that the signed pack keeps it exactly.
    static Vec lowHalves(Wide lo, Wide hi) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
    }
    static Vec gather(const uint16_t* base, Vec index) {
        Vec r = _mm_cvtsi32_si128(base[_mm_extract_epi16(index, 0)]);
        r = _mm_insert_epi16(r, base[_mm_extract_epi16(index, 1)], 1);
        r = _mm_insert_epi16(r, base[_mm_extract_epi16(index, 2)], 2);
        r = _mm_insert_epi16(r, base[_mm_extract_epi16(index, 3)], 3);
        r = _mm_insert_epi16(r, base[_mm_extract_epi16(index, 4)], 4);
        r = _mm_insert_epi16(r, base[_mm_extract_epi16(index, 5)], 5);
        r = _mm_insert_epi16(r, base[_mm_extract_epi16(index, 6)], 6);
        return _mm_insert_epi16(r, base[_mm_extract_epi16(index, 7)], 7);
    }
};

}  // namespace lanes

// Entries that run SSE2 code realign the stack: hosts may call with 4-byte alignment (the MinGW
// build realigns every function anyway; this keeps the Linux library safe for such hosts too).
#define KX_REALIGN_STACK __attribute__((force_align_arg_pointer))

// ---- staging line ------------------------------------------------------------------------------

// One 16-bit entry per pixel of the span being drawn, laid out so that entries and frame pixels
// share their position within 8-byte groups: the entry of pixel x of a span ending at `end` lies
// at kStagingEnd + (A(end) AND 6) / 2 - (end - x), A being the frame address. Capacity: every span
// of non-negative 16-bit columns, plus the slack of a group on each side.
inline constexpr int32_t kStagingPixels = 32768;
inline constexpr int32_t kStagingEnd = kStagingPixels + 4;
alignas(16) inline uint16_t StagingLine[kStagingPixels + 8];

// Staging entry of pixel x for a span whose pixel `end` lies at frame address endAddress.
inline uint16_t* stagingEntry(const uint16_t* endAddress, int32_t end, int32_t x) {
    const int32_t lane = static_cast<int32_t>((reinterpret_cast<uintptr_t>(endAddress) & 6) >> 1);
    return &StagingLine[kStagingEnd + lane - (end - x)];
}

// Address of the aligned group holding p.
inline uint16_t* groupOf(uint16_t* p) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(7));
}
inline int32_t laneOf(const uint16_t* p) { return static_cast<int32_t>((reinterpret_cast<uintptr_t>(p) >> 1) & 3); }

}  // namespace kx

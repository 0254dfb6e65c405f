// The eight-lane spans of the solid fillers and of the scalar affine members on frame and depth
// rows (and a texture) that begin right after or end right before an inaccessible page, so that a
// read or write of one byte outside the row faults, whatever the sanitizers see. Each span is
// drawn on both lane backends (the solid fillers also on sixteen AVX2 lanes, where the processor
// has them) and compared with its reference drawn at the same addresses.
// The AVX2 span's lane helpers that the compiler leaves calls are themselves compiled for AVX2, as
// the span is: the note on the ABI of 256-bit values without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "entry/cpu_features.h"
#include "rasterizers/solid_fillers.h"
#include "rasterizers/solid_lanes_avx2.h"
#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/member_table.h"
#include "tests/raster_test_frame.h"

namespace {

using namespace kx;

// Readable and writable pages between two inaccessible ones.
struct GuardedBlock {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t bytes;
    uint8_t* base;

    explicit GuardedBlock(size_t size) : bytes((size + page - 1) / page * page) {
        void* p = mmap(nullptr, bytes + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (base && mprotect(base + page, bytes, PROT_READ | PROT_WRITE) != 0) base = nullptr;
    }
    ~GuardedBlock() {
        if (base) munmap(base, bytes + 2 * page);
    }
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    // `words` 16-bit words starting at the first accessible byte, or ending at the last one.
    uint16_t* atStart() const { return reinterpret_cast<uint16_t*>(base + page); }
    uint16_t* atEnd(int32_t words) const { return reinterpret_cast<uint16_t*>(base + page + bytes) - words; }
};

// A frame row and a depth row of `width` pixels, each against the start or the end of its block.
struct GuardedRows {
    GuardedBlock frameBlock{4096}, depthBlock{4096};
    int32_t width = 0;
    uint16_t* frame = nullptr;
    uint16_t* depth = nullptr;

    void place(int32_t w, bool frameAtEnd, bool depthAtEnd) {
        width = w;
        frame = frameAtEnd ? frameBlock.atEnd(w) : frameBlock.atStart();
        depth = depthAtEnd ? depthBlock.atEnd(w) : depthBlock.atStart();
    }
    std::vector<uint16_t> save() const {
        std::vector<uint16_t> v(frame, frame + width);
        v.insert(v.end(), depth, depth + width);
        return v;
    }
    void restore(const std::vector<uint16_t>& v) const {
        std::memcpy(frame, v.data(), 2 * size_t(width));
        std::memcpy(depth, v.data() + width, 2 * size_t(width));
    }
};

// Every placement of both rows (start or end of their block), widths 1 … 40 so that the row end
// takes every alignment, and spans reaching column 0, the row end, or both.
template <class Draw>
void forEveryGuardedSpan(GuardedRows& rows, std::mt19937& rng, Draw draw) {
    for (int32_t placement = 0; placement < 4; ++placement)
        for (int32_t width = 1; width <= 40; ++width) {
            rows.place(width, placement & 1, placement & 2);
            std::vector<std::pair<int32_t, int32_t>> spans;
            for (int32_t first = 0; first < width; ++first) spans.push_back({first, width});
            for (int32_t end = 1; end < width; ++end) spans.push_back({0, end});
            for (const auto& [first, end] : spans) {
                for (int32_t x = 0; x < width; ++x) rows.frame[x] = static_cast<uint16_t>(rng()), rows.depth[x] = static_cast<uint16_t>(rng());
                draw(first, end, placement, width);
            }
        }
}

template <SolidFeatures F, class L, SolidSpanForm S>
void drawSolid(const GuardedRows& rows, const SpanState& given, int32_t first, int32_t end) {
    using Family = SolidFamily<F, L, S>;
    typename Family::State s{};  // a solid state of L's lanes, or the SpanState
    static_cast<SpanState&>(s) = given;
    s.frameRow = reinterpret_cast<uint8_t*>(rows.frame);
    s.depthRow = reinterpret_cast<uint8_t*>(rows.depth);
    if constexpr (Family::kRamps) prepareRamps<L>(s);
    Family::Rows::drawSpan(s, first, end);
}
// The same on sixteen AVX2 lanes, compiled for AVX2 as the device's AVX2 fillers are.
template <SolidFeatures F>
[[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] void drawSolidAvx2(const GuardedRows& rows, const SpanState& s,
                                                                       int32_t first, int32_t end) {
    drawSolid<F, lanes::SolidAvx2, SolidSpanForm::Eight>(rows, s, first, end);
}
const bool kAvx2 = hostSupportsAvx2();

template <int K>
void solidMemberOnGuardedRows(GuardedRows& rows, std::mt19937& rng) {
    constexpr SolidFeatures F = SolidMembers[K].features;
    forEveryGuardedSpan(rows, rng, [&](int32_t first, int32_t end, int32_t placement, int32_t width) {
        SolidState s{};
        s.uv = rng();
        s.uvPixelStep = rng();
        s.lightRG = rng();
        s.lightRGPixelStep = rng();
        s.solidColour = rng() & 0xFFFF;
        s.opacity = rng() & 0xFF;
        s.z = fromRaw(static_cast<int32_t>(rng()));
        s.zPixelStep = fromRaw(static_cast<int32_t>(rng()) >> (rng() % 24));
        const std::vector<uint16_t> start = rows.save();
        drawSolid<F, lanes::Portable, SolidSpanForm::Groups>(rows, s, first, end);
        const std::vector<uint16_t> reference = rows.save();
        for (const char* backend : {"SSE2", "portable", "AVX2"}) {
            const std::string name = backend;
            if (name == "AVX2" && !kAvx2) continue;
            rows.restore(start);
            if (name == "SSE2") drawSolid<F, lanes::Sse2, SolidSpanForm::Eight>(rows, s, first, end);
            else if (name == "portable") drawSolid<F, lanes::Portable, SolidSpanForm::Eight>(rows, s, first, end);
            else drawSolidAvx2<F>(rows, s, first, end);
            ASSERT_EQ(rows.save(), reference) << SolidMembers[K].name << " " << backend << " placement " << placement
                                              << " width " << width << " first " << first << " end " << end;
        }
    });
}

TEST(LaneSpansOnGuardedRows, SolidFillersStayInsideRowsThatTouchInaccessiblePages) {
    GuardedRows rows;
    ASSERT_NE(rows.frameBlock.base, nullptr);
    ASSERT_NE(rows.depthBlock.base, nullptr);
    std::mt19937 rng(151224);
    [&]<int... K>(std::integer_sequence<int, K...>) {
        (solidMemberOnGuardedRows<K>(rows, rng), ...);
    }(std::make_integer_sequence<int, kSolidMemberCount>{});
}

template <MemberId M, class L>
void drawAffine(const GuardedRows& rows, SpanState s, int32_t first, int32_t end) {
    s.frameRow = reinterpret_cast<uint8_t*>(rows.frame);
    s.depthRow = reinterpret_cast<uint8_t*>(rows.depth);
    AffineSpans<SpanFamily::Scalar, featuresOf(M), L>::drawSpan(s, first, end);
}

template <MemberId M>
void affineMemberOnGuardedRows(GuardedRows& rows, const uint16_t* texels, const uint8_t* light, std::mt19937& rng) {
    forEveryGuardedSpan(rows, rng, [&](int32_t first, int32_t end, int32_t placement, int32_t width) {
        SpanState s{};
        s.texels = texels;
        s.uv = rng() & 0x7FFF7FFF;
        s.uvPixelStep = (rng() >> (rng() % 24)) & 0x7FFF7FFF;
        s.z = fromRaw(static_cast<int32_t>(rng()));
        s.zPixelStep = fromRaw(static_cast<int32_t>(rng()) >> (8 + rng() % 20));
        s.ditherRow = rng();
        s.lightRowR = light + 32 * (rng() % 32);
        s.lightRowG = light + 1024 + 32 * (rng() % 32);
        s.lightRowB = light + 2048 + 32 * (rng() % 32);
        const std::vector<uint16_t> start = rows.save();
        drawAffine<M, lanes::Portable>(rows, s, first, end);
        const std::vector<uint16_t> reference = rows.save();
        rows.restore(start);
        drawAffine<M, lanes::Sse2>(rows, s, first, end);
        ASSERT_EQ(rows.save(), reference) << memberOf(M).name << " placement " << placement << " width " << width
                                          << " first " << first << " end " << end;
    });
}

TEST(LaneSpansOnGuardedRows, ScalarAffineMembersStayInsideRowsAndTexture) {
    kxtest::TestFrame raster{8, 8};  // the dither bases
    GuardedRows rows;
    ASSERT_NE(rows.frameBlock.base, nullptr);
    ASSERT_NE(rows.depthBlock.base, nullptr);
    // The 128 × 128 texture ends right before an inaccessible page, the light rows are a table of
    // their own: 3 × 32 rows of 32 levels.
    GuardedBlock textureBlock{2 * 128 * 128};
    ASSERT_NE(textureBlock.base, nullptr);
    std::mt19937 rng(1512);
    uint16_t* texels = textureBlock.atEnd(128 * 128);
    for (int32_t i = 0; i < 128 * 128; ++i) texels[i] = (rng() & 7) == 0 ? 0 : static_cast<uint16_t>(rng() | 1);
    std::vector<uint8_t> light(3072);
    for (auto& level : light) level = static_cast<uint8_t>(rng() & 31);
    constexpr auto kMembers = familyMembers<SpanFamily::Scalar>();
    [&]<size_t... I>(std::index_sequence<I...>) {
        (affineMemberOnGuardedRows<kMembers[I]>(rows, texels, light.data(), rng), ...);
    }(std::make_index_sequence<std::size(kMembers)>{});
}

}  // namespace

// The two processor forms of the scalar, packed and staging-line perspective members, whichever the
// tables chose: the SSE2 form everywhere and the AVX2 form where the processor has AVX2, each
// against the reference entry on whole seeded triangles; and the processor check that chooses
// between them.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "entry/cpu_features.h"
#include "perspective/members.h"
#include "rasterizers/affine_triangle.h"
#include "tests/textured_test_support.h"

namespace {

using kx::MemberId;

// The two forms of the members of a family that has them.
struct Forms {
    kx::SpanFamily family;
    const kx::FamilyEntries& sse2;
    const kx::FamilyEntries& avx2;
};
const Forms kForms[] = {{kx::SpanFamily::Scalar, kx::ScalarSse2Entries, kx::ScalarAvx2Entries},
                        {kx::SpanFamily::Packed, kx::PackedSse2Entries, kx::PackedAvx2Entries},
                        {kx::SpanFamily::PerspStaging, kx::PerspStagingSse2Entries, kx::PerspStagingAvx2Entries}};

// Triangles with rows up to 130 pixels at every row alignment (rows inside the frame row and rows
// reaching either end of it), fog on and off, random opacity for translucent members, the depth
// bias on and off for depth members, random face and vertex light.
TEST(ProcessorForms, BothFormsOfEveryMemberThatHasThemDrawAsTheReference) {
    const bool avx2 = kx::hostSupportsAvx2();
    std::mt19937 rng(20270103);
    for (int i = 0; i < kx::kMemberCount; ++i) {
        const kx::MemberFeatures f = kx::Members[i].features;
        const Forms* family = nullptr;
        for (const Forms& x : kForms)
            if (x.family == f.span) family = &x;
        if (family == nullptr) continue;
        const MemberId id = MemberId(i);
        const char* name = kx::Members[i].name.data();
        std::vector<std::pair<const char*, kx::TriangleRasterizer>> forms = {{"SSE2", family->sse2.entry[i]}};
        if (avx2) forms.push_back({"AVX2", family->avx2.entry[i]});
        for (const auto& [form, entry] : forms) {
            ASSERT_NE(entry, nullptr) << name << " " << form;
            ASSERT_NE(entry, kx::memberReferenceEntry(id)) << name << " " << form;
            int64_t drawn = 0;
            for (int trial = 0; trial < 60; ++trial) {
                const int32_t offset = trial & 3, width = 40 + static_cast<int32_t>(rng() % 90);
                kxtest::TestFrame a{width, 40, 0, offset, 3}, b{width, 40, 0, offset, 3};
                kxtest::fillTwinFrames(rng, a, b);
                const std::vector<uint16_t> before = a.frame;
                std::unique_ptr<kxtest::FogScene> fog;
                if (trial & 4) fog = std::make_unique<kxtest::FogScene>(rng() & 31, rng() & 31, rng() & 31);
                const uint8_t mode = (f.usesDepth() && (rng() & 1)) ? RenderDepthBias : 0;
                const uint8_t opacity = f.translucent ? static_cast<uint8_t>(rng()) : 255;
                auto material = kxtest::randomTexture(rng, 128, mode, opacity);
                const auto vertices = kxtest::randomTriangle(rng, width, 40);
                auto polygon = host::makePolygon(&material->record, vertices, rng() % 3200 / 100.0,
                                                 rng() % 3200 / 100.0, rng() % 3200 / 100.0);
                kxtest::drawTwins(entry, kx::memberReferenceEntry(id), *polygon, a, b);
                ASSERT_TRUE(a.frame == b.frame && a.depth == b.depth)
                    << name << " " << form << " trial " << trial << ": " << (a.frame == b.frame ? "depth" : "frame")
                    << " differs";
                ASSERT_TRUE(a.guardsIntact()) << name << " " << form << " trial " << trial;
                drawn += kxtest::changedWords(before, a.frame);
            }
            EXPECT_GT(drawn, 5000) << name << " " << form << " drew next to nothing";
        }
    }
}

// The tables take the AVX2 forms only where the processor reports AVX2 (leaf 7) and AVX with the
// operating system saving the 256-bit registers.
struct PlayedProcessor {
    static uint32_t flags() { return 0; }
    static uint32_t reload(uint32_t value) { return value; }  // every flag toggles
    static kx::CpuidResult query(uint32_t leaf) {
        if (leaf == 0) return {highestLeaf, 0, 0, 0};
        if (leaf == 1) return {0, 0, leaf1Ecx, kx::kFeatureSse2 | kx::kFeatureMmx};
        return {0, leaf <= highestLeaf ? leaf7Ebx : 0, 0, 0};
    }
    static uint64_t xcr0() { return saved; }
    static inline uint32_t highestLeaf = 0, leaf1Ecx = 0, leaf7Ebx = 0;
    static inline uint64_t saved = 0;
};

TEST(ProcessorForms, Avx2NeedsLeaf7AndTheSavedRegisters) {
    const kx::Processor p = {PlayedProcessor::flags, PlayedProcessor::reload, PlayedProcessor::query};
    constexpr uint32_t avx = kx::kFeatureAvx | kx::kFeatureOsSavesExtended;
    struct Case {
        uint32_t highestLeaf, ecx, ebx;
        uint64_t xcr0;
        bool avx2;
    } cases[] = {
        {7, avx, kx::kFeatureAvx2, 0x7, true},
        {13, avx, kx::kFeatureAvx2 | 1, 0x7, true},
        {6, avx, kx::kFeatureAvx2, 0x7, false},                          // no leaf 7
        {7, avx, 0, 0x7, false},                                         // no AVX2
        {7, avx, kx::kFeatureAvx2, 0x3, false},                          // upper halves not saved
        {7, kx::kFeatureOsSavesExtended, kx::kFeatureAvx2, 0x7, false},  // no AVX
    };
    for (const Case& c : cases) {
        PlayedProcessor::highestLeaf = c.highestLeaf, PlayedProcessor::leaf1Ecx = c.ecx;
        PlayedProcessor::leaf7Ebx = c.ebx, PlayedProcessor::saved = c.xcr0;
        EXPECT_EQ(kx::supportsAvx2(p, PlayedProcessor::xcr0), c.avx2)
            << "leaf " << c.highestLeaf << std::hex << " ecx " << c.ecx << " ebx " << c.ebx << " xcr0 " << c.xcr0;
    }
}

}  // namespace

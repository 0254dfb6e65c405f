// The two processor forms of the solid fillers, whichever the entries chose: the SSE2 form
// everywhere and the AVX2 form where the processor has it, each against the reference filler on
// whole seeded triangles (rows three words longer than the frame is wide, so that they start at
// every alignment).
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "entry/cpu_features.h"
#include "rasterizers/solid_fillers.h"
#include "tests/textured_test_support.h"

namespace {

// Triangles with rows up to 130 pixels, random opacity for translucent fillers, the depth bias on
// and off for depth fillers, random face and vertex light; every fourth one shaded only from top
// to bottom (the smooth fillers then draw one colour per row).
TEST(SolidProcessorForms, BothFormsOfEveryFillerDrawAsTheReference) {
    const bool avx2 = kx::hostSupportsAvx2();
    std::mt19937 rng(20270103);
    for (int i = 0; i < kx::kSolidMemberCount; ++i) {
        const kx::SolidFeatures f = kx::SolidMembers[i].features;
        const char* name = kx::SolidMembers[i].name.data();
        const kx::TriangleRasterizer reference = kx::SolidFillerEntries.reference[i];
        std::vector<std::pair<const char*, kx::TriangleRasterizer>> forms = {{"SSE2", kx::SolidSse2Fillers[i]}};
        if (avx2) forms.push_back({"AVX2", kx::SolidAvx2Fillers[i]});
        for (const auto& [form, entry] : forms) {
            ASSERT_NE(entry, reference) << name << " " << form;
            int64_t drawn = 0;
            for (int trial = 0; trial < 80; ++trial) {
                const int32_t offset = trial & 3, width = 40 + static_cast<int32_t>(rng() % 90);
                kxtest::TestFrame a{width, 40, 0, offset, 3}, b{width, 40, 0, offset, 3};
                kxtest::fillTwinFrames(rng, a, b);
                const std::vector<uint16_t> before = a.frame;
                const uint8_t mode = (f.usesDepth() && (rng() & 1)) ? RenderDepthBias : 0;
                const uint8_t opacity = f.translucent ? static_cast<uint8_t>(rng()) : 255;
                auto material = host::makeMaterial(static_cast<uint16_t>(rng()), mode, opacity);
                std::vector<host::VertexPlacement> vertices = kxtest::randomTriangle(rng, width, 40);
                if (trial % 4 == 3)
                    for (auto& v : vertices) v.red = v.green = v.blue = v.y * 0.75;
                auto polygon = host::makePolygon(&material->record, vertices, rng() % 3200 / 100.0,
                                                 rng() % 3200 / 100.0, rng() % 3200 / 100.0);
                kxtest::drawTwins(entry, reference, *polygon, a, b);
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

}  // namespace

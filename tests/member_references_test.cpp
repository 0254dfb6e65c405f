// Every member whose entry is not its reference (the textured members with SIMD span loops and the
// solid fillers) against its reference twin: seeded random triangles over rows of every
// alignment, random frames and depths, textures with transparent texels, fog off and on, under
// every processor state a host may leave (x87 precision and rounding, MXCSR modes). The material follows the member's features. A mismatch
// names the member and prints the triangle and the state it was drawn in.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rasterizers/member_table.h"
#include "rasterizers/solid_fillers.h"
#include "tests/textured_test_support.h"

namespace {

using namespace kx;

// One entry and the reference it must match, with the few features that decide how the test builds
// its material. Both kinds of member are reduced to this form so that a single test body serves
// them. The initialisers below are positional, so the field order matters.
struct Twin {
    std::string name;
    TriangleRasterizer entry, reference;
    // small is read only when textured is set: it picks a 16-texel texture over a 128-texel one.
    bool textured, small, translucent, depth;
};

std::vector<Twin> twinsWithDistinctReferences() {
    std::vector<Twin> twins;
    for (int i = 0; i < kMemberCount; ++i) {
        const MemberFeatures& f = Members[i].features;
        const MemberId id = MemberId(i);
        // A member that is its own reference would be compared with itself, which proves nothing.
        if (memberEntry(id) == memberReferenceEntry(id)) continue;
        twins.push_back({std::string(Members[i].name), memberEntry(id), memberReferenceEntry(id), true,
                         f.texture == TextureSize::Texels16, f.translucent, f.usesDepth()});
    }
    // Solid fillers are added without that check; the test below asserts that each has a distinct
    // reference.
    for (int i = 0; i < kSolidMemberCount; ++i) {
        const SolidFeatures& f = SolidMembers[i].features;
        twins.push_back({std::string(SolidMembers[i].name), SolidFillerEntries.entry[i], SolidFillerEntries.reference[i],
                         false, false, f.translucent, f.usesDepth()});
    }
    return twins;
}

// Builds the failure text from the trial's actual inputs, so a mismatch can be redrawn by hand.
// light must hold three values, red, green and blue.
std::string describe(const Twin& twin, int trial, const kxtest::TestFrame& frame, bool fog, const kxtest::HostState& host,
                     const host::Material& material, const std::vector<host::VertexPlacement>& vertices,
                     const std::vector<double>& light) {
    std::ostringstream text;
    // Only the two control words print in hex; std::dec must come back before the decimal fields
    // that follow. The int() casts keep byte-sized values from printing as characters.
    text << twin.name << " trial " << trial << ": frame " << frame.width << " x " << frame.height << " row offset "
         << frame.rowOffsetWords << (fog ? ", fog" : ", no fog") << std::hex << ", x87 control " << host.control << ", MXCSR " << host.mxcsr << std::dec
         << ", render mode " << int(material.record.renderMode) << ", opacity " << int(material.record.opacity)
         << ", colour " << material.record.colour << ", face light " << light[0] << "," << light[1] << "," << light[2];
    for (const auto& v : vertices)
        text << "\n  (" << v.x << ", " << v.y << ") z " << v.z << " uv " << v.u << "," << v.v << " rgb " << v.red << ","
             << v.green << "," << v.blue << " view depth " << v.viewDepth;
    return text.str();
}

// Every solid filler has a reference of its own (the textured members: rasterizer_tables_test.cpp).
TEST(MemberReferences, EverySolidFillerHasAReferenceOfItsOwn) {
    for (int i = 0; i < kSolidMemberCount; ++i)
        EXPECT_NE(SolidFillerEntries.entry[i], SolidFillerEntries.reference[i]) << SolidMembers[i].name;
}

struct EveryMember : ::testing::TestWithParam<Twin> {};

// An ASSERT leaves the body at once, so the first mismatch ends that member's run and later trials
// are not drawn.
TEST_P(EveryMember, EqualsItsReferenceOnRandomTriangles) {
    const Twin& twin = GetParam();
    // The seed is fixed and each member starts its own generator, so a failing trial recurs
    // whichever members run. Adding, removing or reordering a draw from rng changes every later
    // trial.
    std::mt19937 rng(20261222);
    {
        int64_t drawn = 0;
        for (int trial = 0; trial < 120; ++trial) {
            const bool fogOn = trial & 1;
            // Fog takes the low bit of trial and the row offset the next two, so eight trials
            // cover all pairs: trial 5 has fog and offset 2. Widths run from 37 to 126.
            const int32_t offset = (trial >> 1) & 3, width = 37 + static_cast<int32_t>(rng() % 90);
            kxtest::TestFrame a{width, 40, 0, offset, 3}, b{width, 40, 0, offset, 3};
            kxtest::fillTwinFrames(rng, a, b);
            // The background is random, so counting drawn pixels later needs this copy, taken
            // after the fill and before the draw.
            const std::vector<uint16_t> before = a.frame;
            std::unique_ptr<kxtest::FogScene> fog;
            if (fogOn) fog = std::make_unique<kxtest::FogScene>(rng() & 31, rng() & 31, rng() & 31);
            const uint8_t opacity = twin.translucent ? static_cast<uint8_t>(rng()) : 255;
            // The bias is offered only to members that use depth; for others the && stops before
            // rng is called.
            const uint8_t mode = (twin.depth && (rng() & 1)) ? RenderDepthBias : 0;
            auto material = twin.textured ? kxtest::randomTexture(rng, twin.small ? 16 : 128, mode, opacity)
                                          : host::makeMaterial(static_cast<uint16_t>(rng()), mode, opacity);
            const std::vector<host::VertexPlacement> vertices = kxtest::randomTriangle(rng, width, 40);
            // Hundredths from 0 to 31.99, so fractional levels occur and none passes the top row,
            // 31.
            const std::vector<double> light = {double(rng() % 3200) / 100, double(rng() % 3200) / 100,
                                               double(rng() % 3200) / 100};
            auto polygon = host::makePolygon(&material->record, vertices, light[0], light[1], light[2]);
            const kxtest::HostState& host = kxtest::kHostStates[trial % std::size(kxtest::kHostStates)];
            // The callback runs a draw inside the chosen host state, so entry and reference meet
            // the same x87 and MXCSR settings.
            kxtest::drawTwins(twin.entry, twin.reference, *polygon, a, b, [&](auto draw) { kxtest::asHost(host, draw); });
            const bool same = a.frame == b.frame && a.depth == b.depth;
            ASSERT_TRUE(same) << (a.frame == b.frame ? "depth" : "frame") << " differs: "
                              << describe(twin, trial, a, fogOn, host, *material, vertices, light);
            // Equal frames don't rule out a stray write beyond the frame, hence the separate guard
            // check.
            ASSERT_TRUE(a.guardsIntact()) << describe(twin, trial, a, fogOn, host, *material, vertices, light);
            drawn += kxtest::changedWords(before, a.frame);
        }
        // Two entries that draw nothing would also agree. The floor is about 42 changed words a
        // trial over 120 trials.
        EXPECT_GT(drawn, 5000) << twin.name << " drew next to nothing";
    }
}

// The member name becomes the test name, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(MemberReferences, EveryMember, ::testing::ValuesIn(twinsWithDistinctReferences()),
                         [](const ::testing::TestParamInfo<Twin>& info) { return info.param.name; });

}  // namespace

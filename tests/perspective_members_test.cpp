// The 24 float perspective members: the setup's q definitions and middle-vertex restart, equal
// depths against the affine members, depth rules, transparent texels, the frame's last column,
// the SIMD stages against the portable reference, the processor state they leave, and their
// texel accuracy on receding planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>
#include <string>

#include "bench/perspective_accuracy.h"
#include "entry/cpu_features.h"
#include "perspective/members.h"
#include "perspective/spans.h"
#include "tests/textured_test_support.h"

namespace {

using kx::MemberId;
using kx::x87::Ext;

std::vector<MemberId> floatMembers() {
    std::vector<MemberId> out;
    for (int i = 0; i < kx::kMemberCount; ++i)
        if (kx::Members[i].features.projection == kx::Projection::FloatPerspective) out.push_back(MemberId(i));
    return out;
}
std::string nameOf(MemberId id) { return std::string(kx::memberOf(id).name); }
bool isSmall(MemberId id) { return kx::featuresOf(id).texture == kx::TextureSize::Texels16; }
MemberId counterpartOf(MemberId id) { return MemberId(kx::memberIndex("Affine" + nameOf(id).substr(5))); }

// A texel that names its own position, never 0.
uint16_t codeTexel(int32_t u, int32_t v) { return static_cast<uint16_t>(0x8000 | v << 7 | u); }

TEST(PerspectiveMembers, AllTwentyFourAreWrittenAndDrawThroughTheirOwnEntries) {
    const std::vector<MemberId> members = floatMembers();
    ASSERT_EQ(members.size(), 24u);
    for (MemberId id : members) {
        EXPECT_NE(kx::memberEntry(id), kx::memberEntry(counterpartOf(id))) << nameOf(id);
    }
}

// ---- setup -------------------------------------------------------------------------------------

TEST(PerspectiveSetup, QIsTheProductOfTheOtherTwoDepthsAndUqKeepsTheCoordinate) {
    VertexRecord t = host::makeVertex({.u = 0.5, .v = -1.25, .viewDepth = 2}),
                 n = host::makeVertex({.u = 3, .v = 0, .viewDepth = 5}),
                 p = host::makeVertex({.u = -2, .v = 7.5, .viewDepth = 0.5f});
    kx::PerspVertex qT, qN, qP;
    kx::perspectiveQuantities({&t, &n, &p}, kx::texCoordScale(kx::TextureSize::Texels128), qT, qN, qP);
    EXPECT_EQ(qT.q, 2.5f);
    EXPECT_EQ(qN.q, 1.0f);
    EXPECT_EQ(qP.q, 10.0f);
    // uq / q = u × 2^-9 (u in 16.16): 128 × 512 units per repeat after the spans' × 512.
    EXPECT_EQ(qT.uq / qT.q, 0.5f * 65536 / 512);
    EXPECT_EQ(qP.vq / qP.q, 7.5f * 65536 / 512);
    kx::perspectiveQuantities({&t, &n, &p}, kx::texCoordScale(kx::TextureSize::Texels16), qT, qN, qP);
    EXPECT_EQ(qN.uq / qN.q, 3.0f * 65536 / 4096);
}

// A span routine that records what each run receives.
struct RunSpy {
    struct Run {
        int32_t rows;
        kx::PerspEdge left, right;
    };
    static inline std::vector<Run> runs;
    static void span(kx::PerspSpanState& p) {
        runs.push_back({p.rows, kx::perspEdgeOf(p.edges, kx::Edge::Left), kx::perspEdgeOf(p.edges, kx::Edge::Right)});
    }
};
constexpr kx::MemberFeatures kSpyFeatures = kx::featuresOf(MemberId::PerspUnlit);
using SpyFamily = kx::PerspFamily<kSpyFeatures, kx::AffineFamily<kx::affineCounterpart(kSpyFeatures), kx::lanes::Sse2>,
                                  kx::Sse2Unit, RunSpy>;

bool sameEdge(const kx::PerspEdge& a, const kx::PerspEdge& b) {
    return a.q == b.q && a.qStep == b.qStep && a.uq == b.uq && a.uqStep == b.uqStep && a.vq == b.vq && a.vqStep == b.vqStep;
}

TEST(PerspectiveSetup, RunsRestartTheirEdgeAtTheMiddleVertexExactly) {
    kxtest::TestFrame frame{64, 64};
    auto material = kxtest::solidTexture(128, 0x7FFF);
    struct Case {
        std::vector<host::VertexPlacement> v;
        std::vector<int32_t> rows;
        bool leftRestarts;  // the second run restarts the left edge at N (else the right at P)
    };
    const Case cases[] = {
        {{{.x = 30, .y = 2, .u = 0.1, .v = 0.2, .viewDepth = 1}, {.x = 5, .y = 20, .u = 1.3, .v = 0.7, .viewDepth = 6},
          {.x = 50, .y = 40, .u = 2.1, .v = 3.3, .viewDepth = 11}},
         {18, 20}, true},
        {{{.x = 30, .y = 2, .u = 0.1, .v = 0.2, .viewDepth = 1}, {.x = 5, .y = 40, .u = 1.3, .v = 0.7, .viewDepth = 6},
          {.x = 50, .y = 20, .u = 2.1, .v = 3.3, .viewDepth = 11}},
         {18, 20}, false},
        {{{.x = 30, .y = 2, .viewDepth = 1}, {.x = 5, .y = 30, .viewDepth = 6}, {.x = 50, .y = 30, .viewDepth = 11}},
         {28}, false},
    };
    for (const Case& c : cases) {
        auto polygon = host::makePolygon(&material->record, c.v);
        VertexRecord* v = polygon->vertices.data();
        RunSpy::runs.clear();
        kx::drawPerspective<SpyFamily>(polygon->record(), &v[0], &v[1], &v[2]);
        ASSERT_EQ(RunSpy::runs.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(RunSpy::runs[i].rows, c.rows[i]);

        kx::PerspVertex qT, qN, qP;
        kx::perspectiveQuantities({&v[0], &v[1], &v[2]}, kx::texCoordScale(kx::TextureSize::Texels128), qT, qN, qP);
        const int32_t h1 = (v[1].screenY >> 16) - (v[0].screenY >> 16), h2 = (v[2].screenY >> 16) - (v[0].screenY >> 16);
        EXPECT_TRUE(sameEdge(RunSpy::runs[0].left, kx::perspEdge<double>(qT, qN, h1)));
        EXPECT_TRUE(sameEdge(RunSpy::runs[0].right, kx::perspEdge<double>(qT, qP, h2)));
        if (c.rows.size() == 1) continue;
        if (c.leftRestarts) {
            EXPECT_TRUE(sameEdge(RunSpy::runs[1].left, kx::perspEdge<double>(qN, qP, h2 - h1)));
            EXPECT_EQ(RunSpy::runs[1].left.q, qN.q) << "N's exact q, not what the first run accumulated";
        } else {
            EXPECT_TRUE(sameEdge(RunSpy::runs[1].right, kx::perspEdge<double>(qP, qN, h1 - h2)));
            EXPECT_EQ(RunSpy::runs[1].right.uq, qP.uq);
        }
    }
}

// ---- drawing -----------------------------------------------------------------------------------

struct PerspFrame : ::testing::Test {
    kxtest::TestFrame frame{64, 48, 0};
    std::unique_ptr<host::Material> large = host::makeTexturedMaterial(128, codeTexel, 0, 255);
    std::unique_ptr<host::Material> small = host::makeTexturedMaterial(16, codeTexel, RenderSmallTexture, 255);

    host::Material& materialOf(MemberId id) { return isSmall(id) ? *small : *large; }
    void draw(MemberId id, std::vector<host::VertexPlacement> v) {
        auto polygon = host::makePolygon(&materialOf(id).record, v);
        kxtest::drawTriangle(kx::memberEntry(id), *polygon);
    }
    std::vector<uint16_t> pixels() {
        std::vector<uint16_t> out;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) out.push_back(frame.pixel(x, y));
        return out;
    }
};

std::vector<host::VertexPlacement> sampleTriangle(float d0, float d1, float d2, double z = 50, double repeats = 1) {
    return {{.x = 3, .y = 1, .z = z, .u = 0.1, .v = 0.05, .red = 31, .green = 31, .blue = 31, .viewDepth = d0},
            {.x = 9, .y = 45, .z = z, .u = 0.1 + 0.2 * repeats, .v = 0.05 + 0.85 * repeats, .red = 31, .green = 31,
             .blue = 31, .viewDepth = d1},
            {.x = 62, .y = 30, .z = z, .u = 0.1 + 1.5 * repeats, .v = 0.05 + 0.35 * repeats, .red = 31, .green = 31,
             .blue = 31, .viewDepth = d2}};
}

// Equal depths make the perspective mapping affine: the texels differ from the affine member's
// by at most one in each direction (rounding against the affine truncation).
TEST_F(PerspFrame, EqualDepthsSampleAsTheAffineMembersDo) {
    for (MemberId id : {MemberId::PerspUnlit, MemberId::Persp16Unlit}) {
        frame.fill(0);
        // Magnified: a pixel step moves less than a texel.
        const double repeats = isSmall(id) ? 1.0 : 0.25;
        draw(id, sampleTriangle(7, 7, 7, 50, repeats));
        const std::vector<uint16_t> perspective = pixels();
        frame.fill(0);
        draw(counterpartOf(id), sampleTriangle(7, 7, 7, 50, repeats));
        const std::vector<uint16_t> affine = pixels();
        int32_t drawn = 0, same = 0;
        const int32_t size = isSmall(id) ? 16 : 128;
        for (size_t i = 0; i < affine.size(); ++i) {
            ASSERT_EQ(perspective[i] != 0, affine[i] != 0) << nameOf(id) << " covers other pixels at " << i;
            if (affine[i] == 0) continue;
            ++drawn;
            same += perspective[i] == affine[i];
            auto near = [size](int a, int b) { return (a - b + size + 1) % size <= 2; };
            EXPECT_TRUE(near(perspective[i] & 127, affine[i] & 127) && near((perspective[i] >> 7) & 127, (affine[i] >> 7) & 127))
                << nameOf(id) << " pixel " << i << std::hex << " " << perspective[i] << " " << affine[i];
        }
        EXPECT_GT(drawn, 1000);
        EXPECT_GT(same, drawn * 3 / 4) << nameOf(id);
    }
}

TEST_F(PerspFrame, ScalingTheThreeDepthsByOneFactorChangesNoPixel) {
    for (MemberId id : floatMembers()) {
        frame.fill(0), frame.fillDepth(0);
        draw(id, sampleTriangle(2, 9, 30));
        const std::vector<uint16_t> once = pixels();
        frame.fill(0), frame.fillDepth(0);
        draw(id, sampleTriangle(8, 36, 120));
        EXPECT_EQ(pixels(), once) << nameOf(id);
        EXPECT_GT(frame.countNot(0), 500) << nameOf(id);
    }
}

TEST_F(PerspFrame, OneRepeatCoversSixteenOrOneHundredTwentyEightTexels) {
    // u from 0 to 1 across a wide flat-topped span at equal depth: the last pixel's column is
    // just below the texture's width.
    const std::vector<host::VertexPlacement> v = {{.x = 60, .y = 0, .u = 1, .viewDepth = 3},
                                                  {.x = 0, .y = 0, .u = 0, .viewDepth = 3},
                                                  {.x = 0, .y = 40, .u = 0, .v = 1, .viewDepth = 3}};
    for (MemberId id : {MemberId::PerspUnlit, MemberId::Persp16Unlit}) {
        frame.fill(0);
        draw(id, v);
        const int32_t size = isSmall(id) ? 16 : 128;
        EXPECT_EQ(frame.pixel(0, 0) & 127, 0) << nameOf(id);
        EXPECT_GE(frame.pixel(56, 0) & 127, size * 9 / 10) << nameOf(id);
        EXPECT_LT(frame.pixel(56, 0) & 127, size) << nameOf(id);
    }
}

// At a pixel whose depth equals the stored one: the direct routines and the 16 × 16 loops reject
// it, the staging line's depth pass draws it and rewrites the depth.
TEST_F(PerspFrame, EqualDepthIsRejectedOrPassedAsEachMemberSays) {
    for (MemberId id : floatMembers()) {
        if (!kx::featuresOf(id).usesDepth()) continue;
        const bool passes = kx::featuresOf(id).depth == kx::Depth::PassGreaterOrEqual;
        EXPECT_EQ(passes, kx::featuresOf(id).span == kx::SpanFamily::PerspStaging) << nameOf(id);
        frame.fill(0);
        frame.fillDepth(50);
        draw(id, sampleTriangle(2, 9, 30, 50));
        EXPECT_EQ(frame.countNot(0) > 500, passes) << nameOf(id);
        frame.fillDepth(49);
        frame.fill(0);
        draw(id, sampleTriangle(2, 9, 30, 50));
        EXPECT_GT(frame.countNot(0), 500) << nameOf(id) << " draws over a farther depth";
        EXPECT_EQ(frame.depthAt(20, 25), 50) << nameOf(id);
    }
    EXPECT_EQ(kx::featuresOf(MemberId::Persp16UnlitDepth).depth, kx::Depth::PassGreater);
    EXPECT_EQ(kx::featuresOf(MemberId::Affine16UnlitDepth).depth, kx::Depth::PassGreaterOrEqual);
}

TEST_F(PerspFrame, TransparentTexelsLeavePixelAndDepthAlone) {
    for (MemberId id : floatMembers()) {
        for (auto& t : materialOf(id).texels) t = 0;
        frame.fill(0x1234);
        frame.fillDepth(3);
        draw(id, sampleTriangle(2, 9, 30));
        EXPECT_EQ(frame.countNot(0x1234), 0) << nameOf(id);
        EXPECT_EQ(frame.depthAt(20, 25), 3) << nameOf(id);
        EXPECT_TRUE(frame.guardsIntact()) << nameOf(id);
        large = host::makeTexturedMaterial(128, codeTexel, 0, 255);
        small = host::makeTexturedMaterial(16, codeTexel, RenderSmallTexture, 255);
    }
}

TEST_F(PerspFrame, SpansReachingTheLastColumnStayInsideTheRow) {
    for (int32_t offset = 0; offset < 4; ++offset) {
        kxtest::TestFrame edge{37, 20, 0, offset, 1};
        for (MemberId id : floatMembers()) {
            edge.fill(0), edge.fillDepth(0);
            auto polygon = host::makePolygon(&materialOf(id).record,
                                             {{.x = 37, .y = 0, .z = 9, .u = 2, .red = 31, .green = 31, .blue = 31, .viewDepth = 1},
                                              {.x = 0, .y = 0, .z = 9, .red = 31, .green = 31, .blue = 31, .viewDepth = 20},
                                              {.x = 37, .y = 20, .z = 9, .u = 2, .v = 3, .red = 31, .green = 31,
                                               .blue = 31, .viewDepth = 1}});
            kxtest::drawTriangle(kx::memberEntry(id), *polygon);
            EXPECT_TRUE(edge.guardsIntact()) << nameOf(id) << " offset " << offset;
            EXPECT_NE(edge.pixel(36, 1), 0) << nameOf(id) << " offset " << offset;
        }
    }
    frame.install();
}

// Light, opacity and fog are the affine counterpart's: on a solid texture, where sampling cannot
// differ, every staging-line member draws its counterpart's pixels, fog off, at its start and at
// the far distance (the strongest fog, light plus fog limited to 30).
TEST_F(PerspFrame, FogAndLightAreTheAffineCounterpartsAtTheFogLimits) {
    std::vector<std::vector<uint16_t>> unfogged(kx::kMemberCount);
    for (float depth : {5.0f, 10.0f, 55.0f, 100.0f}) {
        for (int fogOn = 0; fogOn < 2; ++fogOn) {
            std::unique_ptr<kxtest::FogScene> fog;
            if (fogOn) fog = std::make_unique<kxtest::FogScene>(20, 25, 31, 10.0f, 100.0f);
            for (MemberId id : floatMembers()) {
                if (kx::featuresOf(id).span != kx::SpanFamily::PerspStaging) continue;
                auto solid = kxtest::solidTexture(128, 0x7BDE, 0, 170);
                std::vector<host::VertexPlacement> v = sampleTriangle(depth, depth, depth);
                for (auto& corner : v) corner.red = 9, corner.green = 14, corner.blue = 6;
                v[1].red = 12, v[2].green = 7, v[0].blue = 20;
                auto polygon = host::makePolygon(&solid->record, v, 30, 12, 5);
                frame.fill(0x1234), frame.fillDepth(0);
                kxtest::drawTriangle(kx::memberEntry(id), *polygon);
                const std::vector<uint16_t> perspective = pixels();
                frame.fill(0x1234), frame.fillDepth(0);
                kxtest::drawTriangle(kx::memberEntry(counterpartOf(id)), *polygon);
                EXPECT_EQ(perspective, pixels()) << nameOf(id) << " depth " << depth << " fog " << fogOn;
                // Beyond the fog start, fog changes the picture.
                if (!fogOn) {
                    unfogged[int(id)] = perspective;
                } else if (depth > 10.0f && kx::featuresOf(id).fog != kx::Fog::None) {
                    EXPECT_NE(perspective, unfogged[int(id)]) << nameOf(id) << " depth " << depth;
                }
                EXPECT_GT(frame.countNot(0x1234), 500) << nameOf(id);
            }
        }
    }
}

// On a solid texture sampling cannot differ, so every member draws exactly its affine
// counterpart's pixels and depths: the same light, screen door, dither, depth stepping and fog,
// also below rows whose span is empty (thin slivers), which step z, light and the dither word too.
TEST(PerspectiveShading, OnASolidTextureEveryMemberDrawsItsCounterpartsPixelsAndDepths) {
    std::mt19937 rng(7424);
    for (MemberId id : floatMembers()) {
        int64_t drawn = 0;
        for (int trial = 0; trial < 40; ++trial) {
            const int32_t width = 40 + static_cast<int32_t>(rng() % 30);
            kxtest::TestFrame a{width, 40, 0x1234, trial & 3, 3}, b{width, 40, 0x1234, trial & 3, 3};
            std::unique_ptr<kxtest::FogScene> fog;
            if (trial & 1) fog = std::make_unique<kxtest::FogScene>(rng() & 31, rng() & 31, rng() & 31);
            auto solid = kxtest::solidTexture(isSmall(id) ? 16 : 128, static_cast<uint16_t>(rng() | 0x0841),
                                              isSmall(id) ? RenderSmallTexture : 0, static_cast<uint8_t>(rng()));
            std::vector<host::VertexPlacement> v = kxtest::randomTriangle(rng, width, 40);
            if (trial % 4 == 2) {  // a sliver: rows of zero width between its ends
                v[1].x = v[0].x + 0.7 * (v[2].x - v[0].x), v[1].y = v[0].y + 0.7 * (v[2].y - v[0].y) + 0.6;
            }
            auto polygon = host::makePolygon(&solid->record, v, rng() % 32, rng() % 32, rng() % 32);
            for (int order = 0; order < 2; ++order) {
                VertexRecord* p = polygon->vertices.data();
                VertexRecord* b1 = order ? &p[2] : &p[1];
                VertexRecord* c1 = order ? &p[1] : &p[2];
                a.install();
                kx::memberEntry(id)(polygon->record(), &p[0], b1, c1);
                b.install();
                kx::memberEntry(counterpartOf(id))(polygon->record(), &p[0], b1, c1);
            }
            ASSERT_EQ(a.frame, b.frame) << nameOf(id) << " trial " << trial;
            ASSERT_EQ(a.depth, b.depth) << nameOf(id) << " trial " << trial;
            drawn += a.countNot(0x1234);
        }
        EXPECT_GT(drawn, 2000) << nameOf(id);
    }
}

// ---- fast paths against the reference -----------------------------------------------------------

// Every member against its reference twin on random triangles under every host state:
// member_references_test.cpp.

// The eight-lane pixels of the 16 × 16 loops against the same members' pixel-by-pixel rule (the
// work of the small-texture members), on random register lines, textures with transparent texels,
// frames, depths, Gouraud levels beyond 0 .. 31 on both sides, opacities and dither rows, at every
// count 1 .. 40: the lanes' screen door, depth test, light rows and overlapped last group.
template <kx::MemberFeatures F>
void checkSmallPixels(std::mt19937& rng) {
    kxtest::TestFrame frame{64, 2};
    std::vector<uint16_t> texels(256);
    std::vector<uint32_t> line(48);
    for (int32_t count = 1; count <= 40; ++count) {
        for (int trial = 0; trial < 12; ++trial) {
            for (auto& t : texels) t = (rng() & 7) == 0 ? 0 : static_cast<uint16_t>(rng());
            for (auto& r : line) r = rng();
            kx::SpanState s{};
            s.texels = texels.data();
            s.opacity = rng() & 255;
            s.ditherRow = rng();
            s.z = kx::fromRaw(static_cast<int32_t>(rng()));
            s.zPixelStep = kx::fromRaw(static_cast<int32_t>(rng() % 0x40000) - 0x20000);
            s.lightRG = rng() & 0x2FFF2FFF, s.lightRGPixelStep = (rng() & 0x01FF01FF) - 0x00FF00FF * (trial & 1);
            if (trial % 3 == 2) s.lightRG = (rng() & 0xFFFF0000) | (0x7F00 + (rng() & 0xFF));  // green near 127.x
            s.lightFB = rng() & 0x2FFF, s.lightFBPixelStep = (rng() & 0x1FF) - 0xFF * (trial & 1);
            const int32_t first = static_cast<int32_t>(rng() % (64 - count + 1)), end = first + count;
            for (int32_t x = 0; x < 64; ++x) frame.pixelRef(x, 0) = static_cast<uint16_t>(rng());
            for (int32_t i = 0; i < 64; ++i) frame.depth[kxtest::kGuardWords + i] = static_cast<uint16_t>(rng());
            s.frameRow = reinterpret_cast<uint8_t*>(&frame.pixelRef(0, 0));
            s.depthRow = reinterpret_cast<uint8_t*>(&frame.depth[kxtest::kGuardWords]);
            const std::vector<uint16_t> frameBefore = frame.frame, depthBefore = frame.depth;

            const kx::PerspSmallPixels<F, kx::lanes::Portable> rule{
                s, line.data(), reinterpret_cast<uint16_t*>(s.frameRow) + first,
                F.usesDepth() ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr, {}};
            rule.pixels(count, kx::firstPixelDither(s, first));
            const std::vector<uint16_t> wantFrame = frame.frame, wantDepth = frame.depth;
            auto run = [&]<class L>(L) {
                frame.frame = frameBefore, frame.depth = depthBefore;
                kx::PerspSmallPixels<F, L>::draw(s, line.data(), first, end);
                ASSERT_EQ(frame.frame, wantFrame) << "count " << count << " trial " << trial;
                ASSERT_EQ(frame.depth, wantDepth) << "count " << count << " trial " << trial;
            };
            run(kx::lanes::Sse2{});
            run(kx::lanes::Portable{});
        }
    }
}

TEST(PerspectiveDifferential, EightLanePixelsOfTheSmallTextureLoopsFollowThePixelRule) {
    std::mt19937 rng(1616);
    checkSmallPixels<kx::featuresOf(MemberId::Persp16UnlitTranslucent)>(rng);
    checkSmallPixels<kx::featuresOf(MemberId::Persp16UnlitTranslucentDepth)>(rng);
    checkSmallPixels<kx::featuresOf(MemberId::Persp16Smooth)>(rng);
    checkSmallPixels<kx::featuresOf(MemberId::Persp16SmoothDepth)>(rng);
    checkSmallPixels<kx::featuresOf(MemberId::Persp16SmoothTranslucent)>(rng);
    checkSmallPixels<kx::featuresOf(MemberId::Persp16SmoothTranslucentDepth)>(rng);
}

// The register line and the pixels drawn from it: every count 0..40 at every register and step
// pattern, appended as two runs, against the portable lanes and against the pixel rule
// written out here, with guards past the span.
TEST(PerspectiveDifferential, RegisterLinesAndTheirPixelsFollowThePixelRuleAtEveryCount) {
    std::mt19937 rng(1312);
    std::vector<uint16_t> texels(128 * 128);
    for (auto& t : texels) t = (rng() & 3) == 0 ? 0 : static_cast<uint16_t>(rng() | 1);
    for (int32_t count = 0; count <= 40; ++count) {
        for (int trial = 0; trial < 40; ++trial) {
            const uint32_t reg = rng(), step = (trial & 1) ? rng() : (rng() & 0x03FF03FF) - 0x01FF01FF * (trial & 2);
            const kx::Fixed z = kx::fromRaw(static_cast<int32_t>(rng())), zStep = kx::fromRaw(static_cast<int32_t>(rng() % 0x40000) - 0x20000);
            const bool small = trial & 4;
            // Two runs of at most kLongestRun pixels each, the second from here on.
            const int32_t split = (trial & 8) ? count / 2 : std::min(count, kx::kLongestRun);
            const uint32_t reg2 = rng(), step2 = rng();
            std::vector<uint16_t> frame(48), depth(48), staged(48, 0xA5A5);
            for (auto& p : frame) p = static_cast<uint16_t>(rng());
            for (auto& d : depth) d = static_cast<uint16_t>(rng());
            // The rule, pixel by pixel.
            std::vector<uint16_t> wantFrame = frame, wantDepth = frame, wantPlain = frame, wantStaged = staged;
            wantDepth = depth;
            std::vector<uint32_t> wantRegisters;
            uint32_t r = reg;
            kx::Fixed zz = z;
            for (int32_t i = 0; i < count; ++i, zz += zStep) {
                if (i == split) r = reg2;
                wantRegisters.push_back(r);
                const uint16_t t = texels[small ? kx::perspTexelIndex16(r) : kx::perspTexelIndex128(r)];
                r += i < split ? step : step2;
                wantStaged[i] = t;
                if (t != 0) wantPlain[i] = t;
                if (t != 0 && kx::highBits(zz) > wantDepth[i]) wantFrame[i] = t, wantDepth[i] = kx::highBits(zz);
            }
            auto run = [&]<class L>(L) {
                std::vector<uint32_t> line(40 + kx::kLongestRun + 1, 0xDEADBEEF);
                kx::RegisterLine<L> registers{line.data()};
                registers.append(reg, step, split);
                registers.append(reg2, step2, count - split);
                EXPECT_EQ(registers.next, line.data() + count);
                EXPECT_EQ(std::vector<uint32_t>(line.begin(), line.begin() + count), wantRegisters) << "count " << count;
                EXPECT_EQ(line[count + kx::kLongestRun], 0xDEADBEEF) << "no more than a run's slack past the span";
                if constexpr (std::is_same_v<L, kx::lanes::Sse2>) {
                    // The same runs from registers and steps in the lanes, as the SSE2 walk hands them.
                    std::vector<uint32_t> lanes(40 + kx::kLongestRun + 1, 0xDEADBEEF);
                    kx::RegisterLine<L> fromLanes{lanes.data()};
                    auto splat = [](uint32_t x) { return _mm_set1_epi32(int32_t(x)); };
                    fromLanes.template run<kx::kLongestRun>(splat(reg), splat(step), split);
                    fromLanes.template run<kx::kLongestRun>(splat(reg2), splat(step2), count - split);
                    EXPECT_EQ(fromLanes.next, lanes.data() + count);
                    EXPECT_EQ(std::vector<uint32_t>(lanes.begin(), lanes.begin() + count), wantRegisters)
                        << "count " << count;
                    EXPECT_EQ(lanes[count + kx::kLongestRun], 0xDEADBEEF);
                }
                std::vector<uint16_t> f = frame, d = depth, plain = frame, s = staged;
                const uint16_t* t = texels.data();
                const uint32_t* r = line.data();
                auto draw = [&]<kx::TextureSize T>() {
                    kx::drawPerspRegisters<T, kx::Depth::PassGreater, L>(t, r, f.data(), d.data(), z, zStep, count);
                    kx::drawPerspRegisters<T, kx::Depth::None, L>(t, r, plain.data(), nullptr, z, zStep, count);
                    kx::fetchPerspRegisters<T, L>(t, r, s.data(), count);
                };
                if (small) draw.template operator()<kx::TextureSize::Texels16>();
                else draw.template operator()<kx::TextureSize::Texels128>();
                EXPECT_EQ(f, wantFrame) << "count " << count << " trial " << trial;
                EXPECT_EQ(d, wantDepth) << "count " << count << " trial " << trial;
                EXPECT_EQ(plain, wantPlain) << "count " << count << " trial " << trial;
                EXPECT_EQ(s, wantStaged) << "count " << count << " trial " << trial;
            };
            run(kx::lanes::Sse2{});
            run(kx::lanes::Portable{});
        }
    }
}

// Both processor forms of the direct members, whichever the table chose: the SSE2 form everywhere,
// the AVX2 form where the processor has AVX2, each against the reference twin on seeded triangles
// under every host state (the member references test sees only the chosen form).
TEST(PerspectiveDifferential, BothProcessorFormsOfTheDirectMembersDrawAsTheReference) {
    const bool avx2 = kx::hostSupportsAvx2();
    std::mt19937 rng(20270103);
    for (const MemberId id : {MemberId::PerspUnlit, MemberId::PerspUnlitDepth, MemberId::Persp16Unlit, MemberId::Persp16UnlitDepth}) {
        const int i = int(id);
        std::vector<std::pair<const char*, kx::TriangleRasterizer>> forms = {{"SSE2", kx::PerspDirectSse2Entries.entry[i]}};
        if (avx2) forms.push_back({"AVX2", kx::PerspDirectAvx2Entries.entry[i]});
        for (const auto& [form, entry] : forms) {
            const char* name = kx::Members[i].name.data();
            ASSERT_NE(entry, kx::memberReferenceEntry(id)) << name << " " << form;
            int64_t drawn = 0;
            for (int trial = 0; trial < 80; ++trial) {
                const int32_t offset = trial & 3, width = 37 + static_cast<int32_t>(rng() % 90);
                kxtest::TestFrame a{width, 40, 0, offset, 3}, b{width, 40, 0, offset, 3};
                kxtest::fillTwinFrames(rng, a, b);
                const std::vector<uint16_t> before = a.frame;
                const uint8_t mode = (kx::Members[i].features.usesDepth() && (rng() & 1)) ? RenderDepthBias : 0;
                auto material = kxtest::randomTexture(rng, isSmall(id) ? 16 : 128, mode, 255);
                auto polygon = host::makePolygon(&material->record, kxtest::randomTriangle(rng, width, 40));
                const kxtest::HostState& host = kxtest::kHostStates[trial % std::size(kxtest::kHostStates)];
                kxtest::drawTwins(entry, kx::memberReferenceEntry(id), *polygon, a, b, [&](auto draw) { kxtest::asHost(host, draw); });
                ASSERT_TRUE(a.frame == b.frame && a.depth == b.depth)
                    << name << " " << form << " trial " << trial << ": " << (a.frame == b.frame ? "depth" : "frame") << " differs";
                ASSERT_TRUE(a.guardsIntact()) << name << " " << form << " trial " << trial;
                drawn += kxtest::changedWords(before, a.frame);
            }
            EXPECT_GT(drawn, 3000) << name << " " << form << " drew next to nothing";
        }
    }
}

// ---- processor state ------------------------------------------------------------------------------

struct X87State {
    uint16_t control, status, tags;
};
X87State x87State() {
    uint32_t env[7];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    return {uint16_t(env[0]), uint16_t(env[1]), uint16_t(env[2])};
}

TEST_F(PerspFrame, EveryMemberLeavesTheX87StackEmptyAndTheControlWordsAsItFoundThem) {
    for (const kxtest::HostState& host : kxtest::kHostStates) {
        for (MemberId id : floatMembers()) {
            for (auto entryOf : {kx::memberEntry, kx::memberReferenceEntry}) {
                frame.fillDepth(0);
                auto polygon = host::makePolygon(&materialOf(id).record, sampleTriangle(2, 9, 30));
                X87State s{};
                kxtest::asHost(host, [&] {
                    kxtest::drawTriangle(entryOf(id), *polygon);
                    s = x87State();
                });
                EXPECT_EQ((s.status >> 11) & 7, 0) << nameOf(id) << ": stack top moved";
                // Every register tagged empty: nothing left on the stack and no MMX state.
                EXPECT_EQ(s.tags, 0xFFFF) << nameOf(id);
            }
        }
    }
}

// The pixels do not depend on the state the host left the units in: a host at single (24-bit) or
// extended (64-bit) precision, rounding toward zero, or with MXCSR flushing or rounding down, gets
// the pixels and depths of one in the state a Windows process starts in (53 bits, to nearest).
TEST_F(PerspFrame, EveryMemberDrawsTheSamePixelsWhateverStateTheHostRunsIn) {
    for (MemberId id : floatMembers()) {
        std::vector<uint16_t> first, firstDepth;
        for (const kxtest::HostState& host : kxtest::kHostStates) {
            frame.fill(0), frame.fillDepth(0);
            kxtest::asHost(host, [&] { draw(id, sampleTriangle(1.3f, 17.1f, 41.7f, 50, 7.3)); });
            if (first.empty()) {
                first = pixels(), firstDepth = frame.depth;
                EXPECT_GT(frame.countNot(0), 500) << nameOf(id);
                continue;
            }
            EXPECT_EQ(pixels(), first) << nameOf(id) << " at host word " << std::hex << host.control << " " << host.mxcsr;
            EXPECT_EQ(frame.depth, firstDepth) << nameOf(id) << " at host word " << std::hex << host.control;
        }
    }
}

// ---- accuracy -----------------------------------------------------------------------------------

// The bound of the method on the receding planes of bench/perspective_accuracy.h. Divisions give
// exact coordinates every 16 pixels (and at both ends of spans of at most 20), with linear steps
// between them; the curvature of the mapping over one segment and the rounding of the ends to
// 1/512 texel stay below a texel wherever a pixel step moves at most one texel (max1: 1 measured
// for 128 × 128, bound 2; 2-3 measured for 16 × 16, bound 3). Where the plane is minified, the gap between a span's whole-pixel width and its fractional
// edges moves the sample by up to about a pixel, whose footprint there is many texels: the max
// over all pixels is bounded only by the footprint (25 of 128 texels measured), so the test holds
// the mean: measured 0.25-0.4 texel for 128 × 128 textures and 0.05-0.07 for 16 × 16 (max 2-3),
// against about 38 and 4.7 for affine mapping of the same planes. The bounds leave room for other
// seeds but fail at once if the division or the stepping is lost.
//
// The precision: at 53 bits each operation errs by at most 2^-53 of its value. The coordinates a
// walk divides out stay below 2^24 units (1/512 texel) on these planes, so the whole chain of a
// segment end (about ten operations from the stored floats) moves it by less than 2^-25 unit,
// against the half unit of its rounding: a rounding turns only where a quotient lies that close to
// a half, as the single-precision stores of the steps already decide at 2^-24 of the value. The
// bounds are those of the stores and the conversions and do not change from 64 to 53 bits (the
// measures are the same to three decimals at both).
TEST(PerspectiveAccuracy, EveryMemberStaysWithinItsBoundOnRecedingPlanes) {
    accuracy::Bench bench;
    const auto usual = accuracy::Bench::planes(31, 1, accuracy::CoordinateRange::Usual);
    const auto negative = accuracy::Bench::planes(32, 1, accuracy::CoordinateRange::Negative);
    const auto large = accuracy::Bench::planes(33, 1, accuracy::CoordinateRange::Large);
    for (MemberId id : floatMembers()) {
        const bool small = isSmall(id);
        const double meanBound = small ? 0.12 : 0.6;
        for (const auto* planes : {&usual, &negative, &large}) {
            bool ok = false;
            const accuracy::Result r = bench.measure({nameOf(id), kx::memberEntry(id), small}, *planes, ok);
            ASSERT_TRUE(ok) << nameOf(id) << ": its shading could not be inverted";
            EXPECT_GT(r.pixels, 20000) << nameOf(id);
            EXPECT_EQ(r.undecoded, 0) << nameOf(id);
            EXPECT_LE(r.mean(), meanBound) << nameOf(id);
            EXPECT_LE(r.maxErrorMagnified, small ? 3 : 2) << nameOf(id);
        }
    }
    // The same planes mapped affinely are far off: the measure sees the difference.
    bool ok = false;
    const accuracy::Result affine = bench.measure({"AffineUnlit", kx::memberEntry(MemberId::AffineUnlit), false}, usual, ok);
    EXPECT_GT(affine.mean(), 5.0);
}

}  // namespace

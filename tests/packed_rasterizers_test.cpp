// The packed rasterizers: lane arithmetic of the five compositing stages, light, opacity and fog
// set-up, whole-group writes, and the SSE2 span loops against the portable reference (whole
// triangles against their references: member_references_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "rasterizers/affine_fog.h"
#include "rasterizers/packed_spans.h"
#include "tests/textured_test_support.h"

namespace {

using kx::Composite;
using kx::CompositeConstants;
using kx::compositeLane;

// Components are 5 bits wide and are not masked, so each must be 0 to 31. Bit 5 stays clear:
// rgb(31, 31, 31) is 0xFFDF. Black comes out as 0, which as a texel means transparent.
constexpr uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 6) | b); }
constexpr int R(uint16_t p) { return p >> 11; }
// Drops bit 5, the lowest bit of the 6-bit green field, so a fog word with half a green level
// reads as the whole level below it.
constexpr int G(uint16_t p) { return (p >> 6) & 31; }
constexpr int B(uint16_t p) { return p & 31; }

// The packed members' names, from the member table (names there are string literals).
const std::vector<const char*> kPackedMembers = [] {
    std::vector<const char*> names;
    for (kx::MemberId id : kx::familyMembers<kx::SpanFamily::Packed>()) names.push_back(kx::memberOf(id).name.data());
    return names;
}();

// ---- lane arithmetic -------------------------------------------------------------------------

TEST(PackedLanes, FlatMultiplyIsComponentTimesLevelOver32) {
    for (int level = 0; level < 32; ++level)
        for (int c = 0; c < 32; ++c) {
            CompositeConstants k;
            // A level is stored times 64, so the top level 31 becomes 1984. The result is cut, not
            // rounded: 31 at level 31 gives 961 / 32 = 30, so full light still costs one step.
            k.mulR = k.mulG = k.mulB = static_cast<uint16_t>(level * 64);
            // Bit 5 is never read; it keeps a black texel from being transparent.
            const uint16_t o = compositeLane<Composite::FlatMultiply>(k, rgb(c, c, c) | 0x20, 0x1234, 0, 0, 0, 0);
            const int expected = c * level / 32;
            ASSERT_EQ(o, rgb(expected, expected, expected)) << "component " << c << " level " << level;
        }
}

TEST(PackedLanes, BlendIsWeightedSumOver2048) {
    for (int opacity : {0, 1, 77, 128, 200, 254, 255})
        for (int s = 0; s < 32; ++s)
            for (int d = 0; d < 32; ++d) {
                // The two weights add up to 2047 while the sum is divided by 2048, so a blend
                // comes out slightly dark. At opacity 128 they are 1024 and 1023, and 31 over
                // black gives 31744 / 2048 = 15.
                const int a = opacity * 8;
                CompositeConstants k;
                k.texelWeight = static_cast<uint16_t>(a), k.frameWeight = static_cast<uint16_t>(2047 - a);
                // The s | 1 in blue keeps the texel from being 0 when s is 0, which would make it
                // transparent and skip the blend. Blue therefore has its own expected value, eb.
                const uint16_t o = compositeLane<Composite::Blend>(k, rgb(s, s, s | 1), rgb(d, d, d), 0, 0, 0, 0);
                const int e = (s * a + d * (2047 - a)) / 2048, eb = ((s | 1) * a + d * (2047 - a)) / 2048;
                ASSERT_EQ(o, rgb(e, e, eb)) << "opacity " << opacity << " s " << s << " d " << d;
            }
}

TEST(PackedLanes, OpacityLimits) {
    CompositeConstants k;
    // Opacity 255: a = 2040, a full texel over black comes out one step short.
    k.texelWeight = 2040, k.frameWeight = 7;
    // 31 × 2040 / 2048 is 30.9, cut to 30.
    EXPECT_EQ(compositeLane<Composite::Blend>(k, rgb(31, 31, 31), 0, 0, 0, 0, 0), rgb(30, 30, 30));
    // Opacity 0: every non-zero frame component drops by one.
    k.texelWeight = 0, k.frameWeight = 2047;
    // The texel has weight 0 but must not be 0 itself, or the frame would be kept unchanged. 20 ×
    // 2047 / 2048 is just under 20 and is cut to 19; in the same way 1 becomes 0.
    EXPECT_EQ(compositeLane<Composite::Blend>(k, rgb(31, 31, 31), rgb(20, 1, 0), 0, 0, 0, 0), rgb(19, 0, 0));
}

TEST(PackedLanes, TransparentTexelKeepsTheFrameInEveryStage) {
    CompositeConstants k;
    // Light, weights and fog are all set to values that would alter the pixel, so 0xBEEF survives
    // only if the stage really skips a zero texel.
    k.mulR = k.mulG = k.mulB = 1984, k.texelWeight = 2040, k.frameWeight = 7, k.fogWord = 0x0841, k.fogOn = true;
    k.fogRed = 31;
    EXPECT_EQ(compositeLane<Composite::FlatMultiply>(k, 0, 0xBEEF, 0, 0, 0, 0), 0xBEEF);
    EXPECT_EQ(compositeLane<Composite::Blend>(k, 0, 0xBEEF, 0, 0, 0, 0), 0xBEEF);
    EXPECT_EQ(compositeLane<Composite::FlatMultiplyBlend>(k, 0, 0xBEEF, 0, 0, 0, 0), 0xBEEF);
    EXPECT_EQ(compositeLane<Composite::GouraudMultiply>(k, 0, 0xBEEF, 1000, 1000, 1000, 1000), 0xBEEF);
    EXPECT_EQ(compositeLane<Composite::GouraudMultiplyBlend>(k, 0, 0xBEEF, 1000, 1000, 1000, 1000), 0xBEEF);
}

TEST(PackedLanes, Sse2RowMatchesReferenceOnRandomLanes) {
    std::mt19937 rng(7);
    // The stage arrives as a type, so C is a compile-time constant and can serve as a template
    // argument inside the generic lambda.
    auto run = [&](auto stage) {
        constexpr Composite C = decltype(stage)::value;
        for (int trial = 0; trial < 200; ++trial) {
            CompositeConstants k;
            // The remainder allows 0 to 1984, the range that levels 0 to 31 times 64 can reach.
            k.mulR = static_cast<uint16_t>(rng() % 1985), k.mulG = static_cast<uint16_t>(rng() % 1985),
            k.mulB = static_cast<uint16_t>(rng() % 1985);
            const uint16_t a = static_cast<uint16_t>((rng() & 255) * 8);
            // The lit blend takes its weights 16 times larger. The largest are 2040 × 16 = 32640
            // and 2047 × 16 = 32752, which still fit a signed 16-bit lane.
            k.texelWeight = C == Composite::GouraudMultiplyBlend ? static_cast<uint16_t>(a * 16) : a;
            k.frameWeight = C == Composite::GouraudMultiplyBlend ? static_cast<uint16_t>((2047 - a) * 16)
                                                                 : static_cast<uint16_t>(2047 - a);
            // The mask clears the top bit of each colour field, so red and blue fog stay at 15 or
            // less.
            k.fogWord = static_cast<uint16_t>(rng() & 0x7BEF);
            k.fogOn = rng() & 1;
            k.fogRed = static_cast<uint16_t>(rng() & 31), k.fogGreen = static_cast<uint16_t>(rng() & 31),
            k.fogBlue = static_cast<uint16_t>(rng() & 31);
            const int groups = 1 + static_cast<int>(rng() % 9);
            std::vector<uint16_t> staged(4 * groups), frameA(4 * groups), frameB;
            // About a quarter of the texels are forced to 0, so groups mix transparent and visible
            // lanes.
            for (auto& s : staged) s = (rng() & 3) == 0 ? 0 : static_cast<uint16_t>(rng());
            for (auto& d : frameA) d = static_cast<uint16_t>(rng());
            frameB = frameA;
            const uint32_t rg = rng(), fb = rng();
            // The cast to int32_t comes before the subtraction. The generator's values are
            // unsigned, so a small remainder minus 200 would otherwise wrap instead of giving a
            // negative step. Steps run from -200 to 199.
            const uint32_t rgStep = kx::packLanes(static_cast<int32_t>(rng() % 400) - 200, static_cast<int32_t>(rng() % 400) - 200);
            const uint32_t fbStep = kx::packLanes(static_cast<int32_t>(rng() % 400) - 200, static_cast<int32_t>(rng() % 400) - 200);
            const int32_t position = static_cast<int32_t>(rng() & 3);
            const auto sse2 = kx::gouraudLanes<C, kx::lanes::Sse2>(k, rg, fb, rgStep, fbStep, position);
            const auto portable = kx::gouraudLanes<C, kx::lanes::Portable>(k, rg, fb, rgStep, fbStep, position);
            // Both backends read the same staged texels and start from equal frames, each with
            // multiplier lanes made by its own gouraudLanes, so lane set-up and compositing are
            // compared together.
            kx::compositeRow<C, kx::lanes::Sse2>(k, {frameA.data(), staged.data(), groups, sse2});
            kx::compositeRow<C, kx::lanes::Portable>(k, {frameB.data(), staged.data(), groups, portable});
            ASSERT_EQ(frameA, frameB) << "stage " << static_cast<int>(C) << " trial " << trial;
        }
    };
    run(std::integral_constant<Composite, Composite::FlatMultiply>{});
    run(std::integral_constant<Composite, Composite::Blend>{});
    run(std::integral_constant<Composite, Composite::FlatMultiplyBlend>{});
    run(std::integral_constant<Composite, Composite::GouraudMultiply>{});
    run(std::integral_constant<Composite, Composite::GouraudMultiplyBlend>{});
}

// The multipliers of a row, lane by lane as the stages define them: lane k of group g of a row
// whose first pixel sits at lane `position` comes from value + k × step after stepping back
// `position` pixels, divided (multiply) or high-multiplied by A (multiply and blend), plus g
// group increments. Both backends against that model.
template <Composite C, class L>
void expectGouraudLanesFollowTheModel(std::mt19937& rng) {
    // Signed high multiply written out in plain integers: the product of two signed 16-bit values,
    // shifted down by 16, which rounds towards minus infinity. -1 times a positive weight
    // therefore gives -1, not 0.
    auto high = [](uint16_t a, uint16_t b) { return static_cast<uint16_t>((int32_t(int16_t(a)) * int16_t(b)) >> 16); };
    for (int trial = 0; trial < 500; ++trial) {
        CompositeConstants k;
        k.texelWeight = static_cast<uint16_t>((rng() & 255) * 8 * 16);
        // The first 20 trials start one lane at -1 to -20. There a division by 4 and a shift by 2
        // differ: -1 / 4 is 0, while -1 >> 2 is -1.
        const uint32_t rg = trial < 20 ? kx::packLanes(0x1F00, -1 - trial) : static_cast<uint32_t>(rng());
        const uint32_t fb = static_cast<uint32_t>(rng());
        const uint32_t rgStep = trial & 1 ? static_cast<uint32_t>(rng()) : kx::packLanes(-300 + int32_t(rng() % 600), -int32_t(rng() % 300));
        const uint32_t fbStep = kx::packLanes(int32_t(rng() % 600) - 300, int32_t(rng() % 600) - 300);
        const int32_t position = static_cast<int32_t>(rng() & 3);
        // The step back is done on the whole packed word, before the lanes are split. A borrow out
        // of the low lane then reaches the high lane, which separate 16-bit subtractions would
        // lose.
        const uint32_t rg0 = rg - static_cast<uint32_t>(position) * rgStep, fb0 = fb - static_cast<uint32_t>(position) * fbStep;
        // Order red, green, blue, fog, to match the lanes array below. In the second word blue is
        // the low half and fog the high half.
        const uint16_t value[4] = {kx::highLane(rg0), kx::lowLane(rg0), kx::lowLane(fb0), kx::highLane(fb0)};
        const uint16_t step[4] = {kx::highLane(rgStep), kx::lowLane(rgStep), kx::lowLane(fbStep), kx::highLane(fbStep)};
        const kx::GouraudRow<L> row = kx::gouraudLanes<C, L>(k, rg, fb, rgStep, fbStep, position);
        for (int32_t g = 0; g < 3; ++g) {
            const kx::MultiplierLanes<L> m = kx::advanceGroups(row, g);
            const typename L::Vec lanes[4] = {m.red, m.green, m.blue, m.fog};
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 8; ++i) {
                    // Eight lanes hold two groups of four pixels, so i & 3 is the pixel within its
                    // group and i / 4 says which group. The cast wraps the sum to 16 bits as a
                    // lane would.
                    const int16_t v = static_cast<int16_t>(value[c] + (i & 3) * step[c]);
                    const int16_t st = static_cast<int16_t>(step[c]);
                    uint16_t expected;
                    // In the multiply stage a group adds 4 pixels × step / 4, which is the step
                    // itself: 1000 with step 8 gives 250, then 258. In the blend stage a group
                    // adds 4 × 8 = 32 times the weighted step. A negative step gets 1 added after
                    // the high multiply, which had rounded it down: step -1 at weight 32640 gives
                    // -1 + 1 = 0.
                    if constexpr (C == Composite::GouraudMultiply)
                        expected = static_cast<uint16_t>(v / 4 + (g + i / 4) * st);
                    else
                        expected = static_cast<uint16_t>(high(static_cast<uint16_t>(v), k.texelWeight) * 8 +
                                                         (g + i / 4) * (int16_t(high(step[c], k.texelWeight)) + (st < 0)) * 32);
                    ASSERT_EQ(L::lane(lanes[c], i), expected)
                        << "stage " << int(C) << " trial " << trial << " group " << g << " channel " << c << " lane " << i;
                }
        }
    }
}

TEST(PackedLanes, GouraudMultipliersFollowTheModelOnBothBackends) {
    // One generator runs through all four calls, so each sees other values. Every call is held
    // against the model itself, so an error common to both backends would show as well.
    std::mt19937 rng(11);
    expectGouraudLanesFollowTheModel<Composite::GouraudMultiply, kx::lanes::Portable>(rng);
    expectGouraudLanesFollowTheModel<Composite::GouraudMultiply, kx::lanes::Sse2>(rng);
    expectGouraudLanesFollowTheModel<Composite::GouraudMultiplyBlend, kx::lanes::Portable>(rng);
    expectGouraudLanesFollowTheModel<Composite::GouraudMultiplyBlend, kx::lanes::Sse2>(rng);
}

// ---- set-up ----------------------------------------------------------------------------------

TEST(PackedSetup, FlatLevelsComeWithTheLowestBitOfRedAndGreenSet) {
    kxtest::TestFrame frame{8, 8};
    kx::SpanState s{};
    const uint8_t* table = kx::raster.LightTable;
    // Each channel has a table of 1024 bytes with 32 bytes for each level, so the pointer itself
    // encodes the level. Row 30 has to come back as 31, because its lowest bit is set.
    s.lightRowR = table + 32 * 30, s.lightRowG = table + 1024 + 32 * 30, s.lightRowB = table + 2048 + 32 * 7;
    const kx::FlatLevels m = kx::flatLevels(s);
    EXPECT_EQ(m.red, 31);
    EXPECT_EQ(m.green, 31);
    EXPECT_EQ(m.blue, 7);
}

struct PackedFrame : ::testing::Test {
    kxtest::TestFrame frame{32, 24, 0};
    std::unique_ptr<host::Polygon> polygon;
    std::unique_ptr<host::Material> material;

    // The material must be set before the call, since the polygon is built on its record. The new
    // polygon replaces the one from the draw before, and the face light is full unless given.
    void draw(const char* member, const std::vector<host::VertexPlacement>& v, double r = 31, double g = 31, double b = 31) {
        polygon = host::makePolygon(&material->record, v, r, g, b);
        kxtest::drawTriangle(kxtest::namedEntry(member), *polygon);
    }
};

TEST_F(PackedFrame, GouraudLanesStartFromTheForcedOddLevels) {
    material = kxtest::solidTexture(128, rgb(31, 31, 31));
    polygon = host::makePolygon(&material->record, {{.x = 2, .y = 2, .red = 10, .green = 20, .blue = 31},
                                                    {.x = 2, .y = 20, .red = 20, .green = 31, .blue = 10},
                                                    {.x = 20, .y = 20, .red = 31, .green = 10, .blue = 20}});
    using Family = kx::AffineFamily<kx::featuresOf(kx::MemberId::AffineSmooth), kx::lanes::Sse2>;
    kx::Channels<Family::kChannels> c{};
    // Loads each corner in turn into the same channels. Entries 2, 3 and 4 are red, green and blue
    // with 8 fraction bits: level 10 is forced odd to 11 and stored as 11 × 256 = 2816, while 31
    // is odd already and stays.
    for (int i = 0; i < 3; ++i) {
        Family::load(Family::State{}, polygon->record(), &polygon->vertices[i], c);
        const int expected[3][3] = {{11, 21, 31}, {21, 31, 11}, {31, 11, 21}};
        EXPECT_EQ(c[2], expected[i][0] * 256);
        EXPECT_EQ(c[3], expected[i][1] * 256);
        EXPECT_EQ(c[4], expected[i][2] * 256);
        EXPECT_EQ(c[5], 0) << "no fog lane without fog";
    }
}

TEST(PackedFog, FlatFogWordAtTheFarDistanceStaysWithinLevel30) {
    kxtest::TestFrame frame{8, 8};
    kxtest::FogScene fog(31, 31, 31);
    // At the far distance the fog factor is whole: fog = 30 − face level per component.
    const uint16_t word = kx::flatFogWord(100.0f, host::fixed(12), host::fixed(30), host::fixed(0));
    EXPECT_EQ(R(word), 18);
    // Green is read here as the full 6-bit field, so a stray half level in bit 5 would fail the
    // test as well. Face level 30 leaves 30 - 30 = 0.
    EXPECT_EQ((word >> 5) & 63, 0);
    EXPECT_EQ(B(word), 30);
    // Before the fog start, and with fog off, there is none.
    EXPECT_EQ(kx::flatFogWord(9.0f, 0, 0, 0), 0);
    // The distance stays at 100, where fog was strongest above, so the zero can only come from the
    // switch.
    kx::raster.fogOn = 0;
    EXPECT_EQ(kx::flatFogWord(100.0f, 0, 0, 0), 0);
}

TEST(PackedFog, FlatFogGrowsWithDistanceAndKeepsItsHalfGreenLevel) {
    kxtest::TestFrame frame{8, 8};
    kxtest::FogScene fog(20, 11, 4);
    // Half way: t = 0.5, f = 0.5: red 10, green 5.5 (bits 5-10 = 11), blue 2.
    const uint16_t word = kx::flatFogWord(55.0f, 0, 0, 0);
    // The green field counts half levels, so 5.5 is stored as 11. Cut to whole levels it would be
    // 10, and the word would differ from 0x5162.
    EXPECT_EQ(word, (10 << 11) | (11 << 5) | 2);
}

TEST(PackedFog, GouraudFogLaneLimits) {
    kxtest::TestFrame frame{8, 8};
    kxtest::FogScene fog(31, 31, 31);
    auto lane = [](float depth, double r, double g, double b) {
        VertexRecord v = host::makeVertex({.red = r, .green = g, .blue = b, .viewDepth = depth});
        return kx::vertexFogLane(&v);
    };
    // 0x1E00 is 30 × 256. The vertex light of 31 does not hold the fog down here, unlike in the
    // last case below, where the light sets the limit.
    EXPECT_EQ(lane(100.0f, 31, 31, 31), 0x1E00) << "a fog factor of exactly 0 gives level 30";
    EXPECT_EQ(lane(5.0f, 0, 0, 0), 0) << "before the fog start";
    EXPECT_EQ(lane(55.0f, 0, 0, 0), 15 * 256) << "half way: 30 × 0.5";
    // Half way the fog alone would be level 15, but the brightest light, red at 20, leaves only 30
    // - 20 = 10.
    EXPECT_EQ(lane(55.0f, 20, 3, 1), 10 * 256) << "limited by the brightest light";
}

TEST_F(PackedFrame, LitComponentPlusFogNeverPassesLevel30) {
    kxtest::FogScene fog(31, 31, 31);
    material = kxtest::solidTexture(128, rgb(31, 31, 31), 1);
    // At view depth 100 the fog is 30 minus the face level, and the light level is made odd before
    // it multiplies the texel. Level 16 gives 31 × 17 / 32 = 16 plus 14, so 30. Level 7 gives 6
    // plus 23, so 29, which is why red may be one short.
    for (double level : {0.0, 7.0, 16.0, 29.0, 30.0, 31.0}) {
        frame.fill(0);
        std::vector<host::VertexPlacement> v = {{.x = 1, .y = 1, .viewDepth = 100}, {.x = 1, .y = 9, .viewDepth = 100},
                                           {.x = 9, .y = 9, .viewDepth = 100}};
        draw("AffineFlat", v, level, level, level);
        const uint16_t p = frame.pixel(2, 6);
        EXPECT_LE(R(p), 30) << level;
        EXPECT_LE(G(p), 30) << level;
        EXPECT_LE(B(p), 30) << level;
        EXPECT_GE(R(p), 29) << level;
    }
}

// ---- span loops ------------------------------------------------------------------------------

TEST_F(PackedFrame, OnePixelSpanAtAnOddColumnChangesOnlyThatPixel) {
    material = kxtest::solidTexture(128, rgb(31, 31, 31), 0, 255);
    for (size_t member = 0; member < kPackedMembers.size(); ++member) {
        // Each pixel gets a value computed from its place, so the count below can work it out
        // again without a copy of the frame. The largest is 24171, so the cast cuts nothing off.
        // Only pixels are refilled: a depth member may find 9 left by an earlier one, and equal
        // depth passes.
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) frame.pixelRef(x, y) = static_cast<uint16_t>(x * 37 + y * 1001 + 1);
        const uint16_t before = frame.pixel(5, 10);
        // A one-row triangle whose only span is column 5 of row 10.
        draw(kPackedMembers[member], {{.x = 5, .y = 10, .z = 9}, {.x = 5, .y = 11, .z = 9}, {.x = 6, .y = 11, .z = 9}});
        int changed = 0;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                changed += frame.pixel(x, y) != static_cast<uint16_t>(x * 37 + y * 1001 + 1);
        EXPECT_NE(frame.pixel(5, 10), before) << kPackedMembers[member];
        // A group holds four pixels, so a span of one pixel shows whether the lanes beside it are
        // masked off at both ends.
        EXPECT_EQ(changed, 1) << kPackedMembers[member];
        EXPECT_TRUE(frame.guardsIntact());
    }
}

TEST_F(PackedFrame, EqualDepthPassesAndAllFailingSpansChangeNothing) {
    material = kxtest::solidTexture(128, rgb(31, 31, 31), 1, 255);
    for (const char* member : {"AffineFlatDepth", "AffineSmoothDepth", "AffineUnlitTranslucentDepth",
                               "AffineFlatTranslucentDepth", "AffineSmoothTranslucentDepth"}) {
        const std::vector<host::VertexPlacement> v = {{.x = 2, .y = 2, .z = 40, .red = 31, .green = 31, .blue = 31},
                                                 {.x = 2, .y = 20, .z = 40, .red = 31, .green = 31, .blue = 31},
                                                 {.x = 20, .y = 20, .z = 40, .red = 31, .green = 31, .blue = 31}};
        frame.fill(rgb(1, 2, 3));
        // A larger depth is nearer, so 41 hides the whole triangle at 40.
        frame.fillDepth(41);
        draw(member, v);
        EXPECT_EQ(frame.countNot(rgb(1, 2, 3)), 0) << member << ": every pixel fails";
        EXPECT_EQ(frame.depthAt(5, 10), 41);

        // The colours need no refill, because the first draw has just been shown to leave them all
        // alone.
        frame.fillDepth(40);
        draw(member, v);
        EXPECT_NE(frame.pixel(5, 10), rgb(1, 2, 3)) << member << ": equal depth passes";
        EXPECT_EQ(frame.depthAt(5, 10), 40);
        EXPECT_TRUE(frame.guardsIntact());
    }
}

TEST_F(PackedFrame, DepthIsWrittenOnlyUnderVisibleTexels) {
    // Over 32 pixels u covers all 128 texels, about 4 a pixel. Column 10 lands near texel 40,
    // which is transparent, and column 28 near texel 112, which is visible.
    material = host::makeTexturedMaterial(128, [](int32_t u, int32_t) -> uint16_t { return u < 64 ? 0 : 0x7BEF; });
    // Depth 0 lets the incoming 50 pass everywhere, so a depth left at 0 at column 10 is the work
    // of the texel and not of the depth test.
    frame.fillDepth(0);
    // u runs 0 .. 1 across the triangle: its left half is transparent.
    draw("AffineUnlitTranslucentDepth", {{.x = 0, .y = 0, .z = 50, .u = 0, .v = 0}, {.x = 0, .y = 16, .z = 50, .u = 0, .v = 1},
                                         {.x = 32, .y = 16, .z = 50, .u = 1, .v = 1}});
    EXPECT_EQ(frame.depthAt(10, 15), 0);
    EXPECT_EQ(frame.pixel(10, 15), 0);
    EXPECT_EQ(frame.depthAt(28, 15), 50);
    EXPECT_NE(frame.pixel(28, 15), 0);
}

// The one-pass rows against the staging-line rows over the portable lanes: every first column
// within two groups, every length up to 40, rows at every alignment, random coordinates, steps and
// light, fog on and off, and rows that reach the row's ends (which go back to the staging line).
// Depth members also get random stored depths (a few equal to the incoming ones) and a random
// depth and step, and their DepthBuffer rows must match too.
template <kx::MemberId Id>
void expectOnePassRowsMatchTheReference(std::mt19937& rng) {
    constexpr kx::MemberFeatures F = kx::featuresOf(Id);
    using Fast = kx::AffineSpans<kx::SpanFamily::Packed, F, kx::lanes::Sse2>;
    using Reference = kx::AffineSpans<kx::SpanFamily::Packed, F, kx::lanes::Portable>;
    // Without this check both sides could end up on the same kind of row, and the comparison would
    // prove nothing.
    static_assert(Fast::kOnePass && !Reference::kOnePass);
    constexpr kx::Composite C = Fast::C;
    int64_t changed = 0;
    for (int fog = 0; fog < 2; ++fog)
        for (int32_t offset = 0; offset < 4; ++offset) {
            // The two frames share size and offset, so a pixel sits in the same lane in both, and
            // one span state can serve both.
            kxtest::TestFrame a{56, 1, 0, offset, 3}, b{56, 1, 0, offset, 3};
            std::unique_ptr<kxtest::FogScene> fogScene;
            if (fog) fogScene = std::make_unique<kxtest::FogScene>(rng() & 31, rng() & 31, rng() & 31);
            auto material = kxtest::randomTexture(rng, 128, 1, static_cast<uint8_t>(rng()));
            for (int32_t first = 0; first < 8; ++first)
                for (int32_t end = first + 1; end <= std::min(first + 40, a.width); ++end) {
                    for (int32_t x = 0; x < a.width; ++x) a.pixelRef(x, 0) = b.pixelRef(x, 0) = static_cast<uint16_t>(rng());
                    kx::AffineState s{};
                    if constexpr (F.usesDepth()) {
                        s.z = kx::fromRaw(static_cast<int32_t>(rng()));
                        // Depths carry 16 fraction bits, so the step runs from -2 to just under +2
                        // whole units a pixel.
                        s.zPixelStep = kx::fromRaw(static_cast<int32_t>(rng() % 0x40000) - 0x20000);
                        for (int32_t x = 0; x < a.width; ++x) {
                            // Now and then exactly the depth the span brings to the pixel.
                            const uint32_t at = static_cast<uint32_t>(s.z.raw) +
                                                static_cast<uint32_t>(x - first) * static_cast<uint32_t>(s.zPixelStep.raw);
                            a.depthRef(x, 0) = b.depthRef(x, 0) =
                                static_cast<uint16_t>(rng() % 4 == 0 ? at >> 16 : rng());
                        }
                    }
                    const std::vector<uint16_t> before = a.frame;
                    s.texels = material->texels.data();
                    s.opacity = rng() & 255;
                    const uint8_t* table = kx::raster.LightTable;
                    s.lightRowR = table + 32 * (rng() % 31), s.lightRowG = table + 1024 + 32 * (rng() % 31);
                    s.lightRowB = table + 2048 + 32 * (rng() % 31);
                    s.uv = static_cast<uint32_t>(rng()) & kx::UVLaneMask;
                    s.uvPixelStep = static_cast<uint32_t>(rng()) & kx::UVLaneMask;
                    // Light starts below 31 × 256 and fog below 30 × 256. The steps further down
                    // reach up to one level a pixel, so over 40 pixels a lane can leave its range,
                    // and both versions must agree there too.
                    s.lightRG = kx::packLanes(int32_t(rng() % 0x1F00), int32_t(rng() % 0x1F00));
                    s.lightFB = kx::packLanes(fog ? int32_t(rng() % 0x1E00) : 0, int32_t(rng() % 0x1F00));
                    s.lightRGPixelStep = kx::packLanes(int32_t(rng() % 512) - 256, int32_t(rng() % 512) - 256);
                    s.lightFBPixelStep = kx::packLanes(fog ? int32_t(rng() % 512) - 256 : 0, int32_t(rng() % 512) - 256);
                    s.fogWord = fog ? (F.fog == kx::Fog::PerPolygon ? static_cast<uint16_t>(rng() & 0x39E7) : kx::fogColourWord()) : 0;
                    // The constants are computed from the state, so the light rows, opacity and
                    // fog word have to be filled in before this line.
                    s.composite = kx::compositeConstants<C>(s, s.fogWord);
                    // Both frames have the same width: only the row differs.
                    s.frameRow = a.rowTable[0];
                    s.depthRow = reinterpret_cast<uint8_t*>(&a.depthRef(0, 0));
                    Fast::drawRowInLanes(s, Fast::runLanes(s), first, end);
                    // Only the two row pointers change between the draws. Texture coordinates,
                    // light, depth and constants stay as they were, so the reference draws the
                    // very same span.
                    s.frameRow = b.rowTable[0];
                    s.depthRow = reinterpret_cast<uint8_t*>(&b.depthRef(0, 0));
                    Reference::drawSpan(s, first, end);
                    ASSERT_EQ(a.frame, b.frame) << kx::memberOf(Id).name << " fog " << fog << " offset " << offset
                                                << " first " << first << " end " << end;
                    ASSERT_EQ(a.depth, b.depth) << kx::memberOf(Id).name << " fog " << fog << " offset " << offset
                                                << " first " << first << " end " << end;
                    ASSERT_TRUE(a.guardsIntact());
                    // Counts the words that differ from the copy taken before the draw. Two
                    // versions that both drew nothing would match each other, and the total after
                    // the loops rules that out.
                    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != a.frame[i];
                }
        }
    EXPECT_GT(changed, 10000) << kx::memberOf(Id).name << " drew next to nothing";
}

TEST(PackedDifferential, OnePassRowsMatchTheStagingLineAtEveryAlignment) {
    // The same generator runs through all ten members, so adding or moving a call changes the
    // cases of those after it.
    std::mt19937 rng(31);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineFlat>(rng);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineSmooth>(rng);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineUnlitTranslucent>(rng);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineFlatTranslucent>(rng);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineSmoothTranslucent>(rng);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineFlatDepth>(rng);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineSmoothDepth>(rng);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineUnlitTranslucentDepth>(rng);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineFlatTranslucentDepth>(rng);
    expectOnePassRowsMatchTheReference<kx::MemberId::AffineSmoothTranslucentDepth>(rng);
}

// Rows whose aligned groups reach past the frame row (rows not 8-byte aligned, spans touching
// column 0 and the last column) touch nothing outside the row.
TEST(PackedRows, GroupsReachingPastTheRowTouchNothingOutsideIt) {
    for (int32_t offset = 0; offset < 4; ++offset)
        for (int32_t width : {5, 6, 7, 9}) {
            kxtest::TestFrame frame{width, 6, 0, offset, 1};
            auto material = kxtest::solidTexture(128, rgb(31, 31, 31), 0, 128);
            const double w = width, l = 31;
            // This triangle and the next one share the diagonal from (0, 0) to (width, 6) and fill
            // the frame together, so the spans touch column 0 and the last column.
            auto polygon = host::makePolygon(&material->record, {{.x = 0, .y = 0, .red = l, .green = l, .blue = l},
                                                                 {.x = 0, .y = 6, .red = l, .green = l, .blue = l},
                                                                 {.x = w, .y = 6, .red = l, .green = l, .blue = l}});
            auto second = host::makePolygon(&material->record, {{.x = 0, .y = 0, .red = l, .green = l, .blue = l},
                                                                {.x = w, .y = 6, .red = l, .green = l, .blue = l},
                                                                {.x = w, .y = 0, .red = l, .green = l, .blue = l}});
            // The members draw one after another into the same frame without clearing it. The
            // guards and the pixel count below therefore speak for all of them together, not for a
            // single one.
            for (const char* member : kPackedMembers) {
                kxtest::drawTriangle(kxtest::namedEntry(member), *polygon);
                kxtest::drawTriangle(kxtest::namedEntry(member), *second);
            }
            EXPECT_TRUE(frame.guardsIntact()) << "offset " << offset << " width " << width;
            // At width 5 all 30 pixels must be non-zero, so no row end is skipped in keeping clear
            // of the guards.
            EXPECT_EQ(frame.countNot(0), width * 6) << "the two triangles cover the frame";
        }
}

}  // namespace

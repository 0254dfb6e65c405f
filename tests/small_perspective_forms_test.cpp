// The two processor forms of the ten 16 × 16 perspective members with span loops of their own:
// both against the reference twin on whole triangles (the SSE2 form everywhere, the AVX2 form
// where the processor has it), the sixteen-lane pixels against the pixel rule at every count, and
// the lane walk of the SSE2 doubles against the scalar walk, its fallback included.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "entry/cpu_features.h"
#include "perspective/small_forms.h"
#include "perspective/small_walk.h"
#include "tests/textured_test_support.h"

namespace {

using kx::MemberId;

std::vector<int> smallLoopMembers() {
    std::vector<int> out;
    for (int i = 0; i < kx::kMemberCount; ++i)
        if (kx::Members[i].features.span == kx::SpanFamily::PerspSmall) out.push_back(i);
    return out;
}

// Seeded triangles up to 300 pixels wide at every row alignment, under light that varies fast
// (vertex levels 0 .. 31.99, face light at random) or slowly (one level ± 1.5, which keeps the
// Gouraud rows of most groups within two adjacent rows), random opacity, the depth bias on and
// off, texture coordinates up to 40 repeats across and camera depths 1 .. 120.
TEST(SmallPerspectiveForms, BothFormsOfEveryMemberDrawAsTheReference) {
    const std::vector<int> members = smallLoopMembers();
    ASSERT_EQ(members.size(), 10u);
    const bool avx2 = kx::ChosenRowLanes == kx::RowLanes::Avx2;
    std::mt19937 rng(16160103);
    for (int i : members) {
        const kx::MemberFeatures f = kx::Members[i].features;
        const MemberId id = MemberId(i);
        const char* name = kx::Members[i].name.data();
        std::vector<std::pair<const char*, kx::TriangleRasterizer>> forms = {
            {"SSE2", kx::PerspSmallSse2Entries.entry[i]}};
        if (avx2) forms.push_back({"AVX2", kx::PerspSmallAvx2Entries.entry[i]});
        EXPECT_EQ(kx::memberEntry(id), kx::PerspSmallEntries.entry[i]) << name;
        for (const auto& [form, entry] : forms) {
            ASSERT_NE(entry, nullptr) << name << " " << form;
            ASSERT_NE(entry, kx::memberReferenceEntry(id)) << name << " " << form;
            int64_t drawn = 0;
            for (int trial = 0; trial < 48; ++trial) {
                const int32_t offset = trial & 3, width = 40 + static_cast<int32_t>(rng() % 260);
                kxtest::TestFrame a{width, 40, 0, offset, 3}, b{width, 40, 0, offset, 3};
                kxtest::fillTwinFrames(rng, a, b);
                const std::vector<uint16_t> before = a.frame;
                const uint8_t mode = RenderSmallTexture | ((f.usesDepth() && (rng() & 1)) ? RenderDepthBias : 0);
                const uint8_t opacity = f.translucent ? static_cast<uint8_t>(rng()) : 255;
                auto material = kxtest::randomTexture(rng, 16, mode, opacity);
                auto vertices = kxtest::randomTriangle(rng, width, 40);
                const bool slow = trial & 1;
                const double level = 1.5 + (rng() % 2900) / 100.0;
                for (auto& v : vertices) {
                    if (slow)
                        v.red = level + (rng() % 300) / 100.0 - 1.5, v.green = level - (rng() % 150) / 100.0,
                        v.blue = level + (rng() % 150) / 100.0;
                    if (trial & 2) v.u *= 7, v.v *= 13;
                }
                auto polygon = host::makePolygon(&material->record, vertices, rng() % 3200 / 100.0,
                                                 rng() % 3200 / 100.0, rng() % 3200 / 100.0);
                kxtest::drawTwins(entry, kx::memberReferenceEntry(id), *polygon, a, b);
                ASSERT_TRUE(a.frame == b.frame && a.depth == b.depth)
                    << name << " " << form << " trial " << trial << ": " << (a.frame == b.frame ? "depth" : "frame")
                    << " differs";
                ASSERT_TRUE(a.guardsIntact()) << name << " " << form << " trial " << trial;
                drawn += kxtest::changedWords(before, a.frame);
            }
            EXPECT_GT(drawn, 4000) << name << " " << form << " drew next to nothing";
        }
    }
}

// The sixteen-lane pixels of one row against the pixel rule (PerspSmallPixels::pixels, the work
// of the small-texture members) at every count 1 .. 56, on random register lines, textures with
// transparent texels, frames, depths, opacities and dither rows, a LightTable of random entries,
// and Gouraud levels beyond 0 .. 31 on both sides, near one row (two adjacent rows per group) or
// spread: the gather of each texel, the lanes' order, screen door, depth rule, light rows and
// entries, and the overlapped last group. Nothing outside the span changes.
template <kx::MemberFeatures F>
void expectSixteenLanesFollowThePixelRule(std::mt19937& rng, kx::SmallPixelsDraw draw) {
    kxtest::TestFrame frame{80, 2};
    std::vector<uint8_t> table(3072);
    for (auto& e : table) e = static_cast<uint8_t>(rng() & 31);
    kx::raster.LightTable = table.data();
    std::vector<uint16_t> texels(256);
    std::vector<uint32_t> line(80);
    int64_t changed = 0;
    for (int32_t count = 1; count <= 56; ++count) {
        for (int trial = 0; trial < 16; ++trial) {
            for (auto& t : texels) t = (rng() & 7) == 0 ? 0 : static_cast<uint16_t>(rng());
            for (auto& r : line) r = rng();
            kx::SpanState s{};
            s.texels = texels.data();
            s.opacity = rng() & 255;
            s.ditherRow = rng();
            s.z = kx::fromRaw(static_cast<int32_t>(rng()));
            s.zPixelStep = kx::fromRaw(static_cast<int32_t>(rng() % 0x40000) - 0x20000);
            s.lightRowR = table.data() + 32 * (rng() % 32), s.lightRowG = table.data() + 1024 + 32 * (rng() % 32);
            s.lightRowB = table.data() + 2048 + 32 * (rng() % 32);
            if (trial % 4 < 2) {  // near one level: the shuffled rows
                s.lightRG = (rng() % 0x2000 + 0x100) << 16 | (rng() % 0x1F00),
                s.lightRGPixelStep = (rng() & 0x0007000F) - 0x00030007;
                s.lightFB = rng() % 0x1F00, s.lightFBPixelStep = (rng() & 0xF) - 7;
            } else {  // spread, beyond the table on both sides
                s.lightRG = rng() & 0x2FFF2FFF, s.lightRGPixelStep = (rng() & 0x01FF01FF) - 0x00FF00FF * (trial & 1);
                s.lightFB = rng() & 0x2FFF, s.lightFBPixelStep = (rng() & 0x1FF) - 0xFF * (trial & 1);
            }
            if (trial % 4 == 3) s.lightRG = (rng() & 0xFFFF0000) | (0x7F00 + (rng() & 0xFF));  // green near 127.x
            const int32_t first = static_cast<int32_t>(rng() % (80 - count + 1)), end = first + count;
            for (int32_t x = 0; x < 80; ++x) frame.pixelRef(x, 0) = static_cast<uint16_t>(rng());
            for (int32_t x = 0; x < 80; ++x) frame.depth[kxtest::kGuardWords + x] = static_cast<uint16_t>(rng());
            s.frameRow = reinterpret_cast<uint8_t*>(&frame.pixelRef(0, 0));
            s.depthRow = reinterpret_cast<uint8_t*>(&frame.depth[kxtest::kGuardWords]);
            const std::vector<uint16_t> frameBefore = frame.frame, depthBefore = frame.depth;

            const kx::PerspSmallPixels<F, kx::lanes::Portable> rule{
                s,
                line.data(),
                reinterpret_cast<uint16_t*>(s.frameRow) + first,
                F.usesDepth() ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr,
                {}};
            rule.pixels(count, kx::firstPixelDither(s, first));
            const std::vector<uint16_t> wantFrame = frame.frame, wantDepth = frame.depth;
            changed += kxtest::changedWords(frameBefore, wantFrame);

            frame.frame = frameBefore, frame.depth = depthBefore;
            draw(s, line.data(), first, end);
            ASSERT_EQ(frame.frame, wantFrame) << "count " << count << " trial " << trial;
            ASSERT_EQ(frame.depth, wantDepth) << "count " << count << " trial " << trial;
        }
    }
    EXPECT_GT(changed, 5000);
}

TEST(SmallPerspectiveForms, SixteenLanePixelsFollowThePixelRuleAtEveryCount) {
    if (!kx::hostSupportsAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(1616);
    auto check = [&]<MemberId Id>(std::integral_constant<MemberId, Id>) {
        constexpr kx::MemberFeatures F = kx::featuresOf(Id);
        SCOPED_TRACE(kx::memberOf(Id).name.data());
        expectSixteenLanesFollowThePixelRule<F>(rng, kx::PerspSmallAvx2Pixels.draw[int(Id)]);
    };
    check(std::integral_constant<MemberId, MemberId::Persp16UnlitTranslucent>{});
    check(std::integral_constant<MemberId, MemberId::Persp16UnlitTranslucentDepth>{});
    check(std::integral_constant<MemberId, MemberId::Persp16Flat>{});
    check(std::integral_constant<MemberId, MemberId::Persp16FlatDepth>{});
    check(std::integral_constant<MemberId, MemberId::Persp16FlatTranslucentDepth>{});
    check(std::integral_constant<MemberId, MemberId::Persp16Smooth>{});
    check(std::integral_constant<MemberId, MemberId::Persp16SmoothDepth>{});
    check(std::integral_constant<MemberId, MemberId::Persp16SmoothTranslucent>{});
    check(std::integral_constant<MemberId, MemberId::Persp16SmoothTranslucentDepth>{});
}

// ---- the lane walk -------------------------------------------------------------------------

// The registers the scalar walk writes for a row, on the unit U.
template <class U>
std::vector<uint32_t> scalarWalk(const kx::RowValues<double>& r, int32_t width) {
    std::vector<uint32_t> line(width + kx::kLongestRun);
    kx::RegisterLine<kx::lanes::Portable> registers{line.data()};
    if constexpr (std::is_same_v<U, kx::X87Unit>) {
        kx::PerspRow row{r.leftQ, r.leftUQ, r.leftVQ, r.rightQ, r.rightUQ, r.rightVQ};
        kx::walkPerspectiveSmall<U>(row, width,
                                    [&](uint32_t reg, uint32_t step, int32_t n) { registers.append(reg, step, n); });
    } else {
        kx::walkPerspectiveSmall<U>(r, width,
                                    [&](uint32_t reg, uint32_t step, int32_t n) { registers.append(reg, step, n); });
    }
    line.resize(width);
    return line;
}

// Rows of every width 1 .. 80 (and a few wide ones), from floats as the row loop hands them:
// ordinary rows, receding rows, coordinates of either sign and of thousands of repeats, and rows
// whose quotients have no 32-bit integer, which the lanes hand to the scalar walk.
TEST(SmallPerspectiveForms, LaneWalkWritesTheScalarWalksRegisters) {
    const kx::x87::DrawPrecision precision;
    std::mt19937 rng(4096);
    enum Kind { Ordinary, Receding, ManyRepeats, BeyondTheIntegers, Count };
    int fellBack[Count] = {};
    for (int kind = 0; kind < Count; ++kind) {
        std::uniform_real_distribution<float> q(0.05f, 40.0f), uv(-3000.0f, 3000.0f);
        for (int trial = 0; trial < 400; ++trial) {
            const int32_t width = trial < 320 ? 1 + trial % 80 : 80 + static_cast<int32_t>(rng() % 1200);
            kx::RowValues<double> r;
            r.leftQ = q(rng), r.rightQ = kind == Receding ? r.leftQ * (1 + (rng() % 200) / 10.0f) : q(rng);
            const float scale = kind == ManyRepeats ? 400.0f : kind == BeyondTheIntegers ? 1.5e7f : 1.0f;
            r.leftUQ = float(uv(rng) * scale * r.leftQ), r.leftVQ = float(uv(rng) * scale * r.leftQ);
            r.rightUQ = float(uv(rng) * scale * r.rightQ), r.rightVQ = float(uv(rng) * scale * r.rightQ);
            if (kind == BeyondTheIntegers && (trial & 1)) r.leftVQ = float(r.leftVQ * 1e-9);  // one lane only
            std::vector<uint32_t> lanes(width + kx::kLongestRun);
            const bool inLanes = kx::walkSmallLanes(r, width, lanes.data());
            fellBack[kind] += !inLanes;
            kx::walkSmallRow(r, width, lanes.data());
            lanes.resize(width);
            const std::vector<uint32_t> sse2 = scalarWalk<kx::Sse2Unit>(r, width);
            ASSERT_EQ(lanes, sse2) << "kind " << kind << " width " << width << " trial " << trial;
            ASSERT_EQ(sse2, scalarWalk<kx::X87Unit>(r, width)) << "kind " << kind << " width " << width;
        }
    }
    EXPECT_EQ(fellBack[Ordinary] + fellBack[Receding] + fellBack[ManyRepeats], 0);
    EXPECT_GT(fellBack[BeyondTheIntegers], 300);
}

}  // namespace

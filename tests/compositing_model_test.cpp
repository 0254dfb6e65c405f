// Expectations computed apart from the code under test, for the stages that the fast paths and
// their reference twins share (a differential test cannot see a fault there): each of the five
// compositing stages against a per-pixel model written from the stage formulas, fog and light at
// their limits included, and the depth pass of the perspective staging line, tail included,
// against a per-pixel model of its rule.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "perspective/line_depth.h"
#include "rasterizers/packed_compositing.h"

namespace {

using kx::Composite;
using kx::CompositeConstants;

int R(uint16_t w) { return w >> 11; }
int G(uint16_t w) { return (w >> 6) & 31; }
int B(uint16_t w) { return w & 31; }
uint16_t low(int64_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
// Bits 16-31 of the signed product of two 16-bit lanes.
uint16_t high(int32_t a, int32_t b) {
    return static_cast<uint16_t>((int32_t(int16_t(a)) * int32_t(int16_t(b))) >> 16);
}

// One pixel of a stage, from the formulas: staged texel s over frame pixel d; for the flat
// stages MR, MG, MB are the multiplier levels (0..31), a the opacity × 8; for the Gouraud stages
// mR, mG, mB, mF the multipliers of the lanes.
struct Inputs {
    uint16_t s, d;
    int MR, MG, MB;  // flat levels
    int a;           // opacity × 8
    uint16_t fogWord;
    bool fogOn;
    int fogR, fogG, fogB;
    int16_t mR, mG, mB, mF;
};

uint16_t model(Composite c, const Inputs& in) {
    if (in.s == 0) return in.d;
    const int b = 2047 - in.a;
    switch (c) {
    case Composite::FlatMultiply: {
        const int o = (low(R(in.s) * in.MR * 64) & 0xF800) + ((low(G(in.s) * in.MG * 64) & 0xF800) >> 5) +
                      (low(B(in.s) * in.MB * 64) >> 11);
        return low(o + in.fogWord);
    }
    case Composite::Blend: {
        const int r = (R(in.s) * in.a + R(in.d) * b) / 2048, g = (G(in.s) * in.a + G(in.d) * b) / 2048,
                  bl = (B(in.s) * in.a + B(in.d) * b) / 2048;
        return low(r << 11 | g << 6 | bl);
    }
    case Composite::FlatMultiplyBlend: {
        const int mr = (in.MR * in.a) >> 5, mg = (in.MG * in.a) >> 5, mb = (in.MB * in.a) >> 5;
        const uint16_t sr = low(R(in.s) * mr + R(in.d) * b), sg = low(G(in.s) * mg + G(in.d) * b),
                       sb = low(B(in.s) * mb + B(in.d) * b);
        return low((sr & 0xF800) + ((sg & 0xF800) >> 5) + (sb >> 11) + in.fogWord);
    }
    case Composite::GouraudMultiply: {
        int o = (low(R(in.s) * in.mR) & 0xF800) + ((low(G(in.s) * in.mG) & 0xF800) >> 5) + (low(B(in.s) * in.mB) >> 11);
        if (in.fogOn)
            o += (low(in.fogR * in.mF) & 0xF800) + ((low(in.fogG * in.mF) & 0xF800) >> 5) + (low(in.fogB * in.mF) >> 11);
        return low(o);
    }
    case Composite::GouraudMultiplyBlend: {
        const int bw = b * 16;
        auto sum = [&](int sc, int dc, int16_t m, int fog) {
            int v = high(sc * 1024, m) + high(dc * 1024, bw);
            if (in.fogOn) v += high(fog * 1024, in.mF);
            return low(v) & 0x3E00;
        };
        return low((sum(R(in.s), R(in.d), in.mR, in.fogR) << 2) | (sum(G(in.s), G(in.d), in.mG, in.fogG) >> 3) |
                   (sum(B(in.s), B(in.d), in.mB, in.fogB) >> 9));
    }
    }
    return 0;
}

// The stage's constants as its span routine makes them (Blend: a and 2047 - a; FlatMultiply:
// levels × 64; FlatMultiplyBlend: (level × a) >> 5 and 2047 - a; GouraudMultiplyBlend: a × 16 and
// (2047 - a) × 16).
CompositeConstants constantsOf(Composite c, const Inputs& in) {
    CompositeConstants k;
    const uint16_t a = static_cast<uint16_t>(in.a), b = static_cast<uint16_t>(2047 - in.a);
    if (c == Composite::FlatMultiply) {
        k.mulR = static_cast<uint16_t>(in.MR * 64), k.mulG = static_cast<uint16_t>(in.MG * 64),
        k.mulB = static_cast<uint16_t>(in.MB * 64);
    } else if (c == Composite::FlatMultiplyBlend) {
        k.mulR = static_cast<uint16_t>((in.MR * a) >> 5), k.mulG = static_cast<uint16_t>((in.MG * a) >> 5),
        k.mulB = static_cast<uint16_t>((in.MB * a) >> 5);
        k.frameWeight = b;
    } else if (c == Composite::Blend) {
        k.texelWeight = a, k.frameWeight = b;
    } else if (c == Composite::GouraudMultiplyBlend) {
        k.texelWeight = static_cast<uint16_t>(a * 16), k.frameWeight = static_cast<uint16_t>(b * 16);
    }
    k.fogWord = in.fogWord;
    k.fogOn = in.fogOn;
    k.fogRed = static_cast<uint16_t>(in.fogR), k.fogGreen = static_cast<uint16_t>(in.fogG),
    k.fogBlue = static_cast<uint16_t>(in.fogB);
    return k;
}

template <Composite C>
uint16_t stage(const Inputs& in) {
    return kx::compositeLane<C>(constantsOf(C, in), in.s, in.d, in.mR, in.mG, in.mB, in.mF);
}

uint16_t run(Composite c, const Inputs& in) {
    switch (c) {
    case Composite::FlatMultiply: return stage<Composite::FlatMultiply>(in);
    case Composite::Blend: return stage<Composite::Blend>(in);
    case Composite::FlatMultiplyBlend: return stage<Composite::FlatMultiplyBlend>(in);
    case Composite::GouraudMultiply: return stage<Composite::GouraudMultiply>(in);
    case Composite::GouraudMultiplyBlend: return stage<Composite::GouraudMultiplyBlend>(in);
    }
    return 0;
}

const char* nameOf(Composite c) {
    const char* names[] = {"FlatMultiply", "Blend", "FlatMultiplyBlend", "GouraudMultiply", "GouraudMultiplyBlend"};
    return names[static_cast<int>(c)];
}

// Multipliers as the Gouraud stages derive them from 8.8 lanes of level 0..31: lane / 4
// (multiply), (high multiply of lane and a × 16) × 8 (multiply and blend).
int16_t gouraudMultiplier(Composite c, int lane88, int a) {
    if (c == Composite::GouraudMultiply) return static_cast<int16_t>(lane88 / 4);
    return static_cast<int16_t>(high(lane88, a * 16) * 8);
}

Inputs randomInputs(Composite c, std::mt19937& rng) {
    Inputs in{};
    auto pick = [&](std::initializer_list<int> limits, int range) {
        return (rng() & 3) == 0 ? *(limits.begin() + rng() % limits.size()) : int(rng() % range);
    };
    in.s = (rng() & 7) == 0 ? 0 : static_cast<uint16_t>(rng());
    in.d = static_cast<uint16_t>(rng());
    in.a = 8 * pick({0, 1, 254, 255}, 256);
    // Light and fog within the setup's limit (light + fog <= 30), light and fog at their ends
    // included.
    const int light[3] = {pick({0, 1, 30, 31}, 32), pick({0, 1, 30, 31}, 32), pick({0, 1, 30, 31}, 32)};
    in.MR = light[0] | 1, in.MG = light[1] | 1, in.MB = light[2];
    const int fogLevel = pick({0, 30}, 31);
    in.fogOn = rng() & 1;
    in.fogR = pick({0, 31}, 32), in.fogG = pick({0, 31}, 32), in.fogB = pick({0, 31}, 32);
    const int fr = std::max(0, std::min(fogLevel, 30 - in.MR)), fg = std::max(0, std::min(fogLevel, 30 - in.MG)),
              fb = std::max(0, std::min(fogLevel, 30 - in.MB));
    in.fogWord = in.fogOn ? static_cast<uint16_t>(fr << 11 | fg << 6 | fb) : 0;
    const int lanes[3] = {(light[0] | 1) * 256, (light[1] | 1) * 256, (light[2] | 1) * 256};
    in.mR = gouraudMultiplier(c, lanes[0], in.a);
    in.mG = gouraudMultiplier(c, lanes[1], in.a);
    in.mB = gouraudMultiplier(c, lanes[2], in.a);
    in.mF = gouraudMultiplier(c, pick({0, 0x1E00}, 0x1E01), in.a);
    return in;
}

TEST(CompositingModel, EveryStageFollowsItsFormulaOnRandomPixels) {
    std::mt19937 rng(2027);
    for (Composite c : {Composite::FlatMultiply, Composite::Blend, Composite::FlatMultiplyBlend,
                        Composite::GouraudMultiply, Composite::GouraudMultiplyBlend}) {
        for (int trial = 0; trial < 20000; ++trial) {
            const Inputs in = randomInputs(c, rng);
            ASSERT_EQ(run(c, in), model(c, in))
                << nameOf(c) << ": s " << in.s << " d " << in.d << " a " << in.a << " levels " << in.MR << " "
                << in.MG << " " << in.MB << " fog " << in.fogOn << " (" << in.fogR << " " << in.fogG << " "
                << in.fogB << ") word " << in.fogWord << " m " << in.mR << " " << in.mG << " " << in.mB << " "
                << in.mF;
        }
    }
}

// Hand-worked pixels at the limits, from the formulas alone.
TEST(CompositingModel, HandWorkedPixelsAtTheLimits) {
    Inputs in{};
    // Full fog of the Gouraud multiply and blend: fog lane 30.0 (0x1E00) at opacity 255, a black
    // texel (bit 5 only) over a black frame, fog colour (31, 31, 31). A = 2040 × 16 = 32640;
    // MF = hi(0x1E00 × 32640) × 8 = 3825 × 8 = 30600; fog term = hi(31 744 × 30 600) = 14 822;
    // 14 822 AND 0x3E00 = 0x3800: each component 28.
    in.s = 0x0020, in.d = 0, in.a = 2040, in.fogOn = true, in.fogR = in.fogG = in.fogB = 31;
    in.mF = gouraudMultiplier(Composite::GouraudMultiplyBlend, 0x1E00, in.a);
    EXPECT_EQ(in.mF, 30600);
    EXPECT_EQ(stage<Composite::GouraudMultiplyBlend>(in), (28 << 11) | (28 << 6) | 28);
    // The same fog without blending: mF = 0x1E00 / 4 = 1920; 31 × 1920 = 59 520, bits 11-15 = 29.
    in.mF = gouraudMultiplier(Composite::GouraudMultiply, 0x1E00, 0);
    EXPECT_EQ(stage<Composite::GouraudMultiply>(in), (29 << 11) | (29 << 6) | 29);
    // Light 31 (lane 0x1F00, multiplier 1984) on a white texel, no fog: 31 × 1984 = 61 504 -> 30.
    in.fogOn = false;
    in.s = 0xFFFF, in.mR = in.mG = in.mB = 1984;
    EXPECT_EQ(stage<Composite::GouraudMultiply>(in), (30 << 11) | (30 << 6) | 30);
    // Flat multiply and blend at opacity 255, levels 31, white over white, fog word (0, 0, 0):
    // M' = (31 × 2040) >> 5 = 1976; 31 × 1976 + 31 × 7 = 61 473 -> 30.
    in.MR = in.MG = in.MB = 31, in.d = 0xFFFF, in.fogWord = 0;
    EXPECT_EQ(stage<Composite::FlatMultiplyBlend>(in), (30 << 11) | (30 << 6) | 30);
    // The same with fog word (0, 0, 1) at the light limit: blue 30 + 1.
    in.fogWord = 1;
    EXPECT_EQ(stage<Composite::FlatMultiplyBlend>(in), (30 << 11) | (30 << 6) | 31);
}

// The perspective staging line's depth pass: a staged 0 only steps z; a stored depth greater than
// z >> 16 hides the pixel; otherwise (equal depth too) the pixel passes and its depth is written.
template <class L>
void expectDepthPassFollowsItsRule(const char* lanes) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t count = 1 + static_cast<int32_t>(rng() % 40);
        const bool level = trial % 3 == 0;  // every incoming depth equal to the stored one
        const kx::Fixed z = kx::fromRaw(static_cast<int32_t>((100u + rng() % 50) << 16 | (rng() & 0xFFFF)));
        const kx::Fixed step = kx::fromRaw(level ? 0 : static_cast<int32_t>(rng() % 0x30000) - 0x18000);
        std::vector<uint16_t> staged(count), depth(count), expectStaged, expectDepth;
        for (int32_t i = 0; i < count; ++i) {
            staged[i] = (rng() & 7) == 0 ? 0 : static_cast<uint16_t>(rng() | 1);
            const uint16_t incoming = kx::highBits(z + kx::fromRaw(step.raw * i));
            depth[i] = level ? incoming : static_cast<uint16_t>(incoming + int(rng() % 3) - 1);
        }
        expectStaged = staged, expectDepth = depth;
        for (int32_t i = 0; i < count; ++i) {
            if (staged[i] == 0) continue;
            const uint16_t incoming = kx::highBits(z + kx::fromRaw(step.raw * i));
            if (depth[i] > incoming) expectStaged[i] = 0;
            else expectDepth[i] = incoming;
        }
        kx::lineDepthPass<L, kx::Depth::PassGreaterOrEqual>(staged.data(), depth.data(), count, z, step);
        ASSERT_EQ(staged, expectStaged) << lanes << " count " << count << " trial " << trial;
        ASSERT_EQ(depth, expectDepth) << lanes << " count " << count << " trial " << trial;
    }
}

TEST(CompositingModel, PerspectiveDepthPassPassesEqualDepthsToTheLastPixel) {
    expectDepthPassFollowsItsRule<kx::lanes::Portable>("portable");
    expectDepthPassFollowsItsRule<kx::lanes::Sse2>("SSE2");
}

}  // namespace

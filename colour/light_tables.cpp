// The LightTable: three zones per component. Level 0 is the ShadeColour, the colour moves linearly
// to itself at the threshold T, then linearly towards white, which full light reaches. Products
// and shifts are 32-bit and arithmetic; the level step and the sine constants are fixed below.
#include "colour/light_tables.h"

#include <bit>
#include <cmath>


namespace kx {
namespace {

constexpr float kLinearLevelStep = std::bit_cast<float>(0x3D042108u);  // 1/31 as a float
constexpr double kSineLevelStep = 0.03225806451612903;                 // 1/31
constexpr double kSinePi = 3.1415926;
constexpr double kSineHalf = 0.5;
constexpr int32_t kOne = 65536;

// 32-bit wrap-around arithmetic, as the table was always built.
constexpr int32_t mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Truncation toward zero; the zone formulas keep the value within ±65536, the clamp only keeps
// the conversion defined.
int32_t truncate(double value) {
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (!(value < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

float intensity(int32_t level, int32_t lightShaping) {
    if (!lightShaping) return static_cast<float>(level) * kLinearLevelStep;
    return static_cast<float>(std::sin(level * kSineLevelStep * kSinePi * kSineHalf));
}

// A threshold outside (0, 1) would divide by zero at its edge: at or below 0 (or NaN) the whole
// ramp brightens from the unchanged colour (T = 0); at or above 1 the whole ramp darkens and full
// light gives the unchanged colour (T = 1).
enum class Zones { Both, BrightenOnly, DarkenOnly };
Zones zonesFor(float threshold) {
    if (threshold >= 1.0f) return Zones::DarkenOnly;
    if (threshold > 0.0f) return Zones::Both;
    return Zones::BrightenOnly;
}

}  // namespace

void BuildLightSubTable(uint8_t* subTable, int32_t shade, int32_t lightShaping, float threshold) {
    const Zones zones = zonesFor(threshold);
    const float t = zones == Zones::DarkenOnly ? 1.0f : zones == Zones::BrightenOnly ? 0.0f : threshold;
    const double darkenFactor = zones == Zones::BrightenOnly ? 0.0 : 1.0 / static_cast<double>(t);
    const double brightenFactor = zones == Zones::DarkenOnly ? 0.0 : 1.0 / (1.0 - static_cast<double>(t));
    const int32_t e = add32(shade, 128) >> 8;  // the shade component in 8.8, rounded

    for (int32_t level = 0; level < 32; ++level) {
        const float i = intensity(level, lightShaping);
        const bool darken = zones == Zones::DarkenOnly || (zones == Zones::Both && t > i);
        const int32_t s = darken ? truncate(darkenFactor * i * kOne)
                                 : truncate((static_cast<double>(i) - t) * brightenFactor * kOne);
        for (int32_t c = 0; c < 32; ++c) {
            const int32_t cc = 8 * c;  // c / 32 in 8.8
            int32_t out = darken ? add32(mul32(e, (65664 - s) >> 8), mul32(cc, (s + 128) >> 8))
                                 : add32((s + 128) & ~255, mul32(cc, (65664 - s) >> 8));
            if (out > 65535) out = 65535;
            uint8_t v = static_cast<uint8_t>(out >> 11);
            if (v > 30) v = 30;
            if (v == 0) v = 1;
            subTable[32 * level + c] = v;
        }
    }
}

}  // namespace kx

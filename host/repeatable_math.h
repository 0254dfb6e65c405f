// Sine, cosine, tangent and arctangent from additions, multiplications and divisions only, so that
// the host's geometry and textures come out bit for bit the same from every C library (the Linux
// build and the Windows one draw the same golden frame). Accurate to about 1e-12; not fast.
#pragma once

#include <cmath>
#include <numbers>

namespace host {

inline double repeatableSin(double x) {
    constexpr double kTau = 2 * std::numbers::pi;
    x -= kTau * std::floor(x / kTau + 0.5);  // into -pi..pi
    // Into -pi/2..pi/2 by sin(pi - x) = sin(x).
    if (x > std::numbers::pi / 2) x = std::numbers::pi - x;
    else if (x < -std::numbers::pi / 2) x = -std::numbers::pi - x;
    const double x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n < 12; ++n) {
        term *= -x2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

inline double repeatableCos(double x) { return repeatableSin(x + std::numbers::pi / 2); }
inline double repeatableTan(double x) { return repeatableSin(x) / repeatableCos(x); }

inline double repeatableAtan(double x) {
    if (x < 0) return -repeatableAtan(-x);
    if (x > 1) return std::numbers::pi / 2 - repeatableAtan(1 / x);
    // Halve the angle twice: atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))); sqrt is exact everywhere.
    double scale = 1;
    for (int i = 0; i < 2; ++i) {
        x = x / (1 + std::sqrt(1 + x * x));
        scale *= 2;
    }
    const double x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n < 20; ++n) {
        term *= -x2;
        sum += term / (2 * n + 1);
    }
    return scale * sum;
}

inline double repeatableAtan2(double y, double x) {
    if (x > 0) return repeatableAtan(y / x);
    if (x < 0) return repeatableAtan(y / x) + (y >= 0 ? std::numbers::pi : -std::numbers::pi);
    return y > 0 ? std::numbers::pi / 2 : y < 0 ? -std::numbers::pi / 2 : 0;
}

}  // namespace host

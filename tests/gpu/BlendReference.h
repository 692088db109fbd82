/*
 * The arithmetic runs in layers: composite is the outer step, taking two pixels with their alphas
 * and calling blend for the mixed colour, which it then weights by coverage. For modes up to 24
 * blend treats red, green and blue independently through channel; above that it converts both
 * colours to HSL, recombines the parts and converts back. No function holds state, and inputs are
 * not clamped, so channels and alphas are expected in 0 to 1.
 */
#pragma once

// CPU reference of the 29 blend modes and of straight-alpha compositing,
// written from the formulas in double precision. The HSL modes use the
// chroma / hexagon form of the conversions, so they cross-check the shader's
// step-wise conversion rather than repeat it.

#include <algorithm>
#include <cmath>

namespace Orvane {
namespace Test {

struct Rgb {
    double r;
    double g;
    double b;
};

namespace BlendReference {

inline double overlay(double b, double s) {
    return b < 0.5 ? 2.0 * b * s : 1.0 - 2.0 * (1.0 - b) * (1.0 - s);
}
// The exact test for 1 comes before the division, because b = 0 with s = 1 would be 0 / 0. A white
// layer channel therefore gives 1 even over black.
inline double colorDodge(double b, double s) {
    return s == 1.0 ? 1.0 : std::min(b / (1.0 - s), 1.0);
}
// The mirror case of colorDodge: with s = 0 a white base would give 0 / 0, so 0 is returned first.
inline double colorBurn(double b, double s) {
    return s == 0.0 ? 0.0 : std::max(1.0 - (1.0 - b) / s, 0.0);
}
inline double linearDodge(double b, double s) {
    return std::min(b + s, 1.0);
}
inline double linearBurn(double b, double s) {
    return std::max(b + s - 1.0, 0.0);
}
// Each half of s is stretched to the full range: 0.25 burns with 0.5 and 0.75 dodges with 0.5. At
// s = 0.5 the dodge gets 0 and returns b unchanged.
inline double vividLight(double b, double s) {
    return s < 0.5 ? colorBurn(b, 2.0 * s) : colorDodge(b, 2.0 * (s - 0.5));
}
inline double reflect(double b, double s) {
    return s == 1.0 ? 1.0 : std::min(b * b / (1.0 - s), 1.0);
}

// One channel of a separable mode (0 to 24).
inline double channel(int mode, double b, double s) {
    switch (mode) {
    case 0:
        return s;
    case 1:
        return std::max(s, b);
    case 2:
        return std::min(s, b);
    case 3:
        return b * s;
    case 4:
        return (b + s) / 2.0;
    case 5:
        return linearDodge(b, s);
    case 6:
        return linearBurn(b, s);
    case 7:
        return std::fabs(b - s);
    case 8:
        return 1.0 - std::fabs(1.0 - b - s);
    case 9:
        return b + s - 2.0 * b * s;
    case 10:
        return 1.0 - (1.0 - b) * (1.0 - s);
    case 11:
        return overlay(b, s);
    case 12:
        // Both halves give b at s = 0.5, so the curve has no jump there.
        return s < 0.5 ? 2.0 * b * s + b * b * (1.0 - 2.0 * s)
                       : std::sqrt(b) * (2.0 * s - 1.0) + 2.0 * b * (1.0 - s);
    case 13:
        // With the arguments swapped, the layer channel picks the half instead of the base.
        return overlay(s, b);
    case 14:
        return colorDodge(b, s);
    case 15:
        return colorBurn(b, s);
    case 16:
        return linearDodge(b, s);
    case 17:
        return linearBurn(b, s);
    case 18:
        return s < 0.5 ? linearBurn(b, 2.0 * s) : linearDodge(b, 2.0 * (s - 0.5));
    case 19:
        return vividLight(b, s);
    case 20:
        return s < 0.5 ? std::min(b, 2.0 * s) : std::max(b, 2.0 * (s - 0.5));
    case 21:
        // A value of exactly 0.5 goes to 1.
        return vividLight(b, s) < 0.5 ? 0.0 : 1.0;
    case 22:
        return reflect(b, s);
    case 23:
        return reflect(s, b);
    case 24:
        return std::min(b, s) - std::max(b, s) + 1.0;
    default:
        return 0.0;
    }
}

struct Hsl {
    double h; // 0..1
    double s;
    double l;
};

inline Hsl toHsl(const Rgb& c) {
    const double mx = std::max(c.r, std::max(c.g, c.b));
    const double mn = std::min(c.r, std::min(c.g, c.b));
    const double chroma = mx - mn;
    const double l = (mx + mn) / 2.0;
    // Greys leave here because both later divisions could be by zero: chroma always, and the
    // saturation divisor for black or white. Their hue is reported as 0, the same as red.
    if (chroma == 0.0) {
        return {0.0, 0.0, l};
    }
    // For (200, 50, 100) in 1/255 steps the chroma is 150 and the divisor 250, so s is 0.6.
    const double s = chroma / (1.0 - std::fabs(2.0 * l - 1.0));
    double sector;
    if (mx == c.r) {
        sector = std::fmod((c.g - c.b) / chroma, 6.0);
        // fmod keeps the sign of its first argument. For (200, 50, 100) the sector is -50 / 150,
        // about -0.33, and becomes 5.67.
        if (sector < 0.0) {
            sector += 6.0;
        }
    } else if (mx == c.g) {
        sector = (c.b - c.r) / chroma + 2.0;
    } else {
        sector = (c.r - c.g) / chroma + 4.0;
    }
    return {sector / 6.0, s, l};
}

inline Rgb fromHsl(const Hsl& hsl) {
    const double chroma = (1.0 - std::fabs(2.0 * hsl.l - 1.0)) * hsl.s;
    double hp = hsl.h * 6.0;
    if (hp >= 6.0) {
        hp -= 6.0;
    }
    // The middle channel's height above the lowest one. At hp = 5.67 it is a third of the chroma:
    // 150 gives 50, and adding m = 50 restores (200, 50, 100).
    const double x = chroma * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
    Rgb c{0.0, 0.0, 0.0};
    switch (static_cast<int>(hp)) {
    case 0:
        c = {chroma, x, 0.0};
        break;
    case 1:
        c = {x, chroma, 0.0};
        break;
    case 2:
        c = {0.0, chroma, x};
        break;
    case 3:
        c = {0.0, x, chroma};
        break;
    case 4:
        c = {x, 0.0, chroma};
        break;
    default:
        c = {chroma, 0.0, x};
        break;
    }
    const double m = hsl.l - chroma / 2.0;
    return {c.r + m, c.g + m, c.b + m};
}

inline double sign(double v) {
    return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

// B(base, blend) for every mode 0 to 28.
inline Rgb blend(int mode, const Rgb& b, const Rgb& s) {
    if (mode <= 24) {
        return {channel(mode, b.r, s.r), channel(mode, b.g, s.g), channel(mode, b.b, s.b)};
    }
    const Hsl hb = toHsl(b);
    const Hsl hs = toHsl(s);
    switch (mode) {
    case 25:
        // The signs drop the saturation to 0 when the layer is grey or black, since its
        // placeholder hue of 0 would otherwise tint the result red.
        return fromHsl({hs.h, hb.s * sign(hs.s) * sign(hs.l), hb.l});
    case 26:
        return fromHsl({hb.h, hs.s, hb.l});
    case 27:
        return fromHsl({hs.h, hs.s, hb.l});
    default:
        return fromHsl({hb.h, hb.s, hs.l});
    }
}

struct Rgba {
    double r;
    double g;
    double b;
    double a;
};

// A layer pixel (alpha as) over a pixel below (alpha ab), straight alpha:
// A = as + ab (1 - as), C = (1 - as/A) Cb + as/A ((1 - ab) Cs + ab B(Cb, Cs)).
// Both transparent gives transparent black.
inline Rgba composite(int mode, const Rgb& below, double ab, const Rgb& layer, double as) {
    const double a = as + ab * (1.0 - as);
    // Must come before the division by a. With alphas in 0 to 1 it holds just when both are 0.
    if (a == 0.0) {
        return {0.0, 0.0, 0.0, 0.0};
    }
    const Rgb mixed = blend(mode, below, layer);
    // The layer's share of the result. Two alphas of 0.5 give a = 0.75 and k = 2/3; over a
    // transparent base k is 1 and the layer colour comes out unblended.
    const double k = as / a;
    auto one = [&](double cb, double cs, double m) {
        return (1.0 - k) * cb + k * ((1.0 - ab) * cs + ab * m);
    };
    return {one(below.r, layer.r, mixed.r), one(below.g, layer.g, mixed.g), one(below.b, layer.b, mixed.b),
            a};
}

} // namespace BlendReference
} // namespace Test
} // namespace Orvane

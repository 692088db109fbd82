#pragma once

#include <string>

namespace Orvane {
namespace Core {

// RGBA colour of four floats, nominally 0…1; nil when any component is negative.
class Color {
public:
    // Opaque white.
    Color() : mR(1.0f), mG(1.0f), mB(1.0f), mA(1.0f) {}
    Color(float r, float g, float b, float a) : mR(r), mG(g), mB(b), mA(a) {}
    // "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB"; anything else gives opaque white.
    explicit Color(const std::string& text);
    // Packed 0xAARRGGBB.
    explicit Color(unsigned int argb);
    Color(const Color& other) = default;
    Color& operator=(const Color& other) = default;

    void set(float r, float g, float b, float a) { mR = r; mG = g; mB = b; mA = a; }
    float r() const { return mR; }
    float g() const { return mG; }
    float b() const { return mB; }
    float a() const { return mA; }

    bool isNil() const;
    void setNil();
    // Two nil colours are equal; otherwise each component within 1e-6.
    bool equal(const Color& other) const;
    bool operator==(const Color& other) const;
    bool operator!=(const Color& other) const;

    Color operator+(const Color& o) const;
    Color operator-(const Color& o) const;
    Color operator*(const Color& o) const;
    Color operator*(const float& f) const;

    // t clamped to 0…1.
    static Color lerp(const Color& a, const Color& b, float t);
    // "#AARRGGBB" with alpha, else "#RRGGBB"; upper-case digits.
    std::string toHexString(bool withAlpha) const;

private:
    float mR;
    float mG;
    float mB;
    float mA;
};

} // namespace Core
} // namespace Orvane

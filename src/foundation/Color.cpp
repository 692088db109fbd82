/*
 * Converts colours between text, packed integers and four floats, and does componentwise
 * arithmetic on them. Nil has no flag of its own: it is encoded as a negative component, so
 * arithmetic can create or remove it. The operators do not clamp; limits are applied only to the
 * factor in lerp and to the bytes written by toHexString.
 */
#include "foundation/Color.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace Orvane {
namespace Core {

namespace {
// Gives -1 for a character that is not a hex digit, which the parser tests for.
int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

// Component scaled to 0…255 for text: truncated toward zero, negatives and NaN
// give 0 and values above 1 give 255, so the text always has two digits each.
unsigned int toByte(float v) {
    float scaled = v * 255.0f;
    // The negated test also catches NaN, which fails every ordered comparison. Both limits must
    // come before the cast, because converting an out-of-range float to an integer is undefined.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    return static_cast<unsigned int>(scaled);
}
} // namespace

Color::Color(const std::string& text) : mR(1.0f), mG(1.0f), mB(1.0f), mA(1.0f) {
    if (text.empty() || text[0] != '#') {
        return;
    }
    const size_t n = text.size() - 1;
    if (n != 3 && n != 4 && n != 6 && n != 8) {
        return;
    }
    // Text that does not start with a digit after "#" stays white.
    if (hexValue(text[1]) < 0) {
        return;
    }
    std::uint64_t v = 0;
    // A later character that is no digit ends the parse, and the digits read so far stay in the
    // low bits. The layout below still follows the text length: "#12G" leaves v = 0x12 and reads
    // as "#012".
    for (size_t i = 1; i < text.size(); ++i) {
        int digit = hexValue(text[i]);
        if (digit < 0) {
            break;
        }
        v = (v << 4) | static_cast<std::uint64_t>(digit);
    }
    if (n == 3 || n == 4) {
        // Dividing one digit by 15 equals doubling it and dividing by 255: 8 / 15 = 0x88 / 255. So
        // "#80F" gives red 0.533, green 0 and blue 1, with alpha left at 1.
        mR = static_cast<float>((v >> 8) & 15) / 15.0f;
        mG = static_cast<float>((v >> 4) & 15) / 15.0f;
        mB = static_cast<float>(v & 15) / 15.0f;
        if (n == 4) {
            mA = static_cast<float>((v >> 12) & 15) / 15.0f;
        }
    } else {
        mR = static_cast<float>((v >> 16) & 255) / 255.0f;
        mG = static_cast<float>((v >> 8) & 255) / 255.0f;
        mB = static_cast<float>(v & 255) / 255.0f;
        if (n == 8) {
            mA = static_cast<float>((v >> 24) & 255) / 255.0f;
        }
    }
}

Color::Color(unsigned int argb)
    : mR(static_cast<float>((argb >> 16) & 255u) / 255.0f),
      mG(static_cast<float>((argb >> 8) & 255u) / 255.0f),
      mB(static_cast<float>(argb & 255u) / 255.0f),
      mA(static_cast<float>((argb >> 24) & 255u) / 255.0f) {}

bool Color::isNil() const {
    return mR < 0.0f || mG < 0.0f || mB < 0.0f || mA < 0.0f;
}

void Color::setNil() {
    set(-1.0f, -1.0f, -1.0f, -1.0f);
}

bool Color::equal(const Color& other) const {
    // Nil colours match whatever their components are. A nil and a non-nil colour still reach the
    // tolerance test, so -5e-7 and 0 in one component can compare equal.
    if (isNil() && other.isNil()) {
        return true;
    }
    const float kEpsilon = 1e-6f;
    return std::fabs(mR - other.mR) <= kEpsilon && std::fabs(mG - other.mG) <= kEpsilon &&
           std::fabs(mB - other.mB) <= kEpsilon && std::fabs(mA - other.mA) <= kEpsilon;
}

bool Color::operator==(const Color& other) const {
    return equal(other);
}

bool Color::operator!=(const Color& other) const {
    return !equal(other);
}

Color Color::operator+(const Color& o) const {
    return Color(mR + o.mR, mG + o.mG, mB + o.mB, mA + o.mA);
}

Color Color::operator-(const Color& o) const {
    return Color(mR - o.mR, mG - o.mG, mB - o.mB, mA - o.mA);
}

Color Color::operator*(const Color& o) const {
    return Color(mR * o.mR, mG * o.mG, mB * o.mB, mA * o.mA);
}

Color Color::operator*(const float& f) const {
    return Color(mR * f, mG * f, mB * f, mA * f);
}

// Nil is not treated specially: opaque white to the setNil colour at t = 0.5 gives all zeros,
// which is not nil. A NaN t passes both limits and reaches the result.
Color Color::lerp(const Color& a, const Color& b, float t) {
    if (t < 0.0f) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    return a * (1.0f - t) + b * t;
}

// Bytes are truncated, so 0.5 becomes 127.5 and prints as 7F. The longest text takes 10 bytes with
// its terminator.
std::string Color::toHexString(bool withAlpha) const {
    char buffer[16];
    if (withAlpha) {
        std::snprintf(buffer, sizeof(buffer), "#%02X%02X%02X%02X", toByte(mA), toByte(mR), toByte(mG),
                      toByte(mB));
    } else {
        std::snprintf(buffer, sizeof(buffer), "#%02X%02X%02X", toByte(mR), toByte(mG), toByte(mB));
    }
    return std::string(buffer);
}

} // namespace Core
} // namespace Orvane

/*
 * Blends a character's colour toward a target colour and opacity, then shifts its hue, saturation
 * and brightness. parse() fills five independent tracks and seeds the current targets from their
 * first entries. The two prepare methods move those targets to a frame and note whether one
 * changed; readValue() then mixes them into a base colour by weight. A frame's values show only if
 * a prepare call came before the read.
 */
#include "text/animation/AnimateColor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/Log.h"

namespace Orvane {
namespace Core {

namespace {

// "#" and 1 to 8 hexadecimal digits, nothing else.
bool readPacked(const rapidjson::Value& v, const uint32_t*, uint32_t& out) {
    if (!v.IsString()) {
        return false;
    }
    // The explicit length keeps an embedded NUL in the text, where it fails the digit test instead
    // of cutting the string short.
    const std::string text(v.GetString(), v.GetStringLength());
    if (text.size() < 2 || text.size() > 9 || text[0] != '#') {
        return false;
    }
    uint32_t packed = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        // Eight digits fill the 32 bits exactly, so the shift loses nothing. Short forms are not
        // widened: "#F00" becomes 0x000F00, which unpack() reads as green 15 of 255 with no red.
        packed = (packed << 4) | digit;
    }
    // Written only after the whole string has passed, so a rejected entry leaves out untouched.
    out = packed;
    return true;
}

// Reduced modulo 360 keeping its sign: 400 gives 40, -400 gives -40.
bool readHue(const rapidjson::Value& v, const float*, float& out) {
    if (!v.IsNumber()) {
        return false;
    }
    out = static_cast<float>(std::fmod(v.GetDouble(), 360.0));
    return true;
}


} // namespace

AnimateColor::AnimateColor(AnimationType type)
    : BaseAnimation(type), mTargetColor(0), mTargetOpacity(1.0f), mHsb(0.0f, 0.0f, 0.0f) {}

void AnimateColor::parse(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        const char* name = it->name.GetString();
        if (std::strcmp(name, "color") == 0) {
            mColorTrack.parse(it->value, readPacked);
        } else if (std::strcmp(name, "opacity") == 0) {
            mOpacityTrack.parse(it->value, BakedEntry::percent);
        } else if (std::strcmp(name, "hue") == 0) {
            mHueTrack.parse(it->value, readHue);
        } else if (std::strcmp(name, "saturation") == 0) {
            mSaturationTrack.parse(it->value, BakedEntry::number);
        } else if (std::strcmp(name, "brightness") == 0) {
            mBrightnessTrack.parse(it->value, BakedEntry::number);
        } else {
            // The colour is one of the members, never the object's own
            // {"index", "value"}: such a member would otherwise do nothing.
            JWLogWarn("Text animator: \"%s\" member \"%s\" skipped (it takes \"color\", \"opacity\", \"hue\", "
                      "\"saturation\" and \"brightness\", each {\"index\", \"value\"})",
                      type() == StrokeColor ? "text_stroke" : "text_fill", name);
        }
    }
    // When no track has two entries, mAnimated ends up false and the prepare methods return early,
    // so the values seeded here are the ones readValue() uses.
    if (!mColorTrack.empty()) {
        mTargetColor = mColorTrack.front();
    }
    if (!mOpacityTrack.empty()) {
        mTargetOpacity = mOpacityTrack.front();
    }
    if (!mHueTrack.empty()) {
        mHsb.x = mHueTrack.front();
    }
    if (!mSaturationTrack.empty()) {
        mHsb.y = mSaturationTrack.front();
    }
    if (!mBrightnessTrack.empty()) {
        mHsb.z = mBrightnessTrack.front();
    }
    mAnimated = mColorTrack.size() >= 2 || mOpacityTrack.size() >= 2 || mHueTrack.size() >= 2 ||
                mSaturationTrack.size() >= 2 || mBrightnessTrack.size() >= 2;
}

void AnimateColor::prepareForFrame(long long frame) {
    if (!mAnimated) {
        return;
    }
    bool changed = advanceTrack(mColorTrack, frame, mTargetColor);
    // The |= makes each track advance; a short-circuiting || would skip the later ones once an
    // earlier one had changed.
    changed |= advanceTrack(mOpacityTrack, frame, mTargetOpacity);
    changed |= advanceTrack(mHueTrack, frame, mHsb.x);
    changed |= advanceTrack(mSaturationTrack, frame, mHsb.y);
    changed |= advanceTrack(mBrightnessTrack, frame, mHsb.z);
    // A change that readValue() has not yet picked up survives a frame in which nothing moves.
    mChanged = mChanged || changed;
}

void AnimateColor::prepareForFloatFrame(double frame) {
    if (!mAnimated) {
        return;
    }
    bool changed = advanceTrackFloat(mColorTrack, frame, mTargetColor);
    changed |= advanceTrackFloat(mOpacityTrack, frame, mTargetOpacity);
    changed |= advanceTrackFloat(mHueTrack, frame, mHsb.x);
    changed |= advanceTrackFloat(mSaturationTrack, frame, mHsb.y);
    changed |= advanceTrackFloat(mBrightnessTrack, frame, mHsb.z);
    mChanged = mChanged || changed;
}

Color AnimateColor::readValue(const Color& base, float weight) {
    mChanged = false;
    const float w = weight;
    // Linear mix: base alpha 1 and target 0.5 at weight 0.5 give 0.75.
    const float alpha = base.a() * (1.0f - w) + mTargetOpacity * w;
    Color c = base;
    // Without a colour track mTargetColor is still 0, and blending would pull the character toward
    // black.
    if (!mColorTrack.empty()) {
        const Color target = unpack(mTargetColor);
        c = Color(base.r() * (1.0f - w) + target.r() * w, base.g() * (1.0f - w) + target.g() * w,
                  base.b() * (1.0f - w) + target.b() * w, base.a());
    }
    // With no shift the HSV round trip is skipped, since its casts to whole degrees and percents
    // could alter the colour.
    if (mHsb.x == 0.0f && mHsb.y == 0.0f && mHsb.z == 0.0f) {
        return Color(c.r(), c.g(), c.b(), alpha);
    }
    const Vec3 hsv = RGB2HSV(c.r(), c.g(), c.b());
    // fmod keeps the sign of its first operand. At full weight, hue 350 shifted by 30 gives 20,
    // while hue 10 shifted by -30 gives -20, which the next step turns into 340.
    float h = std::fmod(hsv.x + mHsb.x * w, 360.0f);
    if (h < 0.0f) {
        h += 360.0f;
    }
    // Shifts can push past either end; HSVtoRGB() needs 0 to 100 to keep its channels within 0 to
    // 1.
    const float s = std::min(std::max(hsv.y + mHsb.y * w, 0.0f), 100.0f);
    const float v = std::min(std::max(hsv.z + mHsb.z * w, 0.0f), 100.0f);
    // A tiny negative hue plus 360 rounds to 360 in float: keep it a whole turn.
    const int wholeHue = static_cast<int>(h) % 360;
    const Vec3 rgb = HSVtoRGB(wholeHue, static_cast<int>(s), static_cast<int>(v));
    return Color(rgb.x, rgb.y, rgb.z, alpha);
}

Vec3 AnimateColor::RGB2HSV(float r, float g, float b) {
    const float maxC = std::max(r, std::max(g, b));
    const float minC = std::min(r, std::min(g, b));
    if (maxC == 0.0f) {
        return Vec3(0.0f, 0.0f, 0.0f);
    }
    // Greys have no hue, and delta would be zero in the divisions below.
    if (maxC == minC) {
        return Vec3(0.0f, 0.0f, maxC * 100.0f);
    }
    const float delta = maxC - minC;
    const float s = delta / maxC;
    float h = 0.0f;
    // The largest channel picks the part of the colour wheel, counted in units of 60 degrees: red
    // at 0, green at 2, blue at 4. For (1, 0, 0.5) the result is -0.5, so -30 degrees, wrapped to
    // 330.
    if (r == maxC) {
        h = (g - b) / delta;
    } else if (g == maxC) {
        h = 2.0f + (b - r) / delta;
    } else {
        h = 4.0f + (r - g) / delta;
    }
    h *= 60.0f;
    if (h < 0.0f) {
        h += 360.0f;
    }
    return Vec3(h, s * 100.0f, maxC * 100.0f);
}

Vec3 AnimateColor::HSVtoRGB(int h, int s, int v) {
    // Works on a 0 to 255 scale until the final division. Hue 90 at full saturation and value
    // gives top 255, bottom 0 and step 127.5; sector 1 then yields about (0.5, 1, 0).
    const float top = static_cast<float>(v) * 2.55f;
    const float bottom = top * static_cast<float>(100 - s) / 100.0f;
    const float step = (top - bottom) * static_cast<float>(h % 60) / 60.0f;
    const float rising = bottom + step;
    const float falling = top - step;
    Vec3 rgb;
    switch (h / 60) {
    case 0: rgb = Vec3(top, rising, bottom); break;
    case 1: rgb = Vec3(falling, top, bottom); break;
    case 2: rgb = Vec3(bottom, top, rising); break;
    case 3: rgb = Vec3(bottom, falling, top); break;
    case 4: rgb = Vec3(rising, bottom, top); break;
    default: rgb = Vec3(top, bottom, falling); break;
    }
    return Vec3(rgb.x / 255.0f, rgb.y / 255.0f, rgb.z / 255.0f);
}

Color AnimateColor::unpack(uint32_t packed) {
    return Color(static_cast<float>((packed >> 16) & 255u) / 255.0f,
                 static_cast<float>((packed >> 8) & 255u) / 255.0f,
                 static_cast<float>(packed & 255u) / 255.0f, 1.0f);
}

} // namespace Core
} // namespace Orvane

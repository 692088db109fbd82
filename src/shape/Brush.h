#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/Color.h"
#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "gpu/GLTexture.h"

namespace Orvane {
namespace Core {

// The paint of a shape's fill or stroke. Kinds (getStyle()):
// 0 solid, 1 linear / 2 radial / 3 sweep gradient of two colours,
// 4 linear / 5 two-point radial / 6 sweep gradient of up to 21 stops,
// 7 repeating image pattern. The kind never changes after the factory.
//
// Colours and stops are kept in insertion order; mStopIndex maps each stop
// position to its index and is what the painter walks, so the shader always
// receives the stops in ascending position order.
class Brush {
public:
    enum Style {
        kSolid = 0,
        kLinear = 1,
        kRadial = 2,
        kSweep = 3,
        kComplexLinear = 4,
        kComplexRadial = 5,
        kComplexSweep = 6,
        kImagePattern = 7,
    };

    static constexpr int kMaxStops = 21;

    virtual ~Brush() = default;

    // Factories; the caller owns the result. The two-colour gradients give a
    // solid brush of c0 when both colours are equal.
    static Brush* solidColor(Color c);
    static Brush* linearGradient(float sx, float sy, float ex, float ey, Color c0, Color c1);
    static Brush* radialGradient(float cx, float cy, float r, Color c0, Color c1);
    static Brush* sweepGradient(float cx, float cy, Color c0, Color c1);
    static Brush* complexLinearGradient(float sx, float sy, float ex, float ey);
    // Centre (cx, cy), focal point (fx, fy), radius r.
    static Brush* complexRadialGradient(float cx, float cy, float fx, float fy, float r);
    static Brush* complexSweepGradient(float cx, float cy);
    // The pattern spans `rect` (or (0, 0, size) when rect is empty), turned by
    // angle degrees.
    static Brush* imagePattern(GLTexture tex, Vec2 size, Rect rect, float angle, float alpha);

    // Kept in [0, 1].
    void setAlpha(float alpha);
    float getAlpha() const { return mAlpha; }
    int getStyle() const { return mStyle; }
    Mat4 getXform() const { return mXform; }

    // Kind 0 only.
    bool getSolidColor(Color& out) const;
    bool setSolidColor(const Color& c);
    // Kinds 1-3 only: the records at positions 0 and 1.
    bool getSimpleGradientStartColor(Color& out) const;
    bool getSimpleGradientEndColor(Color& out) const;
    bool setSimpleGradientStartColor(const Color& c);
    bool setSimpleGradientEndColor(const Color& c);

    // Kinds 4-6 only. A stop at an existing position replaces that stop's
    // colour; a 22nd stop is ignored. Positions are clamped to [0, 1].
    bool complexGradientAddColorStop(Color c, float position);
    bool getStopForComplexGradientAtIndex(unsigned short i, float& out) const;
    // Moving a stop onto the position of another stop replaces that stop: the
    // moved stop keeps its colour, the other one is removed and the indices
    // after it move down by one.
    bool setStopForComplexGradientAtIndex(unsigned short i, float stop);
    bool getColorForComplexGradientAtIndex(unsigned short i, Color& out) const;
    bool setColorForComplexGradientAtIndex(unsigned short i, const Color& c);
    bool complexGradientTransform(const Mat4& m);

    // Kind 7 only.
    bool setImagePattern(GLTexture tex, const Vec2& size, const Rect& rect, float angle, float alpha);
    bool setImagePattern(GLTexture tex);
    // The pattern texture for kind 7, else an empty texture.
    GLTexture getImagePattern() const;

    // Linear: end point; complex radial: focal point; image: pattern size.
    Vec2 getExtent() const { return mExtent; }
    float getRadius() const { return mRadius; }
    // Linear: start point; radial and sweep: centre.
    Vec2 getComplexPoint() const { return mComplexPoint; }
    const std::map<float, int>& getStopIndex() const { return mStopIndex; }
    const std::vector<Color>& getColors() const { return mColors; }
    const std::vector<float>& getStops() const { return mStops; }
    int getColorCount() const { return static_cast<int>(mColors.size()); }
    // Colours and stops in ascending stop order, as the shader needs them.
    void getSortedStops(std::vector<Color>& colors, std::vector<float>& stops) const;

protected:
    Brush();

    void insertColorRecord(float position, const Color& c);
    void setColorStopAtIndex(unsigned short i, float position);
    void setColorAtIndex(unsigned short i, const Color& c);
    bool isSimpleGradient() const { return mStyle >= kLinear && mStyle <= kSweep; }
    bool isComplexGradient() const { return mStyle >= kComplexLinear && mStyle <= kComplexSweep; }
    void setupImage(GLTexture tex, const Vec2& size, const Rect& rect, float angle, float alpha);
    bool colorAtPosition(float position, Color& out) const;

    Mat4 mXform;
    Vec2 mExtent;
    float mRadius;
    GLTexture mTexture;
    Vec2 mComplexPoint;
    std::map<float, int> mStopIndex;
    std::vector<Color> mColors;
    std::vector<float> mStops;
    float mAlpha;
    int32_t mStyle;
};

} // namespace Core
} // namespace Orvane

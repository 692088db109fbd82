/*
 * Builds the paints of shapes and keeps their colour records consistent while they are edited. A
 * factory fixes the style and stores the geometry; a solid paint also gets a record at position 0
 * and a two-colour one at 0 and 1. Later setters return false when they do not fit the style.
 * Records live in two parallel vectors, colours and stops, plus a map from position to vector
 * index, and insertColorRecord and setColorStopAtIndex must leave all three describing the same
 * stops.
 */
#include "shape/Brush.h"

#include <algorithm>

#include "foundation/Affine.h"

namespace Orvane {
namespace Core {

Brush::Brush()
    : mXform(true),
      mExtent(-1.0f, -1.0f),
      mRadius(0.0f),
      mTexture(),
      mComplexPoint(0.0f, 0.0f),
      mAlpha(1.0f),
      mStyle(kSolid) {
    mColors.reserve(kMaxStops);
    mStops.reserve(kMaxStops);
}

Brush* Brush::solidColor(Color c) {
    Brush* brush = new Brush();
    brush->mStyle = kSolid;
    brush->insertColorRecord(0.0f, c);
    return brush;
}

Brush* Brush::linearGradient(float sx, float sy, float ex, float ey, Color c0, Color c1) {
    // Equal colours give a brush of style kSolid with one record at 0, so the gradient getters and
    // setters return false on it; a caller that wants to recolour the ends later has to check
    // getStyle() first.
    if (c0.equal(c1)) {
        return solidColor(c0);
    }
    Brush* brush = new Brush();
    brush->mStyle = kLinear;
    brush->mComplexPoint.set(sx, sy);
    brush->mExtent.set(ex, ey);
    brush->insertColorRecord(0.0f, c0);
    brush->insertColorRecord(1.0f, c1);
    return brush;
}

Brush* Brush::radialGradient(float cx, float cy, float r, Color c0, Color c1) {
    if (c0.equal(c1)) {
        return solidColor(c0);
    }
    Brush* brush = new Brush();
    brush->mStyle = kRadial;
    brush->mComplexPoint.set(cx, cy);
    brush->mRadius = r;
    brush->insertColorRecord(0.0f, c0);
    brush->insertColorRecord(1.0f, c1);
    return brush;
}

Brush* Brush::sweepGradient(float cx, float cy, Color c0, Color c1) {
    if (c0.equal(c1)) {
        return solidColor(c0);
    }
    Brush* brush = new Brush();
    brush->mStyle = kSweep;
    brush->mComplexPoint.set(cx, cy);
    brush->insertColorRecord(0.0f, c0);
    brush->insertColorRecord(1.0f, c1);
    return brush;
}

Brush* Brush::complexLinearGradient(float sx, float sy, float ex, float ey) {
    Brush* brush = new Brush();
    brush->mStyle = kComplexLinear;
    brush->mComplexPoint.set(sx, sy);
    brush->mExtent.set(ex, ey);
    return brush;
}

Brush* Brush::complexRadialGradient(float cx, float cy, float fx, float fy, float r) {
    Brush* brush = new Brush();
    brush->mStyle = kComplexRadial;
    brush->mComplexPoint.set(cx, cy);
    brush->mExtent.set(fx, fy);
    brush->mRadius = r;
    return brush;
}

Brush* Brush::complexSweepGradient(float cx, float cy) {
    Brush* brush = new Brush();
    brush->mStyle = kComplexSweep;
    brush->mComplexPoint.set(cx, cy);
    return brush;
}

Brush* Brush::imagePattern(GLTexture tex, Vec2 size, Rect rect, float angle, float alpha) {
    Brush* brush = new Brush();
    brush->setupImage(tex, size, rect, angle, alpha);
    return brush;
}

void Brush::setupImage(GLTexture tex, const Vec2& size, const Rect& rect, float angle, float alpha) {
    mStyle = kImagePattern;
    mTexture = tex;
    // An empty rect falls back to the whole image at the origin; z and w serve as width and height
    // and become the size of one tile.
    const Rect r = rect.isEmpty() ? Rect(0.0f, 0.0f, size.x, size.y) : rect;
    Affine affine(true);
    affine.rotate(angle);
    // The offset is assigned after the rotation, so the tile origin is exactly (r.x, r.y) whatever
    // the angle.
    affine.tx = r.x;
    affine.ty = r.y;
    mXform.setWithAffine(affine);
    mExtent.set(r.z, r.w);
    setAlpha(alpha);
}

void Brush::setAlpha(float alpha) {
    mAlpha = std::min(std::max(alpha, 0.0f), 1.0f);
}

bool Brush::colorAtPosition(float position, Color& out) const {
    // The lookup needs the exact float key, which works for the simple paints because their
    // records are stored under 0.0f and 1.0f. On a miss, out keeps its old value.
    auto found = mStopIndex.find(position);
    if (found == mStopIndex.end()) {
        return false;
    }
    out = mColors[static_cast<size_t>(found->second)];
    return true;
}

bool Brush::getSolidColor(Color& out) const {
    return mStyle == kSolid && colorAtPosition(0.0f, out);
}

bool Brush::setSolidColor(const Color& c) {
    if (mStyle != kSolid) {
        return false;
    }
    insertColorRecord(0.0f, c);
    return true;
}

bool Brush::getSimpleGradientStartColor(Color& out) const {
    return isSimpleGradient() && colorAtPosition(0.0f, out);
}

bool Brush::getSimpleGradientEndColor(Color& out) const {
    return isSimpleGradient() && colorAtPosition(1.0f, out);
}

bool Brush::setSimpleGradientStartColor(const Color& c) {
    if (!isSimpleGradient()) {
        return false;
    }
    insertColorRecord(0.0f, c);
    return true;
}

bool Brush::setSimpleGradientEndColor(const Color& c) {
    if (!isSimpleGradient()) {
        return false;
    }
    insertColorRecord(1.0f, c);
    return true;
}

bool Brush::complexGradientAddColorStop(Color c, float position) {
    // With 21 stops the size exceeds 20 and the call is refused, which keeps the lists within the
    // 21-entry arrays of the shader.
    if (!isComplexGradient() || mStopIndex.size() > static_cast<size_t>(kMaxStops - 1)) {
        return false;
    }
    // Clamping comes before the key lookup, so positions 1.0 and 1.4 share the key 1.0 and the
    // later call recolours the earlier stop.
    insertColorRecord(std::min(std::max(position, 0.0f), 1.0f), c);
    return true;
}

bool Brush::getStopForComplexGradientAtIndex(unsigned short i, float& out) const {
    // i counts stops in insertion order: after adding 0.8 and then 0.2, index 0 is still 0.8. The
    // map size can serve as the bound because it equals the length of both vectors.
    if (!isComplexGradient() || i >= mStopIndex.size()) {
        return false;
    }
    out = mStops[i];
    return true;
}

bool Brush::setStopForComplexGradientAtIndex(unsigned short i, float stop) {
    if (!isComplexGradient() || i >= mStopIndex.size()) {
        return false;
    }
    setColorStopAtIndex(i, stop);
    return true;
}

bool Brush::getColorForComplexGradientAtIndex(unsigned short i, Color& out) const {
    if (!isComplexGradient() || i >= mStopIndex.size()) {
        return false;
    }
    out = mColors[i];
    return true;
}

bool Brush::setColorForComplexGradientAtIndex(unsigned short i, const Color& c) {
    if (!isComplexGradient() || i >= mStopIndex.size()) {
        return false;
    }
    setColorAtIndex(i, c);
    return true;
}

bool Brush::complexGradientTransform(const Mat4& m) {
    if (!isComplexGradient()) {
        return false;
    }
    mXform = m;
    return true;
}

bool Brush::setImagePattern(GLTexture tex, const Vec2& size, const Rect& rect, float angle, float alpha) {
    if (mStyle != kImagePattern) {
        return false;
    }
    setupImage(tex, size, rect, angle, alpha);
    return true;
}

bool Brush::setImagePattern(GLTexture tex) {
    if (mStyle != kImagePattern) {
        return false;
    }
    mTexture = tex;
    return true;
}

GLTexture Brush::getImagePattern() const {
    return mStyle == kImagePattern ? mTexture : GLTexture();
}

void Brush::getSortedStops(std::vector<Color>& colors, std::vector<float>& stops) const {
    colors.clear();
    stops.clear();
    // The map iterates in ascending key order, so stops added as 0.8 and 0.2 are held as 0.2 -> 1,
    // 0.8 -> 0 and come out as 0.2, 0.8.
    for (const auto& entry : mStopIndex) {
        const size_t index = static_cast<size_t>(entry.second);
        if (index < mColors.size() && index < mStops.size()) {
            colors.push_back(mColors[index]);
            stops.push_back(mStops[index]);
        }
    }
}

void Brush::insertColorRecord(float position, const Color& c) {
    auto found = mStopIndex.find(position);
    if (found != mStopIndex.end()) {
        mColors[static_cast<size_t>(found->second)] = c;
        return;
    }
    mStopIndex[position] = static_cast<int>(mColors.size());
    mColors.push_back(c);
    mStops.push_back(position);
}

void Brush::setColorStopAtIndex(unsigned short index, float position) {
    int i = index;
    if (static_cast<size_t>(i) >= mStops.size()) {
        return;
    }
    // The map is keyed by position, so finding the entry that belongs to an index takes a scan
    // over its values.
    auto own = std::find_if(mStopIndex.begin(), mStopIndex.end(),
                            [i](const std::pair<const float, int>& entry) { return entry.second == i; });
    if (own == mStopIndex.end() || own->first == position) {
        mStops[static_cast<size_t>(i)] = position;
        return;
    }
    // The old key goes first; left in place, it would remain as a second entry for index i.
    mStopIndex.erase(own);
    // Another stop already sits at the new position: the moved stop replaces
    // it, so the colours, the stops and the index map keep describing the
    // same set of stops.
    auto other = mStopIndex.find(position);
    if (other != mStopIndex.end()) {
        const int j = other->second;
        mStopIndex.erase(other);
        mColors.erase(mColors.begin() + j);
        mStops.erase(mStops.begin() + j);
        // Erasing slot j moved the later slots down, so map values above j, and i itself, must
        // follow. With stops 0, 0.5, 1, moving index 2 to 0 gives j = 0: 0.5 now maps to 0, i
        // becomes 1, and the stops end as 0.5, 0 with 0 mapped to 1.
        for (auto& entry : mStopIndex) {
            if (entry.second > j) {
                --entry.second;
            }
        }
        if (i > j) {
            --i;
        }
    }
    mStops[static_cast<size_t>(i)] = position;
    mStopIndex[position] = i;
}

void Brush::setColorAtIndex(unsigned short i, const Color& c) {
    if (i < mColors.size()) {
        mColors[i] = c;
    }
}

} // namespace Core
} // namespace Orvane

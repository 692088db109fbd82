/*
 * Builds a shape as an owned list of segment paths. moveTo appends a path and makes it current,
 * and the line, curve and close operations act on that path alone, so they do nothing before the
 * first moveTo. The ready-made figures are pen sequences that start a path of their own, while the
 * transforms run over the whole list. Copies are deep, so two shapes never share a path.
 */
#include "edit/values/QZJWShape.h"

#include <algorithm>
#include <cmath>

namespace QZEdit {

// current is either null or the last entry of paths. The paths sit behind unique_ptr so that this
// pointer, and those given out by segments, stay valid while the vector grows.
struct QZJWShape::QZShapeInternalData {
    QZJWSegmentPath* current = nullptr;
    std::vector<std::unique_ptr<QZJWSegmentPath>> paths;
};

QZJWShape::QZJWShape() : mData(new QZShapeInternalData()) {}

QZJWShape::QZJWShape(const QZJWShape& other) : mData(new QZShapeInternalData()) {
    copyFrom(other);
}

QZJWShape& QZJWShape::operator=(const QZJWShape& other) {
    if (this != &other) {
        // copyFrom only appends, so the old paths have to go first.
        clear();
        copyFrom(other);
    }
    return *this;
}

QZJWShape::~QZJWShape() = default;

void QZJWShape::copyFrom(const QZJWShape& other) {
    for (const auto& path : other.mData->paths) {
        mData->paths.emplace_back(new QZJWSegmentPath(*path));
    }
    // The other shape's pointer refers to its own path. The last copy is the counterpart, since
    // moveTo makes the newest path current, and drawing can go on from there.
    if (other.mData->current != nullptr && !mData->paths.empty()) {
        mData->current = mData->paths.back().get();
    }
}

void QZJWShape::clear() {
    mData->current = nullptr;
    mData->paths.clear();
}

void QZJWShape::moveTo(float x, float y) {
    mData->paths.emplace_back(new QZJWSegmentPath());
    mData->current = mData->paths.back().get();
    mData->current->moveTo(x, y);
}

void QZJWShape::lineTo(float x, float y) {
    if (mData->current != nullptr) {
        mData->current->lineTo(x, y);
    }
}

void QZJWShape::bezierTo(float cx, float cy, float x, float y) {
    if (mData->current != nullptr) {
        mData->current->bezierTo(cx, cy, x, y);
    }
}

void QZJWShape::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (mData->current != nullptr) {
        mData->current->bezierTo(c1x, c1y, c2x, c2y, x, y);
    }
}

void QZJWShape::closePath() {
    if (mData->current != nullptr && mData->current->vertices().size() > 1) {
        mData->current->closePath(true);
    }
}

void QZJWShape::rect(float x, float y, float w, float h) {
    moveTo(x, y);
    lineTo(x, y + h);
    lineTo(x + w, y + h);
    lineTo(x + w, y);
    closePath();
}

void QZJWShape::roundRect(float x, float y, float w, float h, float r) {
    if (r < 0.1f) {
        rect(x, y, w, h);
        return;
    }
    // Radii keep the sign of their side, so negative sizes round the same
    // corners of the mirrored rectangle.
    const float rx = std::copysign(std::min(r, std::fabs(w) / 2.0f), w);
    const float ry = std::copysign(std::min(r, std::fabs(h) / 2.0f), h);
    constexpr float k = 0.44771522f; // 1 - the circle constant 0.5522848
    // k runs from the rectangle's corner here, so rx = 10 puts a control point about 4.48 from it.
    // The edge along y is left to closePath.
    moveTo(x + rx, y);
    bezierTo(x + rx * k, y, x, y + ry * k, x, y + ry);
    lineTo(x, y + h - ry);
    bezierTo(x, y + h - ry * k, x + rx * k, y + h, x + rx, y + h);
    lineTo(x + w - rx, y + h);
    bezierTo(x + w - rx * k, y + h, x + w, y + h - ry * k, x + w, y + h - ry);
    lineTo(x + w, y + ry);
    bezierTo(x + w, y + ry * k, x + w - rx * k, y, x + w - rx, y);
    closePath();
}

void QZJWShape::ellipse(float cx, float cy, float rx, float ry) {
    constexpr float k = 0.5522848f;
    // Four quarter curves from the leftmost point, passing cy + ry first. Here k runs from the
    // centre lines: rx = 10 gives an offset of about 5.52.
    moveTo(cx - rx, cy);
    bezierTo(cx - rx, cy + ry * k, cx - rx * k, cy + ry, cx, cy + ry);
    bezierTo(cx + rx * k, cy + ry, cx + rx, cy + ry * k, cx + rx, cy);
    bezierTo(cx + rx, cy - ry * k, cx + rx * k, cy - ry, cx, cy - ry);
    bezierTo(cx - rx * k, cy - ry, cx - rx, cy - ry * k, cx - rx, cy);
    closePath();
}

void QZJWShape::applyTransform(const QZJWAffine& affine) {
    for (auto& path : mData->paths) {
        path->applyTransform(affine);
    }
}

void QZJWShape::scale(float sx, float sy) {
    for (auto& path : mData->paths) {
        path->scale(sx, sy);
    }
}

void QZJWShape::translate(float tx, float ty) {
    for (auto& path : mData->paths) {
        path->translate(tx, ty);
    }
}

void QZJWShape::rotate(float degrees) {
    for (auto& path : mData->paths) {
        path->rotate(degrees);
    }
}

std::vector<QZJWSegmentPath*> QZJWShape::segments() const {
    std::vector<QZJWSegmentPath*> out;
    for (const auto& path : mData->paths) {
        out.push_back(path.get());
    }
    return out;
}

} // namespace QZEdit

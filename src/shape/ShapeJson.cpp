// Reader of the mask shape JSON: an array of path objects
// {"lines": [[p0, p1] or [p0, c1, c2, p1], ...], "open": bool, "hole": bool}.
#include <cmath>

#include "foundation/JsonRead.h"
#include "shape/Shape.h"

namespace Orvane {
namespace Core {

namespace {

// Coordinates beyond this magnitude are refused: their squares and sums
// (lengths, boxes, flattening tolerances) would overflow single precision.
const double kMaxMaskCoordinate = 1.0e9;

bool readPoint(const rapidjson::Value& v, Vec2& out) {
    return Json::point(v, out, kMaxMaskCoordinate);
}

} // namespace

void Shape::addPathFromJson(const rapidjson::Value& value) {
    if (!value.IsArray()) {
        return;
    }
    for (const rapidjson::Value& element : value.GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        const bool hole = Json::booleanOr(element, "hole", false);
        const bool open = Json::booleanOr(element, "open", false);
        const rapidjson::Value::ConstMemberIterator lines = element.FindMember("lines");
        if (lines == element.MemberEnd() || !lines->value.IsArray() || lines->value.Empty()) {
            continue;
        }
        Path* path = nullptr;
        for (const rapidjson::Value& entry : lines->value.GetArray()) {
            if (!entry.IsArray()) {
                continue;
            }
            const rapidjson::SizeType size = entry.Size();
            if (size != 2 && size != 4) {
                continue;
            }
            // Only the first accepted entry's start point is read: later
            // segments join end to start.
            Vec2 points[4];
            bool valid = path != nullptr || readPoint(entry[0], points[0]);
            for (rapidjson::SizeType k = 1; valid && k < size; ++k) {
                valid = readPoint(entry[k], points[k]);
            }
            if (!valid) {
                continue;
            }
            if (path == nullptr) {
                moveTo(points[0]);
                path = mCurrentPath;
            }
            if (size == 2) {
                path->lineTo(points[1]);
            } else {
                path->bezierTo(points[1], points[2], points[3]);
            }
            markDirty();
        }
        if (path == nullptr) {
            continue;
        }
        if (!open) {
            path->closePath();
        }
        if (hole) {
            path->setDirection(Path2DirectionHole);
        }
    }
}

} // namespace Core
} // namespace Orvane

// Conversions between the edit interface's geometry and the engine's, their
// JSON form, and interpolation of edit values.
#pragma once

#include <cstddef>

#include <rapidjson/document.h>

#include "foundation/Vec2.h"

#include "edit/values/QZJWSegmentPath.h"
#include "edit/values/QZJWShape.h"
#include "edit/values/QZJWVariant.h"
#include "edit/values/QZJsonWriter.h"

namespace Orvane {
namespace Core {
class Path;
class Shape;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZUtilTools {
public:
    QZUtilTools() = delete;

    // The pen steps of a path that is not empty: moveTo, then lineTo or
    // bezierTo(control1, control2, point) a segment, then closePath when
    // closed; points as engine vectors.
    template <typename Pen> static void DrawSegmentPath(const QZJWSegmentPath& path, Pen& pen) {
        using Orvane::Core::Vec2;
        const auto& v = path.vertices();
        const auto& in = path.inTangents();
        const auto& out = path.outTangents();
        pen.moveTo(Vec2(v[0].x, v[0].y));
        for (size_t i = 1; i < v.size(); ++i) {
            if (path.isBezierCurve(i - 1)) {
                pen.bezierTo(Vec2(v[i - 1].x + out[i - 1].x, v[i - 1].y + out[i - 1].y),
                             Vec2(v[i].x + in[i].x, v[i].y + in[i].y), Vec2(v[i].x, v[i].y));
            } else {
                pen.lineTo(Vec2(v[i].x, v[i].y));
            }
        }
        if (path.isClosed()) {
            pen.closePath();
        }
    }

    // A new engine shape (owned by the caller); null for a shape without paths.
    static Orvane::Core::Shape* ConvertQZShapeToJwShape(const QZJWShape& shape);
    // A new engine path (owned by the caller), empty for an empty path.
    static Orvane::Core::Path* ConvertQZPathToJwPath(const QZJWSegmentPath& path);
    static QZJWSegmentPath ConvertJwPathToQZPath(const Orvane::Core::Path& path);
    static QZJWShape ConvertJwShapeToQZShape(const Orvane::Core::Shape& shape);

    // {"close": bool, "points": [[x, y], [odx, ody, idx, idy, x, y], ...]}
    static QZJWSegmentPath CreatePathFromJson(const rapidjson::Value& value);
    // An array of path objects.
    static QZJWShape CreateShapeFromJson(const rapidjson::Value& array);
    // The points a path object, or an array of them, lists: counted before
    // anything is built, so that a path past the limits costs nothing.
    static size_t JsonPathPoints(const rapidjson::Value& value);
    // The vertices of all the shape's paths.
    static size_t ShapePoints(const QZJWShape& shape);
    static void QZSegmentPathToJson(const QZJWSegmentPath& path, QZJsonWriter& writer);
    static void QZShapeToJson(const QZJWShape& shape, QZJsonWriter& writer);

    // Numbers interpolate as floats and Vec2s per component, t unclamped;
    // anything else gives a null variant.
    static QZJWVariant Lerp(const QZJWVariant& a, const QZJWVariant& b, float t);
};

} // namespace QZEdit

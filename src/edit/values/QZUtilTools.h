// Conversions between the edit interface's geometry and the engine's, their
// JSON form, and interpolation of edit values.
#pragma once

#include <rapidjson/document.h>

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
    static void QZSegmentPathToJson(const QZJWSegmentPath& path, QZJsonWriter& writer);
    static void QZShapeToJson(const QZJWShape& shape, QZJsonWriter& writer);

    // Numbers interpolate as floats and Vec2s per component, t unclamped;
    // anything else gives a null variant.
    static QZJWVariant Lerp(const QZJWVariant& a, const QZJWVariant& b, float t);
};

} // namespace QZEdit

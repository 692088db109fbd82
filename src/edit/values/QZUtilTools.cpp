/*
 * Converts shapes and paths between the edit interface, the engine and JSON, and blends two
 * variants. Reading and importing work through the moveTo, lineTo and bezierTo calls that a
 * segment path and a shape have in common, so one template serves both targets. In JSON a path is
 * an object with a close flag and a list of points, and a shape is an array of such paths. The
 * reader and the writer here must keep to the same point layout.
 */
#include "edit/values/QZUtilTools.h"

#include "shape/Line.h"
#include "shape/Path.h"
#include "shape/Shape.h"

namespace QZEdit {

namespace {

// Appends one engine path's segments to a segment path or a shape.
template <typename Target>
void appendEnginePath(const Orvane::Core::Path& path, Target& target, bool& started) {
    // Only lines (order 1) and cubics (order 3) with enough points are taken over; other segments
    // are left out. The start point is read just for the first one taken, and later segments go on
    // from the previous end. started tells the caller whether anything was drawn.
    for (const Orvane::Core::Line* segment : path.getSegments()) {
        const auto& p = segment->getPoints();
        if (segment->getOrder() == 1 && p.size() >= 2) {
            if (!started) {
                target.moveTo(p.front().x, p.front().y);
                started = true;
            }
            target.lineTo(p.back().x, p.back().y);
        } else if (segment->getOrder() == 3 && p.size() >= 4) {
            if (!started) {
                target.moveTo(p[0].x, p[0].y);
                started = true;
            }
            target.bezierTo(p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
        }
    }
}

bool readUtilNumbers(const rapidjson::Value& element, float* out, rapidjson::SizeType count) {
    // The exact size is required because the length alone tells a line point (2) from a curve
    // point (6). On false, out may be partly filled.
    if (!element.IsArray() || element.Size() != count) {
        return false;
    }
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (!element[i].IsNumber()) {
            return false;
        }
        out[i] = static_cast<float>(element[i].GetDouble());
    }
    return true;
}

// Reads one path object onto a segment path or a shape; false when it has
// no points.
template <typename Target> bool readPathJson(const rapidjson::Value& value, Target& target) {
    if (!value.IsObject()) {
        return false;
    }
    const auto points = value.FindMember("points");
    if (points == value.MemberEnd() || !points->value.IsArray() || points->value.Empty()) {
        return false;
    }
    const auto& list = points->value;
    float first[2];
    if (!readUtilNumbers(list[0], first, 2)) {
        // The first element must place vertex 0 for anything to follow.
        return false;
    }
    target.moveTo(first[0], first[1]);
    float px = first[0];
    float py = first[1];
    for (rapidjson::SizeType i = 1; i < list.Size(); ++i) {
        float e[6];
        if (readUtilNumbers(list[i], e, 2)) {
            target.lineTo(e[0], e[1]);
            px = e[0];
            py = e[1];
        } else if (readUtilNumbers(list[i], e, 6)) {
            // The first pair is an offset from the previous vertex and the second an offset from
            // the new one. From (10, 0), [5,0,0,-5,20,10] gives the controls (15, 0) and (20, 5)
            // and the end (20, 10). An element of neither length is skipped, and px and py stay at
            // the last vertex drawn.
            target.bezierTo(px + e[0], py + e[1], e[4] + e[2], e[5] + e[3], e[4], e[5]);
            px = e[4];
            py = e[5];
        }
    }
    return true;
}

bool closedFlag(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return false;
    }
    const auto close = value.FindMember("close");
    // Only a JSON true counts; 1 or "true" leaves the path open.
    return close != value.MemberEnd() && close->value.IsBool() && close->value.GetBool();
}

} // namespace

Orvane::Core::Shape* QZUtilTools::ConvertQZShapeToJwShape(const QZJWShape& shape) {
    const auto paths = shape.segments();
    // A shape without paths gives null, but one whose paths are all empty gives an engine shape
    // with nothing drawn, so callers must be ready for both. Nothing here keeps the new object,
    // which passes to the caller.
    if (paths.empty()) {
        return nullptr;
    }
    auto* out = new Orvane::Core::Shape();
    for (const QZJWSegmentPath* path : paths) {
        if (!path->empty()) {
            DrawSegmentPath(*path, *out);
        }
    }
    return out;
}

Orvane::Core::Path* QZUtilTools::ConvertQZPathToJwPath(const QZJWSegmentPath& path) {
    auto* out = new Orvane::Core::Path();
    if (!path.empty()) {
        DrawSegmentPath(path, *out);
    }
    return out;
}

QZJWSegmentPath QZUtilTools::ConvertJwPathToQZPath(const Orvane::Core::Path& path) {
    QZJWSegmentPath out;
    bool started = false;
    appendEnginePath(path, out, started);
    out.closePath(path.isClosed());
    return out;
}

QZJWShape QZUtilTools::ConvertJwShapeToQZShape(const Orvane::Core::Shape& shape) {
    QZJWShape out;
    for (const Orvane::Core::Path* path : shape.getPaths()) {
        bool started = false;
        appendEnginePath(*path, out, started);
        // closePath acts on the shape's current path. Had this engine path drawn nothing, that
        // would still be the one before it, hence the test of started.
        if (started && path->isClosed()) {
            out.closePath();
        }
    }
    return out;
}

QZJWSegmentPath QZUtilTools::CreatePathFromJson(const rapidjson::Value& value) {
    QZJWSegmentPath path;
    // A single vertex is never closed, the same rule as in QZJWShape::closePath. Unreadable input
    // returns an empty path.
    if (readPathJson(value, path) && closedFlag(value) && path.vertices().size() > 1) {
        path.closePath(true);
    }
    return path;
}

QZJWShape QZUtilTools::CreateShapeFromJson(const rapidjson::Value& array) {
    QZJWShape shape;
    if (!array.IsArray()) {
        return shape;
    }
    for (const auto& element : array.GetArray()) {
        readPathJson(element, shape);
        if (closedFlag(element)) {
            shape.closePath();
        }
    }
    return shape;
}

// Takes a single path object or an array of them and counts the listed entries without looking
// inside them, so malformed points count as well. Nothing has to be built for it.
size_t QZUtilTools::JsonPathPoints(const rapidjson::Value& value) {
    const auto listed = [](const rapidjson::Value& path) -> size_t {
        if (!path.IsObject()) {
            return 0;
        }
        const auto points = path.FindMember("points");
        return points != path.MemberEnd() && points->value.IsArray() ? points->value.Size() : 0;
    };
    if (!value.IsArray()) {
        return listed(value);
    }
    size_t points = 0;
    for (const auto& element : value.GetArray()) {
        points += listed(element);
    }
    return points;
}

size_t QZUtilTools::ShapePoints(const QZJWShape& shape) {
    size_t points = 0;
    for (const QZJWSegmentPath* path : shape.segments()) {
        points += path->vertices().size();
    }
    return points;
}

void QZUtilTools::QZSegmentPathToJson(const QZJWSegmentPath& path, QZJsonWriter& writer) {
    writer.StartObject();
    writer.Key("close");
    writer.Bool(path.isClosed());
    writer.Key("points");
    writer.StartArray();
    const auto& v = path.vertices();
    for (size_t i = 0; i < v.size(); ++i) {
        writer.StartArray();
        // Vertex 0 is always written as a bare pair, which readPathJson requires of the first
        // element. A later vertex reached by a curve gets six numbers: the out tangent of the
        // vertex before, its own in tangent, then its position.
        if (i > 0 && path.isBezierCurve(i - 1)) {
            const QZJWVec2 out = path.outTangents()[i - 1];
            const QZJWVec2 in = path.inTangents()[i];
            for (float f : {out.x, out.y, in.x, in.y}) {
                writer.Double(f);
            }
        }
        writer.Double(v[i].x);
        writer.Double(v[i].y);
        writer.EndArray();
    }
    writer.EndArray();
    writer.EndObject();
}

void QZUtilTools::QZShapeToJson(const QZJWShape& shape, QZJsonWriter& writer) {
    writer.StartArray();
    for (const QZJWSegmentPath* path : shape.segments()) {
        // An empty path would be written with an empty point list, which readPathJson refuses.
        if (!path->empty()) {
            QZSegmentPathToJson(*path, writer);
        }
    }
    writer.EndArray();
}

QZJWVariant QZUtilTools::Lerp(const QZJWVariant& a, const QZJWVariant& b, float t) {
    auto l = [t](float x, float y) { return x * (1.0f - t) + y * t; };
    if (a.isNumber() && b.isNumber()) {
        return QZJWVariant(l(a.getFloat(), b.getFloat()));
    }
    if (a.isVec2() && b.isVec2()) {
        const QZJWVec2 va = a.getVec2();
        const QZJWVec2 vb = b.getVec2();
        return QZJWVariant(QZJWVec2{l(va.x, vb.x), l(va.y, vb.y)});
    }
    return QZJWVariant();
}

} // namespace QZEdit

// The keyframe operations of QZRenderTrack: host values to the engine's
// variants and curves and back.

#include <optional>
#include <variant>

#include "edit/model/QZJWTrack.h"
#include "host/QZRenderTrack.h"
#include "host/QZShape.h"
#include "host/internal/QZEngineConvert.h"

namespace {

// One comparison is enough because the type is unsigned: a negative number from a host arrives as
// a huge one and fails too. Every method here that takes a type tests it before the cast to the
// engine's enum is used, and keyframes() uses it as its loop bound.
bool validType(unsigned int type) {
    return type < static_cast<unsigned int>(QZEdit::QZJWKeyframeTypeCount);
}

// Opacity and rotation are numbers; position and scale points.
bool numberType(unsigned int type) {
    return type == QZEdit::QZJWKeyframeTypeOpacity || type == QZEdit::QZJWKeyframeTypeRotation;
}

// The engine's value of a host value of the property's form; nullopt for
// another form (a point for opacity, a text anywhere).
std::optional<QZEdit::QZJWVariant> engineValue(unsigned int type, const QZValue& value) {
    // Only the form of the value is judged here, not the range of the type. A type beyond the list
    // takes the point branch and can still yield a variant, so callers test validType as well.
    if (numberType(type)) {
        // A host may pass a whole number for a numeric property: an opacity of 1 held as an int
        // becomes 1.0f.
        if (const int* i = std::get_if<int>(&value)) {
            return QZEdit::QZJWVariant(static_cast<float>(*i));
        }
        if (const float* f = std::get_if<float>(&value)) {
            return QZEdit::QZJWVariant(*f);
        }
        return std::nullopt;
    }
    if (const QZPoint* p = std::get_if<QZPoint>(&value)) {
        return QZEdit::QZJWVariant(toEngineVec2(*p));
    }
    return std::nullopt;
}

// The inverse of engineValue. The type alone picks the accessor and the variant is not tested, so
// callers rule out null variants first. A number comes back as a float even if it was set as an
// int.
QZValue hostValue(unsigned int type, const QZEdit::QZJWVariant& value) {
    if (numberType(type)) {
        return value.getFloat();
    }
    return fromEngineVec2(value.getVec2());
}

QZKeyframeInfo keyframeInfo(unsigned int type, const QZEdit::QZJWKeyFrameData& data) {
    QZKeyframeInfo info;
    info.type = type;
    info.value = hostValue(type, data.value);
    // Either the path or the options are filled, the other keeping its default. A custom curve is
    // reported by its shape, and other interpolators by their number.
    if (data.type == QZEdit::QZJWProgressInterpolatorTypeCustom) {
        info.path = QZShape::convertJWPathToUIPath(data.path);
    } else {
        info.options = static_cast<int>(data.type);
    }
    return info;
}

// The neighbour's new value so that the blend (1 - r)·a + r·b shows `wanted`.
double solveKey(bool earlier, double r, double a, double b, double wanted) {
    // The earlier key is a with weight s, the later one b with weight r. With r = 0.25, a = 0, b =
    // 10 and 4 wanted, the earlier key becomes (4 - 2.5) / 0.75 = 2, and 0.75·2 + 0.25·10 is 4
    // again. Solving the later key instead gives 4 / 0.25 = 16.
    const double s = 1.0 - r;
    if (earlier) {
        // A key of weight 0 has no part in the blend, so no value of it could solve the equation.
        // Taking the wanted value itself avoids the division by zero.
        return s == 0.0 ? wanted : (wanted - b * r) / s;
    }
    return r == 0.0 ? wanted : (wanted - a * s) / r;
}

} // namespace

bool QZRenderTrack::addKeyframeData(unsigned int type, int64_t time, const QZValue& value,
                                    unsigned int options) {
    // Declared before the track pointer that is fetched through it, so that it is destroyed after
    // the last use of that pointer. The methods below keep the same order.
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    const std::optional<QZEdit::QZJWVariant> variant = engineValue(type, value);
    // The variant is dereferenced below, so its test belongs with the other two, ahead of any
    // change to the track.
    if (track == nullptr || !validType(type) || !variant) {
        return false;
    }
    return track->addKeyframeData(static_cast<QZEdit::QZJWKeyframeType>(type), time, *variant,
                                  static_cast<QZEdit::QZJWProgressInterpolatorType>(options));
}

// The same guards as the overload with options, but the easing is a curve. It is converted only
// after they pass, so a refused call does no path work.
bool QZRenderTrack::addKeyframeData(unsigned int type, int64_t time, const QZValue& value,
                                    const std::optional<QZBezierPath>& path) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    const std::optional<QZEdit::QZJWVariant> variant = engineValue(type, value);
    if (track == nullptr || !validType(type) || !variant) {
        return false;
    }
    // No curve eases by an empty, open one.
    const QZEdit::QZJWSegmentPath curve =
        path ? QZShape::convertUIPathToJWPath(*path) : QZEdit::QZJWSegmentPath();
    return track->addKeyframeData(static_cast<QZEdit::QZJWKeyframeType>(type), time, *variant, curve);
}

// Only the value is handed over; unlike addKeyframeData there is no easing argument.
bool QZRenderTrack::setKeyframeData(unsigned int type, int64_t time, const QZValue& value) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    const std::optional<QZEdit::QZJWVariant> variant = engineValue(type, value);
    if (track == nullptr || !validType(type) || !variant) {
        return false;
    }
    return track->setKeyframeData(static_cast<QZEdit::QZJWKeyframeType>(type), time, *variant);
}

std::optional<QZKeyframeRatio> QZRenderTrack::keyframeInterpolateRatio(unsigned int type,
                                                                       int64_t time) const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    if (track == nullptr || !validType(type)) {
        return std::nullopt;
    }
    // Out parameters: the engine reports through them the two values it blends at this time. A
    // null in either is taken as no answer, and must be caught before hostValue reads them.
    QZEdit::QZJWVariant a;
    QZEdit::QZJWVariant b;
    const float ratio =
        track->keyframeInterpolateRatio(static_cast<QZEdit::QZJWKeyframeType>(type), time, a, b);
    if (a.isNull() || b.isNull()) {
        return std::nullopt;
    }
    return QZKeyframeRatio{ratio, hostValue(type, a), hostValue(type, b)};
}

// Asks the engine for the ratio and the two values, solves one of the values with solveKey and
// writes it at keyframeTime. False also when the engine reports no pair of values.
bool QZRenderTrack::setKeyframeData(unsigned int type, int64_t keyframeTime, int64_t currentTime,
                                    const QZValue& currentValue) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    const std::optional<QZEdit::QZJWVariant> wanted = engineValue(type, currentValue);
    if (track == nullptr || !validType(type) || !wanted) {
        return false;
    }
    const auto property = static_cast<QZEdit::QZJWKeyframeType>(type);
    // The blend at the key's own time, not at the current time.
    QZEdit::QZJWVariant a;
    QZEdit::QZJWVariant b;
    // At either end of the ratio the result is the wanted value itself. For r = 0 the earlier side
    // divides by 1 and the later side takes the zero guard; for r = 1 it is the other way round.
    const double r = track->keyframeInterpolateRatio(property, keyframeTime, a, b);
    if (a.isNull() || b.isNull()) {
        return false;
    }
    // The current time serves only to pick the side. A key at 2000 with the current time at 3000
    // is solved as a, a key at 3000 with the current time at 2000 as b; equal times count as
    // earlier.
    const bool earlier = keyframeTime <= currentTime;
    if (numberType(type)) {
        const double v = solveKey(earlier, r, a.getFloat(), b.getFloat(), wanted->getFloat());
        return track->setKeyframeData(property, keyframeTime, QZEdit::QZJWVariant(static_cast<float>(v)));
    }
    const QZEdit::QZJWVec2 pa = a.getVec2();
    const QZEdit::QZJWVec2 pb = b.getVec2();
    const QZEdit::QZJWVec2 pv = wanted->getVec2();
    // Both axes share the ratio and are solved independently, in double precision, and narrowed
    // only once solved.
    const QZEdit::QZJWVec2 solved{static_cast<float>(solveKey(earlier, r, pa.x, pb.x, pv.x)),
                                  static_cast<float>(solveKey(earlier, r, pa.y, pb.y, pv.y))};
    return track->setKeyframeData(property, keyframeTime, QZEdit::QZJWVariant(solved));
}

std::optional<std::map<int64_t, QZKeyframeInfo>> QZRenderTrack::keyframesWithType(unsigned int type) const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    // The track is tested before the type, so nullopt always means a gone track, while an unknown
    // type on a live one answers an empty map.
    if (track == nullptr) {
        return std::nullopt;
    }
    std::map<int64_t, QZKeyframeInfo> keys;
    if (!validType(type)) {
        return keys;
    }
    for (const auto& entry : track->keyframes(static_cast<QZEdit::QZJWKeyframeType>(type))) {
        keys.emplace(entry.first, keyframeInfo(type, entry.second));
    }
    return keys;
}

std::map<int64_t, std::vector<QZKeyframeInfo>> QZRenderTrack::keyframes() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    std::map<int64_t, std::vector<QZKeyframeInfo>> byTime;
    if (track == nullptr) {
        return byTime;
    }
    // Types run upwards in the outer loop, so keys of several properties at one time share an
    // entry, ordered by type. Each info carries its type, which tells them apart.
    for (unsigned int type = 0; validType(type); ++type) {
        for (const auto& entry : track->keyframes(static_cast<QZEdit::QZJWKeyframeType>(type))) {
            byTime[entry.first].push_back(keyframeInfo(type, entry.second));
        }
    }
    return byTime;
}

void QZRenderTrack::removeKeyframeData(unsigned int type, int64_t time) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    // Nothing is reported back: a gone track or an unknown type leaves everything as it is.
    if (track != nullptr && validType(type)) {
        track->removeKeyframeData(static_cast<QZEdit::QZJWKeyframeType>(type), time);
    }
}

void QZRenderTrack::clearKeyFrames(unsigned int type) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    if (track != nullptr && validType(type)) {
        track->clearKeyFrames(static_cast<QZEdit::QZJWKeyframeType>(type));
    }
}

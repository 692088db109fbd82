/*
 * Keeps the keyframes of one animated value in a sequence sorted by time, with at most one per
 * time, and works out the value between them. A keyframe's easing shapes the stretch from it to
 * the next one; an attached spring solver takes over in getValue once there are two keyframes.
 * Standard easings are shared, while a custom curve's easing belongs to its keyframe. The edits
 * and reads that threads may mix take mMutex, and new data is mostly built before the lock to keep
 * it short.
 */
#include "edit/keyframes/QZKeyframeManagerImpl.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "composition/animation/PathValueInterpolator.h"
#include "edit/values/QZSkippedMember.h"
#include "edit/values/QZUtilTools.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "shape/Path.h"

namespace QZEdit {

using Orvane::Core::ProgressInterpolator;

namespace {

// The custom kind, 32, is not standard: it needs a curve, so a type alone cannot select it.
bool isStandardType(int type) { return type >= 0 && type <= QZJWProgressInterpolatorTypeLastStandard; }

// Between two keyframes an easing is needed; an unknown kind eases linearly.
QZJWProgressInterpolatorType checkedType(int type) {
    if (isStandardType(type)) {
        return static_cast<QZJWProgressInterpolatorType>(type);
    }
    Orvane::Core::JWLogWarn("Keyframe easing %d unknown, using linear", type);
    return QZJWProgressInterpolatorTypeLinear;
}

// The standard easings keep no state: every keyframe of a kind shares one,
// made once and never deleted.
ProgressInterpolator* standardEasing(QZJWProgressInterpolatorType type) {
    // Built on the first call and indexed by the type itself, so the caller must pass 0 to 31.
    // Keyframes point into this set without owning anything.
    static ProgressInterpolator* const kEasings[] = {
#define ORVANE_EASING(n) ProgressInterpolator::create(static_cast<Orvane::Core::ProgressInterpolatorType>(n))
        ORVANE_EASING(0),  ORVANE_EASING(1),  ORVANE_EASING(2),  ORVANE_EASING(3),  ORVANE_EASING(4),
        ORVANE_EASING(5),  ORVANE_EASING(6),  ORVANE_EASING(7),  ORVANE_EASING(8),  ORVANE_EASING(9),
        ORVANE_EASING(10), ORVANE_EASING(11), ORVANE_EASING(12), ORVANE_EASING(13), ORVANE_EASING(14),
        ORVANE_EASING(15), ORVANE_EASING(16), ORVANE_EASING(17), ORVANE_EASING(18), ORVANE_EASING(19),
        ORVANE_EASING(20), ORVANE_EASING(21), ORVANE_EASING(22), ORVANE_EASING(23), ORVANE_EASING(24),
        ORVANE_EASING(25), ORVANE_EASING(26), ORVANE_EASING(27), ORVANE_EASING(28), ORVANE_EASING(29),
        ORVANE_EASING(30), ORVANE_EASING(31),
#undef ORVANE_EASING
    };
    static_assert(sizeof(kEasings) / sizeof(kEasings[0]) == QZJWProgressInterpolatorTypeLastStandard + 1,
                  "one shared easing per standard kind");
    return kEasings[type];
}

std::unique_ptr<ProgressInterpolator> makeCurveEasing(const QZJWSegmentPath& curve) {
    // The conversion hands over a new path, which is deleted when this function returns.
    std::unique_ptr<Orvane::Core::Path> path(QZUtilTools::ConvertQZPathToJwPath(curve));
    return std::make_unique<Orvane::Core::PathValueInterpolator>(*path);
}

// Differences in double: exact for any realistic time, and keyframes at the
// ends of the int64 range must not overflow.
float segmentRatio(int64_t time, int64_t from, int64_t to) {
    // At 250 between keyframes at 100 and 500 this is 150 / 400 = 0.375. The two ends must differ,
    // which holds for neighbours in the map because no time occurs twice.
    const double done = static_cast<double>(time) - static_cast<double>(from);
    const double span = static_cast<double>(to) - static_cast<double>(from);
    return static_cast<float>(done) / static_cast<float>(span);
}

using KeyframeData = QZKeyframeManagerImpl::KeyframeData;
using KeyframeMap = QZKeyframeManagerImpl::KeyframeMap;

// The first keyframe at `time` or later.
KeyframeMap::iterator lowerBound(KeyframeMap& map, int64_t time) {
    // With keyframes at 0, 100 and 200, time 100 finds the one at 100 here, but the one at 200 in
    // upperBound.
    return std::lower_bound(map.begin(), map.end(), time,
                            [](const KeyframeMap::value_type& entry, int64_t t) { return entry.first < t; });
}

// The first keyframe after `time`.
KeyframeMap::iterator upperBound(KeyframeMap& map, int64_t time) {
    return std::upper_bound(map.begin(), map.end(), time,
                            [](int64_t t, const KeyframeMap::value_type& entry) { return t < entry.first; });
}

// The keyframe at exactly `time`, or the end.
KeyframeMap::iterator findAt(KeyframeMap& map, int64_t time) {
    // The search stops at the first keyframe that is not earlier, so one comparison tells whether
    // the time is taken.
    auto it = lowerBound(map, time);
    return it != map.end() && it->first == time ? it : map.end();
}

// The members of a stored keyframe, found in one pass over the object; the
// first of each name counts, as FindMember would give it.
struct KeyframeMembers {
    // The pointers lead into the parsed document and are good only as long as it lives and stays
    // unchanged. A member that is not there leaves its pointer null.
    explicit KeyframeMembers(const rapidjson::Value& object) {
        for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
            const char* name = m->name.GetString();
            const rapidjson::SizeType length = m->name.GetStringLength();
            const rapidjson::Value** slot = nullptr;
            if (length == 4 && std::memcmp(name, "time", 4) == 0) {
                slot = &time;
            } else if (length == 4 && std::memcmp(name, "type", 4) == 0) {
                slot = &type;
            } else if (length == 5 && std::memcmp(name, "value", 5) == 0) {
                slot = &value;
            } else if (length == 4 && std::memcmp(name, "path", 4) == 0) {
                slot = &path;
            }
            // Only an empty slot is filled: in {"time": 1, "time": 2} the time is 1.
            if (slot != nullptr && *slot == nullptr) {
                *slot = &m->value;
            }
        }
    }
    const rapidjson::Value* time = nullptr;
    const rapidjson::Value* type = nullptr;
    const rapidjson::Value* value = nullptr;
    const rapidjson::Value* path = nullptr;
};

// The keyframe at `time`, made from `args` in place; one already there is
// replaced whole. Keyframes arriving in time order are appended.
template <typename... Args> KeyframeData& placeKeyframe(KeyframeMap& map, int64_t time, Args&&... args) {
    // A time past the last keyframe needs no search, so loading sorted data stays cheap. Otherwise
    // the lower bound is both the place of an equal time and the spot where an insert keeps the
    // order.
    auto it = map.empty() || map.back().first < time ? map.end() : lowerBound(map, time);
    if (it != map.end() && it->first == time) {
        // Value, easing and curve are all replaced; nothing of the earlier keyframe is merged in.
        // Use the returned reference before the next insert, which may move the keyframes.
        it->second = KeyframeData(std::forward<Args>(args)...);
        return it->second;
    }
    return map
        .emplace(it, std::piecewise_construct, std::forward_as_tuple(time),
                 std::forward_as_tuple(std::forward<Args>(args)...))
        ->second;
}

} // namespace

// Leaves the value empty, for loadFromJson to fill in place. The type must be a standard one, as
// it indexes the shared easings.
QZKeyframeManagerImpl::KeyframeData::KeyframeData(QZJWProgressInterpolatorType type)
    : type(type), easing(standardEasing(type)) {}

QZKeyframeManagerImpl::KeyframeData::KeyframeData(const QZJWVariant& value, QZJWProgressInterpolatorType type)
    : value(value), type(type), easing(standardEasing(type)) {}

QZKeyframeManagerImpl::KeyframeData::KeyframeData(const QZJWVariant& value, const QZJWSegmentPath& curve)
    : value(value), type(QZJWProgressInterpolatorTypeCustom), ownEasing(makeCurveEasing(curve)), path(curve) {
    // `easing` is the pointer that gets called and `ownEasing` the one that deletes; for a custom
    // curve both name the same object.
    easing = ownEasing.get();
}

QZKeyframeManagerImpl::KeyframeData::KeyframeData(const KeyframeData& other)
    : value(other.value), type(other.type), path(other.path) {
    // The original deletes its custom easing, so a copy needs one of its own. The cast holds
    // because the custom type is set only together with an easing from makeCurveEasing or a copy
    // of one. A moved-from custom keyframe must not be copied: its easing is null.
    if (type == QZJWProgressInterpolatorTypeCustom) {
        ownEasing = std::make_unique<Orvane::Core::PathValueInterpolator>(
            *static_cast<const Orvane::Core::PathValueInterpolator*>(other.easing));
        easing = ownEasing.get();
    } else {
        easing = standardEasing(type);
    }
}

// Moving the owner leaves the easing object where it is, so the plain pointer taken over stays
// good. The source's pointer is cleared, as it would otherwise name an object it no longer owns.
QZKeyframeManagerImpl::KeyframeData::KeyframeData(KeyframeData&& other)
    : value(other.value), type(other.type), easing(other.easing), ownEasing(std::move(other.ownEasing)),
      path(std::move(other.path)) {
    other.easing = nullptr;
}

QZKeyframeManagerImpl::KeyframeData& QZKeyframeManagerImpl::KeyframeData::operator=(KeyframeData&& other) {
    // Assigning a keyframe to itself would first delete the very easing it is to keep.
    if (this != &other) {
        releaseEasing();
        value = other.value;
        type = other.type;
        easing = other.easing;
        ownEasing = std::move(other.ownEasing);
        path = std::move(other.path);
        other.easing = nullptr;
    }
    return *this;
}

QZKeyframeManagerImpl::KeyframeData::~KeyframeData() = default;

// Clears both pointers together so that `easing` cannot outlive its object. The caller must set a
// new easing before it lets go of the lock, since reads call through the pointer unchecked.
void QZKeyframeManagerImpl::KeyframeData::releaseEasing() {
    ownEasing.reset();
    easing = nullptr;
}

QZKeyframeManagerImpl::QZKeyframeManagerImpl(QZRenderTrackImpl* track) : mTrack(track) {}

QZKeyframeManagerImpl::QZKeyframeManagerImpl(QZRenderTrackImpl* track, const QZKeyframeManagerImpl& other)
    : mTrack(track) {
    mKeyframes.reserve(other.mKeyframes.size());
    for (const auto& entry : other.mKeyframes) {
        // The entries come in time order without repeats, so appending them keeps the order and
        // needs no search.
        mKeyframes.emplace_back(entry.first, entry.second);
    }
    // A copied track moves as the original does.
    if (other.mSpring != nullptr) {
        // The solver is bound to its manager, so the copy gets a new one and takes over only
        // stiffness, damping and mass.
        mSpring.reset(new QZKeyframeTrackSpringSolver(this));
        mSpring->set(other.mSpring->stiffness(), other.mSpring->damping(), other.mSpring->mass());
    }
}

QZKeyframeManagerImpl::QZKeyframeManagerImpl(QZRenderTrackImpl* track, const rapidjson::Value& value,
                                             const std::string& owner)
    : mTrack(track) {
    loadFromJson(value, owner);
}

QZKeyframeManagerImpl::~QZKeyframeManagerImpl() = default;

void QZKeyframeManagerImpl::addKeyframe(int64_t time, const QZJWVariant& value, QZJWProgressInterpolatorType type) {
    // An unknown type, and also the custom one, which has no curve here, becomes linear. A
    // keyframe already at this time is replaced whole.
    KeyframeData data(value, checkedType(type));
    std::lock_guard<std::mutex> lock(mMutex);
    placeKeyframe(mKeyframes, time, std::move(data));
}

void QZKeyframeManagerImpl::addKeyframe(int64_t time, const QZJWVariant& value, const QZJWSegmentPath& curve) {
    // The curve's easing is made before the lock is taken.
    KeyframeData data(value, curve);
    std::lock_guard<std::mutex> lock(mMutex);
    placeKeyframe(mKeyframes, time, std::move(data));
}

bool QZKeyframeManagerImpl::setKeyframeData(int64_t time, const QZJWVariant& value) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = findAt(mKeyframes, time);
    if (it == mKeyframes.end()) {
        return false;
    }
    // Only the value changes; the easing and its curve stay, unlike with addKeyframe.
    it->second.value = value;
    return true;
}

bool QZKeyframeManagerImpl::setKeyframeInterpolator(int64_t time, QZJWProgressInterpolatorType type) {
    // Refused, not turned into linear as addKeyframe does, so the keyframe keeps the easing it
    // has.
    if (!isStandardType(type)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = findAt(mKeyframes, time);
    if (it == mKeyframes.end()) {
        return false;
    }
    KeyframeData& data = it->second;
    data.releaseEasing();
    data.type = type;
    data.easing = standardEasing(type);
    // The old curve goes too, or keyframes() would hand it out beside a standard type.
    data.path = QZJWSegmentPath();
    return true;
}

bool QZKeyframeManagerImpl::setKeyframeInterpolator(int64_t time, const QZJWSegmentPath& curve) {
    // Made before the lock is taken, and thus also when no keyframe is at `time`; it is then
    // deleted on return.
    std::unique_ptr<ProgressInterpolator> easing = makeCurveEasing(curve);
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = findAt(mKeyframes, time);
    if (it == mKeyframes.end()) {
        return false;
    }
    KeyframeData& data = it->second;
    data.releaseEasing();
    data.type = QZJWProgressInterpolatorTypeCustom;
    // The plain pointer must be read first: after the move the local owner is null.
    data.easing = easing.get();
    data.ownEasing = std::move(easing);
    data.path = curve;
    return true;
}

bool QZKeyframeManagerImpl::removeKeyframe(int64_t time) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = findAt(mKeyframes, time);
    if (it == mKeyframes.end()) {
        return false;
    }
    mKeyframes.erase(it);
    return true;
}

bool QZKeyframeManagerImpl::hasKeyframe(int64_t time) {
    std::lock_guard<std::mutex> lock(mMutex);
    return findAt(mKeyframes, time) != mKeyframes.end();
}

size_t QZKeyframeManagerImpl::keyframeSize() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mKeyframes.size();
}

// The result is a copy, so a caller may keep it while the keyframes change. Easings are given as
// type and curve only, never as a pointer.
std::map<int64_t, QZJWKeyFrameData> QZKeyframeManagerImpl::keyframes() {
    std::lock_guard<std::mutex> lock(mMutex);
    std::map<int64_t, QZJWKeyFrameData> copy;
    for (const auto& entry : mKeyframes) {
        QZJWKeyFrameData& data = copy[entry.first];
        data.type = entry.second.type;
        data.value = entry.second.value;
        data.path = entry.second.path;
    }
    return copy;
}

QZKeyframeManagerImpl::KeyframeMap QZKeyframeManagerImpl::takeKeyframes() {
    // Swapping costs the same for any number of keyframes, and their deletion is left to the
    // caller, after the lock is released.
    KeyframeMap taken;
    std::lock_guard<std::mutex> lock(mMutex);
    taken.swap(mKeyframes);
    return taken;
}

// Returns the value of the earliest keyframe, or an empty variant when there was none, so a caller
// can go on with a fixed value.
QZJWVariant QZKeyframeManagerImpl::clearKeyframes() {
    const KeyframeMap taken = takeKeyframes();
    return taken.empty() ? QZJWVariant() : taken.front().second.value;
}

// Gives the two values around `time` and the eased progress between them, for a caller that blends
// them itself; an attached spring is not asked. Without keyframes `from` and `to` stay untouched.
float QZKeyframeManagerImpl::keyframeInterpolateRatio(int64_t time, QZJWVariant& from, QZJWVariant& to) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mKeyframes.empty()) {
        return 0.0f;
    }
    auto next = upperBound(mKeyframes, time);
    // Before the first keyframe, and from the last one on, both values are that keyframe's, so the
    // ratio of 0 does not matter.
    if (next == mKeyframes.begin() || next == mKeyframes.end()) {
        const KeyframeData* edge = next == mKeyframes.begin() ? &next->second : &mKeyframes.back().second;
        from = edge->value;
        to = edge->value;
        return 0.0f;
    }
    // The upper bound lies strictly after `time`, so an exact hit starts the next stretch: with
    // keyframes at 0, 100 and 200, time 100 gives the values at 100 and 200 and a segment ratio of
    // 0.
    auto previous = std::prev(next);
    from = previous->second.value;
    to = next->second.value;
    return previous->second.easing->interpolate(segmentRatio(time, previous->first, next->first));
}

QZJWVariant QZKeyframeManagerImpl::getValue(int64_t time) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mKeyframes.empty()) {
        return QZJWVariant();
    }
    // Tested before the spring: with a single keyframe there is no movement to solve.
    if (mKeyframes.size() == 1) {
        return mKeyframes.front().second.value;
    }
    if (mSpring != nullptr) {
        // Runs with mMutex held, so the solver must not call back into a manager method that takes
        // it: the mutex is not recursive and the call would lock up.
        return mSpring->read(time);
    }
    // After this test and the next, `time` lies strictly between the first and last keyframe, so
    // both neighbours below exist.
    if (time <= mKeyframes.front().first) {
        return mKeyframes.front().second.value;
    }
    if (time >= mKeyframes.back().first) {
        return mKeyframes.back().second.value;
    }
    // Here an exact hit ends a stretch: with keyframes at 0, 100 and 200, time 100 runs from 0 to
    // 100 with a segment ratio of 1. Time 150 runs from 100 to 200 with 0.5.
    auto next = lowerBound(mKeyframes, time);
    auto previous = std::prev(next);
    const float eased =
        previous->second.easing->interpolate(segmentRatio(time, previous->first, next->first));
    return QZUtilTools::Lerp(previous->second.value, next->second.value, eased);
}

// A solver already attached is returned as it is, with its settings. The manager keeps ownership,
// so the pointer is good only until removeSpringSolver or the next load.
QZKeyframeTrackSpringSolver* QZKeyframeManagerImpl::attachSpringSolver() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mSpring == nullptr) {
        mSpring.reset(new QZKeyframeTrackSpringSolver(this));
    }
    return mSpring.get();
}

void QZKeyframeManagerImpl::removeSpringSolver() {
    // Declared before the lock, so it is destroyed after it: the solver is deleted once the mutex
    // is free.
    std::unique_ptr<QZKeyframeTrackSpringSolver> removed;
    std::lock_guard<std::mutex> lock(mMutex);
    removed.swap(mSpring);
}

QZKeyframeTrackSpringSolver* QZKeyframeManagerImpl::springSolver() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSpring.get();
}

void QZKeyframeManagerImpl::loadFromJson(const rapidjson::Value& value, const std::string& owner) {
    // The old state goes first, so a value that cannot be read leaves the manager empty. Both
    // calls take the lock themselves, which is why it is not held here.
    takeKeyframes();
    removeSpringSolver();
    if (!value.IsObject()) {
        return;
    }
    auto spring = value.FindMember("spring");
    if (spring != value.MemberEnd()) {
        if (spring->value.IsObject()) {
            attachSpringSolver()->fromJson(spring->value, owner);
        } else {
            warnSkippedMember(owner, "spring", spring->value, "an object");
        }
    }
    auto map = value.FindMember("map");
    if (map == value.MemberEnd() || !map->value.IsArray()) {
        if (map != value.MemberEnd()) {
            warnSkippedMember(owner, "map", map->value, "an array");
        }
        return;
    }
    // Read into a store of its own, which takes the lock once at the end.
    KeyframeMap loaded;
    loaded.reserve(map->value.Size());
    for (const auto& element : map->value.GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        const KeyframeMembers members(element);
        const rapidjson::Value* time = members.time;
        const rapidjson::Value* type = members.type;
        const rapidjson::Value* text = members.value;
        // An element without a time lands at 0. Two of them share that place, and the later one
        // replaces the earlier.
        int64_t at = 0;
        if (time != nullptr && !Orvane::Core::Json::whole(*time, at)) {
            warnSkippedMember(owner, "time", *time, "a whole number of milliseconds");
        }
        int kind = QZJWProgressInterpolatorTypeLinear;
        if (type != nullptr && !Orvane::Core::Json::whole(*type, kind)) {
            // Easings are numbered (1 linear); a name eases linearly.
            warnSkippedMember(owner, "type", *type, "an easing number");
        }
        const bool hasText = text != nullptr && text->IsString();
        if (text != nullptr && !hasText) {
            // A bare number is no variant text: the keyframe would hold no value.
            warnSkippedMember(owner, "value", *text, "a variant text ({\"type\": bits, \"value\": ...} as a string)");
        }
        // Handled before checkedType, which would turn the custom type into linear. Without a path
        // object there is no curve to ease by, and the element is dropped without a warning.
        if (kind == QZJWProgressInterpolatorTypeCustom) {
            const rapidjson::Value* path = members.path;
            if (path != nullptr && path->IsObject()) {
                KeyframeData& data =
                    placeKeyframe(loaded, at, QZJWVariant(), QZUtilTools::CreatePathFromJson(*path));
                if (hasText) {
                    data.value.setFromJsonString(text->GetString(), text->GetStringLength());
                }
            }
            continue;
        }
        // The value is read straight into its keyframe: no copy of it.
        KeyframeData& data = placeKeyframe(loaded, at, checkedType(kind));
        if (hasText) {
            data.value.setFromJsonString(text->GetString(), text->GetStringLength());
        }
    }
    // The swap also replaces keyframes added by another thread during the read. They are deleted
    // after the lock is released, since `loaded` was declared before it.
    std::lock_guard<std::mutex> lock(mMutex);
    mKeyframes.swap(loaded);
}

// Writes the form loadFromJson reads, with keyframes in time order. Without any, "map" is an empty
// array.
void QZKeyframeManagerImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    writer.Key("map");
    writer.StartArray();
    for (const auto& entry : mKeyframes) {
        writer.StartObject();
        writer.Key("time");
        writer.Int64(entry.first);
        writer.Key("type");
        writer.Int(entry.second.type);
        writer.Key("value");
        // The variant goes out as a string that itself holds JSON, since the load ignores a value
        // that is not a string.
        const std::string text = entry.second.value.toJsonString();
        writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        // Only a custom easing needs its curve back; the type number alone restores a standard
        // one.
        if (entry.second.type == QZJWProgressInterpolatorTypeCustom) {
            writer.Key("path");
            QZUtilTools::QZSegmentPathToJson(entry.second.path, writer);
        }
        writer.EndObject();
    }
    writer.EndArray();
    if (mSpring != nullptr) {
        writer.Key("spring");
        mSpring->toJson(writer);
    }
    writer.EndObject();
}

} // namespace QZEdit

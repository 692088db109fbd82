// The keyframes of one animated track property: an ordered store from a time
// (int64 ms on the track's local timeline) to a value and the easing of the
// segment that starts there, and the interpolation between them. Every
// operation is atomic under the manager's mutex, except toJson,
// internalKeyframes and copying, which run while nobody edits. The store may
// own one spring, which then drives the values between its keyframes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "edit/keyframes/QZJWKeyFrameData.h"
#include "edit/keyframes/QZKeyframeTrackSpringSolver.h"
#include "edit/values/QZJsonWriter.h"

namespace Orvane {
namespace Core {
class ProgressInterpolator;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZRenderTrackImpl;

class QZKeyframeManagerImpl {
public:
    // Held by value in the store: a keyframe costs no block of its own
    // unless it has a curve or a long string.
    struct KeyframeData {
        // A null value eased by a standard kind.
        explicit KeyframeData(QZJWProgressInterpolatorType type);
        KeyframeData(const QZJWVariant& value, QZJWProgressInterpolatorType type);
        KeyframeData(const QZJWVariant& value, const QZJWSegmentPath& curve);
        KeyframeData(const KeyframeData& other);
        // The curve's easing goes with the keyframe.
        KeyframeData(KeyframeData&& other);
        KeyframeData& operator=(KeyframeData&& other);
        KeyframeData& operator=(const KeyframeData&) = delete;
        ~KeyframeData();

        // Frees a curve's easing; the easing is unset until replaced.
        void releaseEasing();

        QZJWVariant value;
        QZJWProgressInterpolatorType type;
        // The easing used: a standard kind's shared one, or ownEasing.
        Orvane::Core::ProgressInterpolator* easing = nullptr;
        // A curve's easing, the keyframe's own; empty for a standard kind.
        std::unique_ptr<Orvane::Core::ProgressInterpolator> ownEasing;
        QZJWSegmentPath path;
    };
    // Ordered by time, one keyframe per time, in one block: a project holds
    // thousands of keyframes, loaded and let go of as a whole.
    using KeyframeMap = std::vector<std::pair<int64_t, KeyframeData>>;

    explicit QZKeyframeManagerImpl(QZRenderTrackImpl* track);
    QZKeyframeManagerImpl(QZRenderTrackImpl* track, const QZKeyframeManagerImpl& other);
    QZKeyframeManagerImpl(QZRenderTrackImpl* track, const rapidjson::Value& value,
                          const std::string& owner = "Keyframes");
    ~QZKeyframeManagerImpl();
    QZKeyframeManagerImpl(const QZKeyframeManagerImpl&) = delete;
    QZKeyframeManagerImpl& operator=(const QZKeyframeManagerImpl&) = delete;

    // Replaces any keyframe at that time. A type outside the standard kinds
    // is stored as linear, with a warning.
    void addKeyframe(int64_t time, const QZJWVariant& value, QZJWProgressInterpolatorType type);
    void addKeyframe(int64_t time, const QZJWVariant& value, const QZJWSegmentPath& curve);
    bool setKeyframeData(int64_t time, const QZJWVariant& value);
    // False without a keyframe at that time or for a type outside 0 to 31.
    bool setKeyframeInterpolator(int64_t time, QZJWProgressInterpolatorType type);
    bool setKeyframeInterpolator(int64_t time, const QZJWSegmentPath& curve);
    // Whether there was a keyframe at exactly that time.
    bool removeKeyframe(int64_t time);
    bool hasKeyframe(int64_t time);
    size_t keyframeSize();
    std::map<int64_t, QZJWKeyFrameData> keyframes();
    // Empties the store and answers the earliest value (null when empty).
    QZJWVariant clearKeyframes();
    // The eased progress at `time` and the values of the segment around it.
    float keyframeInterpolateRatio(int64_t time, QZJWVariant& from, QZJWVariant& to);
    // With two keyframes or more and a spring, the spring's value.
    QZJWVariant getValue(int64_t time);
    KeyframeMap& internalKeyframes() { return mKeyframes; }

    // The store's spring, made at the default settings when it has none.
    QZKeyframeTrackSpringSolver* attachSpringSolver();
    void removeSpringSolver();
    // Null without a spring. Its settings change while nobody reads values.
    QZKeyframeTrackSpringSolver* springSolver();

    // {"map": [...], "spring": {...}}; "spring" only when there is one.
    // Members of the wrong type are skipped, each with a line that names
    // `owner` ("Track ID keyframes of opacity") and the key.
    void loadFromJson(const rapidjson::Value& value, const std::string& owner = "Keyframes");
    void toJson(QZJsonWriter& writer);

    QZRenderTrackImpl* track() const { return mTrack; }

private:
    // Everything the store held, out of it, for the caller to let go of
    // outside the lock.
    KeyframeMap takeKeyframes();

    QZRenderTrackImpl* mTrack;
    std::mutex mMutex;
    KeyframeMap mKeyframes;
    std::unique_ptr<QZKeyframeTrackSpringSolver> mSpring;
};

} // namespace QZEdit

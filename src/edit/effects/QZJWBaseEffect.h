// The part every effect of a track shares, as the host sees it: where the
// effect lies on its track, how long it lasts and how fast its template
// plays. Times are seconds on the track's speed-adjusted timeline.
#pragma once

#include <cstdint>
#include <string>

#include "edit/values/QZJWTypes.h"

namespace QZEdit {

// Fixed by each kind; 1 and 2 are not used.
enum QZJWEffectType : int32_t {
    QZJWEffectTypeTransition = 0,
    QZJWEffectTypeTextAnimation = 3,
    QZJWEffectTypeFilter = 4,
    QZJWEffectTypeAnimation = 5,
    QZJWEffectTypeVideoEffect = 6,
    QZJWEffectTypeTrackAnimation = 7,
    QZJWEffectTypeGeneric = 8,
};

// How the effect's start is anchored to its track.
enum QZJWEffectTimeFollowType : int32_t {
    // The start is a position on the track's local timeline.
    QZJWEffectTimeFollowTypeAbsolute = 0,
    // The start is an offset after the track's content start.
    QZJWEffectTimeFollowTypeStart = 1,
    // The effect ends the start before the track's end.
    QZJWEffectTimeFollowTypeEnd = 2,
    // The effect covers the whole track.
    QZJWEffectTimeFollowTypeWhole = 3,
};

// How the template's own time follows the effect's time.
enum QZJWEffectTimeExtendType : int32_t {
    // Loops, scaled by the effect's speed.
    QZJWEffectTimeExtendTypeLoopBySpeed = 0,
    // Loops at the template's own pace.
    QZJWEffectTimeExtendTypeLoop = 1,
    // One template run stretched over the effect's duration.
    QZJWEffectTimeExtendTypeStretch = 2,
    // Plays once and holds.
    QZJWEffectTimeExtendTypeOnce = 3,
};

class QZJWBaseEffect : public QZJWNoneCopyable {
public:
    ~QZJWBaseEffect() override = default;
    virtual bool isValid() = 0;
    virtual QZJWEffectType type() = 0;
    virtual double startTime() const = 0;
    virtual double duration() const = 0;
    virtual QZJWEffectTimeFollowType followType() = 0;
    virtual QZJWEffectTimeExtendType extendType() = 0;
    // Unique within the edit; what the tracks' lookups take.
    virtual std::string uuid() const = 0;
    virtual void setStartTime(double seconds) = 0;
    virtual void setDuration(double seconds) = 0;
    virtual void setEffectFollowType(QZJWEffectTimeFollowType type) = 0;
    virtual void setEffectExtendType(QZJWEffectTimeExtendType type) = 0;
    virtual void setSpeed(float speed) = 0;
    // The speed at which one template run lasts `seconds`.
    virtual void setDurationOfOneCycle(double seconds) = 0;
    virtual float speed() const = 0;
    virtual double durationOfOneCycle() = 0;
};

} // namespace QZEdit

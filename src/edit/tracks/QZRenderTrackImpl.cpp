/*
 * Places an editable track on the timeline and in the picture, and carries both into the render
 * layer it derives from. The track setters store timing and transform under mTrackMutex and raise
 * a changed flag; visibleAtCurrentTime and preparePropertyForFrame later hand the stored values to
 * the layer. In a frame, the source texture of a non-text track runs through the effect managers
 * that exist, then keyframes and the transform are applied. Managers are created on first request
 * and guarded by mManagerMutex. Times are held in both timeline and source seconds, which differ
 * by the average speed. Textures, sources and compositions built for the track's size are dropped
 * when it changes.
 */
#include "edit/tracks/QZRenderTrackImpl.h"

#include <cmath>

#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZAnimationManager.h"
#include "edit/effects/QZFilterManager.h"
#include "edit/effects/QZGenericEffectManager.h"
#include "edit/effects/QZTrackAnimationManager.h"
#include "edit/effects/QZVideoEffectManager.h"
#include "edit/keyframes/QZKeyframeManagerImpl.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/values/QZJWTimeBounds.h"
#include "foundation/Affine.h"
#include "foundation/Euler.h"
#include "foundation/Log.h"
#include "foundation/Mat4.h"
#include "foundation/Quaternion.h"
#include "foundation/Unique.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

// One absolute step for opacity, degrees, position and scale alike. A setter compares with the
// stored value, so slow drift is not lost: from 0.5, opacities of 0.5004 and 0.5008 are ignored,
// but 0.5012 is taken.
constexpr float kTransformThreshold = 0.001f;
constexpr int kKeyframeTypes = QZJWKeyframeTypeCount;

// The second test catches doubles that are finite but overflow a float: 1e300 passes the first
// test and becomes infinite in the cast.
bool finiteTrackValue(double v) {
    return std::isfinite(v) && std::isfinite(static_cast<float>(v));
}

} // namespace

// Starts the track in the middle of the composite, since trackPosition is where the track's anchor
// lands: (960, 540) in a 1920x1080 composite. Without a composite the position keeps its default.
// There is one keyframe slot per type, and a null slot means no keyframes of that type.
QZRenderTrackImpl::QZRenderTrackImpl(QZCompositeImpl* composite, QZJWTrackType type)
    : RenderAVLayer(composite != nullptr ? composite->renderComp() : nullptr), mTrackType(type),
      mComposite(composite), mKeyframeManagers(kKeyframeTypes),
      mTrackId("track_" + Unique::GenerateID()) {
    if (composite != nullptr) {
        mTrackPosition = Vec2(static_cast<float>(composite->width()) * 0.5f,
                              static_cast<float>(composite->height()) * 0.5f);
    }
}

// Delegates first, so the copy has its own track id and the new composite's centre, then
// overwrites the values to be shared. The group id is not taken over, so a copy starts outside its
// source's group. Each manager is rebuilt with this track as its owner, because a manager works on
// the track it was given.
QZRenderTrackImpl::QZRenderTrackImpl(QZCompositeImpl* composite, QZRenderTrackImpl* other)
    : QZRenderTrackImpl(composite, other->trackType()) {
    {
        // This scope has to close before timing(), sourceOffset() and localDuration() are called
        // on the other track: they lock the same mutex, and std::mutex cannot be locked twice by
        // one thread.
        std::lock_guard<std::mutex> lock(other->mTrackMutex);
        mTrackPosition = other->mTrackPosition;
        mTrackScale = other->mTrackScale;
        mTrackRotation = other->mTrackRotation;
        mTrackOpacity = other->mTrackOpacity;
        mVerticalFlip = other->mVerticalFlip;
        mHorizontalFlip = other->mHorizontalFlip;
        mTransformChanged = other->mTransformChanged;
        mLoop = other->mLoop;
        mEnable = other->mEnable;
    }
    // At speed 1, as every track is while it is built, the stored values
    // carry over unchanged.
    const Timing theirs = other->timing();
    const double offset = other->sourceOffset();
    const double duration = other->localDuration();
    // The order of the three setters matters. With an in point of 5 and an offset of 2,
    // setStartTime(3) puts both start and in at 3, and setOffsetTime(2) then moves the in point to
    // 5. This runs before the managers are copied, so updateTimeLine has none to update yet.
    setStartTime(theirs.in - offset);
    setOffsetTime(offset);
    setDuration(duration);
    {
        std::lock_guard<std::mutex> lock(other->mManagerMutex);
        if (other->mFilterManager != nullptr) {
            mFilterManager.reset(std::make_unique<QZFilterManager>(this, *other->mFilterManager.load()));
        }
        if (other->mAnimationManager != nullptr) {
            mAnimationManager.reset(std::make_unique<QZAnimationManager>(this, *other->mAnimationManager.load()));
        }
        if (other->mVideoEffectManager != nullptr) {
            mVideoEffectManager.reset(std::make_unique<QZVideoEffectManager>(this, *other->mVideoEffectManager.load()));
        }
        if (other->mGenericEffectManager != nullptr) {
            mGenericEffectManager.reset(std::make_unique<QZGenericEffectManager>(this, *other->mGenericEffectManager.load()));
        }
        if (other->mTrackAnimationManager != nullptr) {
            mTrackAnimationManager.reset(std::make_unique<QZTrackAnimationManager>(this, *other->mTrackAnimationManager.load()));
        }
    }
    std::lock_guard<std::mutex> lock(other->mKeyframeMutex);
    for (int i = 0; i < kKeyframeTypes; ++i) {
        if (other->mKeyframeManagers[i] != nullptr) {
            mKeyframeManagers[i] = std::make_unique<QZKeyframeManagerImpl>(this, *other->mKeyframeManagers[i]);
        }
    }
}

// Tears down what the track built on demand. The sources are registered with the render manager,
// so they are removed there by key rather than deleted here, and without a manager that step is
// skipped.
QZRenderTrackImpl::~QZRenderTrackImpl() {
    if (!mSourceID.empty()) {
        removeSource();
    }
    // The effect managers go before the effect composition and the sources
    // their effects draw from; the track animation manager, whose layers
    // the track is linked to, after them; the keyframes last.
    mFilterManager.reset();
    mAnimationManager.reset();
    mVideoEffectManager.reset();
    mGenericEffectManager.reset();
    RenderManager* owner = manager();
    deleteRenderComp(owner, mEffectComp);
    if (owner != nullptr) {
        if (mEffectCompSource != nullptr) {
            owner->removeSource(mEffectCompSource->key(), true);
        }
        if (mTextureSource != nullptr) {
            owner->removeSource(mTextureSource->key(), true);
        }
    }
    mTrackAnimationManager.reset();
    mKeyframeManagers.clear();
}

QZEditManagerInternal* QZRenderTrackImpl::editManager() const {
    return mComposite != nullptr ? mComposite->internalEditManager() : nullptr;
}

Orvane::Core::RenderManager* QZRenderTrackImpl::renderManager() const {
    QZEditManagerInternal* edit = editManager();
    return edit != nullptr ? edit->render() : nullptr;
}

// Falls back to 30 when there is no parent composition or its rate is not positive, so the
// TimeUnits built from it always get a usable rate.
double QZRenderTrackImpl::parentFps() const {
    const double fps = mParentComp != nullptr ? mParentComp->frameRate() : 0.0;
    return fps > 0.0 ? fps : 30.0;
}

// ---- Timing ----

QZRenderTrackImpl::Timing QZRenderTrackImpl::timing() const {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mTiming;
}

// Replaces the timeline values only; mStartTime, mOffsetTime and mDuration stay as they are. It
// does not tell the effect managers, so callers follow it with updateTimeLine().
void QZRenderTrackImpl::setTiming(const Timing& timing) {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mTiming = timing;
    mTimingDirty = true;
}

// Hands timing stored by the setters to the render layer, at most once per change. The values are
// copied and the flag cleared under one lock, so a change that arrives afterwards raises the flag
// again and is picked up by the next call.
void QZRenderTrackImpl::syncLayerTiming() {
    Timing pending;
    {
        std::lock_guard<std::mutex> lock(mTrackMutex);
        if (!mTimingDirty) {
            return;
        }
        pending = mTiming;
        mTimingDirty = false;
    }
    const double fps = parentFps();
    // The base versions are named on purpose: this class's overrides store the value again and set
    // mTimingDirty, so going through them would leave the flag raised after every sync.
    RenderLayer::setLayerStartTime(TimeUnit(pending.start, fps));
    RenderLayer::setLayerInPoint(TimeUnit(pending.in, fps));
    RenderLayer::setLayerDuration(TimeUnit(pending.duration, fps));
    setStretch(pending.stretch);
}

// Unlike setStartTime, this and the next two setters write to the layer at once and change a
// single timeline value. The in point does not follow the start, and the source-second fields are
// left alone.
void QZRenderTrackImpl::setLayerStartTime(const TimeUnit& t) {
    RenderLayer::setLayerStartTime(t);
    Timing now = timing();
    now.start = t.seconds();
    setTiming(now);
    updateTimeLine();
}

void QZRenderTrackImpl::setLayerInPoint(const TimeUnit& t) {
    RenderLayer::setLayerInPoint(t);
    Timing now = timing();
    now.in = t.seconds();
    setTiming(now);
    updateTimeLine();
}

void QZRenderTrackImpl::setLayerDuration(const TimeUnit& t) {
    RenderLayer::setLayerDuration(t);
    Timing now = timing();
    now.duration = t.seconds();
    setTiming(now);
    updateTimeLine();
}

// Moves the whole track and keeps its source offset. mOffsetTime is in source seconds, so it is
// divided by the speed: with start 10, a stored offset of 4 and speed 2, the in point becomes 12
// and mStartTime 12 - 4 = 8. A refused value changes nothing.
void QZRenderTrackImpl::setStartTime(double seconds) {
    if (!timelineTime(seconds)) {
        JWLogWarn("Track %s: start time %g refused, not a number from -%g to %g", trackId().c_str(), seconds,
                  kMaxTimelineSeconds, kMaxTimelineSeconds);
        return;
    }
    // Fetched before the lock is taken, here and in the setters below. Should averageSpeed() read
    // the track through one of its locking getters, calling it under mTrackMutex would deadlock.
    const double s = averageSpeed();
    {
        std::lock_guard<std::mutex> lock(mTrackMutex);
        mTiming.start = seconds;
        mTiming.in = seconds + mOffsetTime / s;
        // Kept as in point less offset, so that a document read at speed 1
        // puts the in point back where it is.
        mStartTime = mTiming.in - mOffsetTime;
        mTimingDirty = true;
    }
    // Called after the lock's scope has closed, so mTrackMutex is not held while updateTimeLine
    // takes mManagerMutex and calls into the managers.
    updateTimeLine();
}

// Takes the offset in timeline seconds and stores it in source seconds, leaving the start where it
// is and moving the in point. With start 10 and speed 2, an offset of 2 stores 4 and gives an in
// point of 12.
void QZRenderTrackImpl::setOffsetTime(double seconds) {
    if (!timelineTime(seconds)) {
        JWLogWarn("Track %s: offset %g refused, not a number from -%g to %g", trackId().c_str(), seconds,
                  kMaxTimelineSeconds, kMaxTimelineSeconds);
        return;
    }
    const double s = averageSpeed();
    {
        std::lock_guard<std::mutex> lock(mTrackMutex);
        mOffsetTime = seconds * s;
        mTiming.in = mTiming.start + seconds;
        mStartTime = mTiming.in - mOffsetTime;
        mTimingDirty = true;
    }
    updateTimeLine();
}

// Takes the length on the timeline and derives how much source it covers: 3 seconds at speed 2
// store an mDuration of 6. Start and in point are untouched, so only the end moves.
void QZRenderTrackImpl::setDuration(double seconds) {
    if (!timelineLength(seconds)) {
        JWLogWarn("Track %s: duration %g refused, not 0 or a number from %g to %g", trackId().c_str(), seconds,
                  kMinTimelineLength, kMaxTimelineSeconds);
        return;
    }
    const double s = averageSpeed();
    {
        std::lock_guard<std::mutex> lock(mTrackMutex);
        mDuration = seconds * s;
        mTiming.duration = seconds;
        mTimingDirty = true;
    }
    updateTimeLine();
}

// Sets timeline length and source length independently, without going through averageSpeed(). It
// suits callers that already know how much source the new length must cover. Bad input is dropped
// without a log line.
void QZRenderTrackImpl::setDurationKeepingContent(double seconds, double content) {
    if (!timelineLength(seconds) || !finiteTrackValue(content)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mTrackMutex);
        mDuration = content;
        mTiming.duration = seconds;
        mTimingDirty = true;
    }
    updateTimeLine();
}

// Puts the in point, rather than the start, at the given time and works back from it. Moving to 12
// with a stored offset of 4 at speed 2 gives start 12 - 4 / 2 = 10 and mStartTime 12 - 4 = 8, the
// same state setStartTime(10) would produce.
void QZRenderTrackImpl::moveToTime(double seconds) {
    if (!timelineTime(seconds)) {
        JWLogWarn("Track %s: move to %g refused, not a number from -%g to %g", trackId().c_str(), seconds,
                  kMaxTimelineSeconds, kMaxTimelineSeconds);
        return;
    }
    const double s = averageSpeed();
    {
        std::lock_guard<std::mutex> lock(mTrackMutex);
        mStartTime = seconds - mOffsetTime;
        mTiming.start = seconds - mOffsetTime / s;
        mTiming.in = seconds;
        mTimingDirty = true;
    }
    updateTimeLine();
}

// The timeline time at which local time 0 falls. With a positive offset this lies before the in
// point, so it is not when the track appears; trackDisplayTime gives that.
double QZRenderTrackImpl::trackStartTime() const {
    return timing().start;
}

double QZRenderTrackImpl::trackDisplayTime() const {
    return timing().in;
}

// Timeline seconds, derived from the two stored points. sourceOffset() answers in source seconds:
// at speed 2 this may return 2 where sourceOffset() returns 4.
double QZRenderTrackImpl::trackOffsetTime() const {
    const Timing now = timing();
    return now.in - now.start;
}

double QZRenderTrackImpl::trackDuration() const {
    return timing().duration;
}

double QZRenderTrackImpl::sourceOffset() const {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mOffsetTime;
}

// Length in source seconds, the counterpart of trackDuration(), which answers in timeline seconds.
double QZRenderTrackImpl::localDuration() const {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mDuration;
}

// The in point counts and the end does not, so of two tracks that meet at 3 seconds only the later
// one is visible there. It reads the stored timing, which may be ahead of what the layer has been
// given.
bool QZRenderTrackImpl::visibleByTiming(double seconds) const {
    const Timing now = timing();
    return JwSecondsGEqualThan(seconds, now.in, true) &&
           JwSecondsLessThan(seconds, now.in + now.duration, true);
}

bool QZRenderTrackImpl::visibleAtTime(double seconds) {
    return visibleByTiming(seconds);
}

// Converts a length of timeline into the source it plays: 3 seconds at speed 2 are 6 source
// seconds. localTimeToSpeed is the inverse. Neither adds a start or offset, and at speed 1 the
// value comes back untouched.
double QZRenderTrackImpl::speedTimeToLocal(double t) const {
    const double s = averageSpeed();
    return s == 1.0 ? t : t * s;
}

double QZRenderTrackImpl::localTimeToSpeed(double t) const {
    const double s = averageSpeed();
    return s == 1.0 ? t : t / s;
}

// Lets the effect managers adjust to new track times. mManagerMutex is held during the calls, so
// updateTimeline must not ask this track for a manager through filterManager() and the other
// getters, which lock the same mutex.
void QZRenderTrackImpl::updateTimeLine() {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    if (mFilterManager != nullptr) {
        mFilterManager.load()->updateTimeline();
    }
    if (mAnimationManager != nullptr) {
        mAnimationManager.load()->updateTimeline();
    }
    if (mVideoEffectManager != nullptr) {
        mVideoEffectManager.load()->updateTimeline();
    }
    if (mGenericEffectManager != nullptr) {
        mGenericEffectManager.load()->updateTimeline();
    }
}

// ---- Flags and identity ----

bool QZRenderTrackImpl::enabled() {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mEnable;
}

void QZRenderTrackImpl::setEnable(bool enable) {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mEnable = enable;
}

bool QZRenderTrackImpl::loop() {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mLoop;
}

void QZRenderTrackImpl::setLoop(bool loop) {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mLoop = loop;
}

QZJWTrackType QZRenderTrackImpl::trackType() const {
    return mTrackType;
}

std::string QZRenderTrackImpl::trackId() const {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mTrackId;
}

// Returned by value, so the caller's string stays valid when addToGroup or removeFromGroup changes
// the member. An empty id means the track is in no group.
std::string QZRenderTrackImpl::groupId() const {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mGroupId;
}

QZJWComposite* QZRenderTrackImpl::composite() const {
    return mComposite;
}

void QZRenderTrackImpl::addToGroup(const std::string& groupId) {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mGroupId = groupId;
}

void QZRenderTrackImpl::removeFromGroup() {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mGroupId.clear();
}

// Callers must be ready for null: this base version can copy only within the track's own
// composite.
QZJWTrack* QZRenderTrackImpl::copyInto(QZCompositeImpl* target) {
    // The kinds' copy constructors take the target composite; a clone made
    // for our own composite is moved only when the targets agree.
    if (target == mComposite) {
        return clone();
    }
    JWLogWarn("Track %s: a copy for another composite needs the track kind's own copy", trackId().c_str());
    return nullptr;
}

// ---- Transform ----

QZJWVec2 QZRenderTrackImpl::trackPosition() {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return QZJWVec2{mTrackPosition.x, mTrackPosition.y};
}

QZJWVec2 QZRenderTrackImpl::trackScale() {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return QZJWVec2{mTrackScale.x, mTrackScale.y};
}

float QZRenderTrackImpl::trackRotation() {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mTrackRotation;
}

float QZRenderTrackImpl::trackOpacity() {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mTrackOpacity;
}

// Builds scale followed by rotation, with the scaled x axis in (a, b) and the scaled y axis in (c,
// d). Scale (2, 2) at 90 degrees gives a = 0, b = 2, c = -2, d = 0, apart from rounding. Mirroring
// and the anchor are not part of the result.
QZJWAffine QZRenderTrackImpl::trackTransform() {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    const float r = mTrackRotation * 0.017453292f;
    QZJWAffine t;
    t.a = mTrackScale.x * std::cos(r);
    t.b = mTrackScale.x * std::sin(r);
    t.c = -mTrackScale.y * std::sin(r);
    t.d = mTrackScale.y * std::cos(r);
    t.tx = mTrackPosition.x;
    t.ty = mTrackPosition.y;
    return t;
}

// Non-finite input is refused before the range check; otherwise infinity would be held to 1 and
// accepted as full opacity. Values outside 0 to 1 are clamped and logged.
void QZRenderTrackImpl::setTrackOpacity(float opacity) {
    if (!finiteTrackValue(opacity)) {
        JWLogWarn("Track %s: opacity refused, not a finite number", trackId().c_str());
        return;
    }
    if (opacity < 0.0f || opacity > 1.0f) {
        const float held = opacity < 0.0f ? 0.0f : 1.0f;
        JWLogWarn("Track %s: opacity %g held to %g", trackId().c_str(), static_cast<double>(opacity),
                  static_cast<double>(held));
        opacity = held;
    }
    std::lock_guard<std::mutex> lock(mTrackMutex);
    if (std::fabs(opacity - mTrackOpacity) > kTransformThreshold) {
        mTrackOpacity = opacity;
        mTransformChanged = true;
    }
}

void QZRenderTrackImpl::setTrackRotation(float degrees) {
    if (!finiteTrackValue(degrees)) {
        JWLogWarn("Track %s: rotation refused, not a finite number", trackId().c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mTrackMutex);
    if (std::fabs(degrees - mTrackRotation) > kTransformThreshold) {
        mTrackRotation = degrees;
        mTransformChanged = true;
    }
}

void QZRenderTrackImpl::setTrackPosition(float x, float y) {
    if (!finiteTrackValue(x) || !finiteTrackValue(y)) {
        JWLogWarn("Track %s: position refused, not finite numbers", trackId().c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mTrackMutex);
    if (std::fabs(x - mTrackPosition.x) > kTransformThreshold ||
        std::fabs(y - mTrackPosition.y) > kTransformThreshold) {
        mTrackPosition = Vec2(x, y);
        mTransformChanged = true;
    }
}

void QZRenderTrackImpl::setTrackScale(float x, float y) {
    if (!finiteTrackValue(x) || !finiteTrackValue(y)) {
        JWLogWarn("Track %s: scale refused, not finite numbers", trackId().c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mTrackMutex);
    if (std::fabs(x - mTrackScale.x) > kTransformThreshold ||
        std::fabs(y - mTrackScale.y) > kTransformThreshold) {
        mTrackScale = Vec2(x, y);
        mTransformChanged = true;
    }
}

// Stores the matrix as position, scale and rotation, the only form the track keeps. Shear has no
// place in it, so trackTransform() may return a different matrix from the one passed in. The flip
// flags are left alone, and the change is marked without a threshold test.
void QZRenderTrackImpl::setTrackTransform(QZJWAffine transform) {
    const float values[6] = {transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty};
    for (float v : values) {
        if (!finiteTrackValue(v)) {
            JWLogWarn("Track %s: transform refused, not finite numbers", trackId().c_str());
            return;
        }
    }
    // The engine affine takes the public order by position.
    Mat4 matrix;
    matrix.setWithAffine(
        Affine(transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty));
    Vec3 position;
    Quaternion rotation;
    Vec3 scale;
    matrix.decompose(position, rotation, scale);
    Euler angles;
    angles.setWithQuaternion(rotation);
    // Finite numbers can still make an infinite scale (a column's length
    // past the largest float).
    if (!finiteTrackValue(scale.x) || !finiteTrackValue(scale.y) || !finiteTrackValue(angles.z)) {
        JWLogWarn("Track %s: transform refused, its scale or rotation is not finite", trackId().c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mTrackPosition = Vec2(position.x, position.y);
    mTrackScale = Vec2(scale.x, scale.y);
    // Radians to degrees, the unit setTrackRotation uses and trackTransform() converts back from.
    mTrackRotation = angles.z * 57.29578f;
    mTransformChanged = true;
}

// Scales the track evenly and centres it, dropping any rotation. Filling takes the larger factor,
// so the track covers the area and may overhang; fitting takes the smaller, so it all stays
// inside. A 1920x1080 track in a 1080x1920 composite without margin has factors 0.5625 and about
// 1.78.
void QZRenderTrackImpl::fitToComposite(bool fill, int margin) {
    const int w = trackWidth();
    const int h = trackHeight();
    // Nothing to fit: a factor from a 0 size would be infinite.
    if (w <= 0 || h <= 0 || mComposite == nullptr) {
        return;
    }
    const float W = static_cast<float>(mComposite->width());
    const float H = static_cast<float>(mComposite->height());
    // The margin is kept on both sides, hence twice. A margin of 600 in a width of 1080 leaves
    // -120, and the check below then refuses the call even if the other direction has room.
    const float kx = (W - 2.0f * static_cast<float>(margin)) / static_cast<float>(w);
    const float ky = (H - 2.0f * static_cast<float>(margin)) / static_cast<float>(h);
    const float k = fill ? std::max(kx, ky) : std::min(kx, ky);
    // A margin that leaves no room would turn the track over or away.
    if (!(kx > 0.0f && ky > 0.0f) || !finiteTrackValue(k)) {
        JWLogWarn("Track %s: a margin of %d leaves no room in %gx%g; the track is not fitted", trackId().c_str(),
                  margin, static_cast<double>(W), static_cast<double>(H));
        return;
    }
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mTrackPosition = Vec2(W * 0.5f, H * 0.5f);
    mTrackRotation = 0.0f;
    mTrackScale = Vec2(k, k);
    mTransformChanged = true;
}

bool QZRenderTrackImpl::verticalFlippedTrack() const {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mVerticalFlip;
}

bool QZRenderTrackImpl::horizontalFlippedTrack() const {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    return mHorizontalFlip;
}

// Marks the transform as changed even if the flag already had this value; the cost is one extra
// update of the layer.
void QZRenderTrackImpl::setTrackVerticalFlip(bool flip) {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mVerticalFlip = flip;
    mTransformChanged = true;
}

void QZRenderTrackImpl::setTrackHorizontalFlip(bool flip) {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mHorizontalFlip = flip;
    mTransformChanged = true;
}

// Forces the next updateTrackTransformToLayer to write everything again. It takes mTrackMutex, so
// it must not be called with that lock held.
void QZRenderTrackImpl::markTransformChanged() {
    std::lock_guard<std::mutex> lock(mTrackMutex);
    mTransformChanged = true;
}

// The anchor, fitting, hit test, effect composition and textures all start from this size, so they
// agree with each other.
int QZRenderTrackImpl::trackWidth() {
    return RenderPass::width(false);
}

int QZRenderTrackImpl::trackHeight() {
    return RenderPass::height(false);
}

Vec2 QZRenderTrackImpl::trackAnchorPoint() {
    return Vec2(static_cast<float>(trackWidth()) * 0.5f, static_cast<float>(trackHeight()) * 0.5f);
}

void QZRenderTrackImpl::updateTrackTransformToLayer() {
    // While a track animation plays, the track hangs under its animate layer:
    // the parent layer above that takes position and scale, the track's own
    // layer keeps rotation, mirroring and centring, and the animation's
    // motion lies between them.
    const bool animated = mTrackAnimationManager != nullptr && mTrackAnimationActive;
    // Switching the link also moves position and scale from one layer to another, so the transform
    // is marked as changed. Without that, the early return further down would leave the old values
    // on the track's own layer. It has to come before the flag is read and cleared below.
    if (animated && !mLinkedToAnimateLayer) {
        setLinkedLayerID(mTrackAnimationManager.load()->animateLayer()->layerID());
        mLinkedToAnimateLayer = true;
        markTransformChanged();
    } else if (!animated && mLinkedToAnimateLayer) {
        setLinkedLayerID(std::string());
        mLinkedToAnimateLayer = false;
        markTransformChanged();
    }
    const Vec2 anchor = trackAnchorPoint();
    Vec2 position;
    Vec2 scale;
    float rotation = 0.0f;
    float opacity = 1.0f;
    bool horizontal = false;
    bool vertical = false;
    bool changed = false;
    {
        // Values and flag are taken together. A setter that runs after this scope raises the flag
        // again, and its change reaches the layer on the next call.
        std::lock_guard<std::mutex> lock(mTrackMutex);
        changed = mTransformChanged;
        mTransformChanged = false;
        position = mTrackPosition;
        scale = mTrackScale;
        rotation = mTrackRotation;
        opacity = mTrackOpacity;
        horizontal = mHorizontalFlip;
        vertical = mVerticalFlip;
    }
    if (animated) {
        // The animation's opacity changes every frame.
        const float alpha =
            opacity * mTrackAnimationManager.load()->animateLayer()->transformManager().alpha(0);
        // Done before the early return because the animation's alpha can move while the track's
        // own transform stands still. The two multiply: track opacity 0.5 and animation alpha 0.8
        // show as 0.4.
        if (std::fabs(alpha - transformManager().alpha(0)) > 0.001f) {
            setAlphaAtTime(alpha, 0);
        }
    }
    if (!changed) {
        return;
    }
    // Centred on the anchor and mirrored about it before rotation, scale and
    // position apply.
    Mat4 local;
    if (horizontal || vertical) {
        local.scale(horizontal ? -1.0f : 1.0f, vertical ? -1.0f : 1.0f, 1.0f);
    }
    // Each point is first centred and then mirrored. With a width of 100 the anchor is at 50, so
    // the left edge goes to -50 and a horizontal flip takes it to 50; mirrored before centring,
    // the picture would land beside its place.
    local.translate(-anchor.x, -anchor.y, 0.0f);
    setLayerLocalAETransform(local);
    if (animated) {
        // Position and scale stay neutral here because the parent layer carries them. Setting them
        // on both would apply them twice.
        setTransformAtTime(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, rotation),
                           Vec3(1.0f, 1.0f, 1.0f), 0);
        RenderNullLayer* parent = mTrackAnimationManager.load()->parentLayer();
        parent->setAnchorAtTime(Vec3(0.0f, 0.0f, 0.0f), 0);
        parent->setScaleAtTime(Vec3(scale.x, scale.y, 1.0f), 0);
        parent->setPositionAtTime(Vec3(position.x, position.y, 0.0f), 0);
        // Alpha was already dealt with above, so writing the plain opacity would undo the
        // animation's share of it.
        return;
    }
    setTransformAtTime(Vec3(0.0f, 0.0f, 0.0f), Vec3(position.x, position.y, 0.0f), Vec3(0.0f, 0.0f, rotation),
                       Vec3(scale.x, scale.y, 1.0f), 0);
    // This also restores the plain opacity once an animation has ended, since dropping the link
    // marked the transform as changed.
    setAlphaAtTime(opacity, 0);
}

bool QZRenderTrackImpl::trackHitTest(float x, float y) {
    return hitTestBox(x, y, static_cast<float>(trackWidth()), static_cast<float>(trackHeight()),
                      trackAnchorPoint());
}

// A track outside its time range cannot be hit. Otherwise the box is placed in composite
// coordinates, and the point is inside if a ray from it towards larger x crosses the outline an
// odd number of times. Testing the turned corners makes it work for rotated tracks too.
bool QZRenderTrackImpl::hitTestBox(float x, float y, float w, float h, Vec2 anchor) {
    if (mComposite == nullptr || mComposite->renderComp() == nullptr ||
        !visibleByTiming(mComposite->renderComp()->currentLocalTime().seconds())) {
        return false;
    }
    const QZJWAffine t = trackTransform();
    const Affine place(t.a, t.b, t.c, t.d, t.tx, t.ty);
    Vec2 corners[4] = {Vec2(0.0f, 0.0f), Vec2(w, 0.0f), Vec2(w, h), Vec2(0.0f, h)};
    for (Vec2& corner : corners) {
        // Centred on the anchor first, as the layer does. A 100x50 box with its anchor in the
        // middle, placed at (200, 100) with scale 1, spans x 150 to 250 and y 75 to 125.
        corner = place.getTransform(Vec2(corner.x - anchor.x, corner.y - anchor.y));
    }
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const Vec2& a = corners[i];
        const Vec2& b = corners[j];
        // The first test picks edges with one end above y and the other not, which also keeps b.y
        // - a.y from being 0. For that box and the point (160, 100), the edge at x 250 counts and
        // the one at 150 does not: one crossing, so inside. From (100, 100) both count, so
        // outside.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

// ---- Frames ----

bool QZRenderTrackImpl::visibleAtCurrentTime() {
    // Must come before the base class's test, which would otherwise judge visibility by timing
    // from before the last edit.
    syncLayerTiming();
    const bool visible = RenderLayer::visibleAtCurrentTime();
    if (visible && mAnimationManager != nullptr && mAnimationActive) {
        // Undoes the switch to the animation's composition made in preparePropertyForFrame, so the
        // track starts the frame with its own layer type and source again.
        mAnimationManager.load()->clearLayer();
        setLayerType(kLayerTypeAV, false);
        if (AVSource* origin = layerOriginSource()) {
            setSourceID(origin->key(), true);
        }
    }
    return visible;
}

// Answers from the stored timing and changes nothing, unlike visibleAtCurrentTime, which syncs the
// layer and resets an animation. A stretch of practically 0 counts as not showing.
bool QZRenderTrackImpl::showsAtCurrentTime() const {
    return mParentComp != nullptr && std::fabs(timing().stretch) > 1e-6 &&
           visibleByTiming(mParentComp->currentLocalTime().seconds());
}

// Prepares one frame in a fixed order: timing, track animation, the texture chain, keyframes,
// transform. The texture passes through generic effects, filters, video effects and the animation,
// each taking the previous one's output, so reordering the blocks changes the picture. Text tracks
// skip the chain but still get the other steps.
void QZRenderTrackImpl::preparePropertyForFrame(const TimeUnit& t) {
    syncLayerTiming();
    // Seconds since the layer's start, which is only right after the sync above: at time 12 with a
    // start of 10 the effects are drawn for 2.
    const TimeUnit local(t.seconds() - layerStartTime().seconds(), parentFps());
    if (mTrackAnimationManager != nullptr) {
        // updateTrackTransformToLayer reads this flag at the end of the same frame to choose the
        // layer that carries position and scale.
        mTrackAnimationActive = mTrackAnimationManager.load()->updateTrackAnimation(local.seconds());
    }
    if (mTrackType != QZJWTrackTypeText) {
        GLTexture texture = getSourceTexture();
        // An opaque video frame the effects leave as it is stays opaque.
        const unsigned decoded = texture.id;
        const bool opaqueVideo = showsOpaqueVideo();
        if (mGenericEffectManager != nullptr) {
            mGenericEffectManager.load()->setSourceTexture(texture);
            mGenericEffectManager.load()->draw(local);
            texture = mGenericEffectManager.load()->getOutputTexture();
        }
        if (mFilterManager != nullptr) {
            mFilterManager.load()->setSourceTexture(texture);
            mFilterManager.load()->draw(local);
            texture = mFilterManager.load()->getOutputTexture();
        }
        if (mVideoEffectManager != nullptr) {
            mVideoEffectManager.load()->setSourceTexture(texture);
            mVideoEffectManager.load()->draw(local);
            texture = mVideoEffectManager.load()->getOutputTexture();
        }
        // Cleared each frame, so an animation that has run out lets the track's own texture be
        // shown again below.
        mAnimationActive = false;
        if (mAnimationManager != nullptr) {
            mAnimationManager.load()->setSourceTexture(texture);
        }
        if (mAnimationManager != nullptr && mAnimationManager.load()->prepareForAnimation(local)) {
            mAnimationActive = true;
            // From here the layer shows the animation's composition instead of the track's
            // texture. visibleAtCurrentTime reverses both calls when it next finds the track
            // visible.
            setLayerType(0x21001, true);
            setSourceID(mAnimationManager.load()->mainCompSourceId(), true);
        }
        if (!mAnimationActive) {
            if (AVSource* shown = getTextureSource()) {
                // The source is attached only when it is not already the current one; its texture
                // is replaced on every frame that reaches this point.
                if (mSource != shown) {
                    setAVSource(shown);
                }
                shown->setMainTexture(texture, opaqueVideo && texture.id == decoded);
            }
        }
    }
    // Whole milliseconds, with the fraction cut off: 1.2345 seconds become 1234. This comes before
    // the transform update, so anything it changes on the track reaches the layer in the same
    // frame.
    updateKeyframeData(static_cast<int64_t>(local.seconds() * 1000.0));
    updateTrackTransformToLayer();
}

// Lets the effect managers add the source times they need to the map. Text tracks are left out, as
// they run no texture chain. The start comes from the stored timing, so the result is right even
// before the layer has been synced.
void QZRenderTrackImpl::generateSourceTime(const TimeUnit& t,
                                           std::map<std::string, std::vector<double>>& times) {
    if (mTrackType == QZJWTrackTypeText) {
        return;
    }
    const TimeUnit local(t.seconds() - trackStartTime(), parentFps());
    std::lock_guard<std::mutex> lock(mManagerMutex);
    if (mFilterManager != nullptr) {
        mFilterManager.load()->generateSourceTime(local, times);
    }
    if (mVideoEffectManager != nullptr) {
        mVideoEffectManager.load()->generateSourceTime(local, times);
    }
    if (mAnimationManager != nullptr) {
        mAnimationManager.load()->generateSourceTime(local, times);
    }
    if (mGenericEffectManager != nullptr) {
        mGenericEffectManager.load()->generateSourceTime(local, times);
    }
}

// Lets go of render resources while keeping the objects themselves: the effect composition and the
// managers stay and can be prepared again. The temporary texture is dropped, and
// getEffectTempTexture makes a new one on demand. It is reset directly here, not through
// runOnRenderThread, so this belongs on the render thread.
void QZRenderTrackImpl::unprepare() {
    if (mEffectComp != nullptr) {
        mEffectComp->unprepare();
    }
    mEffectTempTexture.reset();
    mEffectTempFlipped = false;
    {
        std::lock_guard<std::mutex> lock(mManagerMutex);
        if (mFilterManager != nullptr) {
            mFilterManager.load()->unprepare();
        }
        if (mVideoEffectManager != nullptr) {
            mVideoEffectManager.load()->unprepare();
        }
        if (mAnimationManager != nullptr) {
            mAnimationManager.load()->unprepare();
        }
        if (mGenericEffectManager != nullptr) {
            mGenericEffectManager.load()->unprepare();
        }
        if (mTrackAnimationManager != nullptr) {
            mTrackAnimationManager.load()->unprepare();
        }
    }
    if (AVSource* origin = layerOriginSource()) {
        origin->unload(this);
    }
    RenderAVLayer::unprepare();
}

// Throws away what was built for the old size, so that the getters rebuild it for the new one. It
// does nothing while the size is unchanged, which makes it cheap to call often.
void QZRenderTrackImpl::markTrackContentChanged() {
    const int w = trackWidth();
    const int h = trackHeight();
    if (w == mCachedWidth && h == mCachedHeight) {
        return;
    }
    JWLogDebug("Track size changed!");
    mCachedWidth = w;
    mCachedHeight = h;
    QZEditManagerInternal* manager = editManager();
    // Qualified because the local variable named manager hides the method manager() in this
    // function.
    RenderManager* owner = RenderLayer::manager();
    if (mEffectComp != nullptr) {
        mEffectComp->clearLayer();
        RenderComp* comp = mEffectComp;
        // The pointers are captured by value and the member is cleared right away, so
        // getEffectComp() can build a new composition while the old one still waits to be deleted.
        runOnRenderThread(manager, [owner, comp]() { deleteRenderComp(owner, comp); });
        mEffectComp = nullptr;
    }
    for (AVSource** slot : {&mTextureSource, &mEffectCompSource}) {
        if (*slot == nullptr) {
            continue;
        }
        // Detached before removal, so the layer is not left pointing at a source the manager has
        // taken away.
        if (mSource == *slot) {
            setAVSource(nullptr);
        }
        // The key is copied out because the slot is cleared below, perhaps before the task runs.
        const std::string key = (*slot)->key();
        runOnRenderThread(manager, [owner, key]() {
            if (owner != nullptr) {
                owner->removeSource(key, true);
            }
        });
        *slot = nullptr;
    }
    if (mEffectTempTexture) {
        // The shared holder keeps the texture alive until the task has reset it on the render
        // thread.
        auto texture = std::make_shared<OwnedTexture>(std::move(mEffectTempTexture));
        runOnRenderThread(manager, [texture]() { texture->reset(); });
        mEffectTempFlipped = false;
    }
    {
        std::lock_guard<std::mutex> lock(mManagerMutex);
        if (mFilterManager != nullptr) {
            mFilterManager.load()->markTrackContentChanged();
        }
        if (mGenericEffectManager != nullptr) {
            mGenericEffectManager.load()->markTrackContentChanged();
        }
        if (mAnimationManager != nullptr) {
            mAnimationManager.load()->markTrackContentChanged();
        }
        if (mVideoEffectManager != nullptr) {
            mVideoEffectManager.load()->markTrackContentChanged();
        }
        if (mTrackAnimationManager != nullptr) {
            mTrackAnimationManager.load()->markTrackContentChanged();
        }
    }
    // The anchor is half the size: a width going from 100 to 200 moves it from 50 to 100, so the
    // layer's centring must be written again even though no setter was called.
    markTransformChanged();
}

// Made on first use at the track's current size and kept until the size changes or the track is
// destroyed. The result is null when the track has no render manager and no composition was made
// earlier.
RenderComp* QZRenderTrackImpl::getEffectComp() {
    RenderManager* owner = manager();
    if (mEffectComp == nullptr && owner != nullptr) {
        auto* comp = new RenderComp(owner, trackWidth(), trackHeight(), 1,
                                    "track_effect_" + Unique::getUniqueCounter());
        comp->setFrameRate(parentFps());
        comp->contentLoaded();
        mEffectComp = comp;
    }
    return mEffectComp;
}

// Made on demand, at a size converted by the render settings' resolution ratio when there is a
// render manager. The texture stays owned by the track; the caller only gets its id and flip
// state, which end with the next unprepare or size change.
GLTexture QZRenderTrackImpl::getEffectTempTexture() {
    if (!mEffectTempTexture) {
        RenderManager* owner = manager();
        const int w = owner != nullptr ? owner->getRenderSettings().convertByResolutionRatio(trackWidth())
                                       : trackWidth();
        const int h = owner != nullptr ? owner->getRenderSettings().convertByResolutionRatio(trackHeight())
                                       : trackHeight();
        // At least 1 in each direction, so a track that has no size yet still gets a valid
        // texture.
        mEffectTempTexture.reset(AVSource::createEmptyTexture(std::max(w, 1), std::max(h, 1), true));
        mEffectTempFlipped = false;
    }
    return GLTexture(mEffectTempTexture.get(), mEffectTempFlipped);
}

void QZRenderTrackImpl::swapEffectTempTexture() {
    // The composition frees a texture of its own making as soon as that
    // texture leaves it, so the picture it drew is copied into the track's
    // texture rather than traded for it.
    GLRenderDestination* destination = mEffectComp != nullptr ? mEffectComp->getDestination() : nullptr;
    GLFrameBufferManager* buffers = mEffectComp != nullptr ? mEffectComp->frameBufferManager() : nullptr;
    if (destination == nullptr || buffers == nullptr) {
        return;
    }
    // Fetched before the destination is pushed, because it may have to create the texture first.
    const GLTexture target = getEffectTempTexture();
    buffers->pushDestination(destination);
    OpenGLSuite* gl = Driver::GL();
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, target.id);
    // Reads from the framebuffer that the push made current and writes into the texture's existing
    // storage. OpenGL rejects the copy if the area is larger than that storage, so the composition
    // and the temporary texture must agree in size.
    gl->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, mEffectComp->width(true),
                            mEffectComp->height(true));
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    buffers->popDestination(false);
    // Copying pixels does not turn the picture, so the copy has to carry the composition's flip
    // state.
    mEffectTempFlipped = mEffectComp->readTexture().flipped;
}

// The source through which the processed texture is shown when no animation is active. The render
// manager holds it and the track keeps only a pointer, so whoever removes it must clear
// mTextureSource too, as markTrackContentChanged does.
AVSource* QZRenderTrackImpl::getTextureSource() {
    RenderManager* owner = manager();
    if (mTextureSource == nullptr && owner != nullptr) {
        const std::string key =
            owner->createTextureSource(GLTexture(), ColorFormatRGBA, trackWidth(), trackHeight(),
                                       "t_texture_source_" + Unique::getUniqueCounter());
        // An empty key means creation failed; the member stays null and the next call tries again.
        mTextureSource = key.empty() ? nullptr : owner->source(key);
    }
    return mTextureSource;
}

void QZRenderTrackImpl::addToCompToRendering(RenderComp* comp) {
    if (comp == nullptr) {
        return;
    }
    comp->addLayer(this, false, kLayerGroupContent);
    // The layers a track animation moves the track by are found by id in
    // the track's composition.
    std::lock_guard<std::mutex> lock(mManagerMutex);
    if (mTrackAnimationManager != nullptr && mTrackAnimationManager.load()->numTrackAnimations() > 0) {
        // The order matters, as each call places a layer relative to one already in the
        // composition: the parent goes above the track, then the animate layer above the parent.
        comp->insetLayerAbove(mTrackAnimationManager.load()->parentLayer(), this);
        comp->insetLayerAbove(mTrackAnimationManager.load()->animateLayer(),
                              mTrackAnimationManager.load()->parentLayer());
    }
}

void QZRenderTrackImpl::removeFromRenderComp(RenderComp* comp) {
    if (comp == nullptr) {
        return;
    }
    comp->removeLayer(this);
    std::lock_guard<std::mutex> lock(mManagerMutex);
    // Only the manager's existence is tested, not the number of animations, so layers inserted
    // while the track had an animation also go if its animations have been removed since.
    if (mTrackAnimationManager != nullptr) {
        comp->removeLayer(mTrackAnimationManager.load()->parentLayer());
        comp->removeLayer(mTrackAnimationManager.load()->animateLayer());
    }
}

// ---- Managers ----

#define QZ_MANAGER_GETTER(Type, name, member)                                                                \
    Type* QZRenderTrackImpl::name() {                                                                        \
        std::lock_guard<std::mutex> lock(mManagerMutex);                                                     \
        if (member == nullptr) {                                                                             \
            member.reset(std::make_unique<Type>(this));                                                      \
        }                                                                                                    \
        return member.load();                                                                                \
    }

// Each getter makes its manager on the first call, under the lock, so two threads asking at once
// get the same object. The track keeps ownership. Asking has an effect: from then on the manager
// takes part in frames and is copied with the track, so code that only wants to know whether one
// exists should test the member. Calling a getter with mManagerMutex held would deadlock.
QZ_MANAGER_GETTER(QZFilterManager, filterManager, mFilterManager)
QZ_MANAGER_GETTER(QZAnimationManager, animationManager, mAnimationManager)
QZ_MANAGER_GETTER(QZVideoEffectManager, videoEffectManager, mVideoEffectManager)
QZ_MANAGER_GETTER(QZGenericEffectManager, genericEffectManager, mGenericEffectManager)
QZ_MANAGER_GETTER(QZTrackAnimationManager, trackAnimationManager, mTrackAnimationManager)

#undef QZ_MANAGER_GETTER

} // namespace QZEdit

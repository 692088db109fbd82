// The render track's effect lists and keyframed properties, as the host
// calls them: what the track checks and converts before it hands a call to
// an effect manager or a keyframe store.

#include <algorithm>
#include <cmath>

#include "edit/effects/QZAnimationManager.h"
#include "edit/effects/QZFilterManager.h"
#include "edit/effects/QZGenericEffectManager.h"
#include "edit/effects/QZTrackAnimationManager.h"
#include "edit/effects/QZVideoEffectManager.h"
#include "edit/keyframes/QZKeyframeManagerImpl.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "edit/values/QZErrorCode.h"
#include "edit/values/QZJWTimeBounds.h"
#include "foundation/Log.h"

using Orvane::Core::JWLogWarn;

namespace QZEdit {

namespace {

// The type serves as an index into mKeyframeManagers, so the methods that take one from the host
// test it here first. The Count value itself is refused.
bool validType(QZJWKeyframeType type) {
    return type >= 0 && type < QZJWKeyframeTypeCount;
}

// A vector needs both parts finite. A value that is neither a vector nor a number fails, and
// getFloat is not called on it.
bool finiteValue(const QZJWVariant& v) {
    if (v.isVec2()) {
        const QZJWVec2 p = v.getVec2();
        return std::isfinite(p.x) && std::isfinite(p.y);
    }
    return v.isNumber() && std::isfinite(v.getFloat());
}

} // namespace

// ---- Effect lists ----

// The checks of an add from a resource, in their fixed order: validity,
// resource type, track kind.
template <class Effect, class Add>
Effect* addFromResource(QZRenderTrackImpl* track, const QZJWResource& resource, QZJWResourceType kind,
                        double duration, QZJW_ERROR_CODE* error, Add add) {
    // The first failed check decides the code: an invalid resource on a text track reports
    // QZJW_ERROR_INVALID_RESOURCE, not the text error. The add callback, which is what asks for
    // the manager, runs only after all three have passed.
    if (!resource.isValid()) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return nullptr;
    }
    if (resource.resourceType() != kind) {
        setErrorCode(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
        return nullptr;
    }
    if (track->trackType() == QZJWTrackTypeText) {
        setErrorCode(error, QZJW_ERROR_TEXT_TRACK_EFFECT);
        return nullptr;
    }
    // The callbacks pass no duration to the manager, so it is set on the effect once that has been
    // made.
    Effect* effect = add();
    if (effect == nullptr) {
        setErrorCode(error, QZJW_ERROR_FAILED);
        return nullptr;
    }
    effect->setDuration(duration);
    setErrorCode(error, QZJW_ERROR_NONE);
    return effect;
}

template <class Impl, class Public, class Copy>
Impl* addCopy(QZRenderTrackImpl* track, Public* effect, bool textAllowed, QZJW_ERROR_CODE* error, Copy copy) {
    // The copy path of all five effect kinds; textAllowed is true for track animations alone. The
    // track is tested before the source, so on a text track even a null effect reports
    // QZJW_ERROR_TEXT_TRACK_EFFECT where text is not allowed.
    if (!textAllowed && track->trackType() == QZJWTrackTypeText) {
        setErrorCode(error, QZJW_ERROR_TEXT_TRACK_EFFECT);
        return nullptr;
    }
    // The copy callbacks need the implementation class, so the host's interface pointer is cast
    // down. A null pointer or an object of another class gives a null source, and copy is not
    // called; that and a failed copy both report QZJW_ERROR_INVALID_RESOURCE. Unlike
    // addFromResource, this sets no duration.
    auto* source = dynamic_cast<Impl*>(effect);
    Impl* made = source != nullptr ? copy(source) : nullptr;
    setErrorCode(error, made != nullptr ? QZJW_ERROR_NONE : QZJW_ERROR_INVALID_RESOURCE);
    return made;
}

QZJWFilterEffect* QZRenderTrackImpl::addFilter(const QZJWResource& resource, double duration, int index,
                                               QZJW_ERROR_CODE* error) {
    return addFromResource<QZFilterEffectImpl>(this, resource, QZJWResourceTypeFilter, duration, error,
                                               [&]() { return filterManager()->addFilter(resource, index); });
}

QZJWFilterEffect* QZRenderTrackImpl::addFilterByCopy(QZJWFilterEffect* effect, int index,
                                                     QZJW_ERROR_CODE* error) {
    return addCopy<QZFilterEffectImpl>(this, effect, false, error, [&](QZFilterEffectImpl* source) {
        return filterManager()->addFilterByCopy(source, index);
    });
}

// The result of filterManager() is used without a null test, so it has to return a manager on each
// call. The same holds for removing and getting animations and video effects.
bool QZRenderTrackImpl::removeFilter(const std::string& id) {
    return filterManager()->removeFilter(id);
}

QZJWFilterEffect* QZRenderTrackImpl::getFilter(const std::string& id) {
    return filterManager()->getFilter(id);
}

// Reads mFilterManager itself under mManagerMutex, so asking for the list does not go through
// filterManager(). Without a manager, out is left as it was, not cleared. The other list and count
// methods follow the same pattern, and a count without a manager is 0.
void QZRenderTrackImpl::getFilters(std::vector<QZJWFilterEffect*>& out) {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    if (mFilterManager != nullptr) {
        mFilterManager.load()->getFilters(out);
    }
}

uint64_t QZRenderTrackImpl::numFilters() {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    return mFilterManager != nullptr ? mFilterManager.load()->numFilters() : 0;
}

QZJWAnimationEffect* QZRenderTrackImpl::addAnimation(const QZJWResource& resource, double duration, int index,
                                                     QZJW_ERROR_CODE* error) {
    return addFromResource<QZAnimationEffectImpl>(
        this, resource, QZJWResourceTypeAnimation, duration, error,
        [&]() { return animationManager()->addAnimation(resource, index); });
}

QZJWAnimationEffect* QZRenderTrackImpl::addAnimationByCopy(QZJWAnimationEffect* effect, int index,
                                                           QZJW_ERROR_CODE* error) {
    return addCopy<QZAnimationEffectImpl>(this, effect, false, error, [&](QZAnimationEffectImpl* source) {
        return animationManager()->addAnimationByCopy(source, index);
    });
}

bool QZRenderTrackImpl::removeAnimation(const std::string& id) {
    return animationManager()->removeAnimation(id);
}

QZJWAnimationEffect* QZRenderTrackImpl::getAnimation(const std::string& id) {
    return animationManager()->getAnimation(id);
}

void QZRenderTrackImpl::getAnimations(std::vector<QZJWAnimationEffect*>& out) {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    if (mAnimationManager != nullptr) {
        mAnimationManager.load()->getAnimations(out);
    }
}

uint64_t QZRenderTrackImpl::numAnimations() {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    return mAnimationManager != nullptr ? mAnimationManager.load()->numAnimations() : 0;
}

QZJWVideoEffect* QZRenderTrackImpl::addVideoEffect(const QZJWResource& resource, double duration, int index,
                                                   QZJW_ERROR_CODE* error) {
    return addFromResource<QZVideoEffectImpl>(
        this, resource, QZJWResourceTypeVideoEffect, duration, error,
        [&]() { return videoEffectManager()->addVideoEffect(resource, index); });
}

QZJWVideoEffect* QZRenderTrackImpl::addVideoEffectByCopy(QZJWVideoEffect* effect, int index,
                                                         QZJW_ERROR_CODE* error) {
    return addCopy<QZVideoEffectImpl>(this, effect, false, error, [&](QZVideoEffectImpl* source) {
        return videoEffectManager()->addVideoEffectByCopy(source, index);
    });
}

bool QZRenderTrackImpl::removeVideoEffect(const std::string& id) {
    return videoEffectManager()->removeVideoEffect(id);
}

QZJWVideoEffect* QZRenderTrackImpl::getVideoEffect(const std::string& id) {
    return videoEffectManager()->getVideoEffect(id);
}

void QZRenderTrackImpl::getVideoEffects(std::vector<QZJWVideoEffect*>& out) {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    if (mVideoEffectManager != nullptr) {
        mVideoEffectManager.load()->getVideoEffects(out);
    }
}

uint64_t QZRenderTrackImpl::numVideoEffects() {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    return mVideoEffectManager != nullptr ? mVideoEffectManager.load()->numVideoEffects() : 0;
}

// A generic effect is chosen by type and has no resource, so of the checks in addFromResource only
// the track kind applies. The rest matches it: the duration is set after the manager has made the
// effect, and a null from the manager gives QZJW_ERROR_FAILED.
QZJWGenericEffect* QZRenderTrackImpl::addGenericEffect(QZJWGenericEffectType type, double duration, int index,
                                                       QZJW_ERROR_CODE* error) {
    if (mTrackType == QZJWTrackTypeText) {
        setErrorCode(error, QZJW_ERROR_TEXT_TRACK_EFFECT);
        return nullptr;
    }
    QZGenericEffectImpl* effect = genericEffectManager()->addGenericEffect(type, index);
    if (effect == nullptr) {
        setErrorCode(error, QZJW_ERROR_FAILED);
        return nullptr;
    }
    effect->setDuration(duration);
    setErrorCode(error, QZJW_ERROR_NONE);
    return effect;
}

QZJWGenericEffect* QZRenderTrackImpl::addGenericEffectByCopy(QZJWGenericEffect* effect, int index,
                                                             QZJW_ERROR_CODE* error) {
    return addCopy<QZGenericEffectImpl>(this, effect, false, error, [&](QZGenericEffectImpl* source) {
        return genericEffectManager()->addGenericEffectByCopy(source, index);
    });
}

bool QZRenderTrackImpl::removeGenericEffect(const std::string& id) {
    return genericEffectManager()->removeGenericEffect(id);
}

// Unlike getFilter, this looks only at a manager that is already there: without one no id can
// match, and the answer is null. Getting and removing a track animation work the same way.
QZJWGenericEffect* QZRenderTrackImpl::getGenericEffect(const std::string& id) {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    return mGenericEffectManager != nullptr ? mGenericEffectManager.load()->getGenericEffect(id) : nullptr;
}

void QZRenderTrackImpl::getGenericEffects(std::vector<QZJWGenericEffect*>& out) {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    if (mGenericEffectManager != nullptr) {
        mGenericEffectManager.load()->getGenericEffects(out);
    }
}

uint64_t QZRenderTrackImpl::numGenericEffects() {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    return mGenericEffectManager != nullptr ? mGenericEffectManager.load()->numGenericEffects() : 0;
}

// Differs from addFromResource in three ways, which a move onto that template would lose: text
// tracks are accepted, the duration goes to the manager along with the resource, and a null from
// the manager gives QZJW_ERROR_INVALID_RESOURCE instead of QZJW_ERROR_FAILED.
QZJWTrackAnimationEffect* QZRenderTrackImpl::addTrackAnimation(const QZJWResource& resource, double duration,
                                                               int index, QZJW_ERROR_CODE* error) {
    if (!resource.isValid()) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return nullptr;
    }
    if (resource.resourceType() != QZJWResourceTypeTrackAnimation) {
        setErrorCode(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
        return nullptr;
    }
    QZTrackAnimationEffectImpl* effect =
        trackAnimationManager()->addTrackAnimation(resource, duration, index);
    setErrorCode(error, effect != nullptr ? QZJW_ERROR_NONE : QZJW_ERROR_INVALID_RESOURCE);
    return effect;
}

QZJWTrackAnimationEffect* QZRenderTrackImpl::addTrackAnimationByCopy(QZJWTrackAnimationEffect* effect,
                                                                     int index, QZJW_ERROR_CODE* error) {
    return addCopy<QZTrackAnimationEffectImpl>(
        this, effect, true, error, [&](QZTrackAnimationEffectImpl* source) {
            return trackAnimationManager()->addTrackAnimationByCopy(source, index);
        });
}

QZJWTrackAnimationEffect* QZRenderTrackImpl::getTrackAnimation(const std::string& id) {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    return mTrackAnimationManager != nullptr ? mTrackAnimationManager.load()->getTrackAnimation(id) : nullptr;
}

bool QZRenderTrackImpl::removeTrackAnimation(const std::string& id) {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    return mTrackAnimationManager != nullptr && mTrackAnimationManager.load()->removeTrackAnimation(id);
}

void QZRenderTrackImpl::getTrackAnimations(std::vector<QZJWTrackAnimationEffect*>& out) {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    if (mTrackAnimationManager != nullptr) {
        mTrackAnimationManager.load()->getTrackAnimations(out);
    }
}

uint64_t QZRenderTrackImpl::numTrackAnimationEffects() {
    std::lock_guard<std::mutex> lock(mManagerMutex);
    return mTrackAnimationManager != nullptr ? mTrackAnimationManager.load()->numTrackAnimations() : 0;
}

// ---- Keyframes ----

bool QZRenderTrackImpl::keyframeKey(int64_t ms, int64_t& key) const {
    // Content milliseconds: the time at the track's speed, within the
    // furthest a timeline reaches (a product past 64 bits has no integer).
    const double content = static_cast<double>(ms) * averageSpeed() + 0.001;
    // Written as a negated <= so that a NaN product, which compares false, is refused as well. The
    // test must come before the cast, which is undefined for a double outside the range of
    // int64_t. On refusal key is not set.
    if (!(std::fabs(content) <= kMaxTimelineSeconds * 1000.0)) {
        return false;
    }
    // The cast drops the fraction, and the 0.001 added above makes up for rounding in the product:
    // 100 ms at speed 0.29 can come out as 28.999999999999996, which would give 28 but now gives
    // 29. The key follows the speed at the time of the call: 1000 ms is key 1000 at speed 1 and
    // key 2000 at speed 2.
    key = static_cast<int64_t>(content);
    return true;
}

// keyframeKey with a log line for a refused time. The two addKeyframeData overloads use it;
// updating, setting and removing call keyframeKey and give up quietly.
bool QZRenderTrackImpl::keyframeTimeFits(int64_t ms, int64_t& key) const {
    if (keyframeKey(ms, key)) {
        return true;
    }
    JWLogWarn("Track %s: keyframe time %lld ms refused, past %g s at the track's speed", trackId().c_str(),
              static_cast<long long>(ms), kMaxTimelineSeconds);
    return false;
}

// Opacity and rotation take a number, the other types a vector, so a new type with a single number
// has to be added here as well as to the switch in applyKeyframeValue. A value of the wrong kind
// is refused silently; one of the right kind that is not finite is logged.
bool QZRenderTrackImpl::valueFits(QZJWKeyframeType type, const QZJWVariant& value) const {
    const bool fits = (type == QZJWKeyframeTypeOpacity || type == QZJWKeyframeTypeRotation) ? value.isNumber()
                                                                                            : value.isVec2();
    if (fits && !finiteValue(value)) {
        JWLogWarn("Track %s: keyframe value refused, not finite", trackId().c_str());
        return false;
    }
    return fits;
}

// The values come out of a store and are still checked: one of the wrong kind, or not finite,
// leaves the track's property as it is. updateKeyframeData calls this with mKeyframeMutex held, so
// the setters used here must not lock that mutex again.
void QZRenderTrackImpl::applyKeyframeValue(QZJWKeyframeType type, const QZJWVariant& value) {
    if (!valueFits(type, value)) {
        return;
    }
    switch (type) {
    case QZJWKeyframeTypeOpacity:
        // An easing that overshoots passes 0 or 1 between keyframes.
        setTrackOpacity(std::min(1.0f, std::max(0.0f, value.getFloat())));
        break;
    case QZJWKeyframeTypePosition:
        setTrackPosition(value.getVec2().x, value.getVec2().y);
        break;
    case QZJWKeyframeTypeScale:
        setTrackScale(value.getVec2().x, value.getVec2().y);
        break;
    case QZJWKeyframeTypeRotation:
        setTrackRotation(value.getFloat());
        break;
    default:
        break;
    }
}

// Samples each type that has a store at one content time; a type without a store keeps the value
// the track has. At speed 2, 500 ms reads the stores at key 1000. A time that keyframeKey refuses
// changes nothing.
void QZRenderTrackImpl::updateKeyframeData(int64_t ms) {
    int64_t key = 0;
    if (!keyframeKey(ms, key)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    for (int i = 0; i < QZJWKeyframeTypeCount; ++i) {
        if (mKeyframeManagers[i] != nullptr) {
            applyKeyframeValue(static_cast<QZJWKeyframeType>(i), mKeyframeManagers[i]->getValue(key));
        }
    }
}

// validType comes before the type is used as an index, and keyframeTimeFits stands last so that
// its warning appears only for a call that is otherwise acceptable. Custom is refused because this
// overload gets no curve; one comes in through the overload that takes a path.
bool QZRenderTrackImpl::addKeyframeData(QZJWKeyframeType type, int64_t ms, const QZJWVariant& value,
                                        QZJWProgressInterpolatorType interpolator) {
    int64_t key = 0;
    if (!validType(type) || interpolator == QZJWProgressInterpolatorTypeCustom || !valueFits(type, value) ||
        !keyframeTimeFits(ms, key)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    // The store is made with the first keyframe of its type and only after the checks, so a null
    // entry means that the type has no keyframes. The lock covers both the test and the making, so
    // two threads cannot each make one.
    if (mKeyframeManagers[type] == nullptr) {
        mKeyframeManagers[type] = std::make_unique<QZKeyframeManagerImpl>(this);
    }
    mKeyframeManagers[type]->addKeyframe(key, value, interpolator);
    return true;
}

bool QZRenderTrackImpl::addKeyframeData(QZJWKeyframeType type, int64_t ms, const QZJWVariant& value,
                                        const QZJWSegmentPath& path) {
    int64_t key = 0;
    if (!validType(type) || !valueFits(type, value) || !keyframeTimeFits(ms, key)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    if (mKeyframeManagers[type] == nullptr) {
        mKeyframeManagers[type] = std::make_unique<QZKeyframeManagerImpl>(this);
    }
    mKeyframeManagers[type]->addKeyframe(key, value, path);
    return true;
}

// Makes no store: without one for this type the result is false, otherwise it is the store's own
// answer.
bool QZRenderTrackImpl::setKeyframeData(QZJWKeyframeType type, int64_t ms, const QZJWVariant& value) {
    int64_t key = 0;
    if (!validType(type) || !valueFits(type, value) || !keyframeKey(ms, key)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    return mKeyframeManagers[type] != nullptr && mKeyframeManagers[type]->setKeyframeData(key, value);
}

bool QZRenderTrackImpl::setKeyframeInterpolator(QZJWKeyframeType type, int64_t ms,
                                                QZJWProgressInterpolatorType interpolator) {
    if (!validType(type) || interpolator == QZJWProgressInterpolatorTypeCustom) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    return mKeyframeManagers[type] != nullptr &&
           mKeyframeManagers[type]->setKeyframeInterpolator(ms, interpolator);
}

bool QZRenderTrackImpl::setKeyframeInterpolator(QZJWKeyframeType type, int64_t ms,
                                                const QZJWSegmentPath& path) {
    if (!validType(type)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    return mKeyframeManagers[type] != nullptr && mKeyframeManagers[type]->setKeyframeInterpolator(ms, path);
}

float QZRenderTrackImpl::keyframeInterpolateRatio(QZJWKeyframeType type, int64_t ms, QZJWVariant& from,
                                                  QZJWVariant& to) {
    if (!validType(type)) {
        return 0.0f;
    }
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    return mKeyframeManagers[type] != nullptr
               ? mKeyframeManagers[type]->keyframeInterpolateRatio(ms, from, to)
               : 0.0f;
}

// Removing the only keyframe is left to clearKeyFrames, so no empty store stays behind. With
// keyframes at keys 0 and 1000, removing 1000 takes it out of the store; removing 0 after that
// finds a single one and clears the type.
void QZRenderTrackImpl::removeKeyframeData(QZJWKeyframeType type, int64_t ms) {
    int64_t key = 0;
    if (!validType(type) || !keyframeKey(ms, key)) {
        return;
    }
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(mKeyframeMutex);
        QZKeyframeManagerImpl* store = mKeyframeManagers[type].get();
        if (store == nullptr) {
            return;
        }
        // Both parts are needed: with one keyframe at key 500 and a call for key 800 the size is 1
        // but hasKeyframe is false, and the keyframe at 500 must not be cleared.
        last = store->keyframeSize() == 1 && store->hasKeyframe(key);
        if (!last) {
            store->removeKeyframe(key);
        }
    }
    // Runs after the block above has released mKeyframeMutex, because clearKeyFrames locks it
    // itself and a std::mutex may not be locked twice by one thread.
    if (last) {
        clearKeyFrames(type);
    }
}

uint64_t QZRenderTrackImpl::keyframeSize(QZJWKeyframeType type) {
    if (!validType(type)) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    return mKeyframeManagers[type] != nullptr ? mKeyframeManagers[type]->keyframeSize() : 0;
}

// Returned by value, so the caller's map stays usable after the lock is released and the store
// changes.
std::map<int64_t, QZJWKeyFrameData> QZRenderTrackImpl::keyframes(QZJWKeyframeType type) {
    if (!validType(type)) {
        return {};
    }
    std::lock_guard<std::mutex> lock(mKeyframeMutex);
    return mKeyframeManagers[type] != nullptr ? mKeyframeManagers[type]->keyframes()
                                              : std::map<int64_t, QZJWKeyFrameData>();
}

// Ends the animation of one type and leaves the track at the value that clearKeyframes hands back.
// Without a store it returns early and the property is not touched.
void QZRenderTrackImpl::clearKeyFrames(QZJWKeyframeType type) {
    if (!validType(type)) {
        return;
    }
    QZJWVariant first;
    {
        std::lock_guard<std::mutex> lock(mKeyframeMutex);
        // A reference to the array entry, so that the reset below empties the entry itself.
        // clearKeyframes has to run before that reset, since the value comes from the store.
        std::unique_ptr<QZKeyframeManagerImpl>& store = mKeyframeManagers[type];
        if (store == nullptr) {
            return;
        }
        first = store->clearKeyframes();
        store.reset();
    }
    // Called with the lock released, unlike in updateKeyframeData. A value that does not fit the
    // type is stopped by valueFits, and the track then keeps the one it has.
    applyKeyframeValue(type, first);
}

} // namespace QZEdit

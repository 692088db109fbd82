/*
 * Holds a text animation's template and carries its animators from the caller's thread to the
 * render thread. setResource checks the resource, copies the template's group into a pending slot
 * and ends in updateTimeLine, which times that copy; prepare() then moves it into the current
 * slot, from which the text is drawn. Later timing changes reach the current group through a flag
 * that prepare() reads, so this class writes to that group in prepare() alone. mGroupMutex is not
 * recursive: setResource must leave its locked block before it calls updateTimeLine, which takes
 * the same mutex.
 */
#include "edit/effects/QZTextAnimationEffectImpl.h"

#include "edit/resources/QZPackage.h"
#include "edit/values/QZErrorCode.h"
#include "foundation/Log.h"
#include "text/TextAnimatorGroup.h"

namespace QZEdit {

using Orvane::Core::JWLogWarn;
using Orvane::Core::TextAnimatorGroup;

QZTextAnimationEffectImpl::QZTextAnimationEffectImpl(QZRenderTrackImpl* track)
    : QZBaseEffectImpl(track, QZJWEffectTypeTextAnimation) {}

QZTextAnimationEffectImpl::QZTextAnimationEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value)
    : QZBaseEffectImpl(track, QZJWEffectTypeTextAnimation) {
    QZTextAnimationEffectImpl::loadFromJson(value);
}

QZTextAnimationEffectImpl::QZTextAnimationEffectImpl(QZRenderTrackImpl* track, const QZTextAnimationEffectImpl& other)
    : QZBaseEffectImpl(track, other) {
    QZJWResource copy;
    {
        std::lock_guard<std::mutex> lock(other.mGroupMutex);
        if (other.mPackage != nullptr) {
            copy = QZJWResource(other.mPackage->resource());
        }
    }
    // Going through setResource gives the copy a package and an animator group of its own. The
    // other effect's lock is already released; from here on only this object's own mutex is taken.
    setResource(copy, nullptr);
}

QZTextAnimationEffectImpl::~QZTextAnimationEffectImpl() = default;

QZBaseEffectImpl* QZTextAnimationEffectImpl::copyFor(QZRenderTrackImpl* track) const {
    return new QZTextAnimationEffectImpl(track, *this);
}

bool QZTextAnimationEffectImpl::setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    if (!resource.isValid()) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    if (resource.resourceType() != QZJWResourceTypeTextAnimation) {
        setErrorCode(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
        return false;
    }
    std::unique_ptr<QZPackage> made(QZPackage::createPackageFromResource(resource, nullptr));
    // The cast decides whether the package is a text animation's. On success two owners hold it
    // until the release below; on failure `made` still owns it and deletes it on return.
    std::unique_ptr<QZTextAnimationPackage> package(dynamic_cast<QZTextAnimationPackage*>(made.get()));
    if (package != nullptr) {
        made.release();
    }
    // A template without its animator group has nothing to play: refused
    // like an invalid resource rather than copied from null.
    if (package == nullptr || package->animation() == nullptr) {
        JWLogWarn("Text animation template has no animators; the effect is unchanged");
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    if (!package->animation()->isValid()) {
        JWLogWarn("Text animation template %s holds no animator list; it moves nothing",
                  resource.resourcePath().c_str());
    }
    std::unique_ptr<TextAnimatorGroup> group(new TextAnimatorGroup(*package->animation()));
    // Declared outside the locked block, so the replaced package and the never played group are
    // deleted with the mutex free. The group being played is left alone here; prepare() retires
    // it.
    std::unique_ptr<QZTextAnimationPackage> oldPackage;
    std::unique_ptr<TextAnimatorGroup> oldPending;
    {
        std::lock_guard<std::mutex> lock(mGroupMutex);
        oldPackage = std::move(mPackage);
        mPackage = std::move(package);
        oldPending = std::move(mPendingGroup);
        mPendingGroup = std::move(group);
    }
    dropUnusablePack();
    updateTimeLine();
    setErrorCode(error, QZJW_ERROR_NONE);
    return true;
}

QZJWResource* QZTextAnimationEffectImpl::resource() {
    std::lock_guard<std::mutex> lock(mGroupMutex);
    return mPackage != nullptr ? &mPackage->resource() : nullptr;
}

// The lock covers only the read of the pointer: the next successful setResource deletes the
// package behind it.
QZPackage* QZTextAnimationEffectImpl::package() {
    std::lock_guard<std::mutex> lock(mGroupMutex);
    return mPackage.get();
}

TextAnimatorGroup* QZTextAnimationEffectImpl::currentGroupLocked() const {
    return mPendingGroup != nullptr ? mPendingGroup.get() : mCurrentGroup.get();
}

TextAnimatorGroup* QZTextAnimationEffectImpl::getCurrentGroup() {
    std::lock_guard<std::mutex> lock(mGroupMutex);
    return currentGroupLocked();
}

TextAnimatorGroup* QZTextAnimationEffectImpl::playingGroup() {
    std::lock_guard<std::mutex> lock(mGroupMutex);
    return mCurrentGroup.get();
}

void QZTextAnimationEffectImpl::updateTimeLine() {
    QZBaseEffectImpl::updateTimeLine();
    std::lock_guard<std::mutex> lock(mGroupMutex);
    // Nothing draws the pending group yet: it takes the timing at once.
    if (mPendingGroup != nullptr) {
        applyTiming(mPendingGroup.get());
    }
    // Raised in every case: a current group, even one that prepare() took over just before this
    // lock, gets the new timing through this flag.
    mTimingChanged = true;
}

void QZTextAnimationEffectImpl::applyTiming(TextAnimatorGroup* group) {
    const double length = rawDuration();
    group->setStartTime(rawStartTime());
    group->setDuration(length);
    switch (extendType()) {
    case QZJWEffectTimeExtendTypeLoopBySpeed:
        group->setLoop(true);
        group->setSpeed(speed());
        break;
    case QZJWEffectTimeExtendTypeLoop:
        group->setLoop(true);
        group->setSpeed(1.0f);
        break;
    case QZJWEffectTimeExtendTypeStretch: {
        // One template run fills the effect: a 2 s template on a 4 s effect
        // plays at half speed.
        float stretch = 1.0f;
        // With no package or a duration of zero there is no ratio to take, so the speed stays at
        // 1.
        if (mPackage != nullptr && length > 0.0) {
            stretch = static_cast<float>(mPackage->resourceData().duration / length);
        }
        group->setLoop(false);
        group->setSpeed(stretch);
        break;
    }
    case QZJWEffectTimeExtendTypeOnce:
        group->setLoop(false);
        group->setSpeed(1.0f);
        break;
    default:
        break;
    }
}

bool QZTextAnimationEffectImpl::prepare() {
    // Declared before the lock and so destroyed after it: the old group is deleted with the mutex
    // already free.
    std::unique_ptr<TextAnimatorGroup> replaced;
    std::lock_guard<std::mutex> lock(mGroupMutex);
    const bool swapped = mPendingGroup != nullptr;
    if (swapped) {
        replaced = std::move(mCurrentGroup);
        mCurrentGroup = std::move(mPendingGroup);
    } else if (mTimingChanged && mCurrentGroup != nullptr) {
        applyTiming(mCurrentGroup.get());
    }
    // Cleared after a takeover as well: a pending group takes timing changes as they happen, so
    // none is left waiting for it.
    mTimingChanged = false;
    return swapped;
}

void QZTextAnimationEffectImpl::loadFromJson(const rapidjson::Value& value) {
    // The base part comes first, so that whatever timing it sets is in place when setResource
    // times the new group.
    QZBaseEffectImpl::loadFromJson(value);
    loadPack(value, "t_anim", [this](const QZJWResource& resource) {
        return resource.isValid() && setResource(resource, nullptr);
    });
}

void QZTextAnimationEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("t_anim");
    writer.StartObject();
    {
        // Held while the package is written, since setResource on another thread could otherwise
        // delete it halfway.
        std::lock_guard<std::mutex> lock(mGroupMutex);
        writePack(writer, mPackage.get());
    }
    writer.EndObject();
    writer.EndObject();
}

} // namespace QZEdit

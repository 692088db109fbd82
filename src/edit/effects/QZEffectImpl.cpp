/*
 * Gives an effect a fresh id, a mutex-guarded length and a stage that returns its input as it
 * came. A copy takes over the length alone. QZDeferEffectDeletion ends an effect's life, through a
 * task of the track's edit manager when there is one.
 */
#include "edit/effects/QZEffectImpl.h"

#include <cmath>

#include "foundation/Unique.h"

namespace QZEdit {

QZEffectImpl::QZEffectImpl(QZRenderTrackImpl* track)
    : mTrack(track), mUuid(Orvane::Core::Unique::GenerateID()) {}

QZEffectImpl::QZEffectImpl(QZRenderTrackImpl* track, const QZEffectImpl& other)
    : mTrack(track), mUuid(Orvane::Core::Unique::GenerateID()) {
    std::lock_guard<std::mutex> lock(other.mMutex);
    mDuration = other.mDuration;
}

double QZEffectImpl::duration() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDuration;
}

void QZEffectImpl::setDuration(double seconds) {
    // A non-finite length would make the project document unreadable.
    if (!std::isfinite(seconds)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mDuration = seconds;
}

Orvane::Core::GLTexture QZEffectImpl::process(Orvane::Core::GLTexture input, const Orvane::Core::TimeUnit&) {
    return input;
}

void QZEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    writer.Key("id");
    writer.String(mUuid.c_str(), static_cast<rapidjson::SizeType>(mUuid.size()));
    writer.Key("dur");
    // duration() takes the mutex itself, so this method must not hold it here.
    writer.Double(duration());
    writer.EndObject();
}

} // namespace QZEdit

#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/QZRenderTrackImpl.h"

namespace QZEdit {

// Takes over ownership of the raw pointer, so it must be passed in only once. Without a manager to
// queue the task, the effect is gone before this returns.
void QZDeferEffectDeletion(QZRenderTrackImpl* track, QZEffectImpl* effect) {
    QZEditManagerInternal* manager = track != nullptr ? track->editManager() : nullptr;
    if (manager == nullptr) {
        delete effect;
        return;
    }
    manager->addContextSafeTask([effect]() { delete effect; });
}

} // namespace QZEdit

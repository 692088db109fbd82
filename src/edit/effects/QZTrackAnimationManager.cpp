/*
 * Picks the animation that drives a track at a given time and has it write its transform into a
 * layer. Effects are built in full before they enter the base class's list; the paths that take a
 * resource or a copy also pass keepIfValid, while the JSON path does not. updateTrackAnimation is
 * the per-frame step: it maps the time through the track's speed, then chooses and applies an
 * effect under the list's mutex.
 */
#include "edit/effects/QZTrackAnimationManager.h"

#include "edit/tracks/QZRenderTrackImpl.h"

namespace QZEdit {

QZTrackAnimationManager::QZTrackAnimationManager(QZRenderTrackImpl* track)
    : QZEffectList(track), mAnimateLayer(std::make_unique<Orvane::Core::RenderNullLayer>(nullptr)),
      mParentLayer(std::make_unique<Orvane::Core::RenderNullLayer>(nullptr)) {
    // The link puts the animate layer under the parent layer, so an animation moves the track
    // relative to its own position and scale instead of replacing them.
    mAnimateLayer->setLinkedLayerID(mParentLayer->layerID());
}

QZTrackAnimationManager::QZTrackAnimationManager(QZRenderTrackImpl* track, QZTrackAnimationManager& other)
    : QZTrackAnimationManager(track) {
    for (QZTrackAnimationEffectImpl* effect : other.snapshot()) {
        // The index -1 appends, which keeps the source's order.
        addTrackAnimationByCopy(effect, -1);
    }
}

QZTrackAnimationManager::~QZTrackAnimationManager() = default;

QZTrackAnimationEffectImpl* QZTrackAnimationManager::addTrackAnimation(const QZJWResource& resource,
                                                                       double duration, int index) {
    return insert(keepIfValid(std::make_unique<QZTrackAnimationEffectImpl>(mTrack, resource, duration)), index);
}

QZTrackAnimationEffectImpl* QZTrackAnimationManager::addTrackAnimation(const QZJWResource& resource,
                                                                       QZJWEffectTimeFollowType follow,
                                                                       double duration, int index) {
    auto effect = std::make_unique<QZTrackAnimationEffectImpl>(mTrack, resource, duration);
    effect->setEffectFollowType(follow);
    return insert(keepIfValid(std::move(effect)), index);
}

QZTrackAnimationEffectImpl* QZTrackAnimationManager::addTrackAnimationByCopy(
    const QZTrackAnimationEffectImpl* effect, int index) {
    if (effect == nullptr) {
        return nullptr;
    }
    // copyFor returns a new object through a base pointer. It is a QZTrackAnimationEffectImpl, so
    // the cast down holds, and the unique_ptr takes ownership at once.
    return insert(keepIfValid(std::unique_ptr<QZTrackAnimationEffectImpl>(
                      static_cast<QZTrackAnimationEffectImpl*>(effect->copyFor(mTrack)))),
                  index);
}

QZTrackAnimationEffectImpl* QZTrackAnimationManager::addTrackAnimationFromJson(const rapidjson::Value& value,
                                                                               int index) {
    return insert(std::make_unique<QZTrackAnimationEffectImpl>(mTrack, value), index);
}

bool QZTrackAnimationManager::updateTrackAnimation(double seconds) {
    const double local = mTrack != nullptr ? mTrack->speedTimeToLocal(seconds) : seconds;
    // Held until the transform is written: no effect is removed while used.
    std::lock_guard<std::mutex> lock(mMutex);
    QZTrackAnimationEffectImpl* chosen = nullptr;
    for (const auto& effect : mEffects) {
        // The loop runs on after a match so that a later effect can take over. One that is not
        // valid is passed over even when it covers the time, and so does not hide an earlier one.
        if (effect->isValid() && effect->visibleAtTime(local)) {
            chosen = effect.get();
        }
    }
    if (chosen == nullptr) {
        return false;
    }
    double x = 0.0;
    // Without a template time the layer keeps the transform last written to it; the result is
    // still true, because an animation does cover this time.
    if (chosen->templateTime(local - chosen->rawStartTime(), chosen->templateDuration(), x)) {
        chosen->processTransformData(x, &mAnimateLayer->transformManager());
    }
    return true;
}

void QZTrackAnimationManager::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    auto list = value.FindMember("t_anims");
    if (list == value.MemberEnd() || !list->value.IsArray()) {
        return;
    }
    // Loaded effects are added to those already in the list; elements that are not objects are
    // skipped.
    for (const rapidjson::Value& element : list->value.GetArray()) {
        if (element.IsObject()) {
            addTrackAnimationFromJson(element, -1);
        }
    }
}

} // namespace QZEdit

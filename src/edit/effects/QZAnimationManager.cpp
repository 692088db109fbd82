/*
 * Picks at most one of a track's animations for a given time and shows it through a composition of
 * its own. prepareForAnimation fetches that composition, lets every animation take its waiting
 * template, has chooseLocked pick one and leaves only that one's layer in the composition; it
 * returns false when there is nothing to show. markTrackContentChanged only sets mCompStale, and
 * currentComp later replaces the composition. mMutex guards the list of animations, mCompMutex the
 * composition and its source id.
 */
#include "edit/effects/QZAnimationManager.h"

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderManager.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/Unique.h"

namespace QZEdit {

using Orvane::Core::RenderAVLayer;
using Orvane::Core::RenderManager;
using Orvane::Core::TimeUnit;

namespace {

// The fps of the composition that holds the track.
double trackFps(QZRenderTrackImpl* track) {
    const double fps = track != nullptr && track->parentComp() != nullptr ? track->parentComp()->frameRate() : 0.0;
    // A rate of zero, as without track or parent, becomes 30, so the times built from it have a
    // usable rate.
    return fps > 0.0 ? fps : 30.0;
}

} // namespace

// The composition is made at the first frame, on the render thread that
// reads the track's size and frame rate.
QZAnimationManager::QZAnimationManager(QZRenderTrackImpl* track) : QZEffectList(track) {}

QZAnimationManager::QZAnimationManager(QZRenderTrackImpl* track, QZAnimationManager& other)
    : QZAnimationManager(track) {
    // No composition exists yet: the copies start with null and get one from the first prepare.
    for (QZAnimationEffectImpl* effect : other.snapshot()) {
        addAnimationByCopy(effect, -1);
    }
}

QZAnimationManager::~QZAnimationManager() {
    // The animations' layers live in the composition, which deletes what is
    // still in its list.
    if (mAnimationComp != nullptr) {
        mAnimationComp->clearLayer();
    }
    // The animations before the composition they draw into, and that
    // before the source that shows it.
    clearEffects();
    RenderManager* owner = mTrack != nullptr ? mTrack->renderManager() : nullptr;
    deleteRenderComp(owner, mAnimationComp);
    if (owner != nullptr && !mMainCompSourceId.empty()) {
        owner->removeSource(mMainCompSourceId, true);
    }
}

void QZAnimationManager::createComp(const std::string& prefix) {
    RenderManager* owner = mTrack != nullptr ? mTrack->renderManager() : nullptr;
    if (owner == nullptr) {
        return;
    }
    // Composition and source take a fresh counter each, so their names do not clash with the old
    // pair, which may stay registered until its removal task runs.
    auto* comp = new JwAnimationComp(owner, prefix + Orvane::Core::Unique::getUniqueCounter());
    comp->setFrameRate(trackFps(mTrack));
    // The composition has the track's size while its source is made and then takes the parent's: a
    // 640x360 track in a 1920x1080 parent ends at 1920x1080.
    comp->setCompSize(mTrack->trackWidth(), mTrack->trackHeight());
    const std::string key = owner->createCompSource(comp, prefix + Orvane::Core::Unique::getUniqueCounter(), "");
    // Room for a template that moves the picture beyond the track's bounds.
    RenderAVLayer* parent = mTrack->parentComp();
    if (parent != nullptr) {
        comp->setCompSize(parent->width(false), parent->height(false));
    }
    // Taken only once both are complete, so other threads see a finished composition or none.
    std::lock_guard<std::mutex> lock(mCompMutex);
    mAnimationComp = comp;
    mMainCompSourceId = key;
}

JwAnimationComp* QZAnimationManager::currentComp() {
    // Cleared before the work starts: a change marked while the composition is being remade sets
    // it again, and the next frame remakes it once more. With no composition yet, the mark is
    // spent on the first one.
    const bool stale = mCompStale.exchange(false);
    JwAnimationComp* old = animationComp();
    if (old != nullptr && !stale) {
        return old;
    }
    if (old != nullptr) {
        dropComp();
    }
    createComp(old != nullptr ? "anim_manager_" : "a_man_");
    return animationComp();
}

void QZAnimationManager::dropComp() {
    RenderManager* owner = mTrack != nullptr ? mTrack->renderManager() : nullptr;
    JwAnimationComp* old = nullptr;
    std::string oldKey;
    {
        std::lock_guard<std::mutex> lock(mCompMutex);
        old = mAnimationComp;
        oldKey = mMainCompSourceId;
        mAnimationComp = nullptr;
        mMainCompSourceId.clear();
    }
    // The layers belong to the animations' renders; emptied first, the composition cannot delete
    // them when it is removed.
    old->clearLayer();
    // A copy, as are the captures below: the task may run after this manager is gone, so it
    // touches no member.
    const std::string name = old->name();
    // The track's layer may show the old source until this frame is set up.
    auto drop = [owner, name, oldKey]() {
        if (owner != nullptr) {
            owner->removeComp(name, true);
            owner->removeSource(oldKey, true);
        }
    };
    QZEditManagerInternal* edit = mTrack != nullptr ? mTrack->editManager() : nullptr;
    if (edit != nullptr) {
        edit->addContextSafeTask(drop);
    } else {
        drop();
    }
}

std::string QZAnimationManager::mainCompSourceId() {
    std::lock_guard<std::mutex> lock(mCompMutex);
    return mMainCompSourceId;
}

JwAnimationComp* QZAnimationManager::animationComp() {
    std::lock_guard<std::mutex> lock(mCompMutex);
    return mAnimationComp;
}

// Animations without package never draw; one read from a document is kept
// all the same, so that its "pack" is saved again.
QZAnimationEffectImpl* QZAnimationManager::addAnimation(const QZJWResource& resource, int index) {
    auto effect = std::make_unique<QZAnimationEffectImpl>(mTrack, animationComp());
    if (!effect->setResource(resource, nullptr)) {
        return nullptr;
    }
    return insert(std::move(effect), index);
}

QZAnimationEffectImpl* QZAnimationManager::addAnimationByCopy(const QZAnimationEffectImpl* effect, int index) {
    if (effect == nullptr) {
        return nullptr;
    }
    return insert(keepIfValid(std::make_unique<QZAnimationEffectImpl>(mTrack, animationComp(), *effect)), index);
}

QZAnimationEffectImpl* QZAnimationManager::addAnimationFromJson(const rapidjson::Value& value, int index) {
    return insert(keepIfReadable(std::make_unique<QZAnimationEffectImpl>(mTrack, animationComp(), value)), index);
}

bool QZAnimationManager::removeAnimation(QZAnimationEffectImpl* effect) {
    return effect != nullptr && remove(effect->uuid());
}

// The caller holds mMutex. The loop does not stop at a match, so the last one in the list wins:
// with A covering 0 to 2 s and a later B covering 1 to 3 s, 0.5 gives A and 1.5 gives B.
QZAnimationEffectImpl* QZAnimationManager::chooseLocked(double local) {
    QZAnimationEffectImpl* chosen = nullptr;
    for (const auto& effect : mEffects) {
        if (effect->isValid() && effect->duration() > 0.0 && effect->visibleAtTime(local)) {
            chosen = effect.get();
        }
    }
    return chosen;
}

bool QZAnimationManager::visibleAtTime(double seconds) {
    const double local = mTrack != nullptr ? mTrack->speedTimeToLocal(seconds) : seconds;
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& effect : mEffects) {
        if (effect->isValid() && effect->visibleAtTime(local)) {
            return true;
        }
    }
    return false;
}

bool QZAnimationManager::prepareForAnimation(const TimeUnit& t) {
    const double local = mTrack != nullptr ? mTrack->speedTimeToLocal(t.seconds()) : t.seconds();
    QZAnimationEffectImpl* chosen = nullptr;
    JwAnimationComp* comp = currentComp();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Every animation takes its waiting template now, shown or not.
        for (const auto& effect : mEffects) {
            // Set first, because prepare hands this texture on to the placeholder.
            effect->setSourceTexture(mInput);
            effect->prepare(comp);
        }
        chosen = chooseLocked(local);
    }
    if (chosen == nullptr) {
        return false;
    }
    // A removed animation is deleted only by a task of this thread, so the
    // chosen one outlives this frame.
    RenderAVLayer* layer = chosen->currentLayer();
    if (layer == nullptr || comp == nullptr) {
        return false;
    }
    const double fps = comp->frameRate();
    // Only the chosen layer may stay, or one shown in an earlier frame would be drawn along with
    // it.
    comp->clearLayer();
    layer->setLayerStartTime(TimeUnit(chosen->rawStartTime(), fps));
    layer->setLayerInPoint(TimeUnit(chosen->rawStartTime(), fps));
    layer->setLayerDuration(TimeUnit(chosen->rawDuration(), fps));
    comp->addLayer(layer, false, Orvane::Core::kLayerGroupContent);
    // Local time counts from the source offset, so the end includes it: an offset of 2 s and a
    // local length of 5 s give 7 s.
    const double end = mTrack != nullptr ? mTrack->sourceOffset() + mTrack->localDuration() : chosen->rawDuration();
    comp->setCompDuration(TimeUnit(end, t.fps()));
    comp->setCurrentRealTime(TimeUnit(local, fps));
    return true;
}

void QZAnimationManager::generateSourceTime(const TimeUnit& t, std::map<std::string, std::vector<double>>& times) {
    const double local = mTrack != nullptr ? mTrack->speedTimeToLocal(t.seconds()) : t.seconds();
    JwAnimationComp* comp = currentComp();
    std::lock_guard<std::mutex> lock(mMutex);
    // The same choice as in prepareForAnimation, so for the same time the sources asked for belong
    // to the animation that is drawn. The others keep their waiting templates until that call.
    if (QZAnimationEffectImpl* chosen = chooseLocked(local)) {
        chosen->generateSourceTime(local, comp, times);
    }
}

void QZAnimationManager::clearLayer() {
    if (JwAnimationComp* comp = animationComp()) {
        comp->clearLayer();
    }
}

void QZAnimationManager::markTrackContentChanged() {
    // Any thread: the next frame makes the new composition.
    mCompStale = true;
}

void QZAnimationManager::unprepare() {
    // Uses the composition that exists and makes none. It may hold just the shown layer, so the
    // others are reached through their animations below.
    if (JwAnimationComp* comp = animationComp()) {
        comp->unprepare();
    }
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& effect : mEffects) {
        effect->unprepare();
    }
}

void QZAnimationManager::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    // A missing "anims" passes silently; one of another type is logged. A bad entry costs only
    // itself: of an object, the number 5 and another object, both objects are read and one warning
    // is written.
    auto list = value.FindMember("anims");
    if (list == value.MemberEnd() || !list->value.IsArray()) {
        if (list != value.MemberEnd()) {
            Orvane::Core::JWLogWarn("Animations: \"anims\" is not an array");
        }
        return;
    }
    for (const rapidjson::Value& element : list->value.GetArray()) {
        if (element.IsObject()) {
            addAnimationFromJson(element, -1);
        } else {
            Orvane::Core::JWLogWarn("Animations: an entry that is no object is skipped");
        }
    }
}

} // namespace QZEdit

/*
 * Builds a track's list of video effects and runs them as a chain on its picture. The adders make
 * an effect and pass it through keepIfValid or keepIfReadable before insert, so a rejected one
 * does not reach the list. draw starts from mInput, lets one effect at a time draw over the
 * current texture, takes the result as the next effect's source and leaves the last one in
 * mOutput. mMutex guards the walks over mEffects and is not held while drawing.
 */
#include "edit/effects/QZVideoEffectManager.h"

#include <memory>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/Log.h"

namespace QZEdit {

using Orvane::Core::GLTexture;
using Orvane::Core::RenderAVLayer;
using Orvane::Core::RenderComp;
using Orvane::Core::TimeUnit;

QZVideoEffectManager::QZVideoEffectManager(QZRenderTrackImpl* track, QZVideoEffectManager& other)
    : QZEffectList(track) {
    // Position -1 appends, so the copies keep the other manager's order. An effect that does not
    // load gives null, which needs no handling here.
    for (QZVideoEffectImpl* effect : other.snapshot()) {
        addVideoEffectByCopy(effect, -1);
    }
}

QZVideoEffectImpl* QZVideoEffectManager::addVideoEffect(const QZJWResource& resource, int index) {
    auto made = std::make_unique<QZVideoEffectImpl>(mTrack);
    made->setResource(resource, nullptr);
    return insert(keepIfValid(std::move(made)), index);
}

QZVideoEffectImpl* QZVideoEffectManager::addVideoEffectByCopy(const QZVideoEffectImpl* effect, int index) {
    if (effect == nullptr) {
        return nullptr;
    }
    return insert(keepIfValid(std::make_unique<QZVideoEffectImpl>(mTrack, *effect)), index);
}

QZVideoEffectImpl* QZVideoEffectManager::addVideoEffectFromJson(const rapidjson::Value& value, int index) {
    return insert(keepIfReadable(std::make_unique<QZVideoEffectImpl>(mTrack, value)), index);
}

void QZVideoEffectManager::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    auto effects = value.FindMember("v_effs");
    if (effects == value.MemberEnd() || !effects->value.IsArray()) {
        Orvane::Core::JWLogWarn("Track video effects: \"v_effs\" is not an array, no effect read");
        return;
    }
    // Effects already in the list stay: the ones read here go behind them, in array order.
    for (const rapidjson::Value& element : effects->value.GetArray()) {
        if (!element.IsObject()) {
            Orvane::Core::JWLogWarn("Track video effects: an element that is no object is skipped");
            continue;
        }
        addVideoEffectFromJson(element, -1);
    }
}

void QZVideoEffectManager::generateSourceTime(const TimeUnit& t, std::map<std::string, std::vector<double>>& times) {
    // Converted once, so the effects add their times to the shared map for the same local moment.
    const double local = mTrack->speedTimeToLocal(t.seconds());
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& effect : mEffects) {
        effect->generateSourceTime(local, times);
    }
}

void QZVideoEffectManager::draw(const TimeUnit& t) {
    // Set first, so that the return without an effect composition still passes the picture on.
    mOutput = mInput;
    RenderComp* comp = mTrack->getEffectComp();
    if (comp == nullptr) {
        return;
    }
    const double local = mTrack->speedTimeToLocal(t.seconds());
    const TimeUnit localTime(local, t.fps());
    // Plain pointers are gathered under the lock, so the drawing below runs without it and does
    // not hold up edits to the list.
    std::vector<QZVideoEffectImpl*> visible;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& effect : mEffects) {
            // A duration of 0 or less keeps an effect out, even at its own start time.
            if (effect->duration() > 0.0 && effect->visibleAtTime(local)) {
                visible.push_back(effect.get());
            }
        }
    }
    // A removed effect is deleted only by a task of this thread, so the
    // collected ones outlive this draw.
    GLTexture current = mInput;
    bool timed = false;
    for (QZVideoEffectImpl* effect : visible) {
        effect->setSourceTexture(current);
        effect->prepare();
        RenderAVLayer* layer = effect->getRenderLayer();
        // Without a template to draw the effect hands its input on.
        if (!effect->isValid() || layer == nullptr) {
            // current is left as it was, so the next effect gets the same source.
            continue;
        }
        const double fps = comp->frameRate();
        layer->setLayerStartTime(TimeUnit(effect->rawStartTime(), fps));
        layer->setLayerInPoint(TimeUnit(effect->rawStartTime(), fps));
        layer->setLayerDuration(TimeUnit(effect->rawDuration(), fps));
        // Alone in the composition: the effect's output is its template.
        comp->addLayer(layer, false, Orvane::Core::kLayerGroupContent);
        // Once per draw is enough, as the sum does not depend on the effect: a source offset of 2
        // and a local duration of 5 give 7.
        if (!timed) {
            comp->setCompDuration(TimeUnit(mTrack->sourceOffset() + mTrack->localDuration(), t.fps()));
            timed = true;
        }
        // Setting the time passes it to the layer's template.
        comp->setCurrentCompTime(localTime);
        comp->draw(GLTexture(), localTime);
        // Without this the next effect's layer would join this one in the composition.
        comp->clearLayer();
        // Swapped before it is read: the texture taken here is the next effect's source or, after
        // the last effect, the stage's output.
        mTrack->swapEffectTempTexture();
        current = mTrack->getEffectTempTexture();
    }
    mOutput = current;
}

} // namespace QZEdit

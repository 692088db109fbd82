/*
 * Runs a track's generic effects as one drawing stage and makes, copies, loads and removes the
 * effects in that stage's list. Every way of adding ends in insert(), which takes ownership of
 * what the factory made. draw() picks the effects to show while it holds the list's mutex, then
 * chains them without it: each result is the next effect's input, going from mInput to mOutput.
 * The source texture must therefore be set before draw(), and the output read after it. Times come
 * in on the track's speed timeline and are turned into local seconds before an effect sees them.
 */
#include "edit/effects/QZGenericEffectManager.h"

#include <memory>

#include "composition/tree/RenderComp.h"
#include "edit/effects/generic/QZGenericEffectFactory.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"

namespace QZEdit {

using Orvane::Core::GLFrameBufferManager;
using Orvane::Core::GLRenderDestination;
using Orvane::Core::GLTexture;
using Orvane::Core::RenderComp;
using Orvane::Core::TimeUnit;

namespace {

// The factory hands each effect it makes to its caller.
std::unique_ptr<QZGenericEffectImpl> owned(QZGenericEffectImpl* made) {
    return std::unique_ptr<QZGenericEffectImpl>(made);
}

} // namespace

QZGenericEffectImpl* QZGenericEffectManager::addGenericEffect(QZJWGenericEffectType type, int index) {
    return insert(owned(QZGenericEffectFactory::create(type, mTrack)), index);
}

QZGenericEffectImpl* QZGenericEffectManager::addGenericEffectByCopy(const QZGenericEffectImpl* effect,
                                                                    int index) {
    // The copy is built for mTrack, so the effect passed in may belong to another track.
    return effect != nullptr ? insert(owned(QZGenericEffectFactory::copy(mTrack, *effect)), index) : nullptr;
}

QZGenericEffectImpl* QZGenericEffectManager::addGenericEffectFromJson(const rapidjson::Value& element,
                                                                      int index) {
    if (!element.IsObject()) {
        return nullptr;
    }
    auto gen = element.FindMember("gen");
    if (gen == element.MemberEnd() || !gen->value.IsObject()) {
        return nullptr;
    }
    int type = 0;
    if (!Orvane::Core::Json::wholeMember(gen->value, "g_type", type)) {
        return nullptr;
    }
    // The whole element goes to the factory, not just its "gen" object, because the effect also
    // reads "base" from it.
    return insert(owned(QZGenericEffectFactory::createFromJson(static_cast<QZJWGenericEffectType>(type),
                                                               mTrack, element)),
                  index);
}

bool QZGenericEffectManager::removeGenericEffect(QZGenericEffectImpl* effect) {
    // The effect is looked up by its id, not its address, so the pointer must still be alive here.
    // One that is not in this list matches nothing.
    return effect != nullptr && remove(effect->uuid());
}

void QZGenericEffectManager::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    auto gens = value.FindMember("gens");
    if (gens == value.MemberEnd() || !gens->value.IsArray()) {
        Orvane::Core::JWLogWarn("Track generic effects: \"gens\" is not an array, no effect read");
        return;
    }
    // Position -1 appends, so the array's order becomes the drawing order. Effects already in the
    // list stay in front of the loaded ones.
    for (const rapidjson::Value& element : gens->value.GetArray()) {
        if (addGenericEffectFromJson(element, -1) == nullptr) {
            Orvane::Core::JWLogWarn(
                "Track generic effects: an element without a \"gen\" of a known \"g_type\" is "
                "skipped");
        }
    }
}

void QZGenericEffectManager::generateSourceTime(const TimeUnit& t,
                                                std::map<std::string, std::vector<double>>& times) {
    const double local = mTrack->speedTimeToLocal(t.seconds());
    const TimeUnit at(local, t.fps());
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& effect : mEffects) {
        if (effect->duration() > 0.0 && effect->visibleAtTime(local)) {
            effect->generateSourceTime(at, times);
        }
    }
}

void QZGenericEffectManager::unprepare() {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& effect : mEffects) {
        effect->unprepare();
    }
}

void QZGenericEffectManager::draw(const TimeUnit& t) {
    const double local = mTrack->speedTimeToLocal(t.seconds());
    std::vector<QZGenericEffectImpl*> shown;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& effect : mEffects) {
            // Every effect is asked on every draw, since this call also unprepares those that do
            // not show now.
            if (effect->prepareToDraw(local)) {
                shown.push_back(effect.get());
            }
        }
    }
    // Removed effects are deleted only at the start of a later draw, on
    // this thread: `shown` stays valid without the list's mutex.
    RenderComp* comp = shown.empty() || mInput.id == 0 ? nullptr : mTrack->getEffectComp();
    // With no effect to show, no input picture or no composition, the input passes through
    // untouched.
    if (comp == nullptr) {
        mOutput = mInput;
        return;
    }
    const TimeUnit at(local, t.fps());
    comp->prepareForFrame(at);
    GLRenderDestination* destination = comp->getDestination();
    GLFrameBufferManager* buffers = comp->frameBufferManager();
    if (destination == nullptr || buffers == nullptr) {
        mOutput = mInput;
        return;
    }
    // The last effect draws straight into the track's effect temp texture,
    // which keeps the stage's output while the later stages reuse the
    // composition: no copy of the picture. An input that is that texture
    // itself cannot be drawn into it.
    const GLTexture kept = mTrack->getEffectTempTexture();
    // If the input has id 7 and the temp texture is also 7, this is false and every effect draws
    // into the composition's textures instead.
    const bool intoKept = kept.id != 0 && kept.id != mInput.id;
    buffers->pushDestination(destination);
    Orvane::Core::OpenGLSuite* gl = Orvane::Core::Driver::GL();
    GLTexture current = mInput;
    for (size_t i = 0; i < shown.size(); ++i) {
        GLTexture target;
        // With three effects and a usable temp texture, effects 0 and 1 take this branch and
        // effect 2 the other. A single effect goes straight to the other and never swaps.
        if (i + 1 < shown.size() || !intoKept) {
            // Attaches the composition's write texture, cleared.
            comp->swapReadAndWrite();
            target = comp->writeTexture();
        } else {
            destination->setTexture(kept.id, false, true);
            // The temp texture can still hold an earlier picture, so it is cleared to transparent
            // as the composition's textures are.
            gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            target = GLTexture(kept.id, false);
        }
        shown[i]->drawInto(current, at);
        current = target;
    }
    if (intoKept) {
        // The destination gets a composition texture back before it is popped. Left attached, the
        // temp texture would be painted over by the next drawing into this composition.
        destination->setTexture(comp->readTexture().id, false, true);
        buffers->popDestination(false);
        mOutput = current;
        return;
    }
    // This swap attaches the other texture, cleared, so the last result has to be attached again
    // below.
    comp->swapReadAndWrite();
    // The track copies the picture out of the destination: the last result
    // goes back in before it does.
    destination->setTexture(current.id, false, true);
    buffers->popDestination(false);
    mTrack->swapEffectTempTexture();
    // Asked for again after the swap, because the id read into `kept` may no longer be the current
    // one.
    mOutput = mTrack->getEffectTempTexture();
}

} // namespace QZEdit

// A composite's frame: the visible tracks of every group composited in
// group order into the composite's render composition, with transitions
// between consecutive media tracks of a group drawn apart and blended by the
// outgoing track's transition effect. The composition's two working
// textures, the transition texture and the effect temp texture are handed
// round so that the four stay distinct from frame to frame.

#include <algorithm>

#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZTransitionEffectImpl.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZCompositeImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/model/QZTrackGroupImpl.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

// Outlasts any ordinary edit (about 115 days), so a transition layer kept from frame to frame is
// not ended by its own length; inTransition alone decides when a pair is blended.
constexpr double kTransitionLayerSeconds = 10000000.0;

// The transition's output, or null when a frame draws the pair plainly.
QZMediaTrackImpl* inTransition(QZRenderTrackImpl* track, QZRenderTrackImpl* next, double t) {
    auto* media = dynamic_cast<QZMediaTrackImpl*>(track);
    // The blend needs both neighbours drawn as media tracks.
    if (media == nullptr || dynamic_cast<QZMediaTrackImpl*>(next) == nullptr || !media->hasTransition()) {
        return nullptr;
    }
    const double d = media->transitionDuration();
    if (d == 0.0) {
        return nullptr;
    }
    // A track shown from 2 s for 5 s with a 1 s transition gives 2 + 5 - 1 = 6: the pair blends
    // from 6 s on. No end is tested, because visibleLanes has already dropped tracks no longer
    // visible.
    return JwSecondsGEqualThan(t, media->trackDisplayTime() + media->trackDuration() - d, true) ? media
                                                                                                : nullptr;
}

} // namespace

// Filters first, so that neighbours in a lane are neighbours among the visible tracks, the pairs
// inTransition is then asked about. A group with nothing visible gives an empty lane. The pointers
// are borrowed.
std::vector<std::vector<QZRenderTrackImpl*>> QZCompositeImpl::visibleLanes() {
    std::vector<std::vector<QZRenderTrackImpl*>> lanes;
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& group : mGroups) {
        std::vector<QZRenderTrackImpl*> lane;
        for (QZJWTrack* t : group->tracks()) {
            auto* visual = dynamic_cast<QZRenderTrackImpl*>(t);
            if (visual == nullptr || !visual->enabled() || !visual->visibleAtCurrentTime()) {
                continue;
            }
            // A composite shown past the nesting limit shows nothing.
            auto* media = dynamic_cast<QZMediaTrackImpl*>(visual);
            QZCompositeImpl* nested = media != nullptr ? media->nestedComposite() : nullptr;
            if (nested == nullptr || !nested->pastNestingLimit()) {
                lane.push_back(visual);
            }
        }
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

// A fresh texture is the caller's to keep track of; otherwise one texture, made on first use, is
// handed out again. Either way mDrawTextures owns it, and a renderer's resolution ratio scales its
// size.
GLTexture QZCompositeImpl::getEffectTempTexture(bool fresh) {
    if (!fresh && mEffectTempTexture.id != 0) {
        return mEffectTempTexture;
    }
    RenderManager* owner = mManager != nullptr ? mManager->render() : nullptr;
    const int w = owner != nullptr ? owner->getRenderSettings().convertByResolutionRatio(width()) : width();
    const int h = owner != nullptr ? owner->getRenderSettings().convertByResolutionRatio(height()) : height();
    const GLTexture made = makeDrawTexture(w, h);
    if (!fresh) {
        mEffectTempTexture = made;
    }
    return made;
}

// Ownership stays in mDrawTextures and the result only names the texture, so it must not be used
// after dropDrawTexture or releaseDrawingObjects. Sides are raised to 1: a composite without a
// size gets a 1x1 texture.
GLTexture QZCompositeImpl::makeDrawTexture(int width, int height) {
    mDrawTextures.emplace_back(AVSource::createEmptyTexture(std::max(width, 1), std::max(height, 1), true));
    return GLTexture(mDrawTextures.back().get(), false);
}

// The name 0 matches no entry, so an empty handle frees nothing; the handle is emptied either way.
void QZCompositeImpl::dropDrawTexture(GLTexture& texture) {
    const unsigned int name = texture.id;
    mDrawTextures.erase(
        std::remove_if(mDrawTextures.begin(), mDrawTextures.end(),
                       [name](const OwnedTexture& made) { return name != 0 && made.get() == name; }),
        mDrawTextures.end());
    texture = GLTexture();
}

GLTexture QZCompositeImpl::drawAlone(QZRenderTrackImpl* track) {
    track->addToCompToRendering(mRenderComp);
    // The qualified call runs RenderComp's own draw, past any override in a derived composition.
    // The picture stays in the composition's read texture, so a caller keeping it must swap that
    // texture out before the next draw.
    mRenderComp->RenderComp::draw(GLTexture(), mRenderComp->currentLocalTime());
    mRenderComp->clearLayer();
    return mRenderComp->readTexture();
}

// If each draw fills the write texture and then swaps, textures R and W (the composition's), E
// (effect temp) and T (transition) go round like this on a first transition: outgoing lands in W,
// incoming in R, the blend in E. The composition ends with R and T, the effect temp slot keeps E
// and the transition slot takes W, so no texture holds two roles.
GLTexture QZCompositeImpl::drawTransition(QZRenderTrackImpl* outgoing, QZRenderTrackImpl* incoming,
                                          bool first, double seconds) {
    if (!mOwnsCompTextures) {
        // From now on textures leave the composition; it would free its own
        // as they go, so it works on textures of ours instead.
        const GLTexture read = getEffectTempTexture(true);
        const GLTexture write = getEffectTempTexture(true);
        mRenderComp->setDistTextures(read.id, write.id);
        mOwnsCompTextures = true;
    }
    const GLTexture a = drawAlone(outgoing);
    const GLTexture spare = getEffectTempTexture(!first);
    // The outgoing picture leaves the composition here, or drawing the incoming track could
    // overwrite it.
    mRenderComp->setDistTextures(spare.id, mRenderComp->writeTexture().id);
    const GLTexture b = drawAlone(incoming);
    // The static_cast relies on inTransition having found the outgoing track to be a media track
    // with a transition.
    QZTransitionEffectImpl* effect = static_cast<QZMediaTrackImpl*>(outgoing)->transitionEffect();
    effect->setFirstTexture(a);
    effect->setSecondTexture(b);
    if (mTransitionTexture.id == 0) {
        mTransitionTexture = makeDrawTexture(mRenderComp->width(true), mRenderComp->height(true));
    }
    mRenderComp->setDistTextures(mTransitionTexture.id, mRenderComp->writeTexture().id);
    effect->draw(TimeUnit(seconds, mRenderComp->frameRate()), mRenderComp);
    const GLTexture result = mRenderComp->readTexture();
    mRenderComp->setDistTextures(b.id, mRenderComp->writeTexture().id);
    if (first) {
        mEffectTempTexture = result;
    }
    mTransitionTexture = a;
    return result;
}

// Null when there is no renderer or no source could be made. Otherwise the caller lets go of the
// layer first and then of the source named by `key`. The generated id keeps transitions of one
// frame from sharing a source.
std::unique_ptr<RenderAVLayer> QZCompositeImpl::makeTransitionLayer(std::string& key) {
    RenderManager* owner = mManager != nullptr ? mManager->render() : nullptr;
    if (owner == nullptr) {
        return nullptr;
    }
    key = owner->createTextureSource(GLTexture(), ColorFormatRGBA, width(), height(),
                                     "transition_" + Unique::GenerateID());
    if (key.empty()) {
        return nullptr;
    }
    auto layer = std::make_unique<RenderAVLayer>(mRenderComp);
    layer->setSourceID(key, true);
    const double fps = mRenderComp->frameRate();
    layer->setLayerDuration(TimeUnit(kTransitionLayerSeconds, fps));
    layer->setTransformAtTime(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f),
                              Vec3(1.0f, 1.0f, 1.0f), 0);
    layer->contentLoaded();
    return layer;
}

// Works in two passes: pairs in transition are first blended into textures, then single tracks and
// blended outputs are added in lane order and composited in one draw. The early returns come
// before mDrawing and the nested count are raised, so they leave nothing to undo.
void QZCompositeImpl::draw() {
    if (mRenderComp == nullptr) {
        return;
    }
    if (mDrawing) {
        if (!mLoopWarned) {
            JWLogWarn("QZCompositeImpl: composite %s is shown inside itself; the inner one shows nothing",
                      uuid().c_str());
            mLoopWarned = true;
        }
        return;
    }
    QZCompositeImpl* base = mManager;
    const double seconds = mRenderComp->currentLocalTime().seconds();
    // Nothing changes while the base draws a frame (the host's edits wait
    // for the draw lock): a sub-composite shown again at the time it was
    // drawn at in this frame still holds that picture.
    const bool inFrame = base != nullptr && base != this && base->mDrawing;
    // The frame number is needed beside the time: in a later frame the tracks may have been edited
    // while the time stands still.
    if (inFrame && mDrawnInFrame == base->mFramesBegun && mDrawnSeconds == seconds) {
        return;
    }
    if (base == this) {
        // A new number makes every sub-composite's kept picture stale. The base itself counts as
        // the first nesting level, and the nesting marks are settled before visibleLanes reads
        // them.
        ++mFramesBegun;
        mNestedDraws = 1;
        settleNesting();
    } else if (inFrame) {
        // Counted here as the composition counts its nesting, so that a
        // draw it would refuse is known not to have happened.
        if (base->mNestedDraws >= RenderComp::kMaxNesting) {
            // The frame mark is not set on this way out, so a shallower showing later in the frame
            // is still drawn.
            base->logNestingCut(uuid());
            return;
        }
        ++base->mNestedDraws;
    }
    mDrawing = true;
    const std::vector<std::vector<QZRenderTrackImpl*>> lanes = visibleLanes();
    const bool flip = mRenderComp->flipPassEnabled();
    // Off for the intermediate pictures, so that the pass, where enabled, applies once, in the
    // final draw.
    mRenderComp->setFlipPassEnable(false);
    const double t = mRenderComp->currentLocalTime().seconds();

    // Each position holds a track or a transition output.
    struct Entry {
        QZRenderTrackImpl* track = nullptr;
        GLTexture output;
    };
    std::vector<Entry> list;
    for (const auto& lane : lanes) {
        for (size_t i = 0; i < lane.size(); ++i) {
            QZRenderTrackImpl* next = i + 1 < lane.size() ? lane[i + 1] : nullptr;
            if (next == nullptr || inTransition(lane[i], next, t) == nullptr) {
                list.push_back(Entry{lane[i], GLTexture()});
                continue;
            }
            // Looks across all lanes, not just this one: only the frame's first transition may use
            // the kept effect temp texture, as its output must survive until the final draw.
            const bool first =
                std::none_of(list.begin(), list.end(), [](const Entry& e) { return e.track == nullptr; });
            list.push_back(Entry{nullptr, drawTransition(lane[i], next, first, t)});
            // Both tracks are used up: with A blending into B and C after them, the loop goes on
            // at C and B is not drawn a second time.
            ++i;
        }
    }
    mRenderComp->setFlipPassEnable(flip);

    RenderManager* owner = mManager != nullptr ? mManager->render() : nullptr;
    // Owned here: the composition holds them only while it draws.
    std::vector<std::pair<std::unique_ptr<RenderAVLayer>, std::string>> extraLayers;
    bool firstOutput = true;
    for (const Entry& entry : list) {
        if (entry.track != nullptr) {
            entry.track->addToCompToRendering(mRenderComp);
            continue;
        }
        RenderAVLayer* layer = nullptr;
        std::string key;
        // The first output reuses a layer and source kept between frames; each further one gets a
        // pair that lives for this frame only.
        if (firstOutput) {
            if (mTransitionLayer == nullptr) {
                mTransitionLayer = makeTransitionLayer(mTransitionSourceKey);
            }
            layer = mTransitionLayer.get();
            key = mTransitionSourceKey;
            firstOutput = false;
        } else {
            std::unique_ptr<RenderAVLayer> extra = makeTransitionLayer(key);
            layer = extra.get();
            if (layer != nullptr) {
                extraLayers.emplace_back(std::move(extra), key);
            }
        }
        if (layer == nullptr || owner == nullptr) {
            continue;
        }
        if (AVSource* source = owner->source(key)) {
            source->setMainTexture(entry.output);
        }
        mRenderComp->addLayer(layer, false, kLayerGroupContent);
    }
    mRenderComp->RenderComp::draw(GLTexture(), mRenderComp->currentLocalTime());
    // Comes before the extra layers are destroyed, or the composition would be left pointing at
    // deleted layers.
    mRenderComp->clearLayer();

    // Only the frame's first output is a texture the composite keeps.
    bool keptFirst = false;
    for (Entry& entry : list) {
        if (entry.track != nullptr) {
            continue;
        }
        if (!keptFirst) {
            keptFirst = true;
            continue;
        }
        dropDrawTexture(entry.output);
    }
    for (auto& extra : extraLayers) {
        extra.first.reset();
        if (owner != nullptr) {
            owner->removeSource(extra.second, true);
        }
    }
    mDrawing = false;
    if (inFrame) {
        --base->mNestedDraws;
        mDrawnInFrame = base->mFramesBegun;
        mDrawnSeconds = seconds;
    }
}

void QZCompositeImpl::releaseDrawingObjects() {
    if (mRenderComp != nullptr) {
        mRenderComp->clearLayer();
    }
    // The composition must stop using these textures before mDrawTextures frees them below.
    if (mOwnsCompTextures && mRenderComp != nullptr) {
        mRenderComp->setDistTextures(0, 0);
    }
    mOwnsCompTextures = false;
    mTransitionTexture = GLTexture();
    mEffectTempTexture = GLTexture();
    mDrawTextures.clear();
    mTransitionLayer.reset();
    if (!mTransitionSourceKey.empty()) {
        RenderManager* owner = mManager != nullptr ? mManager->render() : nullptr;
        if (owner != nullptr) {
            owner->removeSource(mTransitionSourceKey, true);
        }
        mTransitionSourceKey.clear();
    }
}

void QZCompositeImpl::generateSourceTime(const TimeUnit& time,
                                         std::map<std::string, std::vector<double>>& times) {
    std::vector<QZRenderTrackImpl*> asked;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& group : mGroups) {
            for (QZJWTrack* t : group->tracks()) {
                auto* visual = dynamic_cast<QZRenderTrackImpl*>(t);
                if (visual != nullptr && visual->visibleAtTime(time.seconds())) {
                    asked.push_back(visual);
                }
            }
        }
    }
    // Asked after the lock is released, so that a track's answer may call back into this
    // composite, whose mutex one thread cannot take twice.
    for (QZRenderTrackImpl* track : asked) {
        track->generateSourceTime(time, times);
    }
}

// Which tracks are asked depends on the composite's current time, through visibleLanes; `time` is
// only passed on. The current time has to be set first.
void QZCompositeImpl::generateNestedSourceTime(const TimeUnit& time,
                                               std::map<std::string, std::vector<double>>& times) {
    for (const auto& lane : visibleLanes()) {
        for (QZRenderTrackImpl* track : lane) {
            track->generateSourceTime(time, times);
        }
    }
}

} // namespace QZEdit

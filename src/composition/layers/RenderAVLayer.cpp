#include "composition/layers/RenderAVLayer.h"

#include <unordered_set>
#include <vector>

#include <rapidjson/document.h>

#include "composition/effects/RenderEffect.h"
#include "composition/effects/RenderLayerStyle.h"
#include "composition/effects/RenderLayerStyleManager.h"
#include "composition/layers/CompositeRenderPass.h"
#include "composition/layers/MaskRender.h"
#include "composition/sources/AVSource.h"
#include "composition/sources/SourceTimeRequest.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "gpu/AEBlendPass.h"
#include "gpu/AEBlendPass2.h"

namespace Orvane {
namespace Core {

namespace {

// The layers of a collapsed composition draw into the picture of the one it
// is collapsed into, so it takes that one's size; so do the compositions
// collapsed into it, at any depth, whichever was attached first.
void sizeCollapsedComps(RenderComp* comp, int width, int height) {
    std::vector<RenderComp*> pending{comp};
    std::unordered_set<const RenderComp*> seen{comp};
    while (!pending.empty()) {
        RenderComp* current = pending.back();
        pending.pop_back();
        current->setCompSize(width, height);
        for (RenderLayer* layer : current->layers()) {
            auto* av = layer->isCollapse() ? dynamic_cast<RenderAVLayer*>(layer) : nullptr;
            AVSource* source = av != nullptr ? av->layerSource() : nullptr;
            RenderComp* nested = source != nullptr && source->sourceType() == kAVSourceTypeComposition
                                     ? source->sourceComp()
                                     : nullptr;
            if (nested != nullptr && seen.insert(nested).second) {
                pending.push_back(nested);
            }
        }
    }
}

} // namespace

RenderAVLayer::RenderAVLayer(RenderComp* parent) : RenderLayer(parent, kLayerTypeAV, false) {
    createDrawPasses();
}

RenderAVLayer::RenderAVLayer(const RenderAVLayer& other)
    : RenderLayer(other), mBlendMode(other.mBlendMode), mMatteType(other.mMatteType), mMatteCut(other.mMatteCut) {
    createDrawPasses();
    RenderManager* owner = manager();
    if (other.mSource != nullptr && owner != nullptr) {
        const std::string key = owner->duplicateSource(other.mSourceID);
        mSourceID = key;
        setAVSource(owner->source(key));
    }
    copyDecorations(other);
}

RenderAVLayer::RenderAVLayer(RenderAVLayer* other)
    : RenderLayer(*other), mBlendMode(other->mBlendMode), mMatteType(other->mMatteType), mMatteCut(other->mMatteCut) {
    createDrawPasses();
    setSourceID(other->mSourceID, true);
    copyDecorations(*other);
}

RenderAVLayer::~RenderAVLayer() {
    removeSource();
    deleteDrawObjects();
    mLayerStyles.clear();
}

void RenderAVLayer::copyDecorations(const RenderAVLayer& other) {
    copyMask(other);
    for (const auto& style : other.mLayerStyles) {
        RenderLayerStyle* clone = RenderLayerStyleManager::cloneLayerStyle(style.get(), this);
        if (clone != nullptr) {
            mLayerStyles.emplace_back(clone);
        }
    }
}

// ---- Source ----

void RenderAVLayer::setSourceID(const std::string& key, bool attachNow) {
    mSourceID = key;
    if (attachNow) {
        RenderManager* owner = manager();
        setAVSource(owner != nullptr ? owner->source(key) : nullptr);
    }
}

void RenderAVLayer::setAVSource(AVSource* source) {
    if (mParentComp != nullptr) {
        mParentComp->markContentDirty(true);
    }
    if (mSource != nullptr) {
        mSource->unuseThisSource(this);
    }
    mSource = source;
    if (source == nullptr) {
        mSourceID.clear();
        return;
    }

    mSourceID = source->key();
    const int w = source->width(false);
    const int h = source->height(false);
    setWidth(w);
    setHeight(h);
    mSizeExtendData.setSourceSize(Vec2i(w, h));
    source->useThisSource(this);

    long bits = kLayerTypeAV;
    switch (source->sourceType()) {
    case kAVSourceTypeFile:
        if (source->fileType() == kAVFileTypeImage) {
            bits |= kLayerTypeImageSource;
        } else if (source->fileType() == kAVFileTypeVideo) {
            bits |= kLayerTypeVideoSource;
        } else if (source->fileType() == kAVFileTypeImageSequence) {
            bits |= kLayerTypeSequenceSource;
        }
        break;
    case kAVSourceTypeText:
        bits |= kLayerTypeTextSource;
        break;
    case kAVSourceTypeCustom:
        bits |= kLayerTypeVideoSource;
        break;
    case kAVSourceTypeSolid:
        bits |= kLayerTypeSolidSource;
        break;
    case kAVSourceTypeComposition:
        bits |= kLayerTypeCompSource;
        break;
    default:
        break;
    }

    RenderComp* nested = source->sourceComp();
    if (source->sourceType() == kAVSourceTypeComposition && isCollapse() && nested != nullptr &&
        mParentComp != nullptr) {
        // The nested layers are drawn straight into the parent composition
        // and take this layer's opacity and transform.
        sizeCollapsedComps(nested, mParentComp->width(false), mParentComp->height(false));
        for (RenderLayer* layer : nested->layers()) {
            layer->setCollapseID(mParentComp->name(), layerID());
        }
    }

    // A layer given no length takes its source's; one shorter than a frame
    // (a millisecond) keeps its own.
    const TimeUnit length = layerDuration();
    if (length.isZero() && !(length.seconds() > 0.0)) {
        setLayerDuration(source->sourceDuration());
    }
    setLayerType(bits, true);
}

void RenderAVLayer::removeSource() {
    if (mSource != nullptr) {
        mSource->unuseThisSource(this);
    }
    mSource = nullptr;
    mSourceID.clear();
}

AVSource* RenderAVLayer::layerSource() {
    if (mSource == nullptr || mSource->key() != mSourceID) {
        RenderManager* owner = manager();
        mSource = owner != nullptr && !mSourceID.empty() ? owner->source(mSourceID) : nullptr;
    }
    return mSource;
}

GLTexture RenderAVLayer::getPureSourceTexture() const {
    return mSource != nullptr ? mSource->glTexture() : RenderPass::getSourceTexture();
}

// ---- Render-pass operations ----

void RenderAVLayer::loadFromJson(const rapidjson::Value& value, Config* config) {
    if (!value.IsObject()) {
        return;
    }
    loadLayerID(value);
    auto member = value.FindMember("source");
    if (member != value.MemberEnd() && member->value.IsString()) {
        setSourceID(member->value.GetString(), false);
    }
    member = value.FindMember("blend");
    int mode = 0;
    if (member != value.MemberEnd() && Json::whole(member->value, mode)) {
        // An unknown mode would leave the layer without a composite shader,
        // so it would not show at all: the layer plays with Normal instead.
        if (!BlendModes::IsBlendMode(mode)) {
            JWLogWarn(
                "RenderAVLayer: blend mode %d of layer %s is none of 0 to %d; the layer blends as Normal",
                mode, layerID().c_str(), kBlendModeCount - 1);
        }
        setBlendMode(BlendModes::IsBlendMode(mode) ? static_cast<BlendMode>(mode) : BlendModeNormal);
    }
    member = value.FindMember("matte");
    int matte = 0;
    if (member != value.MemberEnd() && Json::whole(member->value, matte)) {
        // A type past the four would draw the layer without a matte anyway.
        if (matte < kTrackMatteNone || matte > kTrackMatteLumaInverted) {
            JWLogWarn("RenderAVLayer: matte %d of layer %s is none of 0 to %d; the layer has no matte", matte,
                      layerID().c_str(), static_cast<int>(kTrackMatteLumaInverted));
            matte = kTrackMatteNone;
        }
        setMatteType(static_cast<TrackMatteType>(matte));
    }
    member = value.FindMember("mask");
    if (member != value.MemberEnd() &&
        ((member->value.IsArray() && !member->value.Empty()) || member->value.IsString())) {
        loadMask(member->value, config);
    }
    for (RenderLayerStyle* style : RenderLayerStyleManager::loadLayerStyles(value, this, config)) {
        mLayerStyles.emplace_back(style);
    }
    RenderLayer::loadFromJson(value, config);
}

void RenderAVLayer::contentLoaded() {
    RenderManager* owner = manager();
    setAVSource(owner != nullptr && !mSourceID.empty() ? owner->source(mSourceID) : nullptr);
    contentLoadedDrawObjects();
    RenderLayer::contentLoaded();
}

void RenderAVLayer::unprepare() {
    if (mSource != nullptr) {
        mSource->unload(this);
    }
    unprepareDrawObjects();
    RenderLayer::unprepare();
}

GLTexture RenderAVLayer::getOutputTexture() {
    const GLTexture output = RenderLayer::getOutputTexture();
    return output.id != 0 ? output : getSourceTexture();
}

bool RenderAVLayer::hasAnimation() const {
    return RenderLayer::hasAnimation() || (mSource != nullptr && mSource->hasAnimatedSource());
}

// ---- Layer operations ----

bool RenderAVLayer::layerHasContent() const {
    if (!RenderLayer::layerHasContent()) {
        return false;
    }
    if (mSource != nullptr && mSource->isValid()) {
        return true;
    }
    return isAdjustmentLayer() && numValidEffects() > 0;
}

void RenderAVLayer::setParentComp(RenderComp* comp) {
    if (comp != mParentComp) {
        // The drawn matte goes back to the composition that lent it.
        releaseMatte();
        mMatteTexture = GLTexture();
        mMattePass = 0;
    }
    RenderLayer::setParentComp(comp);
}

bool RenderAVLayer::break3DDepthTest() {
    if (!mLayerStyles.empty() || isAdjustmentLayer()) {
        return true;
    }
    const long collapsedComp = kLayerTypeCompSource | kLayerTypeCollapse;
    if ((layerType() & collapsedComp) == collapsedComp) {
        return hasMask() || numValidEffects() > 0;
    }
    return false;
}

void RenderAVLayer::generateSourceTime(const TimeUnit& time, std::map<std::string, std::vector<double>>& times) {
    // Once per request for each time: the layer is also reached as another
    // layer's matte and through the effects that take it (a chain of frames
    // each naming the next twice would otherwise ask it once per path).
    SourceTimeRequest request;
    if (!request.firstVisit(this, time.seconds())) {
        return;
    }
    // The chain of mattes below, followed in a loop. A matte that is itself
    // drawn is asked by its composition, so the chain ends there: each layer
    // of a chain of mattes is asked once, not once per layer above it.
    std::vector<RenderAVLayer*> chain{this};
    for (RenderAVLayer* layer = this;;) {
        RenderLayer* matte = layer->matteLayer();
        if (matte == nullptr || matte->enabled() || !matte->visibleAt(time) || !matte->layerHasContent() ||
            (matte->layerType() & kLayerTypeAV) == 0 || !request.firstVisit(matte, time.seconds())) {
            break;
        }
        layer = static_cast<RenderAVLayer*>(matte);
        chain.push_back(layer);
    }
    // The matte's times first, as they always came.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        RenderAVLayer* layer = *it;
        AVSource* source = layer->layerSource();
        if (source != nullptr && source->sourceType() != kAVSourceTypeText) {
            source->generateSourceTime(layer, layer->parentTimeToSourceTime(time), times);
        }
        for (const auto& effect : layer->mEffects) {
            effect->generateSourceTime(time, times);
        }
    }
}

RenderLayer* RenderAVLayer::matteLayer() {
    if (mParentComp == nullptr || mMatteType == kTrackMatteNone || mMatteCut) {
        return nullptr;
    }
    // By place, not by id: with two layers of one id the second is matted
    // by the layer after it, never by itself.
    RenderLayer* next = mParentComp->followingLayer(this);
    if (next == nullptr || (next->layerType() & (kLayerTypeCamera | kLayerTypeNoMatte)) != 0) {
        return nullptr;
    }
    return next;
}

bool RenderAVLayer::isBareLayer() const {
    return !is3D() && !isAdjustmentLayer() && !isCollapse() && mBlendMode == BlendModeNormal &&
           mMatteType == kTrackMatteNone && !hasMask() && numValidEffects() == 0 && mLayerStyles.empty();
}

bool RenderAVLayer::drawsOpaqueFrame() {
    AVSource* source = layerSource();
    if (!isBareLayer() || source == nullptr || !source->isValid() || getCurrentAlpha() < 1.0f ||
        !mCompositePass->checkFullScreenDraw()) {
        return false;
    }
    if (source->sourceType() == kAVSourceTypeSolid) {
        return source->sourceColor().a() >= 1.0f;
    }
    if (source->sourceType() == kAVSourceTypeTexture) {
        return source->mainTextureOpaque() && source->glTexture().id != 0;
    }
    return showsOpaqueVideo();
}

bool RenderAVLayer::showsOpaqueVideo() {
    AVSource* source = mSource;
    if (hasMask() || source == nullptr || !source->isValid() || source->sourceType() != kAVSourceTypeFile ||
        source->fileType() != kAVFileTypeVideo || source->videoMetadata().mHasAlpha) {
        return false;
    }
    // A video that failed to give a frame shows the transparent texture.
    const GLTexture shown = getPureSourceTexture();
    RenderManager* owner = manager();
    return shown.id != 0 && (owner == nullptr || shown.id != owner->transparentTexture().id);
}

} // namespace Core
} // namespace Orvane

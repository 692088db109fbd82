/*
 * Draws a blurred, coloured silhouette of the layer, displaced against the style's angle, beneath
 * the layer's own image. Loading fills one entry per frame here and one blur size per entry in the
 * blur effect. Preparing a frame copies its entry into the current values and refreshes the cached
 * offset, and drawing reads both, so prepareForFrame has to run before drawSelf. Drawing goes
 * through the blur, then a pass that composes shadow and background in a temporary destination,
 * then a pass that lays the layer's image over that result.
 */
#include "effects/DropShadowLayerStyle.h"

#include <cmath>

#include <rapidjson/document.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "effects/EffectFrameData.h"
#include "effects/GaussianBlurEffect.h"
#include "foundation/Vec2.h"
#include "gpu/AEBlendPass.h"
#include "gpu/AEBlendPass2.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"

namespace Orvane {
namespace Core {

namespace {

const float kRadiansPerDegree = 0.017453292f;

// Gives null both for a null parent and for a parent that is no RenderAVLayer, because the
// dynamic_cast yields null in either case; callers test the result.
RenderComp* compOf(RenderPassParent* parent) {
    auto* layer = dynamic_cast<RenderAVLayer*>(parent);
    return layer != nullptr ? layer->parentComp() : nullptr;
}

RenderManager* managerOf(RenderPassParent* parent) {
    auto* layer = dynamic_cast<RenderAVLayer*>(parent);
    return layer != nullptr ? layer->manager() : nullptr;
}

} // namespace

DropShadowLayerStyle::DropShadowLayerStyle(RenderAVLayer* layer)
    : RenderLayerStyle(layer, kDropShadowIndex), mOffsetComputed(false),
      mShadowPass(std::make_unique<AEBlendPass2>(layer)), mOverlayPass(std::make_unique<AEBlendPass>(layer)) {
    makeBlur();
}

DropShadowLayerStyle::DropShadowLayerStyle(const DropShadowLayerStyle& other)
    : RenderLayerStyle(other), mFrames(other.mFrames), mCurrent(other.mCurrent),
      mOffsetComputed(other.mOffsetComputed), mOffset(other.mOffset),
      mShadowPass(std::make_unique<AEBlendPass2>(other.mParent)),
      mOverlayPass(std::make_unique<AEBlendPass>(other.mParent)) {
    makeBlur();
    // The new blur starts without sizes, so they are replayed in frame order to match the copied
    // list.
    for (const Data& frame : mFrames) {
        mBlur->addAnimation(frame.size);
    }
}

DropShadowLayerStyle::~DropShadowLayerStyle() = default;

void DropShadowLayerStyle::makeBlur() {
    mBlur = std::make_unique<GaussianBlurEffect>(managerOf(mParent), true);
    if (RenderComp* comp = compOf(mParent)) {
        mBlur->setWidth(comp->width(false));
        mBlur->setHeight(comp->height(false));
    }
}

void DropShadowLayerStyle::setParent(RenderPassParent* parent) {
    RenderLayerStyle::setParent(parent);
    mShadowPass->setParent(parent);
    mOverlayPass->setParent(parent);
}

std::string DropShadowLayerStyle::matchName() const {
    return "dropShadow/enabled";
}

// A single entry holds for the whole layer, since prepareForFrame clamps to the last one, so only
// two or more count as animation.
bool DropShadowLayerStyle::hasAnimation() const {
    return mFrames.size() > 1;
}

void DropShadowLayerStyle::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    const std::vector<EffectFrameData::Frame> frames = EffectFrameData::readArrays(*data, config, 8);
    EffectFrameData::warnUnknownBlendModes(frames, 0, *this);
    for (const EffectFrameData::Frame& frame : frames) {
        Data values;
        values.mode = EffectFrameData::blendModeAt(frame, 0);
        values.color = EffectFrameData::colorAt(frame, 1);
        values.angle = static_cast<float>(frame[5]);
        values.distance = static_cast<float>(frame[6]);
        values.size = static_cast<float>(frame[7]);
        mFrames.push_back(values);
        // Both lists grow in step, so entry i of the blur's sizes belongs to mFrames[i]; a change
        // to one list has to be made to the other.
        mBlur->addAnimation(values.size);
    }
}

long long DropShadowLayerStyle::shadowFrame(const TimeUnit& time) const {
    // A reversed layer runs through negative frames: they take the first
    // entry, not the last as other lists do.
    return time.frame() < 0 ? 0 : time.frame();
}

void DropShadowLayerStyle::prepareForFrame(const TimeUnit& time) {
    RenderLayerStyle::prepareForFrame(time);
    // Without entries the clamp below would work out index -1, so the current values and offset
    // stay as they are.
    if (mFrames.empty()) {
        return;
    }
    // Past the end the last entry holds: with 3 entries, frame 7 reads index 2 and frame -4 reads
    // index 0.
    const Data& data = mFrames[static_cast<size_t>(
        std::min<long long>(shadowFrame(time), static_cast<long long>(mFrames.size()) - 1))];
    // Has to be compared before mCurrent is overwritten, or no change would ever be seen. The flag
    // forces the first computation whatever the values are.
    const bool moved = !mOffsetComputed || data.angle != mCurrent.angle || data.distance != mCurrent.distance;
    mCurrent = data;
    if (moved) {
        // The half turn puts the shadow opposite the angle. With y up, angle 90 and distance 10
        // give 270 degrees and an offset of about (0, -10), straight down; angle 0 gives (-10, 0),
        // to the left.
        const float theta = (data.angle + 180.0f) * kRadiansPerDegree;
        RenderManager* manager = managerOf(mParent);
        const float distance = manager != nullptr
                                   ? manager->getRenderSettings().convertByResolutionRatio(data.distance)
                                   : data.distance;
        mOffset = Affine();
        mOffset.setTranslate(std::cos(theta) * distance, std::sin(theta) * distance);
        mOffsetComputed = true;
    }
}

// Without a composition or a buffer manager nothing is drawn, not even the input. Without entries
// the shadow steps are skipped and the input is laid over a cleared destination.
void DropShadowLayerStyle::drawSelf(GLTexture input, const TimeUnit& time) {
    RenderComp* comp = compOf(mParent);
    GLFrameBufferManager* buffers = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    if (comp == nullptr || buffers == nullptr) {
        return;
    }
    const int width = comp->width(true);
    const int height = comp->height(true);
    GLRenderDestination* shadow = comp->generateDestination();
    const bool hasShadow = !mFrames.empty();
    if (hasShadow) {
        mBlur->setWidth(comp->width(false));
        mBlur->setHeight(comp->height(false));
        mBlur->setColor(mCurrent.color);
        // The blur gets the same clamped frame as prepareForFrame, so on negative frames its size
        // comes from the entry that supplied colour and offset. It reads the layer's texture, not
        // the input, and runs before the shadow destination is pushed.
        mBlur->draw(mLayerTexture, TimeUnit(shadowFrame(time), time.fps()));
    }
    buffers->pushDestination(shadow);
    OpenGLSuite* gl = Driver::GL();
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (hasShadow) {
        // The opacity weights the shadow's colour against the background;
        // the written alpha is the silhouette's own, since the layer puts
        // the styled image over the background once more.
        mShadowPass->setAlpha(mCurrent.color.a(), false);
        mShadowPass->setSourceTextureSize(Vec2(static_cast<float>(width), static_cast<float>(height)));
        mShadowPass->setTransForm(mOffset);
        mShadowPass->setProjection(comp->compOrthoProjectionMatrix());
        mShadowPass->setPreviousTexture(mBackgroundTexture);
        mShadowPass->setBlendMode(mCurrent.mode);
        mShadowPass->draw(mBlur->getOutputTexture(), time);
    }
    // Popped before the overlay pass so that this pass draws into the destination that was current
    // on entry while reading the shadow destination as a texture.
    buffers->popDestination(false);
    mOverlayPass->setAlpha(1.0f);
    mOverlayPass->setBlendMode(BlendModeNormal);
    mOverlayPass->setPreviousTexture(shadow->grabTextureForRead(false));
    mOverlayPass->setViewSize(width, height);
    mOverlayPass->setSourceTextureSize(width, height);
    mOverlayPass->setTransForm(Affine());
    mOverlayPass->draw(input, time);
    // Handed back only now, because the overlay pass reads its texture up to this point.
    comp->restoreDestination(shadow);
}

void DropShadowLayerStyle::unprepare() {
    RenderLayerStyle::unprepare();
    mBlur->unprepare();
    mOverlayPass->unprepare();
    mShadowPass->unprepare();
}

} // namespace Core
} // namespace Orvane

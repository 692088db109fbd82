/*
 * Runs the part of an effect's draw that is common to all effects: it works out the output size,
 * refuses one past the pixel budget, takes a target for the rest and hands targets back once they
 * have been read. draw decides on refusal first, then lets the base pass do the drawing, with
 * prepareForFrame providing the destination, and finally releases the target of the effect before
 * it in the chain. After a refusal the input stands in as the output, so the chain goes on
 * unbroken. The quad helpers at the end serve effects that draw one full-size rectangle, as a
 * begin and draw pair.
 */
#include "composition/effects/RenderEffect.h"

#include <algorithm>

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "foundation/DeclaredSizeBudget.h"
#include "foundation/Log.h"
#include "foundation/Vec2i.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

// In fan order from the top left, counter-clockwise. Each vertex is 16 bytes, with u and v
// starting at byte 8, which beginEffectQuad relies on.
const float RenderEffect::kEffectQuad[16] = {
    -1.0f, 1.0f,  0.0f, 1.0f, //
    -1.0f, -1.0f, 0.0f, 0.0f, //
    1.0f,  -1.0f, 1.0f, 0.0f, //
    1.0f,  1.0f,  1.0f, 1.0f, //
};

const char* const RenderEffect::kStandardVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 inCoords;\n"
    "uniform lowp float flip;\n"
    "varying vec2 textureCoords;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    textureCoords = vec2(inCoords.x, inCoords.y * sign(flip) + step(flip, 0.0));\n"
    "}\n";

// A null layer leaves the manager null too; outputSize then skips the resolution ratio.
RenderEffect::RenderEffect(RenderLayer* layer)
    : RenderPass(layer, true, 0, 0), mManager(layer != nullptr ? layer->manager() : nullptr),
      mIndependent(false) {}

RenderEffect::RenderEffect(RenderManager* manager, bool useNewDestination)
    : RenderPass(manager, useNewDestination, 0, 0), mManager(manager), mIndependent(true) {}

// The refusal state and the kept output are not copied, so a copy starts unrefused and logs a
// refusal of its own.
RenderEffect::RenderEffect(const RenderEffect& other)
    : RenderPass(other), mManager(other.mManager), mIndependent(other.mIndependent), mCutInputs(other.mCutInputs) {}

// The kept item refers to this effect, so it is withdrawn before the effect goes.
RenderEffect::~RenderEffect() {
    mKeptOutput.forget();
}

void RenderEffect::drawSelf(GLTexture, const TimeUnit&) {}

void RenderEffect::setParent(RenderPassParent* parent) {
    RenderPass::setParent(parent);
}

// The effect still owns the result, which is null before the first prepare and after
// releaseOutput. Don't hold on to it from one draw to the next.
GLRenderDestination* RenderEffect::getDestination() {
    return mDestination.get();
}

void RenderEffect::contentLoaded() {}

void RenderEffect::unprepare() {
    mKeptOutput.forget();
    RenderPass::unprepare();
}

// Both sources of the size are unscaled and go through the ratio together. The fallback asks the
// pass for its scaled size and so must come after that step, or the ratio would be applied twice.
void RenderEffect::outputSize(int& width, int& height) const {
    Vec2i size;
    if (mIndependent) {
        size.set(this->width(false), this->height(false));
    } else if (RenderLayer* layer = parentLayer()) {
        size = layer->layerSizeExtendData().mSize;
    }
    if (mManager != nullptr) {
        size = mManager->getRenderSettings().convertByResolutionRatio(size);
    }
    // A layer whose record was never set (an effect drawn outside a layer's
    // chain) still gets an output of the pass's own size.
    if (size.isZero()) {
        size.set(this->width(true), this->height(true));
    }
    width = size.x;
    height = size.y;
}

// The size of the parent's output sets the budget; without a parent it is passed on as 0x0. The
// test runs on every draw, and only the warning is limited to one per effect.
bool RenderEffect::outputWithinBudget(int width, int height) {
    int outputWidth = 0;
    int outputHeight = 0;
    if (mParent != nullptr) {
        mParent->outputSize(outputWidth, outputHeight);
    }
    if (withinDeclaredPixelBudget(width, height, outputWidth, outputHeight)) {
        return true;
    }
    if (!mRefusalLogged) {
        mRefusalLogged = true;
        JWLogWarn(
            "Effect %s of %dx%d refused, %lld pixels is past the budget of %lld for a %dx%d output; its "
            "input is shown",
            matchName().c_str(), width, height,
            static_cast<long long>(width) * static_cast<long long>(height),
            static_cast<long long>(declaredPixelBudget(outputWidth, outputHeight)), outputWidth,
            outputHeight);
    }
    return false;
}

void RenderEffect::prepareForFrame(const TimeUnit& time) {
    RenderPass::prepareForFrame(time);
    int width = 0;
    int height = 0;
    outputSize(width, height);
    // The draw checked the size before; an effect that enlarges its layer
    // in its prepare may still have grown past the budget.
    int outputWidth = 0;
    int outputHeight = 0;
    if (mParent != nullptr) {
        mParent->outputSize(outputWidth, outputHeight);
    }
    // Works on width and height in place, so the comparison below sees the size that will really
    // be used.
    fitDeclaredPixelBudget(width, height, outputWidth, outputHeight);
    // A target of the right size is kept. Another goes back first, so that the effect never holds
    // two.
    if (mDestination != nullptr && (mDestination->width() != width || mDestination->height() != height)) {
        releaseOutput();
    }
    // Also reached when the target was handed on after an earlier draw, so an effect can't count
    // on its old pixels still being there.
    if (mDestination == nullptr) {
        RenderTargetPool* pool = targetPool();
        mDestination = pool != nullptr ? pool->take(width, height)
                                       : std::make_unique<GLRenderDestination>(width, height, -1, true, -1);
    }
}

RenderTargetPool* RenderEffect::targetPool() const {
    GLFrameBufferManager* buffers = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    return buffers != nullptr ? &buffers->targetPool() : nullptr;
}

// Without a pool the reset deletes the target; after giveBack the pointer has been moved from and
// the reset changes nothing. Calling this with no target held has to work, as a refused draw may
// do so.
void RenderEffect::releaseOutput() {
    mKeptOutput.forget();
    if (RenderTargetPool* pool = targetPool()) {
        pool->giveBack(std::move(mDestination));
    }
    mDestination.reset();
}

// Effects that are not valid are passed over: in a list of A, an invalid B and C, the predecessor
// of C is A. An effect that is not in its layer's list gets null, since the loop then runs to the
// end.
RenderEffect* RenderEffect::chainPredecessor() const {
    RenderLayer* layer = parentLayer();
    if (layer == nullptr || mIndependent) {
        return nullptr;
    }
    RenderEffect* previous = nullptr;
    for (size_t i = 0;; ++i) {
        RenderEffect* effect = layer->getEffectByIndex(i);
        if (effect == nullptr || effect == this) {
            return effect == this ? previous : nullptr;
        }
        if (effect->isValid()) {
            previous = effect;
        }
    }
}

void RenderEffect::loadFromJson(const rapidjson::Value&, Config*) {}

int RenderEffect::width(bool scaled) const {
    return RenderPass::width(scaled);
}

int RenderEffect::height(bool scaled) const {
    return RenderPass::height(scaled);
}

// The refusal is checked first because a refused effect has no destination, and an empty texture
// would break the chain.
GLTexture RenderEffect::getOutputTexture() {
    if (mRefused) {
        return mRefusedInput;
    }
    return mDestination != nullptr ? mDestination->grabTextureForRead(false) : GLTexture();
}

GLTexture RenderEffect::getSourceTexture() const {
    return mSourceTexture;
}

void RenderEffect::draw(GLTexture input, const TimeUnit& time) {
    int width = 0;
    int height = 0;
    outputSize(width, height);
    // Decided anew for each draw, so an effect that was refused draws again once its size fits.
    mRefused = !outputWithinBudget(width, height);
    if (mRefused) {
        mRefusedInput = input;
        // A destination of an earlier, smaller frame is not kept.
        releaseOutput();
        return;
    }
    // Forgets the input of an earlier refusal, which may no longer be in use.
    mRefusedInput = GLTexture();
    RenderPass::draw(input, time);
    if (mIndependent && !mUseNewDestination) {
        // It drew into the caller's target: its own served its drawing only.
        releaseOutput();
        return;
    }
    // The output of the effect before in the chain has been read: its
    // target serves the next effect's output, so that a chain holds two
    // targets at a time whatever its length. The last effect's output is
    // what the layer shows, and is kept.
    RenderEffect* previous = input.id != 0 ? chainPredecessor() : nullptr;
    // The ids are compared because the input may come from elsewhere than the predecessor, whose
    // target must then stay. A predecessor that was refused has no destination and so nothing to
    // give back.
    if (previous != nullptr && previous->mDestination != nullptr && previous->getOutputTexture().id == input.id) {
        previous->releaseOutput();
    }
    // The cost is given in bytes, at four per pixel: a 1920x1080 output counts 8294400. The cast
    // comes first so that the product is computed in 64 bits.
    if (mDestination != nullptr && mManager != nullptr) {
        mKeptOutput.keep(mManager->sharedFrameKeeper(),
                         static_cast<int64_t>(mDestination->width()) * mDestination->height() * 4);
    }
}

bool RenderEffect::hasAnimation() const {
    return false;
}

bool RenderEffect::willExtendLayerSize(LayerSizeExtendData&, long long) {
    return false;
}

bool RenderEffect::isValid() {
    return true;
}

void RenderEffect::generateSourceTime(const TimeUnit&, SourceTimes&) {}

std::vector<RenderLayer*> RenderEffect::inputLayers() const {
    return {};
}

// An id that is already listed is not added again.
void RenderEffect::cutInput(const std::string& layerId) {
    if (std::find(mCutInputs.begin(), mCutInputs.end(), layerId) == mCutInputs.end()) {
        mCutInputs.push_back(layerId);
    }
}

bool RenderEffect::inputCut(const RenderLayer* layer) const {
    // By id: the effects find their inputs by id whenever they draw.
    return layer != nullptr && !mCutInputs.empty() &&
           std::find(mCutInputs.begin(), mCutInputs.end(), layer->layerID()) != mCutInputs.end();
}

// The cast turns a negative frame into a huge number, so one comparison handles both ends. With 3
// entries, frame 1 gives 1, while frames 7 and -1 give 2. A count of 0 would wrap round.
size_t RenderEffect::frameListIndex(long long frame, size_t count) {
    const unsigned long long index = static_cast<unsigned long long>(frame);
    return index < count ? static_cast<size_t>(index) : count - 1;
}

// A dynamic cast because the parent may be a render manager, for which the result is null.
RenderLayer* RenderEffect::parentLayer() const {
    return dynamic_cast<RenderLayer*>(mParent);
}

// Needs a current GL context when a buffer has to be made. A buffer name other than 0 is taken as
// ready and left alone.
void RenderEffect::makeEffectQuadBuffer(unsigned int& buffer) {
    if (buffer != 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof(kEffectQuad), kEffectQuad, GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// All checks come before the first GL call, so a false result leaves the state as it was. After
// true the quad's buffer stays bound and both attributes enabled until drawEffectQuad, which must
// therefore follow.
bool RenderEffect::beginEffectQuad(GLShader* shader, unsigned int buffer, GLTexture input) {
    if (input.id == 0 || shader == nullptr || buffer == 0) {
        return false;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glDisable(GL_BLEND);
    shader->useProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // With a buffer bound, the pointers are byte offsets into it: 0 for x and y, 8 for u and v,
    // with a stride of 16.
    shader->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    shader->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    shader->setUniform1f("flip", input.flipped ? -1.0f : 1.0f);
    shader->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    return true;
}

// Needs the program and buffer that beginEffectQuad has set. Blending is left off, so a caller
// that wants it must turn it on again.
void RenderEffect::drawEffectQuad(GLShader* shader) {
    OpenGLSuite* gl = Driver::GL();
    gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    shader->disableVertexAttributeArray(0);
    shader->disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace Core
} // namespace Orvane

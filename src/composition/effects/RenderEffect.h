#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "composition/layers/LayerSizeExtendData.h"
#include "foundation/FrameKeeper.h"
#include "foundation/TimeUnit.h"
#include "gpu/GLObject.h"
#include "gpu/GLTexture.h"
#include "gpu/RenderPass.h"

namespace Orvane {
namespace Core {

class Config;
class GLShader;
class RenderLayer;
class RenderManager;
class RenderTargetPool;

// Base of every effect: a render pass that belongs to one layer and turns the
// layer's image into a new one. A layer runs its valid effects in list order,
// each drawing into its own output destination with the previous one's output
// as input. The output is sized from the layer's size-extension record (the
// area after the enlarging effects so far) at the resolution ratio.
//
// An independent effect is made for a render manager instead of a layer (the
// manager is then its pass parent); it sizes itself from its own width and
// height, or the manager's composition size when they are 0.
//
// The output destinations come from the renderer's pool of targets: once an
// effect of a layer's chain has drawn, the output of the effect before it,
// which it read, goes back there. A chain so holds its input's target and
// its output's while it draws, and the layer keeps the last effect's output
// (what it shows) between its draws. An independent effect that draws into
// its caller's target gives its own back after every draw.
//
// An effect draws at its output size whatever part of it reaches the output,
// so an output past the declared-size budget of the render output
// (foundation/DeclaredSizeBudget.h) is refused: the effect hands its input on
// unchanged and logs one line naming the size and the budget the first time.
class RenderEffect : public RenderPass {
public:
    // Map from source key to source times in seconds (preloading).
    using SourceTimes = std::map<std::string, std::vector<double>>;

    // Layer effect: parent = layer (may be null), own destination, size 0,
    // manager = the layer's.
    explicit RenderEffect(RenderLayer* layer);
    // Independent effect: parent = manager.
    RenderEffect(RenderManager* manager, bool useNewDestination);
    // Parent, size, flag, manager and independence; no GL objects.
    RenderEffect(const RenderEffect& other);
    RenderEffect& operator=(const RenderEffect&) = delete;
    ~RenderEffect() override;

    // Render-pass operations, in slot order.
    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void setParent(RenderPassParent* parent) override;
    GLRenderDestination* getDestination() override;
    void contentLoaded() override;
    void unprepare() override;
    // Sizes the output destination; a destination of another size is
    // replaced.
    void prepareForFrame(const TimeUnit& time) override;
    void loadFromJson(const rapidjson::Value& value, Config* config) override;
    int width(bool scaled) const override;
    int height(bool scaled) const override;
    // The output destination's texture; empty (name 0) without one. The
    // input of the last draw when that draw was refused.
    GLTexture getOutputTexture() override;
    GLTexture getSourceTexture() const override;
    void draw(GLTexture input, const TimeUnit& time) override;
    bool hasAnimation() const override;

    // Effect operations.
    // The name the effect is registered and cloned under.
    virtual std::string matchName() const = 0;
    // An effect that needs a larger area than its input reads
    // record.mLastSize, writes record.mSize, adds its displacement to
    // record.mOffset, writes it to record.mStepOffset and returns true.
    virtual bool willExtendLayerSize(LayerSizeExtendData& record, long long frame);
    // False takes the effect out of the chain.
    virtual bool isValid();
    // Adds what the effect needs of sources at composition time `time`.
    virtual void generateSourceTime(const TimeUnit& time, SourceTimes& times);

    // The layers of its composition whose pictures the effect may draw with
    // (each layer any keyed value names); none by default.
    virtual std::vector<RenderLayer*> inputLayers() const;
    // From now on the effect draws as without the layer of that id: loading
    // cuts so a loop of layers that take each other's pictures.
    void cutInput(const std::string& layerId);
    // Whether `layer` is an input cut so (false for null).
    bool inputCut(const RenderLayer* layer) const;

    RenderManager* manager() const { return mManager; }
    bool isIndependent() const { return mIndependent; }
    // The parent as a layer (the manager for an independent effect); null
    // when the parent is not a layer.
    RenderLayer* parentLayer() const;

    // Entry of a per-frame list of `count` entries (frame 0 first) for a
    // frame: the frame's own while it lies in the list, else the last (a
    // negative frame too). count must not be 0.
    static size_t frameListIndex(long long frame, size_t count);

    // The standard effect quad: four (x, y, u, v) vertices drawn as a fan.
    static const float kEffectQuad[16];
    // gl_Position from "position", "textureCoords" from "inCoords" read the
    // right way up for the "flip" uniform (-1 for an upside-down input).
    static const char* const kStandardVertexSource;

protected:
    // The renderer's pool of targets; null without a frame-buffer manager.
    RenderTargetPool* targetPool() const;
    // Gives the output destination back to the pool (deletes it without
    // one); the next prepare takes one again.
    void releaseOutput();

    // Makes the quad's vertex buffer when `buffer` is 0.
    static void makeEffectQuadBuffer(unsigned int& buffer);
    // The same for an owned buffer: made when empty.
    static void makeEffectQuadBuffer(OwnedBuffer& buffer) {
        if (!buffer) {
            unsigned int name = 0;
            makeEffectQuadBuffer(name);
            buffer.reset(name);
        }
    }
    // Start of a standard quad draw: blending off, program in use, quad
    // bound to attributes 0 and 1, "flip" from the input and the input as
    // "texture" on unit 0. The caller then sets its own uniforms and calls
    // drawEffectQuad. False (nothing done) for an input of name 0 or a
    // missing program or buffer.
    static bool beginEffectQuad(GLShader* shader, unsigned int buffer, GLTexture input);
    // Draws the fan, disables both attributes, unbinds the array buffer.
    static void drawEffectQuad(GLShader* shader);
    // The output size that prepareForFrame gives the destination: the
    // record's size (own size for an independent effect) at the resolution
    // ratio; the pass's scaled size when that is empty.
    void outputSize(int& width, int& height) const;

    RenderManager* mManager;
    bool mIndependent;

private:
    // The valid effect before this one in its layer's list; null for the
    // first, an independent effect or one without a layer.
    RenderEffect* chainPredecessor() const;
    // Whether an output of the size fits the budget; logs the refusal once.
    bool outputWithinBudget(int width, int height);

    // The output kept between draws, as an item of the job's frame keeper:
    // letting it go gives the target back to the pool, and the next draw
    // takes one again (a layer draws its chain whenever it draws).
    KeptMember<RenderEffect, &RenderEffect::releaseOutput> mKeptOutput{this};

    // Set by a refused draw: its input, handed on as the output.
    bool mRefused = false;
    GLTexture mRefusedInput;
    bool mRefusalLogged = false;
    std::vector<std::string> mCutInputs;
};

} // namespace Core
} // namespace Orvane

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "composition/layers/RenderLayer.h"
#include "foundation/Affine.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "gpu/BlendModes.h"

namespace Orvane {
namespace Core {

class AEBlendPass;
class AEBlendPass2;
class AVSource;
class CompositeRenderPass;
class GLRenderDestination;
class MaskRender;
class RenderLayerStyle;
class Shape;

// A layer that shows content from an AVSource found in the render manager
// by key, with a mask, a track matte (the next layer of the list), a blend
// mode, layer styles and the composite pass that puts it over what lies
// below. Compositions and adjustment layers derive from it.
class RenderAVLayer : public RenderLayer {
public:
    explicit RenderAVLayer(RenderComp* parent);
    // Copy with a source of its own (the manager duplicates the source).
    RenderAVLayer(const RenderAVLayer& other);
    // Copy that shares the source of `other`.
    explicit RenderAVLayer(RenderAVLayer* other);
    ~RenderAVLayer() override;

    // Render-pass operations.
    // What the layer draws with stays until its draw ends (a scope of the
    // job's frame keeper).
    void draw(GLTexture source, const TimeUnit& time) override;
    void drawSelf(GLTexture readTexture, const TimeUnit& time) override;
    // Attaches the source of the stored key, then passes, mask and effects.
    void contentLoaded() override;
    void unprepare() override;
    void prepareForFrame(const TimeUnit& time) override;
    void loadFromJson(const rapidjson::Value& value, Config* config) override;
    GLTexture getOutputTexture() override;
    GLTexture getSourceTexture() const override;
    bool hasAnimation() const override;

    // Layer operations.
    bool layerHasContent() const override;
    void setParentComp(RenderComp* comp) override;

    // Layer-with-content operations.
    virtual void setMaskShapeInverse(bool inverse);
    virtual void setMaskShapeTransform(const Affine& transform);
    // Whether the layer must leave a depth-tested 3D batch.
    virtual bool break3DDepthTest();
    // Adds the source seconds the layer (its matte, source and effects)
    // needs at parent time `time`, under each source key.
    virtual void generateSourceTime(const TimeUnit& time, std::map<std::string, std::vector<double>>& times);

    // Source (not owned).
    void setSourceID(const std::string& key, bool attachNow);
    std::string sourceID() const { return mSourceID; }
    void setAVSource(AVSource* source);
    void removeSource();
    // The source of the stored key (looked up again when the key changed).
    AVSource* layerSource();
    // The source the layer holds now, never looked up again.
    AVSource* currentSource() const { return mSource; }
    // The source's texture, or the texture of the running draw.
    GLTexture getPureSourceTexture() const;

    // Compositing settings. A mode outside the 29 is refused with a warning
    // and the layer keeps the one it has.
    void setBlendMode(BlendMode mode);
    BlendMode blendMode() const { return mBlendMode; }
    void setMatteType(TrackMatteType type);
    TrackMatteType matteType() const { return mMatteType; }
    CompositeRenderPass* compositeRenderPass() const { return mCompositePass.get(); }
    void useOITLastDepthTexture(unsigned texture);
    // Needs nothing of the composite shader but the sampling of its content:
    // 2D, Normal blending, no mask, matte, effect or layer style, not an
    // adjustment layer or collapsed precomposition. Over an opaque frame such
    // a layer composites by GL blending in place (see CompositeRenderPass).
    bool isBareLayer() const;
    // Whether the layer as drawn at the current time leaves every pixel of its
    // composition opaque: bare, full opacity, covering the whole frame, with
    // content known to be opaque (an opaque solid, a video frame without
    // alpha, or a texture given as opaque).
    bool drawsOpaqueFrame();
    // Whether drawing the layer now, over `background`, copies its content
    // texture over the whole frame unchanged (see CompositeRenderPass).
    // Asked before the layer draws; sets up its composite pass as drawing
    // would.
    bool copiesContentOverFrame(GLTexture background);
    // Whether the source texture (mask applied) is a decoded video frame
    // without alpha.
    bool showsOpaqueVideo();

    // Mask.
    bool hasMask() const;
    MaskRender* getMaskRender() const { return mMask.get(); }
    void removeMaskRender();
    void setMaskShapeData(const std::vector<Shape*>& shapes, bool adopt);

    // Layer styles (owned, in ascending index order).
    size_t numberLayerStyle() const { return mLayerStyles.size(); }
    const std::vector<std::unique_ptr<RenderLayerStyle>>& layerStyles() const { return mLayerStyles; }
    GLRenderDestination* startToDrawStyle(const TimeUnit& time);
    void endOfDrawStyle(GLRenderDestination* destination, GLTexture readTexture, const TimeUnit& time);

    // The layer right after this one in its composition's list when this
    // layer has a matte type, its matte was not cut at load and that layer
    // may serve as matte; else null. Constant time.
    RenderLayer* matteLayer();
    // From now on the layer draws without its track matte: loading cuts so a
    // loop of layers that take each other's pictures.
    void cutMatte() { mMatteCut = true; }
    bool matteCut() const { return mMatteCut; }

    // While one is alive on a thread (a composition's draw holds one), each
    // layer makes its track matte once per time and composition owner: a
    // chain of layers each matted by the next is made once, from its far
    // end, instead of again by every layer above it. Nested ones share the
    // outermost's pass.
    class MattePass {
    public:
        MattePass();
        ~MattePass();
        MattePass(const MattePass&) = delete;
        MattePass& operator=(const MattePass&) = delete;
    };

    // Prepare; with drawMask the mask is drawn at the end too.
    void prepareForFrameWithMask(const TimeUnit& time, bool drawMask);

    // Bounds. Corners of the layer projected into composition pixels
    // (origin top-left, y down) at a frame of the parent composition, or at
    // its current frame; `scaled` selects render-resolution pixels.
    void getLayerTightBoundingBox(long long frame, Vec2& topLeft, Vec2& topRight, Vec2& bottomRight,
                                  Vec2& bottomLeft, bool scaled);
    void getLayerTightBoundingBox(Vec2& topLeft, Vec2& topRight, Vec2& bottomRight, Vec2& bottomLeft,
                                  bool scaled);
    // Even-odd test of a composition point against the projected corners.
    bool isPointInLayerTightBoundingBox(long long frame, const Vec2& point, bool scaled);
    bool isPointInLayerTightBoundingBox(const Vec2& point, bool scaled);
    // Axis-aligned rectangle around the current-frame corners.
    Rect getLayerBoundingBox(bool scaled);
    // (nearest, farthest) distance in front of the composition's camera; the
    // largest float and its negation for a 2D layer or without a camera.
    Vec2 getLimitDistanceToCamera(const TimeUnit& time, bool useFinalSize);

protected:
    GLTexture mMatteTexture;
    GLRenderDestination* mMatteDestination = nullptr;
    AVSource* mSource = nullptr;
    std::string mSourceID;
    BlendMode mBlendMode = BlendModeNormal;
    TrackMatteType mMatteType = kTrackMatteNone;
    bool mMatteCut = false;
    // The pass, time and owner the matte texture was last made for.
    uint64_t mMattePass = 0;
    double mMatteSeconds = 0.0;
    const void* mMatteOwner = nullptr;
    std::unique_ptr<CompositeRenderPass> mCollapsePass;
    std::unique_ptr<CompositeRenderPass> mCompositePass;
    std::unique_ptr<MaskRender> mMask;
    // Whether the composite pass last took a part of the layer (its size
    // then is the part's).
    bool mMaskPartPlaced = false;
    std::unique_ptr<AEBlendPass> mStyleBlendPass;
    std::unique_ptr<AEBlendPass2> mStyleCopyPass;
    std::vector<std::unique_ptr<RenderLayerStyle>> mLayerStyles;

    // The composite pass takes the texture beneath the layer as its picture
    // (adjustment layers).
    void useScreenTextureForComposite();

private:
    // Copies mask and layer styles of `other` (both copy constructors).
    void copyDecorations(const RenderAVLayer& other);

    // Drawing objects (composite passes, mask, style passes).
    void createDrawPasses();
    void deleteDrawObjects();
    void makeStylePasses();
    // The collapse and layer-style passes, made again by the next draw.
    void deleteStylePasses();
    // A copy of the mask of `other`, its inversion included.
    void copyMask(const RenderAVLayer& other);
    // The "mask" member: a non-empty array or a data-file name.
    void loadMask(const rapidjson::Value& value, Config* config);
    void contentLoadedDrawObjects();
    // Unprepares the composite pass, mask and styles; deletes the collapse and
    // style passes; forgets the matte.
    void unprepareDrawObjects();

    // The mask's pass parent: the composition for an adjustment layer.
    RenderLayer* maskParent();
    // A matte sampled straight from its source (2D, not collapsed, no mask,
    // effects or styles).
    static bool matteUsableDirectly(RenderLayer* matte);
    void prepareMatte(RenderLayer* matte, const TimeUnit& time);
    // The matte when it shows at the current time and has content.
    RenderLayer* shownMatte();
    // Whether the matte texture was made for `time` in the running pass.
    bool matteMadeFor(const TimeUnit& time) const;
    // Makes the matte textures of this layer and of the chain of mattes
    // below it that are not made yet, the farthest first, without recursion.
    void makeMatteChain(const TimeUnit& time);
    // Makes this layer's matte texture (its matte's own is made already).
    void makeMatte(const TimeUnit& time);
    // Gives the destination the matte was drawn into back to the composition.
    void releaseMatte();
    void updateSource(const TimeUnit& time);
    void applyMatteSettings(CompositeRenderPass* pass, RenderLayer* matte);
    // Camera, transform and projection of the composite pass.
    void placeComposite(CompositeRenderPass* pass, const Mat4& transform);
    // The composite pass gets the layer's opacity, placement and content.
    void placeContent(GLTexture content);
    // When the mask drew only the part of the layer its composition shows,
    // the composite pass takes that part where it lies in the layer.
    void placeMaskedPart();
    // The style destination, or null (the pass then draws as final).
    GLRenderDestination* beginStyleStage(const TimeUnit& time);
    GLTexture lastEffectOutput(GLTexture fallback);
    void drawCollapsed(GLTexture readTexture, const TimeUnit& time, RenderLayer* matte);
    void drawAdjustment(GLTexture readTexture, const TimeUnit& time, RenderLayer* matte);
};

} // namespace Core
} // namespace Orvane

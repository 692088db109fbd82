#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "composition/layers/LayerSizeExtendData.h"
#include "foundation/Mat4.h"
#include "foundation/TimeUnit.h"
#include "foundation/Vec3.h"
#include "gpu/RenderPass.h"
#include "gpu/RenderPassParent.h"
#include "template/TransformManager.h"

namespace Orvane {
namespace Core {

class Config;
class GLFrameBufferManager;
class RenderAVLayer;
class RenderComp;
class RenderEffect;
class RenderManager;
class TimeRemapper;

// Filter the layer's composite pass samples its content with.
enum LayerResampleMode : int32_t {
    kLayerResampleHardwareBilinear = 0,
    kLayerResampleManualBilinear = 1,
    kLayerResampleBicubicTriangular = 2,
    kLayerResampleBicubicBell = 3,
};

// How the track matte (the next layer of the list) enters the layer's alpha.
enum TrackMatteType : int32_t {
    kTrackMatteNone = 0,
    kTrackMatteAlpha = 1,
    kTrackMatteAlphaInverted = 2,
    kTrackMatteLuma = 3,
    kTrackMatteLumaInverted = 4,
};

// Convention of point mapping between layer and composition.
enum CoordinateSystemMode : int32_t {
    kCoordinateSystemAE = 0, // composition coordinates, origin top-left, y down
    kCoordinateSystemGL = 1, // centred GL convention of the composition frame
};

// Kind bits of RenderLayer::layerType(); ORed in, never cleared.
enum LayerTypeBits : long {
    kLayerTypeAV = 0x1,              // layer with content
    kLayerTypeNoMatte = 0x2,         // never set here; such a layer is no track matte
    kLayerTypeCamera = 0x4,
    kLayerTypeTextSource = 0x8,
    kLayerTypeSolidSource = 0x40,
    kLayerTypeImageSource = 0x80,
    kLayerTypeAdjustment = 0x200,
    kLayerTypeNull = 0x400,          // cameras too
    kLayerTypeCompSource = 0x1000,
    kLayerTypeSequenceSource = 0x4000,
    kLayerTypeVideoSource = 0x8000,  // video file or custom provider
    kLayerType3D = 0x10000,
    kLayerTypeCollapse = 0x20000,
};

// Base of every layer of a composition: identity and keys, timing, the
// per-frame transform table with the matrices built from it, and the chain
// of effects, each drawing on the previous one's output. A layer is the
// render-pass parent of its effects and passes; its own pass parent is its
// composition. Links to other layers (transform parent, collapse layer) are
// stored as ids and resolved, cycles broken, once after any change that can
// move them (see linksChanged); world matrices are kept per frame until an
// input of theirs changes.
class RenderLayer : public RenderPass, public RenderPassParent {
public:
    RenderLayer(RenderComp* parent, long layerType, bool useNewDestination);
    // Copies identity, keys, timing (stretch and time remapper included),
    // flags, the transform table, the local matrices and the size-extension
    // record; clones the effects that can be cloned.
    RenderLayer(const RenderLayer& other);
    RenderLayer& operator=(const RenderLayer&) = delete;
    ~RenderLayer() override;

    // Render-pass operations.
    // Runs the effect chain.
    void drawSelf(GLTexture source, const TimeUnit& time) override;
    void contentLoaded() override;
    void unprepare() override;
    void prepareForFrame(const TimeUnit& time) override;
    void loadFromJson(const rapidjson::Value& value, Config* config) override;
    int width(bool scaled) const override;
    int height(bool scaled) const override;
    // Output of the last valid effect; the pass's own without one.
    GLTexture getOutputTexture() override;
    bool hasAnimation() const override;

    // Render-pass parent: the resolution ratio of the render manager.
    int convertByResolutionRatio(int value) const override;
    // Render-pass parent: the render manager's output size.
    void outputSize(int& width, int& height) override;

    // Layer operations.
    virtual bool layerHasContent() const;
    // Hook called while a composition gathers the layers of a frame.
    virtual void preparePropertyForFrame(const TimeUnit& time);
    virtual TimeUnit layerStartTime() const;
    virtual TimeUnit layerInPoint() const;
    virtual TimeUnit layerOutPoint() const;
    virtual TimeUnit layerDuration() const;
    // Each field keeps its own frame rate and takes the seconds of `t`.
    virtual void setLayerStartTime(const TimeUnit& t);
    virtual void setLayerInPoint(const TimeUnit& t);
    virtual void setLayerDuration(const TimeUnit& t);
    // Moves start time and in point; the duration stays.
    virtual void offsetLayerTime(const TimeUnit& d);
    virtual TimeUnit currentLocalTime();
    // Whether the layer shows at its composition's current time; a layer
    // may first set itself up for the frame.
    virtual bool visibleAtCurrentTime();
    // The same question asked of the layer as it stands, changing nothing:
    // for looking over layers that may already be prepared for the frame.
    virtual bool showsAtCurrentTime() const;
    // The parent composition's, null without one.
    GLFrameBufferManager* frameBufferManager() override;
    virtual void setParentComp(RenderComp* comp);
    // The template's render manager, null without a parent composition.
    virtual RenderManager* manager();

    // Identity and kind.
    std::string layerID() const { return mLayerID; }
    std::string uiKey() const { return mUIKey; }
    void setUIKey(const std::string& key) { mUIKey = key; }
    std::string extraData() const { return mExtraData; }
    long layerType() const { return static_cast<long>(mLayerType); }
    // add: OR the bits in; else the kind becomes `bits`.
    void setLayerType(long bits, bool add);
    bool is3D() const { return (mLayerType & kLayerType3D) != 0; }
    bool isCollapse() const { return (mLayerType & kLayerTypeCollapse) != 0; }
    bool isAdjustmentLayer() const { return (mLayerType & kLayerTypeAdjustment) != 0; }
    bool isCamera() const { return mIsCamera; }
    LayerResampleMode resampleMode() const { return mResampleMode; }
    void setResampleMode(LayerResampleMode mode) { mResampleMode = mode; }
    bool enabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    RenderComp* parentComp() const { return mParentComp; }
    LayerSizeExtendData& layerSizeExtendData() { return mSizeExtendData; }
    TransformManager& transformManager() { return mTransformManager; }

    // Links.
    std::string linkedLayerID() const { return mLinkedLayerID; }
    void setLinkedLayerID(const std::string& id);
    std::string collapseCompName() const { return mCollapseCompName; }
    std::string collapseCompLayerID() const { return mCollapseCompLayerID; }
    void setCollapseID(const std::string& compName, const std::string& layerID);
    // Collapsed and with effects.
    bool shouldCollapse() const;
    // Transform parent: the layer of the parent composition with the linked
    // id; null when there is none, or when this layer lies on a cycle of
    // links (transform parent, else collapse layer; logged once).
    RenderLayer* linkedLayer();
    // The precomposition layer this layer is collapsed into: the collapsed
    // layer its composition is shown by now (each of several draws the
    // composition's layers with its own transform); before any layer showed
    // it, the stored link. Null when none, when the collapse links from it
    // come back to this layer, or when it is this layer's link on a cycle.
    RenderLayer* collapseCompLayer();
    // To be called on any change that can move a link: a layer's id, parent
    // or collapse link or composition, a layer list, a composition's name in
    // its manager. Links are resolved again (in time linear in the layers)
    // on their next use.
    static void linksChanged();
    static uint64_t linkGeneration();

    // Effects (owned).
    void addEffect(RenderEffect* effect);
    void insertEffectAt(RenderEffect* effect, size_t index);
    void removeEffect(RenderEffect* effect, bool deleteIt);
    size_t numEffects() const { return mEffects.size(); }
    size_t numValidEffects() const;
    RenderEffect* getEffectByIndex(size_t index) const;
    RenderEffect* getEffectByName(const std::string& name) const;

    // Size after the effects at `time` and, in `transform`, the local AE
    // matrix for that size; the layer's own record is not changed.
    LayerSizeExtendData calculateFinalSize(const TimeUnit& time, Mat4& transform);

    // Timing (parent time = time of the parent composition).
    TimeUnit parentTimeToLocalTime(const TimeUnit& t) const;
    TimeUnit localTimeToParentTime(const TimeUnit& t) const;
    TimeUnit localTimeToSourceTime(const TimeUnit& t) const;
    TimeUnit parentTimeToSourceTime(const TimeUnit& t) const;
    bool visibleAt(const TimeUnit& t) const;
    // Whether the source has material at parent time t.
    bool usableAt(const TimeUnit& t);
    bool isTimeInverseLayer() const { return mStretch < 0.0; }
    double stretch() const { return mStretch; }
    void setStretch(double stretch) { mStretch = stretch; }
    TimeRemapper* getTimeRemapper() const { return mTimeRemapper.get(); }
    // Owns a copy of `remapper` (none for null); the caller keeps its own.
    void setTimeReMapper(const TimeRemapper* remapper);

    // Local matrices.
    const Mat4& getLayerLocalTransform() const { return mLocalTransform; }
    const Mat4& getLayerLocalAETransform() const { return mLocalAETransform; }
    void setLayerLocalAETransform(const Mat4& m);

    // Transforms at a frame of the parent composition; `scaled` converts
    // them to the render resolution.
    Mat4 getTransform(long long frame, bool scaled);
    Mat4 getAETransform(long long frame, bool scaled);
    Mat4 getCurrentWorldTransform(bool scaled);
    Mat4 getCurrentWorldAETransform(bool scaled);
    Mat4 getWorldTransformNoCollapse(long long frame, bool scaled);
    Mat4 getWorldAETransformNoCollapse(long long frame, bool scaled);
    Mat4 getWorldAETransformNoCollapse2d(long long frame, bool scaled);

    Mat4 getTransformInternal(long long frame, bool withAnchorOffset);
    Mat4 getTransform2dInternal(long long frame, bool withAnchorOffset);
    Mat4 getAETransformInternal(long long frame, bool withAnchorOffset);
    Mat4 getAETransform2dInternal(long long frame, bool withAnchorOffset);
    Mat4 getCurrentWorldTransformInternal(bool withAnchorOffset);
    Mat4 getCurrentWorldAETransformInternal(bool withAnchorOffset);
    Mat4 getCurrentWorldTransform2dInternal(bool withAnchorOffset);
    Mat4 getCurrentWorldAETransform2dInternal(bool withAnchorOffset);
    Mat4 getWorldTransformNoCollapseInternal(long long frame, bool withAnchorOffset);
    Mat4 getWorldAETransformNoCollapseInternal(long long frame, bool withAnchorOffset);
    Mat4 getWorldTransformNoCollapse2dInternal(long long frame, bool withAnchorOffset);
    Mat4 getWorldAETransformNoCollapse2dInternal(long long frame, bool withAnchorOffset);

    Vec3 localPointToCompPoint(const Vec3& p, CoordinateSystemMode mode, long long frame);
    Vec3 compPointToLocalPoint(const Vec3& p, CoordinateSystemMode mode, long long frame);

    Vec3 getAnchor(long long frame);
    Vec3 getPosition(long long frame);
    Vec3 getScale(long long frame);
    Vec3 getRotation(long long frame); // degrees
    // Own opacity times the collapse layer's.
    float getAlpha(long long frame);
    float getCurrentAlpha();

    void setAnchorAtTime(const Vec3& anchor, long long frame);
    void setPositionAtTime(const Vec3& position, long long frame);
    void setScaleAtTime(const Vec3& scale, long long frame);
    void setRotationAtTime(const Vec3& degrees, long long frame);
    void setAlphaAtTime(float alpha, long long frame);
    void setTransformAtTime(const Vec3& anchor, const Vec3& position, const Vec3& rotation, const Vec3& scale,
                            long long frame);
    void applyNewTransform(const rapidjson::Value& value, bool atCurrentTime);

protected:
    void markParentContentDirty();
    // The layer's "uuid" from its JSON object, when it is a string. Layers
    // that read other keys before loadFromJson call it first, so that their
    // warnings can name the layer.
    void loadLayerID(const rapidjson::Value& value);
    // Frame of the parent composition's current time; 0 without one.
    long long currentFrame();
    // Parent composition's unscaled size; 0 without one.
    float compWidth() const;
    float compHeight() const;
    // The camera view of an AE world matrix.
    Mat4 cameraView(const Mat4& aeWorld) const;
    Mat4 scaleTransform(const Mat4& m, bool compositionSpace);
    // Transform parent, else collapse layer; null on a cycle of links.
    RenderLayer* worldParent();
    // Any change of the local matrices or the kind bits, which the kept world
    // matrices of this and other layers are made from.
    static void worldInputsChanged();
    // Moves the local matrices by `offset` (composition pixels), as the
    // effects that enlarge a layer ask.
    void shiftLocalTransforms(const Vec2& offset);

    std::string mLayerID;
    std::string mUIKey;
    std::string mExtraData;
    TimeUnit mStartTime;
    TimeUnit mInPoint;
    TimeUnit mDuration;
    bool mEnabled = true;
    double mStretch = 1.0;
    std::unique_ptr<TimeRemapper> mTimeRemapper;
    std::string mLinkedLayerID;
    std::string mCollapseCompName;
    std::string mCollapseCompLayerID;
    RenderComp* mParentComp;
    int64_t mLayerType;
    LayerResampleMode mResampleMode = kLayerResampleHardwareBilinear;
    bool mIsCamera = false;
    Mat4 mLocalTransform;
    Mat4 mLocalAETransform;
    LayerSizeExtendData mSizeExtendData;
    TransformManager mTransformManager;
    std::vector<std::unique_ptr<RenderEffect>> mEffects;

private:
    // Forms of a world matrix: the composition (AE) or GL convention, the 2D
    // form, and along transform parents only ("NoCollapse", at a given frame)
    // instead of transform parents and collapse layers at each one's current
    // frame.
    enum WorldForm : int { kWorldAE = 1, kWorld2D = 2, kWorldNoCollapse = 4, kWorldForms = 8 };
    // One kept world matrix, valid while the inputs it was made from stay:
    // the transform tables, local matrices, kinds and links of every layer
    // (worldRevision), the frame, the composition's size and owner (the
    // collapse layer follows the owner), and for a parent
    // in another composition (or a camera's own AE matrix) that matrix.
    struct WorldMemo {
        uint64_t revision = 0; // 0: none kept
        uint64_t serial = 0;
        uint64_t ownerSerial = 0; // of the parent composition (collapseSerial)
        long long frame = 0;
        float compWidth = 0.0f;
        float compHeight = 0.0f;
        RenderLayer* outer = nullptr;
        int outerForm = 0;
        uint64_t outerSerial = 0;
        Mat4 value;
    };
    // Links as resolved for one link generation.
    struct ResolvedLinks {
        uint64_t generation = 0; // of the stored links below
        RenderLayer* linked = nullptr;
        RenderLayer* collapse = nullptr;
        uint64_t worldCycleGeneration = 0; // of onWorldCycle
        bool onWorldCycle = false;
        uint64_t collapseCycleGeneration = 0; // of onCollapseCycle
        bool onCollapseCycle = false;
    };

    std::vector<std::unique_ptr<RenderEffect>>::iterator findEffect(const RenderEffect* effect);

    // The collapsed layer showing the parent composition now, when it shows
    // it collapsed from another composition; else null.
    RenderAVLayer* collapsingOwner() const;
    // The owner serial of the parent composition (0 without one): the
    // collapse layer changes with it.
    uint64_t collapseSerial() const;
    // The links as stored, looked up once per link generation.
    void resolveStoredLinks();
    RenderLayer* storedNext(bool collapseOnly);
    // Marks, for this layer and those its links lead to, whether each lies
    // on a cycle of the links (collapse links only, or transform parent else
    // collapse layer); every layer is walked once per link generation.
    void markCycles(bool collapseOnly);
    bool onWorldCycle();
    bool onCollapseCycle();

    static uint64_t worldRevision();
    static int parentForm(const RenderLayer* parent, const RenderLayer* child, int form);
    RenderLayer* parentFor(int form);
    long long frameFor(int form, long long frame);
    Mat4 localFor(int form, long long frame, bool withAnchorOffset);
    // The world matrix of a form, the layer's own local one taken with or
    // without its anchor offset; its parents' are kept per frame.
    Mat4 world(int form, long long frame, bool withAnchorOffset);
    // The kept matrix (made again when out of date) of a parent: without the
    // anchor offset. Parents are walked in a loop, not by recursion.
    const WorldMemo& keptWorld(int form, long long frame);
    bool keptWorldValid(int form, long long frame);
    WorldMemo& storeWorld(int form, long long frame, const Mat4& value, RenderLayer* outer, int outerForm);

    bool mCycleLogged = false;
    ResolvedLinks mLinks;
    std::unique_ptr<WorldMemo[]> mWorldMemos;
};

} // namespace Core
} // namespace Orvane

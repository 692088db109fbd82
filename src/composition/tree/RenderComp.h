#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/LayerManager.h"
#include "foundation/Color.h"
#include "foundation/FrameKeeper.h"
#include "foundation/Mat4.h"
#include "foundation/TimeData.h"
#include "foundation/TimeUnit.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class DynamicSourceComp;
class FullScreenRenderPass;
class GLRenderDestination;
class RenderCameraLayer;

// 1 for the main composition (the render manager), 0 for every other.
enum CompType : int32_t {
    kCompTypeNormal = 0,
    kCompTypeMain = 1,
};

// A timeline of ordered layers with a pixel size, a frame rate and a
// duration in frames. It is a layer with content (so it can be drawn by
// another composition through a composition source) and its own layer
// list. Every composition but the main one registers with the render
// manager under its name; the manager owns it.
class RenderComp : public RenderAVLayer, public LayerManager {
public:
    // One level of flattening while a composition draws: the collapsed
    // layer `owner` shows `comp` at `time`; `outer` is the level that
    // reached `owner`'s composition (null at the drawing one).
    struct FlattenStep {
        RenderComp* comp;
        RenderAVLayer* owner;
        TimeUnit time;
        const FlattenStep* outer;
    };
    // A layer waiting in a 3D batch, the time it is drawn at and the
    // flattening it was reached through (null for the drawing composition's
    // own layers): one precomposition shown by several collapsed layers puts
    // its layers in the batch once for each, each to be drawn with its own.
    struct BatchEntry {
        RenderLayer* layer;
        TimeUnit time;
        const FlattenStep* flattening;
    };
    using DrawBatch = std::vector<BatchEntry>;
    // Layer draws one composition's drawing may make with the
    // precompositions flattened into it, each copy of a collapsed one
    // counted (see LayerGraph::boundFlattening): a tower of compositions
    // each flattening the one below twice would otherwise make 2^levels.
    static constexpr uint64_t kMaxFlattenedDraws = 1024;
    // Compositions drawn one inside another (through composition sources,
    // flattened or not, the outermost included) from any composition a
    // manager draws; a deeper one draws nothing. Each level takes some
    // kilobytes of the drawing thread's stack: 64 fit in 512 KiB even under
    // AddressSanitizer, and a render thread's stack may be as small as 2 MiB.
    static constexpr int kMaxNesting = 64;
    // Pictures of other times one frame keeps aside, all compositions
    // together. They are let go when the frame ends, so they are bounded
    // here rather than by the job's keeper of what lives between frames.
    static constexpr size_t kMaxKeptPictureBytes = size_t(256) << 20;
    // Depth peeling stops after this many passes.
    static constexpr int kOITMaxPasses = 20;
    // Availability polls of one peeling pass's occlusion query (1 ms apart).
    static constexpr int kOITQueryPollsPerPass = 100;
    // Sleeping polls allowed in one whole frame, all compositions together;
    // once spent, results are read without sleeping.
    static constexpr int kOITQueryPollsPerFrame = 100;

    // Main form: a flip pass with the given output; not registered.
    RenderComp(RenderComp* parent, std::string name, bool forceFlip, unsigned customOutput,
               int customOutputFrameBuffer);
    RenderComp(RenderComp* parent, bool forceFlip, int width, int height, unsigned long durationFrames,
               std::string name, unsigned customOutput, int customOutputFrameBuffer);
    // Ordinary form: registers with the parent's render manager.
    RenderComp(RenderComp* parent, std::string name);
    RenderComp(RenderComp* parent, int width, int height, unsigned long durationFrames, std::string name);
    // Copy under a new name; the layers are copied with sources of their own.
    RenderComp(const RenderComp& other);
    // Copy whose layers use duplicated sources, each source duplicated once
    // per idMap (old key to new key).
    RenderComp(RenderComp* other, std::map<std::string, std::string>& idMap);
    ~RenderComp() override;

    // Render-pass operations.
    void drawSelf(GLTexture texture, const TimeUnit& time) override;
    GLRenderDestination* getDestination() override;
    void contentLoaded() override;
    void unprepare() override;
    void prepareForFrame(const TimeUnit& time) override;
    void loadFromJson(const rapidjson::Value& value, Config* config) override;
    GLTexture getOutputTexture() override;
    // Whether getOutputTexture has a picture to give: false until the comp
    // has drawn into a destination of its own (a collapsed comp never does).
    bool hasOutputTexture() const;
    void draw(GLTexture texture, const TimeUnit& time) override;
    bool hasAnimation() const override;

    // Layer operations.
    TimeUnit currentLocalTime() override;
    void generateSourceTime(const TimeUnit& time, std::map<std::string, std::vector<double>>& times) override;

    // Composition operations.
    void layerAdded(RenderLayer* layer) override;
    void layerRemoved(RenderLayer* layer) override;
    virtual bool isDynamic() const;
    // False (and clamped) when `t` lies outside the composition.
    virtual bool setCurrentCompTime(const TimeUnit& t);
    virtual unsigned long durationFrame() const;

    void setCompSize(int width, int height);
    void setCompDuration(unsigned long frames);
    void setCompDuration(const TimeUnit& duration);
    // Seconds.
    double duration() const;
    // Own rate, else (0) the main composition's.
    double frameRate() const;
    void setFrameRate(double fps);
    const Color& backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const Color& color);
    std::string name() const { return mName; }
    // The name as config.json writes it (without the prefix that keeps the
    // names of two loaded templates apart), for lines a user reads.
    std::string writtenName() const;
    bool isMainComp() const { return mCompType == kCompTypeMain; }
    void setCompType(CompType type) { mCompType = type; }
    void markContentDirty(bool dirty) {
        mContentDirty = dirty;
        if (dirty) {
            forgetPictures();
        }
    }
    // Whether this composition or any reached through composition sources
    // changed since it was last drawn.
    bool isContentDirty();
    // A collapsed owner lends the layers its transform (see
    // RenderLayer::collapseCompLayer): the serial tells the world matrices
    // kept for them that it changed.
    void setCurrentOwner(RenderAVLayer* owner) {
        if (owner != mCurrentOwner) {
            mCurrentOwner = owner;
            ++mOwnerSerial;
        }
    }
    uint64_t ownerSerial() const { return mOwnerSerial; }
    // A layer that no longer shows the composition stops being its owner,
    // and a picture drawn for it is not taken for another.
    void forgetOwner(const RenderAVLayer* layer);
    // Whether the composition's texture still holds the picture it drew at
    // `time` for `owner`, nothing in it changed since: every layer showing
    // the composition at that time may take that picture instead of drawing
    // it again. Only a collapsed owner changes the picture (it lends the
    // camera of the composition it lies in).
    bool holdsPicture(const TimeUnit& time, const RenderAVLayer* owner) const;
    // Makes the composition's texture hold the picture of `time` for
    // `owner` when it has one, nothing in it changed since: the one it
    // holds, or one kept from earlier in the running frame. A frame draws
    // each composition once for each time (and collapsed owner) it is shown
    // at, whatever the paths to it: the pictures of the other times are kept
    // aside while it draws another, and released when the frame ends. False
    // when the picture must be drawn.
    bool showPicture(const TimeUnit& time, const RenderAVLayer* owner);
    // Forgets every picture drawn (held or kept): the content changed.
    void forgetPictures();
    // Pictures kept aside from earlier in the running frame.
    size_t keptPictureCount() const { return mKeptPictures.size(); }
    // Bytes of the picture textures and depth buffer the composition holds
    // now (0 once it let them go).
    size_t heldPictureBytes() const;
    RenderAVLayer* currentOwner() const { return mCurrentOwner; }
    const std::vector<RenderCameraLayer*>& cameras() const { return mCameras; }

    RenderLayer* getLayerByUIKey(const std::string& key) const;
    // The layers with the key here and in every composition reached through
    // composition sources, each layer once however many layers show its
    // composition.
    void digLayersByUIKey(const std::string& key, std::vector<RenderLayer*>& out);
    void getLayersWithUIKeyStartWith(const std::string& prefix, std::vector<RenderLayer*>& out) const;
    void digLayersWithUIKeyStartWith(const std::string& prefix, std::vector<RenderLayer*>& out);
    // The dynamic source compositions reached through the layers' composition
    // sources, each once (by name) with the first layer that shows it, in
    // walk order; other compositions reached are searched in turn.
    void digCompForDynamicSources(std::vector<DynamicSourceComp*>& comps,
                                  std::vector<RenderAVLayer*>& layers);
    // For every source, the spans of the timeline in which it is used, each
    // distinct span once.
    void sourceTimeRange(std::map<std::string, std::vector<TimeData>>& ranges, TimeData window);

    // Drawing.
    // Draws the layers of `source` (reached through the flattening `via`,
    // null for this composition's own) or adds them to the 3D batch; the
    // flattening steps are kept in `steps` until the batch is drawn.
    void layersReserve(RenderComp* source, DrawBatch& batch, bool& first, const TimeUnit& time,
                       const FlattenStep* via, std::deque<FlattenStep>& steps);
    void drawLayers(const DrawBatch& batch, RenderLayer* single, bool& first, const TimeUnit& time);
    GLTexture readTexture() const;
    // Whether every pixel drawn so far in the running draw is opaque, so that
    // a bare layer may be blended by GL in place (see CompositeRenderPass).
    bool belowIsOpaque() const { return mBelowOpaque; }
    GLTexture writeTexture() const;
    // Makes the write texture the read one and attaches the other, cleared,
    // as the write texture.
    void swapReadAndWrite();
    // The same without the clear.
    void flipReadAndWrite();
    void swapOITReadAndWrite(bool clear);
    // Foreign names (the caller keeps them); an owned texture they replace is
    // deleted.
    void setDistTextures(unsigned read, unsigned write);
    // Whether the composition made (and so deletes) the texture of a slot.
    bool ownsTexture(int slot) const;
    const Mat4& compOrthoProjectionMatrix() const { return mOrthoProjection; }
    // The camera that renders the composition: the outer composition's for a
    // collapsed precomposition, else the active camera, else the default.
    RenderLayer* cameraLayer();
    RenderCameraLayer* getDefaultCamera();
    RenderLayer* activeCamera() const { return mActiveCamera; }
    void setOITBlend(bool on) { mOITBlend = on; }
    bool oitBlend() const { return mOITBlend; }
    int lastOITPassCount() const { return mLastOITPasses; }
    int depthBuffer() const { return mDepthBuffer ? static_cast<int>(mDepthBuffer.get()) : -1; }
    // A scratch destination of the composition's scaled size from the pool.
    // The pool keeps owning it: the caller borrows it until it gives it back
    // with restoreDestination, and it must not be used after the
    // composition releases its GL objects.
    GLRenderDestination* generateDestination();
    // Back to the pool for the next caller; a pointer the pool did not lend
    // is ignored.
    void restoreDestination(GLRenderDestination* destination);
    bool shouldDrawFlipVerticalPass();
    // The flip pass, drawn into the composition's own texture, would leave
    // the picture as it is.
    bool flipPassIsPlainCopy() const;
    // Whether the first layer drawn is laid straight over the background colour.
    bool fillsBackgroundUnder(RenderLayer* layer);
    // Whether every layer drawn from `source` (flattened precompositions
    // included) lays itself over what lies below by normal compositing,
    // taking in nothing else of it; atCurrentTime leaves out the layers not
    // shown at `source`'s current time.
    bool composesNormally(RenderComp* source, bool atCurrentTime);
    // Sets each composition of a flattening (from `step` outwards) at the
    // time and owner it had when the layers were walked.
    static void restoreFlattening(const FlattenStep* step);
    FullScreenRenderPass* flipVerticalPass() const { return mFlipPass.get(); }
    bool flipPassEnabled() const { return mFlipPassEnabled; }
    void setFlipPassEnable(bool enable) { mFlipPassEnabled = enable; }
    void setDrawFinalToReadTextureFirst(bool first) { mDrawFinalToReadTextureFirst = first; }
    // With the final frame drawn to the read texture first, leaves the
    // custom output undrawn: for a reader of that texture while nothing
    // shows the output (an export), it saves a full-frame pass.
    void setReadTextureOnly(bool only) { mReadTextureOnly = only; }
    RenderLayer* nextDrawingLayer(RenderLayer* layer, unsigned unused);

protected:
    struct RangePass;
    // One composition of a sourceTimeRange pass, `depth` compositions deep.
    void sourceTimeRange(std::map<std::string, std::vector<TimeData>>& ranges, const TimeData& window,
                         RangePass& pass, int depth);
    // composesNormally, each flattened precomposition asked once however
    // many layers and levels flatten it: `answered` holds those already
    // found to compose normally.
    bool composesNormally(RenderComp* source, bool atCurrentTime, std::unordered_set<const RenderComp*>& answered);
    // Builds the layer of the kind that `type` selects (null when none).
    RenderLayer* createLayerForType(long type);
    // Copies `layer` by its kind bits; shareSource uses the sharing copy for
    // layers with content. Null when the kind is not copied.
    RenderLayer* copyLayer(RenderLayer* layer, bool shareSource);
    // Releases GL objects; with `keepPasses` the copy and flip passes stay.
    void releaseGLObjects(bool keepPasses);
    // Deletes the ping-pong textures the composition made; foreign ones stay.
    void releaseCompTextures();
    // Depth peeling of a batch of more than one 3D layer.
    void drawPeeledBatch(const DrawBatch& batch, bool& first, const TimeUnit& time);
    // The 3D batch with the shared depth buffer.
    void drawDepthBatch(const DrawBatch& batch, bool& first);
    // The flip pass that ends a frame.
    void drawFlipPass();
    // Waits (within the frame's budget) for the occlusion query and returns
    // whether any sample passed.
    bool occlusionQueryResult();
    // The composition whose budget of query polls this frame spends; it
    // also counts the nesting of the compositions drawn.
    RenderComp* frameBudgetOwner();
    // One level deeper in `budget`'s nesting; false (logged once per
    // manager) and nothing counted when that would pass kMaxNesting.
    bool enterNesting(RenderComp* budget);

    bool mDrawFinalToReadTextureFirst = false;
    bool mReadTextureOnly = false;
    bool mContentDirty = true;
    // What a picture is of: the time (its JwSecondsStep) and the collapsed
    // owner it was drawn for (null for any other owner).
    using PictureKey = std::pair<int64_t, const RenderAVLayer*>;
    static PictureKey pictureKey(const TimeUnit& time, const RenderAVLayer* owner);
    // Whether pictures may be kept aside: the read texture is one the
    // composition made, and the picture is not drawn into a custom output.
    bool canKeepPictures() const;
    // Before a draw of another picture: the one held, drawn in the running
    // frame, is kept aside and the read slot gets a new texture. Nothing is
    // kept once the frame's kept pictures reach kMaxKeptPictureBytes (such a
    // picture is drawn again when shown again).
    void keepHeldPicture(RenderComp* budget);
    // The made texture in the read slot, null when the slot holds a foreign one.
    OwnedTexture* readSlotTexture();
    // On the frame's budget owner, when the frame ends: every composition's
    // kept pictures are released.
    void releaseFramePictures();
    // The composition's picture is drawn or shown now: the job's keeper
    // holds it (its made textures and depth buffer) with what it weighs now.
    void notePictureUse();
    // Whether the keeper may let go of the picture now: never while the
    // composition is being drawn, nor the main composition's or one drawn
    // into a custom output. A picture a drawing in progress reads is pinned
    // by the scope of the layer draw that showed it.
    bool canLetGoOfPictures() const;
    // Lets go of the picture textures, the depth buffer and the free scratch
    // destinations; the next draw takes them again. The textures and the
    // depth buffer go to the budget owner's pool of free ones.
    void releasePictures();
    // On the budget owner: the pool of free ones is let go, or its weight
    // told to the keeper.
    void releaseFreePictures();
    void notePoolChange();
    // The composition's picture as the job's keeper holds it.
    class HeldPicture : public KeptItem {
    public:
        explicit HeldPicture(RenderComp* comp) : mComp(comp) {}
        ~HeldPicture() override { forget(); }
        void letGo() override { mComp->releasePictures(); }
        bool canLetGoNow() const override { return mComp->canLetGoOfPictures(); }

    private:
        RenderComp* mComp;
    };
    // A free picture texture (or depth buffer) of the size from the budget
    // owner's pool, its sampling as a new one's; empty when there is none.
    OwnedTexture takePictureTexture(int width, int height);
    OwnedRenderBuffer takeDepthBuffer(int width, int height);

    // The picture in the read texture, while held: of mPictureKey, drawn (or
    // last shown) in the frame numbered mPictureFrame.
    bool mPictureHeld = false;
    PictureKey mPictureKey;
    uint64_t mPictureFrame = 0;
    // Pictures of other times kept aside in the running frame.
    std::map<PictureKey, OwnedTexture> mKeptPictures;
    // The frame in which this composition last joined mPictureKeepers.
    uint64_t mKeptFrame = 0;
    // On the frame's budget owner: the frame being drawn (counted from 1),
    // the compositions that kept pictures in it and their bytes.
    uint64_t mFrameSerial = 0;
    std::vector<RenderComp*> mPictureKeepers;
    size_t mKeptPictureBytes = 0;
    // On the frame's budget owner: picture textures and depth buffers let go
    // of, for the next composition of their size to draw (at most
    // kMaxFreePictureTextures and kMaxFreeDepthBuffers, the oldest go first),
    // held by the job's keeper as one item.
    static constexpr size_t kMaxFreePictureTextures = 4;
    static constexpr size_t kMaxFreeDepthBuffers = 2;
    template <typename Owned> struct FreeObject {
        int width;
        int height;
        Owned object;
    };
    std::vector<FreeObject<OwnedTexture>> mFreePictureTextures;
    std::vector<FreeObject<OwnedRenderBuffer>> mFreeDepthBuffers;
    KeptMember<RenderComp, &RenderComp::releaseFreePictures> mKeptFreePictures{this};
    // How many of this composition's draws are in progress (its picture
    // being made counts too).
    int mDrawsInProgress = 0;
    HeldPicture mHeldPicture{this};
    CompType mCompType = kCompTypeNormal;
    double mFrameRate = 0.0;
    uint64_t mDurationFrames = 0;
    std::string mName;
    // Where the name as config.json writes it starts in mName.
    size_t mWrittenNameStart = 0;
    Color mBackgroundColor;
    bool mBelowOpaque = false;
    // Every pixel of the running draw is opaque (an opaque full-frame layer
    // followed only by bare layers).
    bool mResultOpaque = false;
    TimeUnit mCurrentTime;
    Mat4 mOrthoProjection;
    // The scratch pool: every destination is owned here, lent (used) or
    // waiting (free).
    std::list<std::unique_ptr<GLRenderDestination>> mUsedDestinations;
    std::list<std::unique_ptr<GLRenderDestination>> mFreeDestinations;
    std::unique_ptr<GLRenderDestination> mCompDestination;
    std::vector<unsigned> mTextures;
    // The textures the composition made, wherever they sit in mTextures; one
    // that leaves both slots is deleted.
    std::vector<OwnedTexture> mMadeTextures;
    // Nesting of drawSelf under the budget owner, and its polls left.
    int mDrawDepth = 0;
    bool mNestingLogged = false;
    int mOITQueryPollsLeft = kOITQueryPollsPerFrame;
    // Peeling passes of the last peeled batch (diagnostics and tests).
    int mLastOITPasses = 0;
    int mReadIndex = 0;
    OwnedRenderBuffer mDepthBuffer;
    bool mOITBlend = false;
    std::vector<std::unique_ptr<GLRenderDestination>> mOITDestinations;
    std::vector<OwnedTexture> mOITDepthTextures;
    OwnedQuery mOcclusionQuery;
    int mOITIndex = 0;
    std::unique_ptr<FullScreenRenderPass> mCopyPass;
    RenderAVLayer* mCurrentOwner = nullptr;
    uint64_t mOwnerSerial = 0;
    std::unique_ptr<FullScreenRenderPass> mFlipPass;
    bool mFlipPassEnabled = false;
    bool mFlipPassDrawn = false;
    std::vector<RenderCameraLayer*> mCameras;
    RenderLayer* mActiveCamera = nullptr;
    // Made when no camera layer is active; not in the layer list.
    std::unique_ptr<RenderCameraLayer> mDefaultCamera;
};

} // namespace Core
} // namespace Orvane

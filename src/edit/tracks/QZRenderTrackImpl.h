// A visual track of an edit composite: a layer of the composite's
// composition and the implementation of the public visual-track interface.
// It keeps the track's timing on the composite's timeline, its 2D transform
// and mirroring, four keyframed properties and five effect lists, and every
// frame runs its content through the effect chain, applies its keyframes
// and pushes transform and opacity onto its layer. Subclasses supply the
// content.
//
// Host threads call the setters while the render thread draws: the
// transform, flips and timing are kept under the track's own mutex and only
// the render thread writes the layer (its timing at the next visibility
// check, its transform at the next preparation).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/layers/RenderAVLayer.h"
#include "edit/model/QZJWTrack.h"
#include "edit/tracks/QZPublishedOwner.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {
class AVSource;
class RenderComp;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZAnimationManager;
class QZEditManagerInternal;
class QZFilterManager;
class QZGenericEffectManager;
class QZKeyframeManagerImpl;
class QZTrackAnimationManager;
class QZVideoEffectManager;

class QZRenderTrackImpl : public Orvane::Core::RenderAVLayer, public virtual QZJWRenderTrack {
public:
    QZRenderTrackImpl(QZCompositeImpl* composite, QZJWTrackType type);
    // A copy of `other` for `composite`: new id, no group, same transform,
    // flags, timing, effects and keyframes.
    QZRenderTrackImpl(QZCompositeImpl* composite, QZRenderTrackImpl* other);
    ~QZRenderTrackImpl() override;

    // Layer operations.
    void unprepare() override;
    void preparePropertyForFrame(const Orvane::Core::TimeUnit& t) override;
    void setLayerStartTime(const Orvane::Core::TimeUnit& t) override;
    void setLayerInPoint(const Orvane::Core::TimeUnit& t) override;
    void setLayerDuration(const Orvane::Core::TimeUnit& t) override;
    // Takes the latest timing and, where an animation drew the last frame,
    // puts the track's own source back until the frame is prepared.
    bool visibleAtCurrentTime() override;
    // By the latest timing, leaving layer and animation as they are.
    bool showsAtCurrentTime() const override;
    void generateSourceTime(const Orvane::Core::TimeUnit& t,
                            std::map<std::string, std::vector<double>>& times) override;

    // Track operations.
    bool enabled() override;
    void setEnable(bool enable) override;
    bool loop() override;
    void setLoop(bool loop) override;
    void moveToTime(double seconds) override;
    void setStartTime(double seconds) override;
    void setOffsetTime(double seconds) override;
    void setDuration(double seconds) override;
    double trackStartTime() const override;
    double trackDisplayTime() const override;
    double trackOffsetTime() const override;
    double trackDuration() const override;
    bool visibleAtTime(double seconds) override;
    QZJWTrackType trackType() const override;
    std::string trackId() const override;
    std::string groupId() const override;
    QZJWComposite* composite() const override;
    void addToGroup(const std::string& groupId) override;
    void removeFromGroup() override;
    QZJWTrack* copyInto(QZCompositeImpl* target) override;
    void toJson(QZJsonWriter& writer) override;

    // Visual-track operations.
    QZJWVec2 trackPosition() override;
    QZJWVec2 trackScale() override;
    float trackRotation() override;
    float trackOpacity() override;
    QZJWAffine trackTransform() override;
    void setTrackOpacity(float opacity) override;
    void setTrackPosition(float x, float y) override;
    void setTrackScale(float x, float y) override;
    void setTrackRotation(float degrees) override;
    void setTrackTransform(QZJWAffine transform) override;
    void fitToComposite(bool fill, int margin) override;
    bool addKeyframeData(QZJWKeyframeType type, int64_t ms, const QZJWVariant& value,
                         QZJWProgressInterpolatorType interpolator) override;
    bool addKeyframeData(QZJWKeyframeType type, int64_t ms, const QZJWVariant& value,
                         const QZJWSegmentPath& path) override;
    bool setKeyframeData(QZJWKeyframeType type, int64_t ms, const QZJWVariant& value) override;
    bool setKeyframeInterpolator(QZJWKeyframeType type, int64_t ms,
                                 QZJWProgressInterpolatorType interpolator) override;
    bool setKeyframeInterpolator(QZJWKeyframeType type, int64_t ms, const QZJWSegmentPath& path) override;
    float keyframeInterpolateRatio(QZJWKeyframeType type, int64_t ms, QZJWVariant& from,
                                   QZJWVariant& to) override;
    void removeKeyframeData(QZJWKeyframeType type, int64_t ms) override;
    uint64_t keyframeSize(QZJWKeyframeType type) override;
    std::map<int64_t, QZJWKeyFrameData> keyframes(QZJWKeyframeType type) override;
    void clearKeyFrames(QZJWKeyframeType type) override;
    bool verticalFlippedTrack() const override;
    bool horizontalFlippedTrack() const override;
    void setTrackVerticalFlip(bool flip) override;
    void setTrackHorizontalFlip(bool flip) override;
    int trackWidth() override;
    int trackHeight() override;
    bool trackHitTest(float x, float y) override;

    QZJWFilterEffect* addFilter(const QZJWResource& resource, double duration, int index,
                                QZJW_ERROR_CODE* error) override;
    QZJWFilterEffect* addFilterByCopy(QZJWFilterEffect* effect, int index, QZJW_ERROR_CODE* error) override;
    bool removeFilter(const std::string& id) override;
    QZJWFilterEffect* getFilter(const std::string& id) override;
    void getFilters(std::vector<QZJWFilterEffect*>& out) override;
    uint64_t numFilters() override;
    QZJWAnimationEffect* addAnimation(const QZJWResource& resource, double duration, int index,
                                      QZJW_ERROR_CODE* error) override;
    QZJWAnimationEffect* addAnimationByCopy(QZJWAnimationEffect* effect, int index,
                                            QZJW_ERROR_CODE* error) override;
    bool removeAnimation(const std::string& id) override;
    QZJWAnimationEffect* getAnimation(const std::string& id) override;
    void getAnimations(std::vector<QZJWAnimationEffect*>& out) override;
    uint64_t numAnimations() override;
    QZJWVideoEffect* addVideoEffect(const QZJWResource& resource, double duration, int index,
                                    QZJW_ERROR_CODE* error) override;
    QZJWVideoEffect* addVideoEffectByCopy(QZJWVideoEffect* effect, int index,
                                          QZJW_ERROR_CODE* error) override;
    bool removeVideoEffect(const std::string& id) override;
    QZJWVideoEffect* getVideoEffect(const std::string& id) override;
    void getVideoEffects(std::vector<QZJWVideoEffect*>& out) override;
    uint64_t numVideoEffects() override;
    QZJWGenericEffect* addGenericEffect(QZJWGenericEffectType type, double duration, int index,
                                        QZJW_ERROR_CODE* error) override;
    QZJWGenericEffect* addGenericEffectByCopy(QZJWGenericEffect* effect, int index,
                                              QZJW_ERROR_CODE* error) override;
    bool removeGenericEffect(const std::string& id) override;
    QZJWGenericEffect* getGenericEffect(const std::string& id) override;
    void getGenericEffects(std::vector<QZJWGenericEffect*>& out) override;
    uint64_t numGenericEffects() override;
    QZJWTrackAnimationEffect* addTrackAnimation(const QZJWResource& resource, double duration, int index,
                                                QZJW_ERROR_CODE* error) override;
    QZJWTrackAnimationEffect* addTrackAnimationByCopy(QZJWTrackAnimationEffect* effect, int index,
                                                      QZJW_ERROR_CODE* error) override;
    QZJWTrackAnimationEffect* getTrackAnimation(const std::string& id) override;
    bool removeTrackAnimation(const std::string& id) override;
    void getTrackAnimations(std::vector<QZJWTrackAnimationEffect*>& out) override;
    uint64_t numTrackAnimationEffects() override;

    // Render-track operations.
    // Content seconds per timeline second.
    virtual double averageSpeed() const { return 1.0; }
    // The source of the track's own content.
    virtual Orvane::Core::AVSource* layerOriginSource() = 0;
    virtual QZRenderTrackImpl* clone() = 0;
    // Drops what depends on the track's size when that size changed.
    virtual void markTrackContentChanged();
    virtual Orvane::Core::Vec2 trackAnchorPoint();
    virtual void updateTimeLine();
    virtual void updateTrackTransformToLayer();
    virtual void loadTrackFromJson(const rapidjson::Value& value);

    QZCompositeImpl* compositeImpl() const { return mComposite; }
    QZEditManagerInternal* editManager() const;
    // The edit's render manager, reached through the edit rather than the
    // layer's parent, which the render thread sets while it draws: safe from
    // any thread. Null outside an edit.
    Orvane::Core::RenderManager* renderManager() const;
    // Each created empty on first call.
    QZFilterManager* filterManager();
    QZAnimationManager* animationManager();
    QZVideoEffectManager* videoEffectManager();
    QZGenericEffectManager* genericEffectManager();
    QZTrackAnimationManager* trackAnimationManager();
    // The GL objects the effect managers draw through (render thread).
    Orvane::Core::RenderComp* getEffectComp();
    Orvane::Core::GLTexture getEffectTempTexture();
    // Copies what the effect composition drew last into the temp texture.
    void swapEffectTempTexture();
    Orvane::Core::AVSource* getTextureSource();
    void markTransformChanged();
    // Applies the keyframed properties at a timeline millisecond.
    void updateKeyframeData(int64_t ms);
    void addToCompToRendering(Orvane::Core::RenderComp* comp);
    void removeFromRenderComp(Orvane::Core::RenderComp* comp);
    double speedTimeToLocal(double t) const;
    double localTimeToSpeed(double t) const;
    // The stored (content) offset and duration.
    double sourceOffset() const;
    double localDuration() const;

protected:
    // The id a track object gives in its "base", for lines said while it is
    // read before its base: the track's own id when it gives none (or the
    // document is read to keep new ids).
    std::string documentTrackId(const rapidjson::Value& track) const;
    // A timeline length whose content length is given as it is, so that a
    // change of speed leaves the stored content length exact.
    void setDurationKeepingContent(double seconds, double content);
    // Writes the pending timing into the layer (render thread only).
    void syncLayerTiming();
    // Whether the track is visible at a timeline time by its stored timing.
    bool visibleByTiming(double seconds) const;
    // Whether (x, y) falls in the w x h box centred on `anchor` and placed by
    // the track's transform; false while the track is not shown.
    bool hitTestBox(float x, float y, float w, float h, Orvane::Core::Vec2 anchor);
    double parentFps() const;
    // Timeline values of the layer as the setters left them.
    struct Timing {
        double start = 0.0;
        double in = 0.0;
        double duration = 0.0;
        // The layer's stretch: 1 / the content speed.
        double stretch = 1.0;
    };
    Timing timing() const;
    void setTiming(const Timing& timing);
    // Keyframe store key of a timeline millisecond (content milliseconds at
    // the track's speed); false when it lies past the furthest a timeline
    // reaches. keyframeTimeFits says so in a warning.
    bool keyframeKey(int64_t ms, int64_t& key) const;
    bool keyframeTimeFits(int64_t ms, int64_t& key) const;
    bool valueFits(QZJWKeyframeType type, const QZJWVariant& value) const;
    void applyKeyframeValue(QZJWKeyframeType type, const QZJWVariant& value);
    void writeBase(QZJsonWriter& writer);
    void readBase(const rapidjson::Value& base);
    void readMat(const rapidjson::Value& mat);
    void readKeyframes(const rapidjson::Value& list);
    void holdKeyframedOpacity(QZKeyframeManagerImpl& store);
    // The document reader rescales positions saved at another edit size.
    bool rescaleOnLoad(float& widthRatio, float& heightRatio, float& savedWidth, float& savedHeight);

    Orvane::Core::RenderComp* mEffectComp = nullptr;
    Orvane::Core::OwnedTexture mEffectTempTexture;
    // Whether the picture in mEffectTempTexture is stored upside down.
    bool mEffectTempFlipped = false;
    int32_t mCachedWidth = 0;
    int32_t mCachedHeight = 0;
    Orvane::Core::AVSource* mEffectCompSource = nullptr;
    Orvane::Core::AVSource* mTextureSource = nullptr;
    QZJWTrackType mTrackType;
    QZCompositeImpl* mComposite;
    // Made on first use by a host thread, read by the render thread.
    QZPublishedOwner<QZFilterManager> mFilterManager;
    QZPublishedOwner<QZAnimationManager> mAnimationManager;
    QZPublishedOwner<QZVideoEffectManager> mVideoEffectManager;
    QZPublishedOwner<QZGenericEffectManager> mGenericEffectManager;
    QZPublishedOwner<QZTrackAnimationManager> mTrackAnimationManager;
    bool mLinkedToAnimateLayer = false;
    bool mTrackAnimationActive = false;
    bool mAnimationActive = false;
    std::mutex mKeyframeMutex;
    std::vector<std::unique_ptr<QZKeyframeManagerImpl>> mKeyframeManagers;
    // Guards everything below.
    mutable std::mutex mTrackMutex;
    mutable std::mutex mManagerMutex;
    Orvane::Core::Vec2 mTrackPosition;
    Orvane::Core::Vec2 mTrackScale{1.0f, 1.0f};
    float mTrackRotation = 0.0f;
    float mTrackOpacity = 1.0f;
    bool mVerticalFlip = false;
    bool mHorizontalFlip = false;
    bool mTransformChanged = true;
    std::string mTrackId;
    std::string mGroupId;
    bool mLoop = false;
    bool mEnable = true;
    double mStartTime = 0.0;
    double mOffsetTime = 0.0;
    double mDuration = 0.0;
    Timing mTiming;
    bool mTimingDirty = true;
};

} // namespace QZEdit

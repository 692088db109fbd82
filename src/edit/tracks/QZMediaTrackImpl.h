// The edit's visual track for one piece of media: a video file, a still
// image, a GIF, a video sequence, a host texture or another composite of the
// edit. On top of the render track it keeps the media's package and source,
// the media's own sound, a transition into the next track of its group,
// reverse playback, and speed, freeze, crop and mask settings, which the
// render thread applies at the next frame.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "edit/model/QZCompositeImpl.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/Affine.h"

namespace Orvane {
namespace Core {
class AEBlendPass;
class GLRenderDestination;
class Path;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZMediaAudio;
class QZPackage;
class QZTransitionEffectImpl;
class QZVideoSequenceDelegate;

class QZMediaTrackImpl : public QZRenderTrackImpl, public virtual QZJWMediaTrack {
public:
    // Bits of the speed mode.
    enum : int {
        kSpeedConstant = 1,
        kSpeedCurve = 2,
        kSpeedFreeze = 4,
    };

    // `duration` 0 takes the media's own length.
    QZMediaTrackImpl(QZCompositeImpl* composite, const QZJWResource& resource, double duration);
    QZMediaTrackImpl(QZCompositeImpl* composite, QZMediaTrackImpl* other);
    QZMediaTrackImpl(QZCompositeImpl* composite, const rapidjson::Value& value);
    ~QZMediaTrackImpl() override;

    // Media and state.
    // -201 for an invalid resource or media that gives no usable source,
    // -202 for a kind other than media file, texture or composite; nothing
    // changes then.
    bool setResource(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error);
    bool replaceMediaResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) override;
    QZJWResource resource() override;
    bool isValid() override;
    bool isStaticImage() override;
    double trackSourceDuration() const override;
    int trackWidth() override;
    int trackHeight() override;
    void setBlendMode(int mode) override;
    int blendMode() override;
    void setPlayback(bool reverse) override;
    bool isPlayback() override;
    void setEnable(bool enable) override;
    void setLoop(bool loop) override;
    void addToGroup(const std::string& groupId) override;
    void removeFromGroup() override;
    QZJWAudio* mediaAudio() override;
    QZMediaAudio* mediaSound() const { return mMediaAudio.get(); }
    Orvane::Core::AVSource* layerMediaSource() const { return mMediaSource; }
    // The wrapped composite of a composite resource, else null.
    QZCompositeImpl* nestedComposite() const;
    // Where this track puts the composite it shows in the edit's root
    // timeline, for the showing `outer` of the track's own composite: from
    // its start, heard within its window inside the outer one, at the outer
    // speed times its own.
    QZCompositeImpl::QZAudioExtraData nestedShowing(const QZCompositeImpl::QZAudioExtraData& outer) const;

    // Transition.
    bool hasTransition() override;
    bool setTransition(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error) override;
    bool setTransitionFromJson(const rapidjson::Value& value);
    void removeTransition() override;
    void setTransitionDuration(double seconds) override;
    double transitionDuration() override;
    QZJWResource transitionResource() override;
    // Made on first use; the composite draws it with the group's next track.
    QZTransitionEffectImpl* transitionEffect();

    // Speed, freeze, crop and mask.
    void setSpeed(double speed) override;
    void setSpeedByCurve(const QZJWSegmentPath& curve, double ratio) override;
    bool hasSpeedCurve() override;
    double speed() override;
    double averageSpeed() const override;
    QZJWSegmentPath speedCurvePath() override;
    double speedCurveRatio() override;
    void setFreezeTime(double seconds) override;
    bool hasFreeze() override;
    void cancelFreeze() override;
    double freezeTime() override;
    void setCropData(int width, int height, QZJWAffine transform) override;
    QZJWAffine cropTransform() override;
    bool hasCrop() override;
    // A shape past kMaxShapePoints (foundation/PathPointLimits.h) is
    // refused with a warning; the mask stays as it was.
    void setMaskShape(const QZJWShape& shape) override;
    const QZJWShape* maskShape() override;
    void setMaskShapeInverse(bool inverse) override;
    bool hasMask() override;
    bool isMaskShapeInverse() override;
    void removeMaskShape() override;
    void setMaskTransform(QZJWAffine transform) override;
    QZJWAffine maskTransform() override;

    // Render-track operations.
    void unprepare() override;
    void preparePropertyForFrame(const Orvane::Core::TimeUnit& t) override;
    Orvane::Core::AVSource* layerOriginSource() override;
    void markTrackContentChanged() override;
    void updateTimeLine() override;
    void generateSourceTime(const Orvane::Core::TimeUnit& t,
                            std::map<std::string, std::vector<double>>& times) override;
    void toJson(QZJsonWriter& writer) override;
    void loadTrackFromJson(const rapidjson::Value& value) override;
    QZRenderTrackImpl* clone() override;
    QZJWTrack* copyInto(QZCompositeImpl* target) override;

    // Brings the media sound in line with the track.
    void updateAudio();

protected:
    // Hook for the transition kinds; a plain one by default.
    virtual QZTransitionEffectImpl* createTransitionEffect();

private:
    // Whether a speed curve or a mask (`what`) of that many points may be
    // kept; warns once when not.
    bool pointsWithinLimit(const char* what, size_t points);
    void setSpeedInternal(double speed, bool place);
    void updateSpeedCurveData();
    // Crop settings are no crop, or the media's own size unmoved.
    bool cropIsNoOp();
    // Whether a picture of the size (`what`: "crop", "texture") fits the
    // declared-size budget of the edit's output; logs the refusal when not.
    bool sizeWithinBudget(const char* what, int width, int height);
    void crop(const Orvane::Core::TimeUnit& t);
    void deleteCrop();
    void releaseCropObjects();
    void removeMediaSound();
    bool freezeSet() const;
    void writeMedia(QZJsonWriter& writer);
    void readMedia(const rapidjson::Value& media);

    std::unique_ptr<QZPackage> mPackage;
    // The document's "pack" of media that could not be used when it was read
    // (a file away): written back as it was, so saving loses nothing.
    std::string mUnusedPack;
    std::unique_ptr<QZVideoSequenceDelegate> mSequenceDelegate;
    std::atomic<double> mSpeed{1.0};
    // Guards the speed curve, ratio, mode, freeze and crop settings.
    mutable std::mutex mMediaMutex;
    double mCurveRatio = 1.0;
    std::unique_ptr<Orvane::Core::Path> mSpeedCurve;
    std::atomic<bool> mCurveChanged{false};
    int mSpeedMode = kSpeedConstant;
    double mFreezeTime = -1.0;
    bool mReverse = false;
    std::unique_ptr<QZTransitionEffectImpl> mTransition;
    bool mCropRequested = false;
    std::unique_ptr<Orvane::Core::AEBlendPass> mCropPass;
    std::unique_ptr<Orvane::Core::GLRenderDestination> mCropTarget;
    int mCropWidth = 0;
    int mCropHeight = 0;
    Orvane::Core::Affine mCropTransform;
    std::unique_ptr<QZMediaAudio> mMediaAudio;
    std::mutex mMaskMutex;
    std::unique_ptr<QZJWShape> mMaskShape;
    QZJWAffine mMaskTransform;
    bool mMaskTransformChanged = false;
    bool mMaskShapeChanged = false;
    bool mMaskInverse = false;
    Orvane::Core::AVSource* mMediaSource = nullptr;
    Orvane::Core::AVSource* mCropSource = nullptr;
};

} // namespace QZEdit

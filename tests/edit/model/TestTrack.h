/*
 * Models just enough of a track to exercise composites and groups without decoding or drawing
 * media. Its time model is a start plus an offset, whose sum is the display time; groups place it,
 * split it and measure it through those values. A composite takes ownership through add(), after
 * which tests keep a plain pointer for checks and setup. The group id is only recorded here, while
 * the track lists are kept by the groups.
 */
#pragma once

// A minimal track kind for composite and group tests: a media-type visual
// track with a rectangle for hit tests and an optional transition length.

#include <string>

#include "edit/model/QZCompositeImpl.h"
#include "foundation/Unique.h"

namespace QZEdit {
namespace Test {

// The C++ type is a media track whatever kind is passed in: code that asks trackType() sees audio
// or text, while a cast finds a media track.
class TestTrack : public QZJWMediaTrack {
public:
    // The id is generated for each object, so two tracks made with equal arguments, or a copy and
    // its source, are still told apart by the composite.
    TestTrack(QZCompositeImpl* composite, QZJWTrackType type, double start = 0.0, double duration = 1.0)
        : mComposite(composite), mType(type), mStart(start), mDuration(duration),
          mId("track_" + Orvane::Core::Unique::GenerateID()) {}
    ~TestTrack() override { ++destroyed(); }

    // Tracks destroyed so far in this process.
    static int& destroyed() {
        static int count = 0;
        return count;
    }

    bool isValid() override { return true; }
    bool enabled() override { return mEnabled; }
    void setEnable(bool enable) override { mEnabled = enable; }
    bool loop() override { return false; }
    void setLoop(bool) override {}
    // Moves the display time to `seconds` and keeps the offset: with offset 1, moving to 2 stores
    // start 1, and 1 + 1 shows the track at 2.
    void moveToTime(double seconds) override { mStart = seconds - mOffset; }
    // Unlike moveToTime(), this ignores the offset: start 2 with offset 1 is shown at 3.
    void setStartTime(double seconds) override { mStart = seconds; }
    // The start stays, so the display time shifts by the same amount as the offset. With start 1,
    // going from offset 1 to 3 moves the track from 2 to 4.
    void setOffsetTime(double seconds) override { mOffset = seconds; }
    void setDuration(double seconds) override { mDuration = seconds; }
    double trackStartTime() const override { return mStart; }
    double trackDisplayTime() const override { return mStart + mOffset; }
    double trackOffsetTime() const override { return mOffset; }
    double trackDuration() const override { return mDuration; }
    // The source is as long as the track, and shortening the track shortens it too, so tests can't
    // use this for trimmed media.
    double trackSourceDuration() const override { return mDuration; }
    // The end is excluded: a track shown at 2 for 2 s is visible at 2 but not at 4, so clips laid
    // end to end don't overlap at the joint. Whether the track is enabled plays no part.
    bool visibleAtTime(double t) override {
        return t >= trackDisplayTime() && t < trackDisplayTime() + mDuration;
    }
    QZJWTrackType trackType() const override { return mType; }
    std::string trackId() const override { return mId; }
    std::string groupId() const override { return mGroup; }
    // Fixed at construction; a track changes composite only by being copied into another.
    QZJWComposite* composite() const override { return mComposite; }
    // Records the id and nothing else. The caller must also change the group's own list, or the
    // two disagree.
    void addToGroup(const std::string& id) override { mGroup = id; }
    // An empty id stands for no group.
    void removeFromGroup() override { mGroup.clear(); }
    // The copy keeps timing, transition and hit box, but has a new id and no group. It isn't
    // adopted here: the caller gets a raw pointer and has to hand it to `target`, or it leaks.
    QZJWTrack* copyInto(QZCompositeImpl* target) override {
        auto* copy = new TestTrack(target, mType, mStart, mDuration);
        copy->mOffset = mOffset;
        copy->mTransition = mTransition;
        copy->mHitBox[0] = mHitBox[0];
        copy->mHitBox[1] = mHitBox[1];
        copy->mHitBox[2] = mHitBox[2];
        copy->mHitBox[3] = mHitBox[3];
        return copy;
    }
    // Writes the kind alone, without id or timing, so a document made from these tracks can't
    // restore them.
    void toJson(QZJsonWriter& writer) override {
        writer.StartObject();
        writer.Key("type");
        writer.Int(mType);
        writer.EndObject();
    }
    // Left and top edges count, right and bottom ones don't: a box of 0, 0, 10, 10 takes (0, 0)
    // but not (10, 5). The default box of zeros therefore takes no point.
    bool trackHitTest(float x, float y) override {
        return x >= mHitBox[0] && y >= mHitBox[1] && x < mHitBox[2] && y < mHitBox[3];
    }
    // A length of 0 means no transition.
    bool hasTransition() override { return mTransition > 0.0; }
    double transitionDuration() override { return mTransition; }

    // The rest of the media-track interface does nothing here.
    QZJWVec2 trackPosition() override { return {}; }
    QZJWVec2 trackScale() override { return {}; }
    float trackRotation() override { return {}; }
    float trackOpacity() override { return {}; }
    QZJWAffine trackTransform() override { return {}; }
    void setTrackOpacity(float) override {}
    void setTrackPosition(float, float) override {}
    void setTrackScale(float, float) override {}
    void setTrackRotation(float) override {}
    void setTrackTransform(QZJWAffine) override {}
    void fitToComposite(bool, int) override {}
    // Keyframe calls report failure and store nothing, so the size stays 0 and the map empty.
    bool addKeyframeData(QZJWKeyframeType, int64_t, const QZJWVariant&,
                         QZJWProgressInterpolatorType) override {
        return false;
    }
    bool addKeyframeData(QZJWKeyframeType, int64_t, const QZJWVariant&, const QZJWSegmentPath&) override {
        return false;
    }
    bool setKeyframeData(QZJWKeyframeType, int64_t, const QZJWVariant&) override { return false; }
    bool setKeyframeInterpolator(QZJWKeyframeType, int64_t, QZJWProgressInterpolatorType) override {
        return false;
    }
    bool setKeyframeInterpolator(QZJWKeyframeType, int64_t, const QZJWSegmentPath&) override { return false; }
    float keyframeInterpolateRatio(QZJWKeyframeType, int64_t, QZJWVariant&, QZJWVariant&) override {
        return {};
    }
    void removeKeyframeData(QZJWKeyframeType, int64_t) override {}
    uint64_t keyframeSize(QZJWKeyframeType) override { return {}; }
    std::map<int64_t, QZJWKeyFrameData> keyframes(QZJWKeyframeType) override { return {}; }
    void clearKeyFrames(QZJWKeyframeType) override {}
    bool verticalFlippedTrack() const override { return false; }
    bool horizontalFlippedTrack() const override { return false; }
    void setTrackVerticalFlip(bool) override {}
    void setTrackHorizontalFlip(bool) override {}
    int trackWidth() override { return {}; }
    int trackHeight() override { return {}; }
    // The error code parameter is not written, here and in the other add calls, so a caller must
    // give it a value beforehand.
    QZJWFilterEffect* addFilter(const QZJWResource&, double, int, QZJW_ERROR_CODE*) override {
        return nullptr;
    }
    QZJWFilterEffect* addFilterByCopy(QZJWFilterEffect*, int, QZJW_ERROR_CODE*) override { return nullptr; }
    bool removeFilter(const std::string&) override { return false; }
    QZJWFilterEffect* getFilter(const std::string&) override { return nullptr; }
    // Leaves the vector as it was passed in, without clearing it.
    void getFilters(std::vector<QZJWFilterEffect*>&) override {}
    uint64_t numFilters() override { return {}; }
    QZJWAnimationEffect* addAnimation(const QZJWResource&, double, int, QZJW_ERROR_CODE*) override {
        return nullptr;
    }
    QZJWAnimationEffect* addAnimationByCopy(QZJWAnimationEffect*, int, QZJW_ERROR_CODE*) override {
        return nullptr;
    }
    bool removeAnimation(const std::string&) override { return false; }
    QZJWAnimationEffect* getAnimation(const std::string&) override { return nullptr; }
    void getAnimations(std::vector<QZJWAnimationEffect*>&) override {}
    uint64_t numAnimations() override { return {}; }
    QZJWVideoEffect* addVideoEffect(const QZJWResource&, double, int, QZJW_ERROR_CODE*) override {
        return nullptr;
    }
    QZJWVideoEffect* addVideoEffectByCopy(QZJWVideoEffect*, int, QZJW_ERROR_CODE*) override {
        return nullptr;
    }
    bool removeVideoEffect(const std::string&) override { return false; }
    QZJWVideoEffect* getVideoEffect(const std::string&) override { return nullptr; }
    void getVideoEffects(std::vector<QZJWVideoEffect*>&) override {}
    uint64_t numVideoEffects() override { return {}; }
    QZJWGenericEffect* addGenericEffect(QZJWGenericEffectType, double, int, QZJW_ERROR_CODE*) override {
        return nullptr;
    }
    QZJWGenericEffect* addGenericEffectByCopy(QZJWGenericEffect*, int, QZJW_ERROR_CODE*) override {
        return nullptr;
    }
    bool removeGenericEffect(const std::string&) override { return false; }
    QZJWGenericEffect* getGenericEffect(const std::string&) override { return nullptr; }
    void getGenericEffects(std::vector<QZJWGenericEffect*>&) override {}
    uint64_t numGenericEffects() override { return {}; }
    QZJWTrackAnimationEffect* addTrackAnimation(const QZJWResource&, double, int, QZJW_ERROR_CODE*) override {
        return nullptr;
    }
    QZJWTrackAnimationEffect* addTrackAnimationByCopy(QZJWTrackAnimationEffect*, int,
                                                      QZJW_ERROR_CODE*) override {
        return nullptr;
    }
    QZJWTrackAnimationEffect* getTrackAnimation(const std::string&) override { return nullptr; }
    bool removeTrackAnimation(const std::string&) override { return false; }
    void getTrackAnimations(std::vector<QZJWTrackAnimationEffect*>&) override {}
    uint64_t numTrackAnimationEffects() override { return {}; }
    bool isStaticImage() override { return false; }
    QZJWResource resource() override { return {}; }
    bool replaceMediaResource(const QZJWResource&, QZJW_ERROR_CODE*) override { return false; }
    void setCropData(int, int, QZJWAffine) override {}
    QZJWAffine cropTransform() override { return {}; }
    bool hasCrop() override { return false; }
    void setBlendMode(int) override {}
    int blendMode() override { return {}; }
    void setSpeed(double) override {}
    void setSpeedByCurve(const QZJWSegmentPath&, double) override {}
    bool hasSpeedCurve() override { return false; }
    // Gives 0, not 1, so this track doesn't suit tests that map time through the speed.
    double speed() override { return {}; }
    QZJWSegmentPath speedCurvePath() override { return {}; }
    double speedCurveRatio() override { return {}; }
    void setFreezeTime(double) override {}
    bool hasFreeze() override { return false; }
    void cancelFreeze() override {}
    double freezeTime() override { return {}; }
    void setPlayback(bool) override {}
    bool isPlayback() override { return false; }
    // Refuses a transition made from a resource. Tests set a length through the overload with a
    // single number further down, which exists on TestTrack and not through the media-track
    // interface.
    bool setTransition(const QZJWResource&, double, QZJW_ERROR_CODE*) override { return false; }
    void removeTransition() override {}
    // Without effect, so the length changes only through setTransition(double).
    void setTransitionDuration(double) override {}
    QZJWResource transitionResource() override { return {}; }
    void setMaskShape(const QZJWShape&) override {}
    const QZJWShape* maskShape() override { return nullptr; }
    void setMaskShapeInverse(bool) override {}
    bool hasMask() override { return false; }
    bool isMaskShapeInverse() override { return false; }
    void removeMaskShape() override {}
    void setMaskTransform(QZJWAffine) override {}
    QZJWAffine maskTransform() override { return {}; }
    QZJWAudio* mediaAudio() override { return nullptr; }

    // Takes two corners, not a corner and a size; x1 and y1 must be greater than x0 and y0 for a
    // hit to be possible.
    void setHitBox(float x0, float y0, float x1, float y1) {
        mHitBox[0] = x0;
        mHitBox[1] = y0;
        mHitBox[2] = x1;
        mHitBox[3] = y1;
    }
    // Sets the length without any resource, which is enough for arranging: hasTransition() and
    // transitionDuration() both follow from this number.
    void setTransition(double seconds) { mTransition = seconds; }

    // Made in and adopted by `composite`.
    static TestTrack* add(QZCompositeImpl* composite, QZJWTrackType type, double start = 0.0,
                          double duration = 1.0) {
        auto* track = new TestTrack(composite, type, start, duration);
        composite->adoptTrack(track);
        return track;
    }

private:
    // Not owned; the composite holds the track, so it has to outlive it.
    QZCompositeImpl* mComposite;
    QZJWTrackType mType;
    // Start without the offset, in seconds. It can be negative: moving to 0 with offset 1 stores
    // -1.
    double mStart;
    double mOffset = 0.0;
    double mDuration;
    double mTransition = 0.0;
    bool mEnabled = true;
    // Left, top, right, bottom, in the coordinates passed to the hit test.
    float mHitBox[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::string mId;
    // Empty until a group takes the track; copies start empty as well.
    std::string mGroup;
};

} // namespace Test
} // namespace QZEdit

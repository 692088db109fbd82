// The public track interfaces: every track (QZJWTrack), visual tracks
// (QZJWRenderTrack), media tracks (QZJWMediaTrack), sticker tracks
// (QZJWStickerTrack) and text tracks (QZJWTextTrack). Track kinds implement
// them; groups and composites reach tracks only through them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "edit/effects/QZJWEffect.h"
#include "edit/keyframes/QZJWKeyFrameData.h"
#include "edit/resources/QZJWResource.h"
#include "edit/values/QZJWShape.h"
#include "edit/values/QZJWTypes.h"
#include "edit/values/QZJsonWriter.h"

namespace QZEdit {

class QZCompositeImpl;
class QZJWAudio;
class QZJWComposite;

// The keyframed properties of a visual track; 4 is their count.
enum QZJWKeyframeType : int32_t {
    QZJWKeyframeTypeOpacity = 0,
    QZJWKeyframeTypePosition = 1,
    QZJWKeyframeTypeScale = 2,
    QZJWKeyframeTypeRotation = 3,
    QZJWKeyframeTypeCount = 4,
};

class QZJWTrack : public QZJWNoneCopyable {
public:
    ~QZJWTrack() override = default;

    virtual bool isValid() = 0;
    virtual bool enabled() = 0;
    virtual void setEnable(bool enable) = 0;
    virtual bool loop() = 0;
    virtual void setLoop(bool loop) = 0;
    // Shows the track from `seconds` on, keeping its offset.
    virtual void moveToTime(double seconds) = 0;
    virtual void setStartTime(double seconds) = 0;
    virtual void setOffsetTime(double seconds) = 0;
    virtual void setDuration(double seconds) = 0;
    virtual double trackStartTime() const = 0;
    virtual double trackDisplayTime() const = 0;
    virtual double trackOffsetTime() const = 0;
    virtual double trackDuration() const = 0;
    virtual double trackSourceDuration() const = 0;
    virtual bool visibleAtTime(double seconds) = 0;
    virtual QZJWTrackType trackType() const = 0;
    virtual std::string trackId() const = 0;
    virtual std::string groupId() const = 0;
    virtual QZJWComposite* composite() const = 0;

    // Membership as the group that holds the track records it.
    virtual void addToGroup(const std::string& groupId) = 0;
    virtual void removeFromGroup() = 0;
    // A copy of this track that belongs to `target` (new id, no group).
    virtual QZJWTrack* copyInto(QZCompositeImpl* target) = 0;
    // The track's object of the project document.
    virtual void toJson(QZJsonWriter& writer) = 0;
};

class QZJWRenderTrack : public virtual QZJWTrack {
public:
    // Canvas pixels of the track's composite (origin top left, y down).
    virtual QZJWVec2 trackPosition() = 0;
    virtual QZJWVec2 trackScale() = 0;
    // Degrees.
    virtual float trackRotation() = 0;
    virtual float trackOpacity() = 0;
    // Rotation, scale and position; neither mirroring nor the anchor.
    virtual QZJWAffine trackTransform() = 0;
    virtual void setTrackOpacity(float opacity) = 0;
    virtual void setTrackPosition(float x, float y) = 0;
    virtual void setTrackScale(float x, float y) = 0;
    virtual void setTrackRotation(float degrees) = 0;
    virtual void setTrackTransform(QZJWAffine transform) = 0;
    // Centres the track unrotated and scales it to fit (or, with fill, to
    // cover) the composite less the margin on each side.
    virtual void fitToComposite(bool fill, int margin) = 0;
    // Keyframe times are milliseconds of the track's timeline from its start.
    virtual bool addKeyframeData(QZJWKeyframeType type, int64_t ms, const QZJWVariant& value,
                                 QZJWProgressInterpolatorType interpolator) = 0;
    virtual bool addKeyframeData(QZJWKeyframeType type, int64_t ms, const QZJWVariant& value,
                                 const QZJWSegmentPath& path) = 0;
    virtual bool setKeyframeData(QZJWKeyframeType type, int64_t ms, const QZJWVariant& value) = 0;
    // These three address a stored keyframe by its stored (content) time.
    virtual bool setKeyframeInterpolator(QZJWKeyframeType type, int64_t ms,
                                         QZJWProgressInterpolatorType interpolator) = 0;
    virtual bool setKeyframeInterpolator(QZJWKeyframeType type, int64_t ms, const QZJWSegmentPath& path) = 0;
    virtual float keyframeInterpolateRatio(QZJWKeyframeType type, int64_t ms, QZJWVariant& from,
                                           QZJWVariant& to) = 0;
    virtual void removeKeyframeData(QZJWKeyframeType type, int64_t ms) = 0;
    virtual uint64_t keyframeSize(QZJWKeyframeType type) = 0;
    virtual std::map<int64_t, QZJWKeyFrameData> keyframes(QZJWKeyframeType type) = 0;
    // The property keeps its first keyframe's value.
    virtual void clearKeyFrames(QZJWKeyframeType type) = 0;
    virtual bool verticalFlippedTrack() const = 0;
    virtual bool horizontalFlippedTrack() const = 0;
    virtual void setTrackVerticalFlip(bool flip) = 0;
    virtual void setTrackHorizontalFlip(bool flip) = 0;
    virtual int trackWidth() = 0;
    virtual int trackHeight() = 0;
    // (x, y) in canvas pixels of the track's composite.
    virtual bool trackHitTest(float x, float y) = 0;

    // Effect lists. An add reports 0, -1 (no effect made), -201 (invalid
    // resource or no copy), -202 (another resource type) or -301 (a text
    // track takes no such effect); 0 inserts in front, a negative index or
    // one past the end appends.
    virtual QZJWFilterEffect* addFilter(const QZJWResource& resource, double duration, int index,
                                        QZJW_ERROR_CODE* error) = 0;
    virtual QZJWFilterEffect* addFilterByCopy(QZJWFilterEffect* effect, int index,
                                              QZJW_ERROR_CODE* error) = 0;
    virtual bool removeFilter(const std::string& id) = 0;
    virtual QZJWFilterEffect* getFilter(const std::string& id) = 0;
    virtual void getFilters(std::vector<QZJWFilterEffect*>& out) = 0;
    virtual uint64_t numFilters() = 0;
    virtual QZJWAnimationEffect* addAnimation(const QZJWResource& resource, double duration, int index,
                                              QZJW_ERROR_CODE* error) = 0;
    virtual QZJWAnimationEffect* addAnimationByCopy(QZJWAnimationEffect* effect, int index,
                                                    QZJW_ERROR_CODE* error) = 0;
    virtual bool removeAnimation(const std::string& id) = 0;
    virtual QZJWAnimationEffect* getAnimation(const std::string& id) = 0;
    virtual void getAnimations(std::vector<QZJWAnimationEffect*>& out) = 0;
    virtual uint64_t numAnimations() = 0;
    virtual QZJWVideoEffect* addVideoEffect(const QZJWResource& resource, double duration, int index,
                                            QZJW_ERROR_CODE* error) = 0;
    virtual QZJWVideoEffect* addVideoEffectByCopy(QZJWVideoEffect* effect, int index,
                                                  QZJW_ERROR_CODE* error) = 0;
    virtual bool removeVideoEffect(const std::string& id) = 0;
    virtual QZJWVideoEffect* getVideoEffect(const std::string& id) = 0;
    virtual void getVideoEffects(std::vector<QZJWVideoEffect*>& out) = 0;
    virtual uint64_t numVideoEffects() = 0;
    virtual QZJWGenericEffect* addGenericEffect(QZJWGenericEffectType type, double duration, int index,
                                                QZJW_ERROR_CODE* error) = 0;
    virtual QZJWGenericEffect* addGenericEffectByCopy(QZJWGenericEffect* effect, int index,
                                                      QZJW_ERROR_CODE* error) = 0;
    virtual bool removeGenericEffect(const std::string& id) = 0;
    virtual QZJWGenericEffect* getGenericEffect(const std::string& id) = 0;
    virtual void getGenericEffects(std::vector<QZJWGenericEffect*>& out) = 0;
    virtual uint64_t numGenericEffects() = 0;
    virtual QZJWTrackAnimationEffect* addTrackAnimation(const QZJWResource& resource, double duration,
                                                        int index, QZJW_ERROR_CODE* error) = 0;
    virtual QZJWTrackAnimationEffect* addTrackAnimationByCopy(QZJWTrackAnimationEffect* effect, int index,
                                                              QZJW_ERROR_CODE* error) = 0;
    virtual QZJWTrackAnimationEffect* getTrackAnimation(const std::string& id) = 0;
    virtual bool removeTrackAnimation(const std::string& id) = 0;
    virtual void getTrackAnimations(std::vector<QZJWTrackAnimationEffect*>& out) = 0;
    virtual uint64_t numTrackAnimationEffects() = 0;
};

class QZJWMediaTrack : public virtual QZJWRenderTrack {
public:
    virtual bool isStaticImage() = 0;
    virtual QZJWResource resource() = 0;
    virtual bool replaceMediaResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) = 0;
    // A crop of width x height edit pixels; the transform places the media
    // inside it. A size of 0 means no crop.
    virtual void setCropData(int width, int height, QZJWAffine transform) = 0;
    virtual QZJWAffine cropTransform() = 0;
    virtual bool hasCrop() = 0;
    virtual void setBlendMode(int mode) = 0;
    virtual int blendMode() = 0;
    virtual void setSpeed(double speed) = 0;
    // x: progress through the track, y: speed; ratio tempers speeds above 1.
    virtual void setSpeedByCurve(const QZJWSegmentPath& curve, double ratio) = 0;
    virtual bool hasSpeedCurve() = 0;
    virtual double speed() = 0;
    virtual QZJWSegmentPath speedCurvePath() = 0;
    virtual double speedCurveRatio() = 0;
    // Track seconds.
    virtual void setFreezeTime(double seconds) = 0;
    virtual bool hasFreeze() = 0;
    virtual void cancelFreeze() = 0;
    // -1 without a freeze.
    virtual double freezeTime() = 0;
    virtual void setPlayback(bool reverse) = 0;
    virtual bool isPlayback() = 0;
    virtual bool hasTransition() = 0;
    virtual bool setTransition(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error) = 0;
    virtual void removeTransition() = 0;
    virtual void setTransitionDuration(double seconds) = 0;
    // Seconds; 0 without a transition.
    virtual double transitionDuration() = 0;
    virtual QZJWResource transitionResource() = 0;
    virtual void setMaskShape(const QZJWShape& shape) = 0;
    virtual const QZJWShape* maskShape() = 0;
    virtual void setMaskShapeInverse(bool inverse) = 0;
    virtual bool hasMask() = 0;
    virtual bool isMaskShapeInverse() = 0;
    virtual void removeMaskShape() = 0;
    virtual void setMaskTransform(QZJWAffine transform) = 0;
    virtual QZJWAffine maskTransform() = 0;
    // The media's own sound, or null.
    virtual QZJWAudio* mediaAudio() = 0;
};

class QZJWStickerTrack : public virtual QZJWRenderTrack {
public:
    // The sticker package's resource; an empty one without a package.
    virtual QZJWResource resource() = 0;
};

// The numbers are the text layout's own.
enum QZJWTextStrokeStyle : int32_t {
    QZJWTextStrokeOverFill = 0,
    QZJWTextFillOverStroke = 1,
};

enum QZJWTextDirectionType : int32_t {
    QZJWTextDirectionHorizontal = 0,
    QZJWTextDirectionVertical = 1,
};

enum QZJWTextAlignmentType : int32_t {
    QZJWTextAlignmentLeft = 0,
    QZJWTextAlignmentRight = 1,
    QZJWTextAlignmentCenter = 2,
};

// A snapshot of a text track's text.
struct QZJWTextData {
    std::string content;
    QZJWColor fillColor;
    QZJWColor strokeColor;
    float strokeWidth = 0.0f;
    float fontSize = 0.0f;
    std::string fontFile;
    int tracking = 0;
    QZJWTextStrokeStyle strokeStyle = QZJWTextFillOverStroke;
    QZJWTextDirectionType direction = QZJWTextDirectionHorizontal;
    QZJWTextAlignmentType alignment = QZJWTextAlignmentLeft;
};

class QZJWTextTrack : public virtual QZJWRenderTrack {
public:
    // Each setter does nothing for the value already stored; changes are
    // laid out at the next frame.
    virtual void setContent(const std::string& text) = 0;
    // Colours are kept as 8 bits a channel.
    virtual void setFillColor(const QZJWColor& color) = 0;
    virtual void setStrokeColor(const QZJWColor& color) = 0;
    virtual void setStrokeWidth(float width) = 0;
    virtual void setFontSize(float size) = 0;
    // A font file; one that cannot be read draws with the default font.
    virtual void setFontFile(const std::string& path) = 0;
    // Thousandths of the font size between characters.
    virtual void setTracking(int tracking) = 0;
    virtual void setStrokeStyle(QZJWTextStrokeStyle style) = 0;
    virtual void setTextDirection(QZJWTextDirectionType direction) = 0;
    virtual void setAlignment(QZJWTextAlignmentType alignment) = 0;
    virtual std::string content() = 0;
    virtual QZJWColor fillColor() = 0;
    virtual QZJWColor strokeColor() = 0;
    virtual float strokeWidth() = 0;
    virtual float fontSize() = 0;
    virtual std::string fontFile() = 0;
    virtual int tracking() = 0;
    virtual QZJWTextStrokeStyle strokeStyle() = 0;
    virtual QZJWTextDirectionType textDirection() = 0;
    virtual QZJWTextAlignmentType alignment() = 0;
    // The style's colours and stroke replace the track's. -201 for an
    // invalid resource, -202 for one that is no text style.
    virtual bool setTextStyle(const QZJWResource& resource, QZJW_ERROR_CODE* error) = 0;
    // White fill and stroke, no stroke width, fill over stroke, no style.
    virtual void resetTextStyle() = 0;
    // An empty resource without a style.
    virtual QZJWResource styleResource() = 0;
    // -201 for an invalid resource, -202 for one that is no text bubble.
    virtual bool setBubble(const QZJWResource& resource, QZJW_ERROR_CODE* error) = 0;
    virtual void removeBubble() = 0;
    // An empty resource without a bubble.
    virtual QZJWResource bubbleResource() = 0;
    // Index as the effect lists take it; -201 when no animation is made,
    // -202 for a resource that is no text animation.
    virtual QZJWTextAnimationEffect* addTextAnimation(const QZJWResource& resource, double duration, int index,
                                                      QZJW_ERROR_CODE* error) = 0;
    virtual QZJWTextAnimationEffect* addTextAnimationByCopy(QZJWTextAnimationEffect* source, int index,
                                                            QZJW_ERROR_CODE* error) = 0;
    virtual QZJWTextAnimationEffect* getTextAnimation(const std::string& id) = 0;
    virtual std::vector<QZJWTextAnimationEffect*> getTextAnimations() = 0;
    virtual uint64_t numTextAnimations() = 0;
    virtual bool removeTextAnimation(const std::string& id) = 0;
    virtual QZJWTextData getCurrentTextProperty() = 0;
};

} // namespace QZEdit

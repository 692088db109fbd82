#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/QZEffectListDelegates.h"
#include "host/QZKeyframeInfo.h"
#include "host/QZTrack.h"
#include "host/QZValue.h"
#include "postprocess/QZGeometry.h"

namespace QZEdit {
class QZJWRenderTrack;
} // namespace QZEdit

// The host's handle on every visual track (media, sticker and text): its
// placement, its keyframes and its effect lists. Geometry is in pixels of
// the track's composite, origin top left; the position places the centre of
// the content; rotation is in degrees. Once the track is gone, getters
// answer neutral values (identity transform, opacity 1) and setters do
// nothing.
class QZRenderTrack : public QZTrack,
                      public QZFilterDelegate,
                      public QZAnimationDelegate,
                      public QZVideoEffectDelegate,
                      public QZGenericEffectDelegate,
                      public QZTrackAnimationDelegate {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZRenderTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZRenderTrack> create();

    // Placement. The setters ignore a change of at most 0.001 in every
    // component; the engine keeps single precision.
    QZPoint position() const;
    void setPosition(const QZPoint& position);
    QZPoint scale() const;
    void setScale(const QZPoint& scale);
    double rotation() const;
    void setRotation(double degrees);
    // Composed of position, scale and rotation; a set keeps only those
    // three (a shear is lost).
    QZAffineTransform transform() const;
    void setTransform(const QZAffineTransform& transform);
    float opacity() const;
    void setOpacity(float opacity);
    bool verticalFlip() const;
    void setVerticalFlip(bool flip);
    bool horizontalFlip() const;
    void setHorizontalFlip(bool flip);
    // Centres the track unrotated, scaled uniformly to fit (or, with fill,
    // to cover) its composite less `margin` pixels on each side.
    void fitToEditContext(bool fill, int margin);
    // The content's size in pixels (a cropped media track: the crop's).
    QZSize getTrackSize() const;

    // Keyframes: milliseconds from the track's start; properties 0 opacity
    // and 3 rotation take a number, 1 position and 2 scale a QZPoint. A key
    // added where one is replaces it. Other types and values of the wrong
    // form answer false.
    bool addKeyframeData(unsigned int type, int64_t time, const QZValue& value, unsigned int options);
    // Eased by a custom curve (nullopt: an empty one).
    bool addKeyframeData(unsigned int type, int64_t time, const QZValue& value,
                         const std::optional<QZBezierPath>& path);
    // Only an existing key's value; false where no key is.
    bool setKeyframeData(unsigned int type, int64_t time, const QZValue& value);
    // nullopt without keys or for another type.
    std::optional<QZKeyframeRatio> keyframeInterpolateRatio(unsigned int type, int64_t time) const;
    // Rewrites the key at `keyframeTime` so that the value shown at
    // `currentTime` becomes `currentValue`, the other neighbour kept.
    bool setKeyframeData(unsigned int type, int64_t keyframeTime, int64_t currentTime,
                         const QZValue& currentValue);
    // The keys of one property by stored time; nullopt once the track is gone.
    std::optional<std::map<int64_t, QZKeyframeInfo>> keyframesWithType(unsigned int type) const;
    // Every property's keys grouped by time, in type order at each time.
    std::map<int64_t, std::vector<QZKeyframeInfo>> keyframes() const;
    void removeKeyframeData(unsigned int type, int64_t time);
    void clearKeyFrames(unsigned int type);

    // Effect lists. Text tracks take only track animations.
    std::shared_ptr<QZFilterEffect> addFilter(const std::string& path, int index) override;
    std::shared_ptr<QZFilterEffect> addFilterByCopy(const std::shared_ptr<QZFilterEffect>& effect,
                                                    int index) override;
    void removeFilter(const std::string& effectId) override;
    std::optional<std::vector<std::shared_ptr<QZFilterEffect>>> getFilters() const override;

    std::shared_ptr<QZAnimationEffect> addAnimation(const std::string& path, int index) override;
    std::shared_ptr<QZAnimationEffect> addAnimationByCopy(const std::shared_ptr<QZAnimationEffect>& effect,
                                                          int index) override;
    void removeAnimation(const std::string& effectId) override;
    std::optional<std::vector<std::shared_ptr<QZAnimationEffect>>> getAnimations() const override;

    std::shared_ptr<QZVideoEffect> addVideoEffect(const std::string& path, int index) override;
    std::shared_ptr<QZVideoEffect> addVideoEffectByCopy(const std::shared_ptr<QZVideoEffect>& effect,
                                                        int index) override;
    void removeVideoEffect(const std::string& effectId) override;
    std::optional<std::vector<std::shared_ptr<QZVideoEffect>>> getVideoEffects() const override;

    // A generic effect starts 3 seconds long.
    std::shared_ptr<QZGenericEffect> addGenericEffect(uint64_t type, int index) override;
    std::shared_ptr<QZGenericEffect> addGenericEffectByCopy(const std::shared_ptr<QZGenericEffect>& effect,
                                                            int index) override;
    void removeGenericEffect(const std::string& effectId) override;
    std::optional<std::vector<std::shared_ptr<QZGenericEffect>>> getGenericEffects() const override;
    std::optional<std::vector<std::shared_ptr<QZGenericEffect>>>
    getGenericEffectsForType(uint64_t type) const override;

    std::shared_ptr<QZTrackAnimationEffect> addTrackAnimation(const std::string& path, int index) override;
    void removeTrackAnimation(const std::string& effectId) override;
    std::optional<std::vector<std::shared_ptr<QZTrackAnimationEffect>>> getTrackAnimations() const override;

protected:
    friend class QZTrack;
    // The looked-up track as a visual track; null when gone or not visual.
    QZEdit::QZJWRenderTrack* getRenderTrack(const QZEditLink::Use& use) const;
    using QZTrack::QZTrack;
};

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/QZBezierPath.h"
#include "host/QZRenderTrack.h"
#include "postprocess/QZGeometry.h"

namespace QZEdit {
class QZJWAudio;
class QZJWMediaTrack;
} // namespace QZEdit

class QZComposite;
class QZShape;

// The host's handle on a track showing a media file, a picture or a
// sub-composite: its media, speed, freeze frame, crop, blend mode, mask,
// transition into the next track and the media's own sound. Once the track
// is gone getters answer 0, false or nullopt, except speed and
// speedCurveRatio (1) and isStaticImage (true).
class QZMediaTrack : public QZRenderTrack {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZMediaTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZMediaTrack> create();

    // The media's path; nullopt without valid media.
    std::optional<std::string> getFilePath() const;
    // The same path as getFilePath (the media's, not the transition's).
    std::optional<std::string> getTranistionResourcePath() const;
    // The media's own length in seconds.
    double resourceDuration() const;
    // Swaps the media for the file at `path`, keeping the track's duration
    // unless the new media is shorter. False, media kept, for a path that
    // is no readable medium.
    bool setResourcePath(const std::string& path);
    bool isStaticImage() const;
    // The sub-composite the track shows; null for other media.
    std::shared_ptr<QZComposite> composite() const;

    // One of the 29 blend modes, 0 normal to 28 luminosity.
    unsigned int blendMode() const;
    void setBlendMode(unsigned int mode);

    // A constant speed drops any speed curve; the duration becomes the
    // source span divided by the speed. Held to 1/16 to 16 with a log line
    // (the media's sound plays at it); 0, negative and non-finite values are
    // refused, and so is a curve whose average speed lies above 16 or below
    // 1/16.
    double speed() const;
    void setSpeed(double speed);
    // A speed curve (x progress through the track, y speed) with a ratio
    // that tempers speeds above 1; nullopt sets the constant speed 1.
    void setSpeedByCurve(const std::optional<QZBezierPath>& curve, double ratio);
    // nullopt without a speed curve.
    std::optional<QZBezierPath> speedCurvePath() const;
    double speedCurveRatio() const;
    bool hasSpeedCurve() const;

    // Track seconds; freezeTime is -1 for a live track without a freeze.
    void setFreezeTime(double seconds);
    bool hasFreeze() const;
    void cancelFreeze();
    double freezeTime() const;

    // A crop of the size's whole pixels (the fractions are dropped); the
    // transform places the media inside it.
    void cropMediaWithSize(const QZSize& size, const QZAffineTransform& transform);
    QZAffineTransform cropTransform() const;

    // The track keeps a copy of `shape`, whose current sub-path is closed
    // first (the caller's shape is closed too). Null removes the mask; the
    // inversion stays.
    void setMaskShape(const std::shared_ptr<QZShape>& shape);
    // A copy of the mask; null without one.
    std::shared_ptr<QZShape> getMaskShape() const;
    void setInverseMaskShape(bool inverse);
    bool isInverseMaskShape() const;

    // A transition package folder played from this track into the next
    // one of its group; false for a path that is no transition.
    bool setTransition(const std::string& path, double seconds);
    void setTransitionDuration(double seconds);
    double getTransitionDuration() const;
    void removeTransition();
    bool hasTransition() const;

    // The media's own sound; the values are 0 (false) without sound.
    bool hasAudio() const;
    void setAudioEnable(bool enable);
    bool audioEnabled() const;
    void setFadeInDuration(double seconds);
    double fadeInDuration() const;
    void setFadeOutDuration(double seconds);
    double fadeOutDuration() const;
    void setVolume(float volume);
    float volume() const;
    // Held to 1/16 to 16 with a log line; 0, negative and non-finite values
    // are refused.
    void setPitch(float pitch);
    float pitch() const;
    // Always false: media sound is never mixed apart.
    bool needParaphonia() const { return false; }

protected:
    friend class QZTrack;
    // The media's sound under the call's Use (the engine object must not
    // outlive it); null without sound.
    QZEdit::QZJWAudio* getAudio(const QZEditLink::Use& use) const;
    using QZRenderTrack::QZRenderTrack;

private:
    QZEdit::QZJWMediaTrack* getMediaTrack(const QZEditLink::Use& use) const;
};

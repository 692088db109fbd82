#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/QZTrack.h"

namespace QZEdit {
class QZJWAudioTrack;
} // namespace QZEdit

// The host's handle on a track playing sound: its volume, fades, speed and
// pitch, and the file it plays. Timing, enabling and looping are the base
// track's. Every value is 0 (the path nullopt) once the track is gone; unlike
// a media track's sound, even the speed.
class QZAudioTrack : public QZTrack {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZAudioTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZAudioTrack> create();

    // 1 plays the file unchanged.
    float volume() const;
    void setVolume(float volume);
    // Seconds.
    float fadeInDuration() const;
    void setFadeInDuration(float seconds);
    float fadeOutDuration() const;
    void setFadeOutDuration(float seconds);
    // Factors of the file's own, held to 1/16 to 16 with a log line; 0,
    // negative and non-finite values are refused.
    float speed() const;
    void setSpeed(float speed);
    float pitch() const;
    void setPitch(float pitch);
    // The audio file's length in seconds and its path.
    float resourceDuration() const;
    std::optional<std::string> filePath() const;

protected:
    friend class QZTrack;
    using QZTrack::QZTrack;

private:
    QZEdit::QZJWAudioTrack* getAudioTrack(const QZEditLink::Use& use) const;
};

// A media track's own sound: the audio track of the edit's audio manager
// that plays the media's sound track, owned here. The host sets its user
// flags; the media track sets timing, speed and the internal enable.
#pragma once

#include <memory>

#include "edit/audio/QZAudioTrackImpl.h"
#include "edit/tracks/QZJWAudio.h"

namespace QZEdit {

class QZMediaAudio : public QZJWAudio {
public:
    explicit QZMediaAudio(QZAudioTrackImpl* track) : mTrack(track) {}

    void setEnable(bool enable) override { mTrack->setEnable(enable); }
    void setFadeInDuration(double seconds) override { mTrack->setFadeInDuration(seconds); }
    void setFadeOutDuration(double seconds) override { mTrack->setFadeOutDuration(seconds); }
    void setVolume(float volume) override { mTrack->setVolume(volume); }
    void setPitch(float pitch) override { mTrack->setPitch(pitch); }
    bool enabled() override { return mTrack->enabled(); }
    double fadeInDuration() override { return mTrack->fadeInDuration(); }
    double fadeOutDuration() override { return mTrack->fadeOutDuration(); }
    float volume() override { return mTrack->volume(); }
    float pitch() override { return mTrack->pitch(); }

    QZAudioTrackImpl* audioTrack() const { return mTrack.get(); }

private:
    std::unique_ptr<QZAudioTrackImpl> mTrack;
};

} // namespace QZEdit

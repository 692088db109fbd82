#pragma once

#include "audio/AudioBuffer.h"
#include "platform/Mp4Writer.h"

namespace Orvane {
namespace Audio {
class AudioTrackManager;
}
namespace Core {

class Config;
class RenderManager;

// Feeds a template's (or an edit's) mixed sound into an MP4 writer frame by
// frame, so that any export loop can add the audio stream: after frame k it
// appends floor((k+1)·rate/fps) − floor(k·rate/fps) samples, which never
// drifts.
class TemplateAudioFeeder {
public:
    // Before the template loads: its music file becomes a Config audio track
    // (from 0, no out point, the music's loop and volume).
    static void addMusicTrack(Config& config);

    // After loading: makes the mixer and adds the template's tracks. True when
    // at least one track sounds; the MP4 then gets an audio stream.
    bool prepare(RenderManager& manager, Config& config);
    // Any other mixer that already holds its tracks (an edit's), mixed for
    // `seconds` at `fps`. True when it holds at least one track.
    bool prepare(Audio::AudioTrackManager& mixer, double fps, double seconds);
    // The writer's audio settings: enabled only after a successful prepare.
    Platform::Mp4AudioSettings audioSettings() const;
    // Seeks the mix to frame first and starts it.
    void start(long long firstFrame);
    // Appends the samples that belong to frame `frame`; false when the writer
    // refused them. Does nothing without tracks.
    bool appendFrameAudio(Platform::Mp4Writer& writer, long long frame);

private:
    Audio::AudioTrackManager* mMixer = nullptr;
    double mFps = 0;
    Audio::AudioBuffer<float> mBlock;
};

} // namespace Core
} // namespace Orvane

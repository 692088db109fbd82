/*
 * Cuts a mixer's sound into blocks that match video frames and hands them to an MP4 writer. Music
 * has to be added to the config before prepare, which passes the config's tracks to the mixer;
 * start then seeks, and appendFrameAudio follows for consecutive frames, because the mixer is not
 * sought again between pulls. The borrowed mMixer doubles as the switch: while it is null, the
 * later calls do nothing.
 */
#include "composition/tree/TemplateAudioFeeder.h"

#include <cmath>

#include "audio/AudioTrackManager.h"
#include "composition/tree/RenderManager.h"
#include "template/AudioTrackInfo.h"
#include "template/Config.h"

namespace Orvane {
namespace Core {

namespace {
constexpr int kMp4AudioBitRate = 64000;

// Rounds the running total, not each block, so errors can't add up. At 44100 Hz and 24 fps a frame
// is 1837.5 samples: the totals 0, 1837 and 3675 give blocks of 1837 and 1838.
int64_t samplesBefore(long long frame, double rate, double fps) {
    return static_cast<int64_t>(std::floor(static_cast<double>(frame) * rate / fps));
}
} // namespace

void TemplateAudioFeeder::addMusicTrack(Config& config) {
    if (config.musicFile().empty()) {
        return;
    }
    Public::AudioTrackInfo music{"", config.musicFile(), 0.0f, 0.0f, -1.0f, -1.0f,
                                 config.musicLoop(), config.musicVolume(), 0.0f, 0.0f};
    config.addAudioTrack(music);
}

bool TemplateAudioFeeder::prepare(RenderManager& manager, Config& config) {
    mMixer = nullptr;
    Audio::AudioTrackManager* mixer = manager.audioManager();
    if (mixer == nullptr) {
        return false;
    }
    manager.pushAudioTrackToAudioManager();
    std::vector<std::string> ids;
    manager.addAudiosOfVideo(ids);
    const double fps = config.frameRate();
    // The rate is tested first, so the length is never divided by zero.
    return fps > 0.0 && prepare(*mixer, fps, static_cast<double>(config.duration()) / fps);
}

bool TemplateAudioFeeder::prepare(Audio::AudioTrackManager& mixer, double fps, double seconds) {
    mMixer = nullptr;
    // Written as a negation so that a NaN rate is refused too.
    if (mixer.allTracks().empty() || !(fps > 0.0)) {
        return false;
    }
    mMixer = &mixer;
    mFps = fps;
    // An export pulls as fast as it encodes: decoding inside the pull never
    // leaves a silent gap when the machine is busy.
    mMixer->setReadAhead(false);
    mMixer->setTotalLength(static_cast<float>(seconds));
    return true;
}

Platform::Mp4AudioSettings TemplateAudioFeeder::audioSettings() const {
    Platform::Mp4AudioSettings settings;
    settings.enabled = mMixer != nullptr;
    if (mMixer != nullptr) {
        settings.sampleRate = static_cast<int>(mMixer->getSampleRate());
        settings.channels = mMixer->getChannelCount();
        settings.bitRate = kMp4AudioBitRate;
    }
    return settings;
}

void TemplateAudioFeeder::start(long long firstFrame) {
    if (mMixer == nullptr) {
        return;
    }
    const double rate = mMixer->getSampleRate();
    // Blocks differ by at most one sample, so the first frame's count plus one covers the largest.
    const int64_t largestBlock = samplesBefore(1, rate, mFps) + 1;
    mMixer->prepareToPlay(static_cast<int>(largestBlock), rate);
    mMixer->setPosition(static_cast<float>(static_cast<double>(firstFrame) / mFps));
    mMixer->start();
}

bool TemplateAudioFeeder::appendFrameAudio(Platform::Mp4Writer& writer, long long frame) {
    // Having no sound is not a failure, so an export loop can go on.
    if (mMixer == nullptr) {
        return true;
    }
    const double rate = mMixer->getSampleRate();
    const int n = static_cast<int>(samplesBefore(frame + 1, rate, mFps) - samplesBefore(frame, rate, mFps));
    if (n <= 0) {
        return true;
    }
    mBlock.setSize(2, n, false, false, true);
    Audio::AudioSourceChannelInfo info(&mBlock, 0, n);
    mMixer->getNextAudioBlock(info);
    const float* planar[2] = {mBlock.getReadPointer(0), mBlock.getReadPointer(1)};
    return writer.appendAudio(planar, n);
}

} // namespace Core
} // namespace Orvane

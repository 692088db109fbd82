#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/AudioFileRecorder.h"
#include "platform/AudioCaptureBackend.h"

namespace Orvane {
namespace Audio {

// Recorder settings; reading them from a recorder that has none gives these
// defaults.
struct QZAudioRecorderSetting {
    static constexpr uint32_t kFormatLinearPCM = 0x6C70636D; // 'lpcm'

    uint32_t formatID = kFormatLinearPCM;
    int sampleRate = 22050;
    int numberOfChannels = 2;
    int linearPCMBitDepth = 16;
    // 16-bit recordings are integer PCM whatever this says.
    bool linearPCMIsFloat = true;
    int encoderAudioQuality = 96;
};

// Records the microphone (the default capture device) into a WAV file at a
// path: start, pause, resume and stop. Every start makes a new recorder, so
// the file is recorded anew; resume continues the paused one. Failures are
// warnings in the host log, and recording without a recorder does nothing.
class QZAudioRecorder {
public:
    // Keeps the path and sets up a recorder for it.
    explicit QZAudioRecorder(const std::string& path);
    ~QZAudioRecorder();
    QZAudioRecorder(const QZAudioRecorder&) = delete;
    QZAudioRecorder& operator=(const QZAudioRecorder&) = delete;

    // Starts the audio system up and replaces the recorder by a new one on
    // the path with the settings held now.
    void setupRecorder();
    void startRecord();
    void pauseRecord();
    void resumeRecord();
    void stopRecord();

    // The settings, made the defaults (and kept) when none are set.
    QZAudioRecorderSetting setting();
    // Clears them with nullopt; a recorder then records in the defaults.
    void setSetting(const std::optional<QZAudioRecorderSetting>& setting);
    // Null when the last set-up could not make one.
    AudioFileRecorder* audioRecorder() const;
    std::string recordUrl() const;
    void setRecordUrl(const std::string& path);

private:
    mutable std::mutex mMutex;
    std::optional<QZAudioRecorderSetting> mSetting;
    std::string mRecordUrl;
    // Outlives the recorder, which opens its device on it.
    std::unique_ptr<Platform::AudioCaptureBackend> mBackend;
    std::unique_ptr<AudioFileRecorder> mAudioRecorder;
};

} // namespace Audio
} // namespace Orvane

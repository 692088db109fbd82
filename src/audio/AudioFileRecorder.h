#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/AudioCaptureBackend.h"

namespace Orvane {
namespace Audio {

// Records a capture device into a 16-bit integer PCM WAV file. Preparing
// creates the file and opens the device; record and pause switch the device;
// stop completes the file's header. A record after stop starts the file
// anew.
class AudioFileRecorder {
public:
    // The backend must have started up and must outlive the recorder.
    AudioFileRecorder(Platform::AudioCaptureBackend& backend, std::string path, int sampleRate, int channels);
    ~AudioFileRecorder();
    AudioFileRecorder(const AudioFileRecorder&) = delete;
    AudioFileRecorder& operator=(const AudioFileRecorder&) = delete;

    // False with the reason when the file or the device cannot be opened.
    bool prepareToRecord(std::string& error);
    bool record();
    void pause();
    void stop();
    bool isRecording() const;

private:
    static void captureCallback(void* context, const int16_t* interleaved, int frameCount);
    bool openFile(std::string& error);
    // Writes the header for the data written so far.
    bool writeHeader();
    void closeFile();

    Platform::AudioCaptureBackend& mBackend;
    const std::string mPath;
    const int mSampleRate;
    const int mChannels;
    bool mDeviceOpen = false;
    bool mRecording = false;

    // The capture thread writes under it; the device is stopped before the
    // file is completed or closed.
    mutable std::mutex mFileMutex;
    std::FILE* mFile = nullptr;
    uint32_t mDataBytes = 0;
};

} // namespace Audio
} // namespace Orvane

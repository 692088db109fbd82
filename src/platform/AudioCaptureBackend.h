#pragma once

#include <cstdint>
#include <string>

namespace Orvane {
namespace Platform {

// An audio input device that delivers interleaved signed 16-bit samples on
// its own thread. startup brings the audio system up (once per backend);
// open chooses the device format; start and stop switch delivery; close
// ends it. Every step answers a status, 0 for success; lastError describes
// the last failure.
class AudioCaptureBackend {
public:
    // Receives frameCount frames of interleaved samples (the channel count of
    // open) on the device's thread.
    using CaptureCallback = void (*)(void* context, const int16_t* interleaved, int frameCount);

    virtual ~AudioCaptureBackend() = default;

    virtual int startup() = 0;
    virtual int open(int sampleRate, int channels, CaptureCallback callback, void* context) = 0;
    // After stop returns no capture callback runs until the next start.
    virtual int start() = 0;
    virtual int stop() = 0;
    // Closes the device; no capture callback runs once it returns.
    virtual int close() = 0;
    virtual std::string lastError() const = 0;

protected:
    AudioCaptureBackend() = default;
};

} // namespace Platform
} // namespace Orvane

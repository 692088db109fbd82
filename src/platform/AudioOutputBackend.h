#pragma once

#include <cstdint>

namespace Orvane {
namespace Platform {

// An audio output device that asks for interleaved signed 16-bit samples on
// its own real-time thread. Set-up runs in this order: enableOutput,
// setFormat, setRenderCallback, initialize; then start and stop any number
// of times; uninitialize closes the device. Every step answers a status,
// 0 for success.
class AudioOutputBackend {
public:
    // Fills frameCount frames of interleaved samples (the channel count of
    // setFormat) and answers a status; runs on the device's thread, so it
    // must not block.
    using RenderCallback = int (*)(void* context, int16_t* interleaved, int frameCount);

    virtual ~AudioOutputBackend() = default;

    virtual int enableOutput() = 0;
    virtual int setFormat(int sampleRate, int channels) = 0;
    virtual int setRenderCallback(RenderCallback callback, void* context) = 0;
    virtual int initialize() = 0;
    // After stop returns no render callback runs until the next start.
    virtual int start() = 0;
    virtual int stop() = 0;
    // Closes the device; no render callback runs once it returns.
    virtual int uninitialize() = 0;

protected:
    AudioOutputBackend() = default;
};

} // namespace Platform
} // namespace Orvane

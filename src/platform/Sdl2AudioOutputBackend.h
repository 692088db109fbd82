#pragma once

#include <cstdint>
#include <string>

#include "platform/AudioOutputBackend.h"

namespace Orvane {
namespace Platform {

// The default playback device through SDL2: signed 16-bit samples in
// 1024-frame buffers, in exactly the format set (SDL converts for the
// hardware). SDL_AUDIODRIVER chooses the driver when the first backend of
// the process enables output.
class Sdl2AudioOutputBackend : public AudioOutputBackend {
public:
    Sdl2AudioOutputBackend() = default;
    ~Sdl2AudioOutputBackend() override;
    Sdl2AudioOutputBackend(const Sdl2AudioOutputBackend&) = delete;
    Sdl2AudioOutputBackend& operator=(const Sdl2AudioOutputBackend&) = delete;

    int enableOutput() override;
    int setFormat(int sampleRate, int channels) override;
    int setRenderCallback(RenderCallback callback, void* context) override;
    int initialize() override;
    int start() override;
    int stop() override;
    int uninitialize() override;

    // SDL's reason for the last failed step.
    const std::string& lastError() const { return mError; }

private:
    static void deviceCallback(void* context, uint8_t* stream, int length);

    bool mEnabled = false;
    int mSampleRate = 0;
    int mChannels = 0;
    RenderCallback mCallback = nullptr;
    void* mContext = nullptr;
    uint32_t mDevice = 0;
    std::string mError;
};

} // namespace Platform
} // namespace Orvane

#pragma once

#include <cstdint>
#include <string>

#include "platform/AudioCaptureBackend.h"

namespace Orvane {
namespace Platform {

// The default capture device through SDL2: signed 16-bit samples in
// 1024-frame buffers, in exactly the format opened (SDL converts from the
// hardware). SDL_AUDIODRIVER chooses the driver when the first SDL backend of
// the process starts up.
class Sdl2AudioCaptureBackend : public AudioCaptureBackend {
public:
    Sdl2AudioCaptureBackend() = default;
    ~Sdl2AudioCaptureBackend() override;
    Sdl2AudioCaptureBackend(const Sdl2AudioCaptureBackend&) = delete;
    Sdl2AudioCaptureBackend& operator=(const Sdl2AudioCaptureBackend&) = delete;

    int startup() override;
    int open(int sampleRate, int channels, CaptureCallback callback, void* context) override;
    int start() override;
    int stop() override;
    int close() override;
    std::string lastError() const override { return mError; }

private:
    static void deviceCallback(void* context, uint8_t* stream, int length);

    bool mStarted = false;
    int mChannels = 0;
    CaptureCallback mCallback = nullptr;
    void* mContext = nullptr;
    uint32_t mDevice = 0;
    std::string mError;
};

} // namespace Platform
} // namespace Orvane

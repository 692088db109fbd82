/*
 * Passes recorded sound from SDL's default capture device to a caller's function. startup() takes
 * a share of the audio subsystem, open() creates the paused device, and start() and stop() flip
 * its pause flag. Failures return -1 and leave the reason in mError.
 */
#include "platform/Sdl2AudioCaptureBackend.h"

#include "platform/Sdl2Audio.h"

namespace Orvane {
namespace Platform {

namespace {
constexpr int kFailed = -1;
}

Sdl2AudioCaptureBackend::~Sdl2AudioCaptureBackend() {
    // The device has to go before the subsystem share is given back, since release() may shut
    // SDL's audio down.
    close();
    if (mStarted) {
        Sdl2Audio::release();
    }
}

int Sdl2AudioCaptureBackend::startup() {
    if (mStarted) {
        return 0;
    }
    if (!Sdl2Audio::acquire(mError)) {
        return kFailed;
    }
    mStarted = true;
    return 0;
}

int Sdl2AudioCaptureBackend::open(int sampleRate, int channels, CaptureCallback callback, void* context) {
    if (!mStarted) {
        mError = "audio system not started";
        return kFailed;
    }
    // Closing the old device first keeps its callback from seeing the fields below change.
    close();
    mChannels = channels;
    mCallback = callback;
    mContext = context;
    mDevice = Sdl2Audio::openDevice(true, sampleRate, channels, &deviceCallback, this, mError);
    return mDevice != 0 ? 0 : kFailed;
}

int Sdl2AudioCaptureBackend::start() {
    if (mDevice == 0) {
        mError = "device not open";
        return kFailed;
    }
    Sdl2Audio::pauseDevice(mDevice, false);
    return 0;
}

int Sdl2AudioCaptureBackend::stop() {
    if (mDevice == 0) {
        mError = "device not open";
        return kFailed;
    }
    Sdl2Audio::pauseDevice(mDevice, true);
    return 0;
}

int Sdl2AudioCaptureBackend::close() {
    if (mDevice != 0) {
        Sdl2Audio::closeDevice(mDevice);
        mDevice = 0;
    }
    return 0;
}

void Sdl2AudioCaptureBackend::deviceCallback(void* context, uint8_t* stream, int length) {
    auto* self = static_cast<Sdl2AudioCaptureBackend*>(context);
    // Two bytes a sample: stereo has 4-byte frames, so 4096 bytes are passed on as 1024 frames.
    const int frameBytes = 2 * self->mChannels;
    if (self->mCallback != nullptr && frameBytes > 0) {
        self->mCallback(self->mContext, reinterpret_cast<const int16_t*>(stream), length / frameBytes);
    }
}

} // namespace Platform
} // namespace Orvane

/*
 * Plays sound by letting SDL's audio thread pull samples from a caller's render function.
 * enableOutput() and setFormat() must succeed before initialize() opens the device, which stays
 * paused until start(). Format and callback are fixed while the device is open, because
 * deviceCallback() reads them without a lock.
 */
#include "platform/Sdl2AudioOutputBackend.h"

#include <cstring>

#include "platform/Sdl2Audio.h"

namespace Orvane {
namespace Platform {

namespace {
constexpr int kOutputFailed = -1;
}

Sdl2AudioOutputBackend::~Sdl2AudioOutputBackend() {
    // Closes the device while this object still holds its share of the subsystem; release() may
    // end that subsystem.
    uninitialize();
    if (mEnabled) {
        Sdl2Audio::release();
    }
}

int Sdl2AudioOutputBackend::enableOutput() {
    if (mEnabled) {
        return 0;
    }
    if (!Sdl2Audio::acquire(mError)) {
        return kOutputFailed;
    }
    mEnabled = true;
    return 0;
}

int Sdl2AudioOutputBackend::setFormat(int sampleRate, int channels) {
    // An open device is refused here too, with the same error text as a bad rate or channel count.
    if (sampleRate <= 0 || !Sdl2Audio::channelCountSupported(channels) || mDevice != 0) {
        mError = "unsupported output format";
        return kOutputFailed;
    }
    mSampleRate = sampleRate;
    mChannels = channels;
    return 0;
}

int Sdl2AudioOutputBackend::setRenderCallback(RenderCallback callback, void* context) {
    if (mDevice != 0) {
        mError = "the device is open";
        return kOutputFailed;
    }
    mCallback = callback;
    mContext = context;
    return 0;
}

int Sdl2AudioOutputBackend::initialize() {
    if (!mEnabled || mChannels == 0) {
        mError = "output not enabled or no format";
        return kOutputFailed;
    }
    // Repeating the call keeps the open device and its paused or running state.
    if (mDevice != 0) {
        return 0;
    }
    mDevice = Sdl2Audio::openDevice(false, mSampleRate, mChannels, &deviceCallback, this, mError);
    return mDevice != 0 ? 0 : kOutputFailed;
}

int Sdl2AudioOutputBackend::start() {
    if (mDevice == 0) {
        mError = "device not open";
        return kOutputFailed;
    }
    Sdl2Audio::pauseDevice(mDevice, false);
    return 0;
}

int Sdl2AudioOutputBackend::stop() {
    if (mDevice == 0) {
        mError = "device not open";
        return kOutputFailed;
    }
    Sdl2Audio::pauseDevice(mDevice, true);
    return 0;
}

int Sdl2AudioOutputBackend::uninitialize() {
    if (mDevice != 0) {
        Sdl2Audio::closeDevice(mDevice);
        mDevice = 0;
    }
    return 0;
}

void Sdl2AudioOutputBackend::deviceCallback(void* context, uint8_t* stream, int length) {
    auto* self = static_cast<Sdl2AudioOutputBackend*>(context);
    const int frameBytes = 2 * self->mChannels;
    if (self->mCallback == nullptr || frameBytes <= 0) {
        // Zero is silence in signed 16-bit samples; SDL does not clear the buffer beforehand, so
        // it would play whatever was left there.
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    // SDL gives no way to report a failed render: the samples written stand.
    self->mCallback(self->mContext, reinterpret_cast<int16_t*>(stream), length / frameBytes);
}

} // namespace Platform
} // namespace Orvane

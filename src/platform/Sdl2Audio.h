#pragma once

#include <cstdint>
#include <string>

namespace Orvane {
namespace Platform {

// What the SDL2 output and capture backends share: the process-wide audio
// subsystem, counted so that the last user shuts it down (a later user then
// sees a changed SDL_AUDIODRIVER), and opening a device in exactly the asked
// format.
class Sdl2Audio {
public:
    // The device callback, as SDL calls it.
    using DeviceCallback = void (*)(void* context, uint8_t* stream, int length);

    // Brings the audio subsystem up for one more user; false with SDL's
    // reason.
    static bool acquire(std::string& error);
    // One user less; the last one shuts the subsystem down.
    static void release();

    // Opens the default playback or capture device for signed 16-bit
    // samples in buffers of 1024 frames, allowing SDL no change of format
    // (it converts for the hardware instead). The device starts paused.
    // Answers its id, or 0 with SDL's reason.
    static uint32_t openDevice(bool capture, int sampleRate, int channels, DeviceCallback callback,
                               void* context, std::string& error);
    static void pauseDevice(uint32_t device, bool paused);
    static void closeDevice(uint32_t device);

    // The channel counts SDL takes.
    static bool channelCountSupported(int channels) { return channels >= 1 && channels <= 8; }
};

} // namespace Platform
} // namespace Orvane

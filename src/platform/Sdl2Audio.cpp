#include "platform/Sdl2Audio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dlfcn.h>

#include "foundation/Log.h"
#include "platform/Sdl2Library.h"

namespace Orvane {
namespace Platform {

namespace {

// SDL's subsystem counting is not safe across threads; ours is.
std::mutex gSubsystemMutex;
int gSubsystemUsers = 0;

void alsaError(const char* file, int line, const char* function, int code, const char* format, ...) {
    (void)file;
    (void)line;
    (void)function;
    (void)code;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format != nullptr ? format : "", arguments);
    va_end(arguments);
    Core::JWLogDebug("ALSA: %s", text);
}

// ALSA writes its own lines to standard error while SDL probes it (nine of
// them on a machine without a sound card), and SDL reports the failure as
// well. Its lines go to the engine's log at the debug level instead. ALSA
// is looked up, not linked: SDL loads it, when it uses it at all.
void routeAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept loaded: the handler lives as long as the process.
        void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) {
            return;
        }
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(alsaError);
        }
    });
}

} // namespace

bool Sdl2Audio::acquire(std::string& error) {
    std::lock_guard<std::mutex> lock(gSubsystemMutex);
    const Sdl2Library* sdl = Sdl2Library::get(error);
    if (sdl == nullptr) {
        return false;
    }
    routeAlsaErrors();
    if (gSubsystemUsers == 0 && sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = sdl->GetError();
        return false;
    }
    ++gSubsystemUsers;
    return true;
}

void Sdl2Audio::release() {
    std::lock_guard<std::mutex> lock(gSubsystemMutex);
    if (gSubsystemUsers > 0 && --gSubsystemUsers == 0) {
        // A user was counted: the library is loaded.
        std::string error;
        const Sdl2Library* sdl = Sdl2Library::get(error);
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        // Nothing else of SDL in use: let it free its hints and driver
        // state too.
        if (sdl->WasInit(SDL_INIT_EVERYTHING) == 0) {
            sdl->Quit();
        }
    }
}

uint32_t Sdl2Audio::openDevice(bool capture, int sampleRate, int channels, DeviceCallback callback,
                               void* context, std::string& error) {
    if (sampleRate <= 0 || !channelCountSupported(channels)) {
        error = "unsupported audio format";
        return 0;
    }
    const Sdl2Library* sdl = Sdl2Library::get(error);
    if (sdl == nullptr) {
        return 0;
    }
    SDL_AudioSpec wanted;
    std::memset(&wanted, 0, sizeof(wanted));
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = 1024;
    wanted.callback = callback;
    wanted.userdata = context;
    SDL_AudioSpec obtained;
    std::memset(&obtained, 0, sizeof(obtained));
    std::lock_guard<std::mutex> lock(gSubsystemMutex);
    const SDL_AudioDeviceID device = sdl->OpenAudioDevice(nullptr, capture ? 1 : 0, &wanted, &obtained, 0);
    if (device == 0) {
        error = sdl->GetError();
    }
    return device;
}

void Sdl2Audio::pauseDevice(uint32_t device, bool paused) {
    // SDL holds the device lock while it flips the flag, so once this
    // returns no callback is running and none starts while paused.
    std::string error;
    if (const Sdl2Library* sdl = Sdl2Library::get(error)) {
        sdl->PauseAudioDevice(device, paused ? 1 : 0);
    }
}

void Sdl2Audio::closeDevice(uint32_t device) {
    std::string error;
    if (const Sdl2Library* sdl = Sdl2Library::get(error)) {
        sdl->CloseAudioDevice(device);
    }
}

} // namespace Platform
} // namespace Orvane

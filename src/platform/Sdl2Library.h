#pragma once

#include <string>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace Orvane {
namespace Platform {

// The SDL2 functions the audio backends and the window presenter call.
#define ORVANE_SDL2_FUNCTIONS(X) \
    X(GetError)                  \
    X(SetHint)                   \
    X(InitSubSystem)             \
    X(QuitSubSystem)             \
    X(WasInit)                   \
    X(Quit)                      \
    X(OpenAudioDevice)           \
    X(PauseAudioDevice)          \
    X(CloseAudioDevice)          \
    X(RegisterEvents)            \
    X(PushEvent)                 \
    X(PollEvent)                 \
    X(WaitEventTimeout)          \
    X(GetCurrentVideoDriver)     \
    X(CreateWindow)              \
    X(DestroyWindow)             \
    X(SetWindowTitle)            \
    X(GetWindowTitle)            \
    X(GetWindowWMInfo)           \
    X(CreateRenderer)            \
    X(DestroyRenderer)           \
    X(GetRendererInfo)           \
    X(SetRenderDrawColor)        \
    X(RenderClear)               \
    X(RenderCopy)                \
    X(RenderPresent)             \
    X(CreateTexture)             \
    X(DestroyTexture)            \
    X(UpdateTexture)

// SDL2, loaded the first time a device or a window is asked for. Linked, it
// would bring its window-system and sound libraries into every process,
// renders and exports included, that never opens either. Members are SDL's
// functions without the SDL_ prefix: Sdl2Library::get()->OpenAudioDevice.
struct Sdl2Library {
#define ORVANE_SDL2_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    ORVANE_SDL2_FUNCTIONS(ORVANE_SDL2_MEMBER)
#undef ORVANE_SDL2_MEMBER

    // The loaded library, or null with why it could not be loaded in
    // `error`. Loaded once; it stays for the rest of the process.
    static const Sdl2Library* get(std::string& error);
};

} // namespace Platform
} // namespace Orvane

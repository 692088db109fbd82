/*
 * Loads SDL2 at run time and hands out a table of its functions. The first get() runs load(),
 * which fills the table from the list in the header; later calls reuse that result, whether it
 * succeeded or failed.
 */
#include "platform/Sdl2Library.h"

#include <dlfcn.h>

namespace Orvane {
namespace Platform {

namespace {

// SDL2's run-time name; every 2.x release keeps it.
constexpr char kLibraryName[] = "libSDL2-2.0.so.0";

struct Loaded {
    Sdl2Library functions;
    bool ok = false;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        loaded.error = std::string("SDL2 cannot be loaded: ") + (reason != nullptr ? reason : kLibraryName);
        return loaded;
    }
// For GetError this looks up "SDL_GetError" and casts it to the type SDL's header declares. The
// first missing name ends the load with ok still false.
#define ORVANE_SDL2_LOOKUP(name)                                                                       \
    loaded.functions.name = reinterpret_cast<decltype(&::SDL_##name)>(::dlsym(library, "SDL_" #name)); \
    if (loaded.functions.name == nullptr) {                                                            \
        loaded.error = "SDL2 has no SDL_" #name;                                                       \
        return loaded;                                                                                 \
    }
    ORVANE_SDL2_FUNCTIONS(ORVANE_SDL2_LOOKUP)
#undef ORVANE_SDL2_LOOKUP
    loaded.ok = true;
    return loaded;
}

} // namespace

const Sdl2Library* Sdl2Library::get(std::string& error) {
    // A function-local static is initialised once even when several threads arrive together.
    static const Loaded loaded = load();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

} // namespace Platform
} // namespace Orvane

/*
 * Shows RGBA frames in an SDL window and turns SDL's events into window events. present() copies a
 * frame into a pending slot under mMutex and posts a wake event; pump() drains the event queue,
 * takes the pending frame and draws it through showNewest(). Drawing and event handling stay in
 * pump(), so present() can run on another thread. create() is the way in: it loads SDL, which the
 * other methods rely on.
 */
#include "platform/Sdl2WindowPresenter.h"

#include <cstring>
#include <utility>

#include "platform/Sdl2Library.h"

namespace Orvane {
namespace Platform {

namespace {

// SDL's functions; create() has loaded them before any window exists.
const Sdl2Library& sdl2() {
    // Dereferenced without a check, so this holds only after a successful Sdl2Library::get().
    std::string error;
    return *Sdl2Library::get(error);
}

// The user event that wakes a waiting pump when a frame arrives.
Uint32 wakeEventType() {
    // Registered once and kept, so the sender and pump() compare the same number.
    static const Uint32 type = sdl2().RegisterEvents(1);
    return type;
}

// Goes by the key's meaning in the current keyboard layout, not its position; unlisted keys become
// Other.
WindowKey keyOf(SDL_Keycode key) {
    switch (key) {
    case SDLK_SPACE: return WindowKey::Space;
    case SDLK_LEFT: return WindowKey::Left;
    case SDLK_RIGHT: return WindowKey::Right;
    case SDLK_COMMA: return WindowKey::Comma;
    case SDLK_PERIOD: return WindowKey::Period;
    case SDLK_HOME: return WindowKey::Home;
    case SDLK_END: return WindowKey::End;
    case SDLK_q: return WindowKey::Q;
    case SDLK_ESCAPE: return WindowKey::Escape;
    default: return WindowKey::Other;
    }
}

} // namespace

// Owns the SDL objects. Members are filled in as create() proceeds, so the destructor can clean up
// a half-built window too.
struct Sdl2WindowPresenter::Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    // Shown frames, top row first.
    std::vector<uint8_t> shown;
    bool videoStarted = false;

    // Reverse order of creation: the texture belongs to the renderer, the renderer to the window,
    // and the window needs the video subsystem.
    ~Window() {
        if (texture != nullptr) {
            sdl2().DestroyTexture(texture);
        }
        if (renderer != nullptr) {
            sdl2().DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            sdl2().DestroyWindow(window);
        }
        if (videoStarted) {
            sdl2().QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
};

Sdl2WindowPresenter::Sdl2WindowPresenter() : mWindow(std::make_unique<Window>()) {}

Sdl2WindowPresenter::~Sdl2WindowPresenter() = default;

std::shared_ptr<Sdl2WindowPresenter> Sdl2WindowPresenter::create(const std::string& title, int width, int height,
                                                                 std::string* error) {
    // Returns an empty pointer; the reason is dropped when the caller passed no error string.
    auto fail = [error](const std::string& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return std::shared_ptr<Sdl2WindowPresenter>();
    };
    if (width <= 0 || height <= 0) {
        return fail("empty window size");
    }
    std::string unloaded;
    if (Sdl2Library::get(unloaded) == nullptr) {
        return fail("no display: " + unloaded);
    }
    // The window's GLES context comes through EGL, as the edit's does.
    sdl2().SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // Hints are read when the video driver and renderer are created, so they must be set before
    // those calls.
    sdl2().SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    // The preview shows every pixel as drawn: no filtering when scaled.
    sdl2().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Made before SDL's video starts, so that each failed return below destroys it and undoes the
    // steps already taken.
    std::shared_ptr<Sdl2WindowPresenter> presenter(new Sdl2WindowPresenter());
    Window& w = *presenter->mWindow;
    if (sdl2().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fail(std::string("no display: ") + sdl2().GetError());
    }
    // Set only after success: SDL counts subsystem users, and a quit without a matching init would
    // take away someone else's.
    w.videoStarted = true;
    // SDL falls back to drivers that show nothing (offscreen, dummy): a
    // preview needs a window system.
    const char* driver = sdl2().GetCurrentVideoDriver();
    const std::string driverName = driver != nullptr ? driver : "";
    if (driverName != "x11" && driverName != "wayland") {
        return fail("no display (only the video driver \"" + driverName + "\")");
    }
    w.window = sdl2().CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (w.window == nullptr) {
        return fail(std::string("no window: ") + sdl2().GetError());
    }
    w.renderer = sdl2().CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED);
    if (w.renderer == nullptr) {
        return fail(std::string("no GLES renderer for the window: ") + sdl2().GetError());
    }
    // Paints the window black until the first frame arrives.
    sdl2().SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    sdl2().RenderClear(w.renderer);
    sdl2().RenderPresent(w.renderer);
    // Registers the event type now, before a caller has a presenter to send frames to.
    wakeEventType();
    return presenter;
}

void Sdl2WindowPresenter::present(const uint8_t* rgba, int width, int height) {
    if (rgba == nullptr || width <= 0 || height <= 0) {
        return;
    }
    {
        // The pixels are copied, so the caller may reuse its buffer on return. A 640 x 480 frame
        // takes 640 * 480 * 4 = 1228800 bytes.
        std::lock_guard<std::mutex> lock(mMutex);
        // The newest frame replaces one the window has not shown yet.
        mPending.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        mPendingWidth = width;
        mPendingHeight = height;
        mHasPending = true;
    }
    // Posts a wake only if none is outstanding, so a burst of frames puts one event in the queue
    // rather than one per frame.
    if (!mWakePosted.exchange(true)) {
        SDL_Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = wakeEventType();
        if (sdl2().PushEvent(&event) <= 0) {
            // The push failed or was filtered out; clearing the flag lets the next frame try
            // again.
            mWakePosted = false;
        }
    }
}

void Sdl2WindowPresenter::pump(std::vector<WindowEvent>& events, std::chrono::milliseconds wait) {
    SDL_Event event;
    // Waits for the first event only; the loop then takes what is queued without waiting. A wait
    // of zero or less just polls.
    bool have = wait.count() > 0 ? sdl2().WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0
                                 : sdl2().PollEvent(&event) != 0;
    bool redraw = false;
    while (have) {
        if (event.type == wakeEventType()) {
            // Cleared before the pending frame is taken below. A frame stored after that take then
            // posts a new wake, so it cannot be left behind unnoticed.
            mWakePosted = false;
        } else if (event.type == SDL_QUIT) {
            events.push_back(WindowEvent{WindowEvent::Kind::Close, WindowKey::Other});
        } else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                events.push_back(WindowEvent{WindowEvent::Kind::Close, WindowKey::Other});
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // Several expose or resize events in one pump lead to a single redraw.
                redraw = true;
            }
        } else if (event.type == SDL_KEYDOWN) {
            events.push_back(WindowEvent{WindowEvent::Kind::KeyDown, keyOf(event.key.keysym.sym)});
        }
        have = sdl2().PollEvent(&event) != 0;
    }
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mHasPending) {
            // Swapping avoids a second pixel copy under the lock and leaves the old buffer in
            // mPending for reuse.
            mWindow->shown.swap(mPending);
            mHasPending = false;
            fresh = true;
            // A texture has a fixed size, so a change drops it and showNewest() makes another.
            // Going from 640 x 480 to 480 x 640 counts as a change, though the byte count is
            // equal.
            if (mWindow->textureWidth != mPendingWidth || mWindow->textureHeight != mPendingHeight) {
                if (mWindow->texture != nullptr) {
                    sdl2().DestroyTexture(mWindow->texture);
                    mWindow->texture = nullptr;
                }
                mWindow->textureWidth = mPendingWidth;
                mWindow->textureHeight = mPendingHeight;
            }
        }
    }
    if (fresh || redraw) {
        showNewest();
        // Redraws of an old frame are not counted.
        if (fresh) {
            mShown.fetch_add(1);
        }
    }
}

void Sdl2WindowPresenter::showNewest() {
    Window& w = *mWindow;
    // An expose can come before the first frame; there is no picture or texture size yet.
    if (w.shown.empty()) {
        return;
    }
    if (w.texture == nullptr) {
        // RGBA32 is the bytes R, G, B, A in memory, whatever the byte order.
        w.texture = sdl2().CreateTexture(w.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w.textureWidth,
                                      w.textureHeight);
        if (w.texture == nullptr) {
            return;
        }
    }
    // The last argument is the row length in bytes: 640 pixels give 2560, with no padding between
    // rows.
    sdl2().UpdateTexture(w.texture, nullptr, w.shown.data(), w.textureWidth * 4);
    sdl2().RenderClear(w.renderer);
    // Null rectangles stretch the whole picture over the whole window, so its proportions follow
    // the window's.
    sdl2().RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    sdl2().RenderPresent(w.renderer);
}

void Sdl2WindowPresenter::setTitle(const std::string& title) {
    sdl2().SetWindowTitle(mWindow->window, title.c_str());
}

std::string Sdl2WindowPresenter::title() const {
    const char* title = sdl2().GetWindowTitle(mWindow->window);
    return title != nullptr ? title : std::string();
}

std::string Sdl2WindowPresenter::rendererName() const {
    SDL_RendererInfo info;
    if (sdl2().GetRendererInfo(mWindow->renderer, &info) != 0 || info.name == nullptr) {
        return std::string();
    }
    return info.name;
}

uint64_t Sdl2WindowPresenter::nativeWindowId() const {
    SDL_SysWMinfo info;
    // SDL checks this version to know the layout of the struct, so it must be filled in before the
    // call.
    SDL_VERSION(&info.version);
    if (sdl2().GetWindowWMInfo(mWindow->window, &info) != SDL_TRUE) {
        return 0;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    // The union member is valid only for this subsystem; under Wayland the result is 0.
    if (info.subsystem == SDL_SYSWM_X11) {
        return static_cast<uint64_t>(info.info.x11.window);
    }
#endif
    return 0;
}

} // namespace Platform
} // namespace Orvane

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ViewPresenter.h"

namespace Orvane {
namespace Platform {

// Keys and window events a preview window reports to its host.
enum class WindowKey { Other, Space, Left, Right, Comma, Period, Home, End, Q, Escape };

struct WindowEvent {
    enum class Kind { KeyDown, Close };
    Kind kind = Kind::KeyDown;
    WindowKey key = WindowKey::Other;
};

// Shows a view's frames in an SDL2 window. The window draws with a GLES
// context of its own, made through EGL on the window system's display; the
// edit draws on another EGL display and the two share nothing, so each
// present hands over one read-back and the window shows the newest frame
// it has when the host pumps it (frames in between are skipped, never
// queued).
//
// Made, pumped, retitled and destroyed on the host's thread (the thread
// that owns the window); present() may come from any thread. A view holds
// its presenter: take the presenter off the view (or stop the edit) before
// letting the window go, so that the last reference dies on the host's
// thread.
class Sdl2WindowPresenter : public ViewPresenter {
public:
    // A window of that client size; null when there is no display or the
    // window cannot be made, with the reason in *error.
    static std::shared_ptr<Sdl2WindowPresenter> create(const std::string& title, int width, int height,
                                                       std::string* error = nullptr);
    ~Sdl2WindowPresenter() override;

    Sdl2WindowPresenter(const Sdl2WindowPresenter&) = delete;
    Sdl2WindowPresenter& operator=(const Sdl2WindowPresenter&) = delete;

    bool wantsPixels() const override { return true; }
    void present(const uint8_t* rgba, int width, int height) override;

    // Handles the window's events (waiting up to `wait` for one, or for a
    // new frame), shows the newest frame when it is new, and appends key
    // presses and a close request to `events`.
    void pump(std::vector<WindowEvent>& events, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    void setTitle(const std::string& title);
    std::string title() const;
    // The window system's id of the window (X11 window), 0 when unknown.
    uint64_t nativeWindowId() const;
    // The renderer drawing the window ("opengles2" when the window has its
    // own GLES context).
    std::string rendererName() const;
    // Frames shown so far.
    uint64_t shownCount() const { return mShown.load(); }

private:
    struct Window;
    Sdl2WindowPresenter();
    void showNewest();

    std::unique_ptr<Window> mWindow;
    std::mutex mMutex;
    // The newest frame handed over and not shown yet.
    std::vector<uint8_t> mPending;
    int mPendingWidth = 0;
    int mPendingHeight = 0;
    bool mHasPending = false;
    // A wake-up event is in the window's queue.
    std::atomic<bool> mWakePosted{false};
    std::atomic<uint64_t> mShown{0};
};

} // namespace Platform
} // namespace Orvane

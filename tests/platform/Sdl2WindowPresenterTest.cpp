// The preview window on a virtual X display: what it shows, its title and
// the keys it reports. Skipped where Xvfb is not installed.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/Sdl2WindowPresenter.h"
#include "support/ScopedEnv.h"
#include "support/XvfbDisplay.h"

using Orvane::Platform::Sdl2WindowPresenter;
using Orvane::Platform::WindowEvent;
using Orvane::Platform::WindowKey;
using Orvane::Test::XvfbDisplay;

namespace {

// The window's GLES driver keeps small blocks for the life of the process,
// allocated down stacks the leak checker cannot walk (so no suppression by
// library name reaches them): the window's work on this thread is left out
// of the leak check.
class WindowLeakScope {
public:
#if defined(__SANITIZE_ADDRESS__)
    WindowLeakScope() { __lsan_disable(); }
    ~WindowLeakScope() { __lsan_enable(); }
#endif
};

std::vector<uint8_t> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    return rgba;
}

// Screen pixels within 8 of the colour in every channel.
int countNear(const std::vector<uint8_t>& screen, uint8_t r, uint8_t g, uint8_t b) {
    int count = 0;
    for (size_t i = 0; i + 3 < screen.size(); i += 4) {
        if (std::abs(screen[i] - r) <= 8 && std::abs(screen[i + 1] - g) <= 8 && std::abs(screen[i + 2] - b) <= 8) {
            ++count;
        }
    }
    return count;
}

class Sdl2WindowPresenterTest : public testing::Test {
protected:
    void SetUp() override {
        if (!display.started()) {
            GTEST_SKIP() << display.reason();
        }
        std::string error;
        window = Sdl2WindowPresenter::create("preview", 64, 48, &error);
        ASSERT_NE(window, nullptr) << error;
    }
    void TearDown() override { window.reset(); }

    // Pumps until the window has shown `count` frames, gathering events.
    bool pumpUntilShown(uint64_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (window->shownCount() < count && std::chrono::steady_clock::now() < deadline) {
            window->pump(events, std::chrono::milliseconds(20));
        }
        return window->shownCount() >= count;
    }

    WindowLeakScope leakScope;
    XvfbDisplay display{160, 120};
    std::shared_ptr<Sdl2WindowPresenter> window;
    std::vector<WindowEvent> events;
};

} // namespace

TEST_F(Sdl2WindowPresenterTest, ShowsTheNewestFrameOnly) {
    EXPECT_EQ(window->rendererName(), "opengles2");
    const auto red = solid(64, 48, 255, 0, 0);
    window->present(red.data(), 64, 48);
    ASSERT_TRUE(pumpUntilShown(1));
    std::vector<uint8_t> screen = display.grab();
    ASSERT_FALSE(screen.empty());
    EXPECT_GE(countNear(screen, 255, 0, 0), 64 * 48 * 9 / 10);

    // Three frames arrive between two pumps: only the last is shown.
    const auto green = solid(64, 48, 0, 255, 0);
    const auto blue = solid(32, 24, 0, 0, 255);
    window->present(red.data(), 64, 48);
    window->present(green.data(), 64, 48);
    window->present(blue.data(), 32, 24);  // a smaller frame fills the window too
    ASSERT_TRUE(pumpUntilShown(2));
    window->pump(events, std::chrono::milliseconds(50));
    EXPECT_EQ(window->shownCount(), 2u);
    screen = display.grab();
    EXPECT_GE(countNear(screen, 0, 0, 255), 64 * 48 * 9 / 10);
    EXPECT_EQ(countNear(screen, 0, 255, 0), 0);
}

TEST_F(Sdl2WindowPresenterTest, TitleAndKeys) {
    window->setTitle("orvane-player: clip frame 3 of 40, paused");
    EXPECT_EQ(window->title(), "orvane-player: clip frame 3 of 40, paused");
    const uint64_t id = window->nativeWindowId();
    ASSERT_NE(id, 0u);
    window->pump(events, std::chrono::milliseconds(50));
    EXPECT_EQ(display.xdotool({"getwindowname", std::to_string(id)}).value_or(""),
              "orvane-player: clip frame 3 of 40, paused");

    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", std::to_string(id)}).has_value());
    ASSERT_TRUE(display.xdotool({"key", "space", "Left", "Right", "comma", "period", "Home", "End", "q", "Escape",
                                 "a"})
                    .has_value());
    const std::vector<WindowKey> expected = {WindowKey::Space,  WindowKey::Left, WindowKey::Right, WindowKey::Comma,
                                             WindowKey::Period, WindowKey::Home, WindowKey::End,   WindowKey::Q,
                                             WindowKey::Escape, WindowKey::Other};
    std::vector<WindowKey> keys;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (keys.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        events.clear();
        window->pump(events, std::chrono::milliseconds(20));
        for (const WindowEvent& event : events) {
            if (event.kind == WindowEvent::Kind::KeyDown) {
                keys.push_back(event.key);
            }
        }
    }
    EXPECT_EQ(keys, expected);
}

TEST(Sdl2WindowPresenter, NoDisplayGivesNullAndAReason) {
    const Orvane::Test::ScopedEnv display("DISPLAY", ":4095");
    std::string error;
    EXPECT_EQ(Sdl2WindowPresenter::create("none", 64, 64, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Sdl2WindowPresenter::create("empty", 0, 64, &error), nullptr);
}

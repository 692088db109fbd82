#pragma once

// Overlay templates over a small player, shared by the sticker and filter
// tests. The player is 64 x 36 on white, 100 frames at 25 fps unless a test
// asks for another size; each overlay template gets a folder of its own.

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/tree/RenderContext.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

namespace Orvane {
namespace Test {

const Rgba8 kOverlayWhite(255, 255, 255, 255);
const Rgba8 kOverlayRed(255, 0, 0, 255);

inline std::string playerTemplate(int width, int height) {
    return R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[)" + std::to_string(width) + "," +
           std::to_string(height) + R"(],"duration":100,"bg":"#FFFFFFFF","layers":[]}]})";
}

// A sticker template: one w x h solid of `color` (its asset replaceable)
// over `frames` frames, with the given "sticker" block.
inline std::string stickerTemplate(const std::string& sticker, int w = 10, int h = 8, int frames = 30,
                                   const std::string& color = "#FFFF0000") {
    const std::string size = "[" + std::to_string(w) + "," + std::to_string(h) + "]";
    return R"({"type":128,"fps":25,"main":"s","sticker":)" + sticker + R"(,"comps":[
      {"name":"s","size":)" + size + R"(,"duration":)" + std::to_string(frames) + R"(,"layers":[
        {"type":1,"uuid":"r","source":"fill","range":[0,)" + std::to_string(frames) + R"(],
         "transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[{"key":"fill","type":4,"name":")" + color + R"(","size":)" + size + R"(,"ui":{}}]})";
}

class OverlayFixture : public GLTestFixture {
protected:
    ~OverlayFixture() override {
        player.reset();
        overlays.clear();
    }

    Core::RenderContext* makePlayer(int width = 64, int height = 36) {
        player.reset();
        writeFileText(playerDir.file("config.json"), playerTemplate(width, height));
        playerConfig = std::make_unique<Core::Config>(playerDir.path());
        player = std::make_unique<Core::RenderContext>(playerConfig.get(), context(), false, 0u, -1);
        return player.get();
    }

    // A Config of an overlay template in a new folder (with an assets/).
    Core::Config* overlay(const std::string& json) {
        auto dir = std::make_unique<ScopedTempDir>("orvane-overlay");
        ::mkdir(dir->file("assets").c_str(), 0755);
        writeFileText(dir->file("config.json"), json);
        overlays.push_back(std::make_unique<Core::Config>(dir->path()));
        overlayDirs.push_back(std::move(dir));
        return overlays.back().get();
    }

    Image drawAndRead() {
        player->draw(Core::GLTexture());
        player->beginReadContent();
        std::vector<Rgba8> rows = readFrameBuffer(0, 0, player->width(false), player->height(false));
        player->endReadContent();
        return Image(player->width(false), player->height(false), rows);
    }

    // Draws a frame, then steps the player on (back to its start after the
    // last frame) under the draw lock: a host thread's calls read the time.
    void drawAndStep() {
        drawAndRead();
        player->drawLock().wait();
        if (!player->stepForward()) {
            player->setCurrentCompTime(Core::TimeUnit(0LL, player->frameRate()));
        }
        player->drawLock().signal();
    }

    ScopedTempDir playerDir{"orvane-overlay-player"};
    std::unique_ptr<Core::Config> playerConfig;
    std::unique_ptr<Core::RenderContext> player;
    std::vector<std::unique_ptr<ScopedTempDir>> overlayDirs;
    std::vector<std::unique_ptr<Core::Config>> overlays;
};

} // namespace Test
} // namespace Orvane

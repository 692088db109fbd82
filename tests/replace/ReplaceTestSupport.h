#pragma once

// A template with placeholders, its media and its player, shared by the
// replace tests. Main 200 x 100 on black; replaceable assets in order: a
// solid (0), "slotA" (1) and "slotB" (2, ui key "slotB_ui"); an image
// between them is not replaceable. Layer A shows slotA at (0, 0) to
// (100, 100), layer B slotB at (100, 0) to (200, 100). q.png is 200 x 100,
// red left of x = 50 and blue from there; g32.png is 32 x 32 green.

#include <memory>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "composition/tree/RenderContext.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"

namespace Orvane {
namespace Test {

inline std::string slotTemplate(const std::string& layerAExtra = std::string(),
                                const std::string& extraLayers = std::string()) {
    return R"({"type":1,"fps":25,"main":"main","comps":[
      {"name":"main","size":[200,100],"duration":25,"bg":"#FF000000","layers":[)" +
           extraLayers + R"(
        {"type":1,"uuid":"A","ui_key":"layerA_key","source":"slotA","range":[0,25],
         "transform":{"a":[50,50],"p":[50,50]})" +
           layerAExtra + R"(},
        {"type":1,"uuid":"B","source":"slotB","range":[0,25],"transform":{"a":[50,50],"p":[150,50]}}]}],
      "assets":[{"key":"solid","type":4,"name":"#FFFFFFFF","size":[10,10],"ui":{}},
                {"key":"slotA","type":1,"name":"grey.png","size":[100,100],"ui":{}},
                {"key":"still","type":1,"name":"grey.png","size":[100,100]},
                {"key":"slotB","type":1,"name":"grey.png","size":[100,100],"ui":{},"ui_key":"slotB_ui"}]})";
}

const Rgba8 kBlack(0, 0, 0, 255);
const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kBlue(0, 0, 255, 255);
const Rgba8 kGreen(0, 255, 0, 255);
const Rgba8 kGrey(128, 128, 128, 255);

class ReplaceFixture : public GLTestFixture {
protected:
    ReplaceFixture() {
        ::mkdir(dir.file("assets").c_str(), 0755);
        writeTestImage(dir.file("assets/grey.png"), TestImageFormat::PNG32, 100, 100,
                       [](int, int) { return kGrey; });
        q = dir.file("q.png");
        writeTestImage(q, TestImageFormat::PNG32, 200, 100, [](int x, int) { return x < 50 ? kRed : kBlue; });
        g32 = dir.file("g32.png");
        writeTestImage(g32, TestImageFormat::PNG32, 32, 32, [](int, int) { return kGreen; });
    }

    // Loads the template and applies `description` the way a player does.
    Core::RenderContext* load(const std::string& description, const std::string& templateJson = slotTemplate()) {
        writeFileText(dir.file("config.json"), templateJson);
        config = std::make_unique<Core::Config>(dir.path());
        if (!description.empty()) {
            config->setReplaceableConfig(description, false);
        }
        player = std::make_unique<Core::RenderContext>(config.get(), context(), false, 0u, -1);
        return player.get();
    }

    Image drawAndRead() {
        player->draw(Core::GLTexture());
        player->beginReadContent();
        std::vector<Rgba8> rows = readFrameBuffer(0, 0, 200, 100);
        player->endReadContent();
        return Image(200, 100, rows);
    }

    ~ReplaceFixture() override {
        player.reset();
        config.reset();
    }

    ScopedTempDir dir{"orvane-replace"};
    std::string q;
    std::string g32;
    std::unique_ptr<Core::Config> config;
    std::unique_ptr<Core::RenderContext> player;
};

} // namespace Test
} // namespace Orvane

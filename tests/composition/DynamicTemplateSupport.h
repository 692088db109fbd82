#pragma once

// Helpers of the dynamic-template tests: a template folder with user media
// written by the test, and the player built around the media.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "composition/DynamicTemplateJson.h"
#include "composition/tree/RenderContext.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"

namespace Orvane {
namespace Test {

const Rgba8 kDynRed(255, 0, 0, 255);
const Rgba8 kDynBlue(0, 0, 255, 255);
const Rgba8 kDynBlack(0, 0, 0, 255);

class DynamicFolder {
public:
    explicit DynamicFolder(const std::string& configJson) { writeFileText(dir.file("config.json"), configJson); }

    // A PNG of w x h in the folder (sub-folders made); its path.
    std::string image(const std::string& name, int width, int height, const TestPixelFunction& pixel) {
        const std::string path = dir.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeTestImage(path, TestImageFormat::PNG32, width, height, pixel);
        return path;
    }
    // w.png: 128 x 64, red left of x 64, blue right; t.png: 64 x 128, red
    // above y 64, blue below.
    std::string wide() {
        return image("w.png", 128, 64, [](int x, int) { return x < 64 ? kDynRed : kDynBlue; });
    }
    std::string tall() {
        return image("t.png", 64, 128, [](int, int y) { return y < 64 ? kDynRed : kDynBlue; });
    }

    // The Config with the user's files, as the player sets them.
    Core::Config* load(const std::vector<std::string>& media, bool adaptVideo = false) {
        config = std::make_unique<Core::Config>(dir.path());
        config->setReplaceableFilePaths(media, adaptVideo);
        return config.get();
    }
    std::string name(const std::string& plain) const { return config->prefix() + plain; }

    ScopedTempDir dir{"orvane-dyn"};
    std::unique_ptr<Core::Config> config;
};

} // namespace Test
} // namespace Orvane

#pragma once

// Helpers of the media-source tests: a render manager on an in-memory
// configuration (optionally with a source manager whose source times the test
// scripts), media files generated once per program, log capture and reading
// textures back.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "composition/sources/AVSource.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderManager.h"
#include "support/LogCapture.h"
#include "composition/sources/SourceManager.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "template/Config.h"
#include "template/RenderSettings.h"

namespace Orvane {
namespace Test {

using SourceTimes = std::map<std::string, std::vector<double>>;
using SourceTimeScript = std::function<void(long long frame, SourceTimes& times)>;

// A source manager whose source times per frame come from the test instead of
// the composition tree.
class ScriptedSourceManager : public Core::SourceManager {
public:
    ScriptedSourceManager(long long cacheSize, SourceTimeScript script)
        : Core::SourceManager(cacheSize), mScript(std::move(script)) {}

    std::atomic<int> requests{0};

protected:
    void requestSourceTimes(long long frame, SourceTimes& times) override {
        ++requests;
        if (mScript) {
            mScript(frame, times);
        }
    }

private:
    SourceTimeScript mScript;
};

// A render manager on an in-memory configuration, with a transparent texture
// of a known name and, when asked, a scripted source manager.
class TestRenderManager : public Core::RenderManager {
public:
    static constexpr unsigned kTransparentName = 4242;

    explicit TestRenderManager(Core::Config* config) : Core::RenderManager(config, false, 0u, -1) {
        mTransparentTexture.reset(kTransparentName);
    }

    ScriptedSourceManager* enableSourceManager(long long cacheSize, SourceTimeScript script) {
        auto* manager = new ScriptedSourceManager(cacheSize, std::move(script));
        mSourceManager.reset(manager);
        manager->loadFromManager(this);
        return manager;
    }
};

// Configuration, manager and layers of one test; layers go first.
struct SourceWorld {
    explicit SourceWorld(int width = 64, int height = 48, double fps = 30.0, unsigned long frames = 300,
                         bool loopAssets = false) {
        config = std::make_unique<Core::Config>(width, height, fps, frames, "main", Core::kTemplateTypeNormal);
        config->getSettings()->setLoopAsset(loopAssets);
        manager = std::make_unique<TestRenderManager>(config.get());
    }
    ~SourceWorld() {
        layers.clear();
        manager.reset();
        config.reset();
    }

    Core::RenderAVLayer* addLayer(Core::AVSource* source = nullptr) {
        layers.push_back(std::make_unique<Core::RenderAVLayer>(manager.get()));
        if (source != nullptr) {
            layers.back()->setAVSource(source);
        }
        return layers.back().get();
    }

    Core::AVSource* source(const std::string& key) { return manager->source(key); }

    std::unique_ptr<Core::Config> config;
    std::unique_ptr<TestRenderManager> manager;
    std::vector<std::unique_ptr<Core::RenderAVLayer>> layers;
};

// A folder for the whole program, removed at exit.
inline const ScopedTempDir& sourceMediaDir() {
    static ScopedTempDir dir("orvane-sources");
    return dir;
}

inline std::string sourceMediaPath(const std::string& name) {
    return sourceMediaDir().file(name);
}

// Writes a video once per program.
inline std::string cachedSourceVideo(const std::string& name, const TestVideoParams& params) {
    const std::string path = sourceMediaPath(name);
    if (readFileBytes(path).empty()) {
        EXPECT_TRUE(writeTestVideo(path, params)) << name;
    }
    return path;
}

// 60 frames at 30 fps (2 s), 64 x 48; frame k carries index k.
inline std::string twoSecondVideo() {
    TestVideoParams params;
    params.frames = 60;
    params.codec = "mpeg4";
    params.gopSize = 5;
    return cachedSourceVideo("index60.mp4", params);
}

inline std::string cachedSourceImage(const std::string& name, TestImageFormat format, int width, int height,
                                     const Rgba8& colour) {
    const std::string path = sourceMediaPath(name);
    if (readFileBytes(path).empty()) {
        EXPECT_TRUE(writeTestImage(path, format, width, height, [colour](int, int) { return colour; })) << name;
    }
    return path;
}

// A texture's pixels in storage order (first row uploaded first).
inline std::vector<Rgba8> readTexture(unsigned texture, int width, int height) {
    Core::GLFrameBufferManager frameBuffers;
    auto* destination = new Core::GLRenderDestination(width, height, static_cast<int>(texture), false, -1);
    frameBuffers.pushDestination(destination);
    std::vector<Rgba8> pixels = readFrameBuffer(0, 0, width, height);
    frameBuffers.popDestination(true);
    return pixels;
}

} // namespace Test
} // namespace Orvane

#pragma once

// A template played on llvmpipe whose layers' effects draw other layers of
// the composition; tests read one effect's own output.

#include <memory>
#include <string>

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderContext.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

namespace EffectTest {

class LayerSceneFixture : public Orvane::Test::GLTestFixture {
protected:
    LayerSceneFixture() : GLTestFixture(8, 8) {}

    void TearDown() override {
        mPlayer.reset();
        mConfig.reset();
        GLTestFixture::TearDown();
    }

    // Loads a composition of `width` x `height` at 25 fps with these layers
    // (JSON array text) and assets; false when it did not load.
    bool load(int width, int height, const std::string& layers, const std::string& assets) {
        const std::string json = R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[)" +
                                 std::to_string(width) + "," + std::to_string(height) +
                                 R"(],"duration":50,"bg":"#00000000","layers":)" + layers +
                                 R"(}],"assets":)" + assets + "}";
        mPlayer.reset();
        mConfig.reset();
        Orvane::Test::writeFileText(mDir.file("config.json"), json);
        mConfig = std::make_unique<Orvane::Core::Config>(mDir.path());
        mPlayer = std::make_unique<Orvane::Core::RenderContext>(mConfig.get(), context(), false, 0u, -1);
        return mPlayer->isTemplateLoaded();
    }

    // Draws the current frame and reads the output of effect `index` of the
    // layer `uuid`; empty when there is none.
    Orvane::Test::Image effectOutput(const std::string& uuid, int index = 0) {
        mPlayer->draw(Orvane::Core::GLTexture());
        expectNoGLError("scene");
        Orvane::Core::RenderLayer* layer = mPlayer->layer(uuid);
        Orvane::Core::RenderEffect* effect = layer != nullptr ? layer->getEffectByIndex(index) : nullptr;
        if (effect == nullptr || effect->getDestination() == nullptr) {
            return Orvane::Test::Image();
        }
        return readBack(effect->getDestination());
    }

    // A solid asset entry.
    static std::string solid(const std::string& key, const std::string& colour, int width, int height) {
        return R"({"key":")" + key + R"(","type":4,"name":")" + colour + R"(","size":[)" + std::to_string(width) +
               "," + std::to_string(height) + "]}";
    }

    // A layer entry at the composition's top-left corner.
    static std::string layer(const std::string& uuid, const std::string& source, const std::string& effects = "") {
        return R"({"type":1,"uuid":")" + uuid + R"(","source":")" + source +
               R"(","range":[0,50],"transform":{"a":[0,0],"p":[0,0]})" +
               (effects.empty() ? std::string() : R"(,"effects":)" + effects) + "}";
    }

    Orvane::Test::ScopedTempDir mDir{"orvane-scene"};
    std::unique_ptr<Orvane::Core::Config> mConfig;
    std::unique_ptr<Orvane::Core::RenderContext> mPlayer;
};

} // namespace EffectTest

#pragma once

// Layers that run one stylize effect made through the registry, the checks
// every such effect shares (upside-down input, a clone that outlives its
// original, no input) and data files in a template folder of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffectManager.h"
#include "effects/WarpEffectFixture.h"
#include "support/media/ScopedTempDir.h"

namespace EffectTest {

class StylizeEffectFixture : public WarpEffectFixture {
protected:
    using MakeEffect = std::function<Orvane::Core::RenderEffect*(Orvane::Core::RenderLayer*)>;

    // The registry's effect of `name` loaded from {"name", "data": data}
    // (data as JSON text), for the layer; null when the name is unknown.
    static Orvane::Core::RenderEffect* made(Orvane::Core::RenderLayer* l, const std::string& name,
                                            const std::string& data, Orvane::Core::Config* config = nullptr) {
        Orvane::Core::RenderEffect* effect = Orvane::Core::RenderEffectManager::createEffect(name, l);
        if (effect != nullptr) {
            effect->loadFromJson(parseJson(R"({"name": ")" + name + R"(", "data": )" + data + "}"), config);
        }
        return effect;
    }

    // Runs a new layer of the picture's size with the one effect.
    Orvane::Test::Image draw(const MakeEffect& make, int width, int height,
                             const std::vector<Orvane::Test::Rgba8>& topRowFirst, long long frame = 0) {
        Orvane::Core::RenderLayer* l = layer(width, height);
        l->addEffect(make(l));
        Orvane::Test::TestTexture input(width, height, topRowFirst);
        return run(l, input.glTexture(), frame);
    }

    // The picture drawn upside down, and through a clone drawn after its
    // original is deleted, matches the upright draw within `tolerance`; no
    // input draws a transparent output.
    void expectFlipCloneAndEmpty(const MakeEffect& make, int width, int height,
                                 const std::vector<Orvane::Test::Rgba8>& topRowFirst, int tolerance = 0) {
        const Orvane::Test::Image upright = draw(make, width, height, topRowFirst);

        Orvane::Core::RenderLayer* flippedLayer = layer(width, height);
        flippedLayer->addEffect(make(flippedLayer));
        Orvane::Test::TestTexture flipped(width, height, topRowFirst, true);
        EXPECT_LE(maxDifference(upright, run(flippedLayer, flipped.glTexture())), tolerance) << "upside down";

        Orvane::Core::RenderLayer* cloneLayer = layer(width, height);
        Orvane::Core::RenderEffect* original = make(cloneLayer);
        Orvane::Core::RenderEffect* clone =
            Orvane::Core::RenderEffectManager::cloneEffect(original, cloneLayer);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(typeid(*clone), typeid(*original));
        delete original;
        cloneLayer->addEffect(clone);
        Orvane::Test::TestTexture input(width, height, topRowFirst);
        EXPECT_LE(maxDifference(upright, run(cloneLayer, input.glTexture())), tolerance) << "clone";

        const Orvane::Test::Image none = run(cloneLayer, Orvane::Core::GLTexture());
        for (const Orvane::Test::Rgba8& p : none.glRows()) {
            ASSERT_EQ(p, Orvane::Test::Rgba8(0, 0, 0, 0)) << "no input";
        }
    }

    // Writes datas/<name> of the test's template folder.
    void writeData(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(mFolder.file("datas"));
        ASSERT_TRUE(Orvane::Test::writeFileText(mFolder.file("datas/" + name), text));
    }
    // A configuration of the template folder, made on first use.
    Orvane::Core::Config* templateConfig() {
        if (!mTemplateConfig) {
            mTemplateConfig = std::make_unique<Orvane::Core::Config>("{}", mFolder.path());
        }
        return mTemplateConfig.get();
    }

    void TearDown() override {
        WarpEffectFixture::TearDown();
        mTemplateConfig.reset();
    }

private:
    Orvane::Test::ScopedTempDir mFolder{"orvane-stylize"};
    std::unique_ptr<Orvane::Core::Config> mTemplateConfig;
};

// A picture of varied colours and alphas, straight alpha, top row first.
inline std::vector<Orvane::Test::Rgba8> testPicture(int width, int height) {
    return makePixels(width, height, [](int x, int y) {
        return Orvane::Test::Rgba8((x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256,
                                   (x * 13 + y * 3 + 40) % 256, 128 + (x * 7 + y * 19) % 128);
    });
}

} // namespace EffectTest

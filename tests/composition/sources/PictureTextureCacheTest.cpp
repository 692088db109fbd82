// The picture texture cache: past its budget the textures least recently
// drawn go first, never one a running layer draw has used, and a source whose
// texture went uploads its picture again when next updated.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/SourceTestSupport.h"
#include "composition/sources/AVSource.h"
#include "composition/sources/PictureTextureCache.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

using Core::AVSource;
using Core::PictureTextureCache;
using Core::TimeUnit;

class PictureTextureCacheTest : public GLTestFixture {
protected:
    PictureTextureCacheTest() : GLTestFixture(8, 8) {}
};

// Four 4 x 4 pictures, each of its own colour, counted as 40 bytes each in a
// cache of 100 (two fit).
TEST_F(PictureTextureCacheTest, LeastRecentlyDrawnGoFirstExceptThoseOfRunningDraws) {
    SourceWorld world;
    const std::vector<Rgba8> colours = {Rgba8(200, 0, 0, 255), Rgba8(0, 200, 0, 255), Rgba8(0, 0, 200, 255),
                                        Rgba8(200, 200, 0, 255)};
    std::vector<AVSource*> sources;
    std::vector<Core::RenderAVLayer*> layers;
    const TimeUnit t(0.0, 30.0);
    for (size_t i = 0; i < colours.size(); ++i) {
        const std::string name = "cache" + std::to_string(i) + ".png";
        const std::string path = cachedSourceImage(name, TestImageFormat::PNG32, 4, 4, colours[i]);
        sources.push_back(world.source(world.manager->createAVFileSource(path, name, "", 0.0)));
        ASSERT_NE(sources.back(), nullptr);
        layers.push_back(world.addLayer(sources.back()));
        sources.back()->update(layers.back(), t, true);
    }
    const unsigned transparent = world.manager->transparentTexture().id;
    auto held = [&](size_t i) { return sources[i]->glTexture().id != transparent; };
    for (size_t i = 0; i < sources.size(); ++i) {
        ASSERT_TRUE(held(i)) << i;
    }
    AVSource* a = sources[0];
    AVSource* b = sources[1];
    AVSource* c = sources[2];
    AVSource* d = sources[3];

    PictureTextureCache cache;
    cache.setBudget(100);
    cache.drawn(a, 40);
    cache.drawn(b, 40);
    cache.drawn(c, 40);
    EXPECT_FALSE(held(0)) << "a, drawn first, goes";
    EXPECT_TRUE(held(1) && held(2));
    EXPECT_EQ(cache.heldBytes(), 80);
    cache.drawn(b, 40);
    cache.drawn(d, 40);
    EXPECT_FALSE(held(2)) << "c, drawn before b was again, goes";
    EXPECT_TRUE(held(1) && held(3));

    // Back in the cache: a and c updated again upload their pictures anew.
    for (size_t i : {0u, 2u}) {
        sources[i]->update(layers[i], t, true);
        ASSERT_TRUE(held(i)) << i;
        const std::vector<Rgba8> pixels = readTexture(sources[i]->glTexture().id, 4, 4);
        EXPECT_EQ(pixels[5].r, colours[i].r) << i;
        EXPECT_EQ(pixels[5].g, colours[i].g) << i;
        EXPECT_EQ(pixels[5].b, colours[i].b) << i;
    }

    // Held now: b, d (80). A layer draw runs and draws a, then one inside it
    // draws b and c: nothing a running draw used goes, even past the budget.
    {
        const PictureTextureCache::Scope outer(&cache);
        cache.drawn(a, 40);
        EXPECT_FALSE(held(1)) << "b, least recently drawn, goes";
        {
            const PictureTextureCache::Scope inner(&cache);
            b->update(layers[1], t, true);
            cache.drawn(b, 40);
            EXPECT_FALSE(held(3)) << "d goes";
            cache.drawn(c, 40);
            EXPECT_TRUE(held(0) && held(1) && held(2)) << "all three in running draws";
            EXPECT_EQ(cache.heldBytes(), 120);
        }
        // The inner draw is over: its b and c may go, a may not.
        d->update(layers[3], t, true);
        cache.drawn(d, 40);
        EXPECT_TRUE(held(0));
        EXPECT_FALSE(held(1));
        EXPECT_FALSE(held(2));
        EXPECT_TRUE(held(3));
        EXPECT_EQ(cache.heldBytes(), 80);
    }
    EXPECT_EQ(cache.heldCount(), 2u);
}

} // namespace
} // namespace Test
} // namespace Orvane

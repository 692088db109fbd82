// The pictures of still sources: sources showing one file share one texture,
// each texture is an item of the job's frame keeper, and a source whose
// picture the keeper let go uploads it again when next updated.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/SourceTestSupport.h"
#include "composition/sources/AVSource.h"
#include "composition/sources/PictureTextureCache.h"
#include "foundation/FrameKeeper.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

using Core::AVSource;
using Core::FrameKeeper;
using Core::TimeUnit;

class PictureTextureCacheTest : public GLTestFixture {
protected:
    PictureTextureCacheTest() : GLTestFixture(8, 8) {}
};

bool showsColour(AVSource* source, const Rgba8& colour) {
    const std::vector<Rgba8> pixels = readTexture(source->glTexture().id, 4, 4);
    return pixels.size() > 5 && pixels[5].r == colour.r && pixels[5].g == colour.g && pixels[5].b == colour.b;
}

// Sources 0 and 1 show one file, source 2 another (4 x 4, 64 bytes each).
// The shared file is uploaded once, into one texture; past the keeper's
// budget a picture not used by a running draw goes from every source that
// shows it, and each draws it again (one upload for both) when updated.
TEST_F(PictureTextureCacheTest, SourcesOfOneFileShareATextureTheKeeperLetsGo) {
    SourceWorld world;
    const Rgba8 red(200, 0, 0, 255);
    const Rgba8 blue(0, 0, 200, 255);
    const std::string shared = cachedSourceImage("cache-shared.png", TestImageFormat::PNG32, 4, 4, red);
    const std::string other = cachedSourceImage("cache-other.png", TestImageFormat::PNG32, 4, 4, blue);
    std::vector<AVSource*> sources;
    std::vector<Core::RenderAVLayer*> layers;
    int index = 0;
    for (const std::string& path : {shared, shared, other}) {
        const std::string key = "still" + std::to_string(index++);
        sources.push_back(world.source(world.manager->createAVFileSource(path, key, "", 0.0)));
        ASSERT_NE(sources.back(), nullptr);
        layers.push_back(world.addLayer(sources.back()));
    }
    FrameKeeper* keeper = world.manager->frameKeeper();
    Core::PictureTextureCache* cache = world.manager->pictureTextures();
    const TimeUnit t(0.0, 30.0);
    const unsigned transparent = world.manager->transparentTexture().id;
    auto held = [&](size_t i) { return sources[i]->glTexture().id != transparent; };
    for (size_t i = 0; i < sources.size(); ++i) {
        sources[i]->update(layers[i], t, true);
        ASSERT_TRUE(held(i)) << i;
    }
    EXPECT_EQ(sources[0]->glTexture().id, sources[1]->glTexture().id);
    EXPECT_NE(sources[0]->glTexture().id, sources[2]->glTexture().id);
    EXPECT_EQ(cache->uploadCount(), 2u);
    EXPECT_EQ(keeper->heldBytes(), 2 * 64);

    // Room for one picture: the other file, drawn inside a running draw,
    // stays; the shared one goes from both its sources.
    {
        const FrameKeeper::Scope draw(keeper);
        sources[2]->update(layers[2], TimeUnit(1.0, 30.0), true);
        keeper->setBudget(64);
    }
    EXPECT_FALSE(held(0));
    EXPECT_FALSE(held(1));
    EXPECT_TRUE(held(2));
    EXPECT_TRUE(showsColour(sources[2], blue));

    // Drawn again: uploaded once more for both, then the other goes.
    keeper->setBudget(1 << 20);
    sources[0]->update(layers[0], TimeUnit(2.0, 30.0), true);
    sources[1]->update(layers[1], TimeUnit(2.0, 30.0), true);
    ASSERT_TRUE(held(0) && held(1));
    EXPECT_EQ(sources[0]->glTexture().id, sources[1]->glTexture().id);
    EXPECT_EQ(cache->uploadCount(), 3u);
    EXPECT_TRUE(showsColour(sources[0], red));
    EXPECT_TRUE(showsColour(sources[1], red));

    // A source that goes leaves the picture to the one still showing it.
    world.manager->removeSource("still0", true);
    EXPECT_TRUE(held(1));
    EXPECT_TRUE(showsColour(sources[1], red));
}

} // namespace
} // namespace Test
} // namespace Orvane

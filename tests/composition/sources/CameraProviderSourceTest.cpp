// A camera provider behind a custom-provider source: the source asks for a
// frame on each update and shows the last one that arrived.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "composition/SourceTestSupport.h"
#include "composition/sources/AVSource.h"
#include "media/CameraSourceProvider.h"
#include "platform/SyntheticCaptureBackend.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

class CameraProviderSourceTest : public GLTestFixture {
protected:
    CameraProviderSourceTest() : GLTestFixture(16, 16) {}
};

TEST_F(CameraProviderSourceTest, DrawsTheDeliveredFrame) {
    auto backend = std::make_unique<Platform::SyntheticCaptureBackend>();
    Platform::SyntheticCaptureBackend* device = backend.get();
    Core::CameraSourceProvider camera(std::move(backend), nullptr, 30, 0, false);
    camera.start();

    SourceWorld world;
    Core::AVSource* source = world.source(world.manager->createCustomVideoProviderSource(&camera, "camera", 30.0));
    ASSERT_NE(source, nullptr);
    Core::RenderAVLayer* layer = world.addLayer(source);
    device->deliverFrame();  // nobody asked: dropped
    source->update(layer, Core::TimeUnit(0LL, 30.0), true);  // asks for a frame
    const int counter = device->deliverFrame();
    ASSERT_EQ(counter, 1);
    source->update(layer, Core::TimeUnit(1LL, 30.0), true);  // uploads it, asks again
    const Core::GLTexture texture = source->glTexture();
    ASSERT_NE(texture.id, TestRenderManager::kTransparentName);
    EXPECT_TRUE(texture.flipped);

    const std::vector<Rgba8> pixels = readTexture(texture.id, 480, 640);
    const Rgba8 expectedLeft(0, static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter & 0xff), 255);
    EXPECT_EQ(pixels[0], expectedLeft);
    EXPECT_EQ(pixels[479], Rgba8(0, 0, 0, 255));  // front camera: no red
    EXPECT_EQ(pixels[640 * 480 - 1], Rgba8(0, 0, 0, 255));
    camera.stop();
}

} // namespace
} // namespace Test
} // namespace Orvane

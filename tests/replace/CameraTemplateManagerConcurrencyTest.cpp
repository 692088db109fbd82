// A host thread swaps camera templates and changes the chroma key while the
// test thread draws the player over the synthetic camera: run under
// ThreadSanitizer by the concurrency configuration.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/CameraSourceProvider.h"
#include "platform/SyntheticCaptureBackend.h"
#include "replace/CameraTemplateManager.h"
#include "replace/OverlayTestSupport.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// A host thread changes templates and chroma key settings on the manager while the test thread
// delivers camera frames and draws, giving a race detector real overlap to watch. The configs are
// built before the thread starts and their list is not changed afterwards; a stop flag and two
// counters, all atomic, are what the test itself shares between the threads. The 200 draws set the
// running time, after which the host is joined before the manager is examined. The player is
// destroyed before the camera it was given is stopped.
std::string cameraTemplate(const std::string& name, int filling) {
    return R"({"type":256,"fps":25,"main":")" + name + R"(","camera":{"camera_Key":"cam","filling":)" +
           std::to_string(filling) + R"(,"interval":3},"comps":[{"name":")" + name +
           R"(","size":[32,18],"duration":10,"layers":[
        {"type":1,"uuid":"cam","source":"cam","range":[0,10],"transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[{"key":"cam","type":4,"name":"#FF0000FF","size":[32,18]}]})";
}

class CameraTemplateManagerConcurrencyTest : public OverlayFixture {};

TEST_F(CameraTemplateManagerConcurrencyTest, HostThreadSwapsTemplatesWhileFramesAreDrawn) {
    makePlayer();
    auto backend = std::make_unique<Orvane::Platform::SyntheticCaptureBackend>();
    // Taken before the move below empties the pointer; it stays valid as long as `camera` owns the
    // backend.
    Orvane::Platform::SyntheticCaptureBackend* device = backend.get();
    CameraSourceProvider camera(std::move(backend), nullptr, 25, 0, true);
    camera.start();
    CameraTemplateManager* cameras = CameraTemplateManager::of(player.get());
    ASSERT_NE(cameras, nullptr);
    cameras->setProvider(&camera, true);
    std::vector<Config*> configs;
    for (int filling : {0, 2, 6}) {
        configs.push_back(overlay(cameraTemplate("t" + std::to_string(filling), filling)));
    }

    std::atomic<bool> drawing{true};
    std::atomic<int> changes{0};
    std::atomic<int> added{0};
    std::thread host([&]() {
        for (int i = 0; drawing.load(); ++i) {
            switch (i % 6) {
            case 0:
            case 2: cameras->setTemplate(configs[(i / 2) % configs.size()], [&] { added.fetch_add(1); }); break;
            case 1: cameras->enableChromaKey(); break;
            case 3: cameras->setSimilarity(static_cast<float>(i % 900)); break;
            case 4: cameras->disableChromaKey(); break;
            default: cameras->setTemplate(nullptr, nullptr); break;
            }
            changes.fetch_add(1);
            // A host paces its changes; a tight loop would only starve the draws.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    for (int frame = 0; frame < 200; ++frame) {
        device->deliverFrame();
        drawAndStep();
    }
    drawing.store(false);
    host.join();
    EXPECT_GT(changes.load(), 0);
    // Shows that draws really installed templates during the run, rather than replacing each
    // pending one unseen.
    EXPECT_GT(added.load(), 0);

    // Removal waits for a draw, hence the one before the check.
    cameras->setTemplate(nullptr, nullptr);
    drawAndRead();
    EXPECT_EQ(cameras->templateLayer(), nullptr);
    player.reset();
    camera.stop();
}

} // namespace

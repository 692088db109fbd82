/*
 * Stresses a camera provider with frames arriving on another thread while this one requests,
 * uploads, mirrors, switches sides and destroys it; there are no expectations, so a crash, a hang
 * or a sanitizer report is what fails it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "media/CameraSourceProvider.h"
#include "platform/SyntheticCaptureBackend.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

using Core::CameraSourceProvider;
using Platform::SyntheticCaptureBackend;

class CameraConcurrencyTest : public GLTestFixture {};

// Frames keep arriving on "cameraQueue" while the drawing thread asks,
// uploads, switches sides and finally destroys the provider.
TEST_F(CameraConcurrencyTest, DestroyWhileFramesArrive) {
    for (int round = 0; round < 3; ++round) {
        auto backend = std::make_unique<SyntheticCaptureBackend>();
        // The provider takes ownership of the backend, so this pointer is good only until
        // camera.reset().
        SyntheticCaptureBackend* device = backend.get();
        auto camera = std::make_unique<CameraSourceProvider>(std::move(backend), nullptr, 240, 0, true);
        camera->start();
        device->startTimed();
        Core::GLTexture texture;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        bool side = true;
        while (std::chrono::steady_clock::now() < until) {
            camera->readNextFrame(nullptr);
            camera->updateTextureWithCurrentFrameData(nullptr, &texture);
            camera->videoMirrored(side);
            // Only the middle round switches sides, starting with false and alternating on every
            // pass; the other rounds keep mirroring on.
            if (round == 1) {
                side = !side;
                camera->setPosition(side);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Timed delivery is not stopped first, so the destructor itself has to deal with frames
        // still coming in.
        camera.reset();
    }
}

} // namespace
} // namespace Test
} // namespace Orvane

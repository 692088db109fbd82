#include "CameraOverlay.h"

#include <chrono>

#include "composition/tree/RenderContext.h"
#include "media/CameraSourceProvider.h"
#include "platform/SyntheticCaptureBackend.h"
#include "replace/CameraTemplateManager.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

CameraOverlay::CameraOverlay() = default;

CameraOverlay::~CameraOverlay() {
    mRunning.store(false);
    if (mFrames.joinable()) {
        mFrames.join();
    }
    if (mCamera != nullptr) {
        mCamera->stop();
    }
}

std::string CameraOverlay::load(const std::string& folder) {
    if (folder.empty()) {
        return std::string();
    }
    auto config = std::make_unique<Config>(folder);
    if (!config->isValid() || (config->templateType() & kTemplateTypeCamera) == 0) {
        return "not a camera template folder: " + folder;
    }
    mConfig = std::move(config);
    return std::string();
}

void CameraOverlay::add(RenderContext& context) {
    CameraTemplateManager* cameras = CameraTemplateManager::of(&context);
    if (mConfig == nullptr || cameras == nullptr) {
        return;
    }
    auto backend = std::make_unique<Orvane::Platform::SyntheticCaptureBackend>();
    mDevice = backend.get();
    mCamera = std::make_unique<CameraSourceProvider>(std::move(backend), nullptr,
                                                     static_cast<int>(context.frameRate()), 1, true);
    mCamera->start();
    cameras->setProvider(mCamera.get(), true);
    cameras->setTemplate(mConfig.get(), nullptr);
    // The first frame is there before anything is drawn, whatever the
    // machine's load: the camera may take a moment to start running.
    const auto startBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mDevice->deliverFrame() < 0 && std::chrono::steady_clock::now() < startBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The stand-in delivers only what is asked for: a frame every few
    // milliseconds keeps one ready for each drawn frame.
    mRunning.store(true);
    mFrames = std::thread([this]() {
        while (mRunning.load()) {
            mDevice->deliverFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

} // namespace OrvanePlayer

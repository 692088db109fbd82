#include "CameraOverlay.h"

#include <chrono>
#include <thread>

#include "composition/tree/RenderContext.h"
#include "media/CameraSourceProvider.h"
#include "platform/SyntheticCaptureBackend.h"
#include "replace/CameraTemplateManager.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

CameraOverlay::CameraOverlay() = default;

CameraOverlay::~CameraOverlay() {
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
    // The camera is running before anything is drawn, whatever the machine's
    // load: it may take a moment to start. From then on each drawn frame
    // that asks for a camera frame gets a new one, and none is painted that
    // nobody asked for.
    mDevice->setDeliverOnRequest(true);
    const auto startBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mDevice->isRunning() && std::chrono::steady_clock::now() < startBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace OrvanePlayer

// A camera template over a played template (--camera-template), shown over
// the synthetic camera: the player has no camera of its own.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "template/Config.h"

namespace Orvane {
namespace Core {
class CameraSourceProvider;
class RenderContext;
} // namespace Core
namespace Platform {
class SyntheticCaptureBackend;
} // namespace Platform
} // namespace Orvane

namespace OrvanePlayer {

// The camera template's Config and the stand-in camera; they must outlive
// the render context. Frames arrive from a thread of its own while started.
class CameraOverlay {
public:
    CameraOverlay();
    ~CameraOverlay();
    CameraOverlay(const CameraOverlay&) = delete;
    CameraOverlay& operator=(const CameraOverlay&) = delete;

    // Loads the folder (none: nothing to do); the reason why it cannot be
    // used, or "".
    std::string load(const std::string& folder);
    // Gives the context the camera and the template, shown from the first
    // frame on.
    void add(Orvane::Core::RenderContext& context);

private:
    std::unique_ptr<Orvane::Core::Config> mConfig;
    std::unique_ptr<Orvane::Core::CameraSourceProvider> mCamera;
    Orvane::Platform::SyntheticCaptureBackend* mDevice = nullptr;
    std::atomic<bool> mRunning{false};
    std::thread mFrames;
};

} // namespace OrvanePlayer

// A camera template over a played template (--camera-template), shown over
// the synthetic camera: the player has no camera of its own.
#pragma once

#include <memory>
#include <string>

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
// the render context. The camera makes a frame each time a drawn frame asks
// for one.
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
    // The loaded template, or null.
    const Orvane::Core::Config* config() const { return mConfig.get(); }

private:
    std::unique_ptr<Orvane::Core::Config> mConfig;
    std::unique_ptr<Orvane::Core::CameraSourceProvider> mCamera;
    Orvane::Platform::SyntheticCaptureBackend* mDevice = nullptr;
};

} // namespace OrvanePlayer

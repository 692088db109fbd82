#pragma once

#include <memory>
#include <string>

#include "media/BaseVideoSourceProvider.h"

namespace Orvane {
namespace Platform {
class CaptureBackend;
} // namespace Platform

namespace Core {

class CaptureVideoDelegate;
struct CameraSourceProviderPrivate;

// Live camera frames as GL textures, one per request. Nothing in the engine
// makes one: a host builds it and hands it wherever a provider is taken (a
// custom-provider source), and drives the camera through start, stop, focus,
// torch, side and mirroring. The drawing thread's readNextFrame asks for the
// next frame; updateTextureWithCurrentFrameData uploads it there.
class CameraSourceProvider : public BaseVideoSourceProvider {
public:
    // On the first video4linux2 camera. cameraSize 0, 1, 2 give 480 x 640,
    // 720 x 1280, 1080 x 1920; other sizes act as 2.
    CameraSourceProvider(void* glContext, int frameRate, int cameraSize, bool isBack);
    // On a capture backend of the host's choosing.
    CameraSourceProvider(std::unique_ptr<Platform::CaptureBackend> backend, void* glContext, int frameRate,
                         int cameraSize, bool isBack);
    ~CameraSourceProvider() override;

    CameraSourceProvider(const CameraSourceProvider&) = delete;
    CameraSourceProvider& operator=(const CameraSourceProvider&) = delete;

    // Whether the camera is running.
    bool isValid() override;
    const std::string& getFilePath() override;
    bool readNextFrame(RenderManager* manager) override;
    bool readFrame(RenderManager* manager, const TimeUnit& time) override;
    // Hands out the texture of the last frame (0 before any), flipped.
    bool updateTextureWithCurrentFrameData(RenderManager* manager, GLTexture* texture) override;
    bool ownTexture() override;
    // Always null: no CPU copies of camera frames.
    unsigned char* getCurrentFrameData() override;
    ColorFormat outputColorFormat() override;

    void focusAt(int x, int y);
    void enableTorch(bool on);
    void setPosition(bool isBack);
    void start();
    void stop();
    void videoMirrored(bool mirrored);

    CaptureVideoDelegate* delegate();

private:
    void fillMetadata(int frameRate, int cameraSize);

    std::unique_ptr<CameraSourceProviderPrivate> d;
};

} // namespace Core
} // namespace Orvane

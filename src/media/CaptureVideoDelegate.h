#pragma once

#include "gpu/GLObject.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvane {
namespace Platform {
class CaptureBackend;
struct CaptureFrame;
} // namespace Platform

namespace Core {

// Owns a capture session and turns its frames into a GL texture, one frame
// per request: requestFrame() (the drawing thread) marks a frame as wanted,
// the capture thread ("cameraQueue") keeps the next frame that arrives and
// clears the mark, and getTextureFromBuffer() on the drawing thread uploads
// it. Frames nobody asked for are dropped.
class CaptureVideoDelegate {
public:
    // cameraSize 0, 1, 2 select 480 x 640, 720 x 1280, 1080 x 1920 (portrait);
    // other values act as 2.
    CaptureVideoDelegate(std::unique_ptr<Platform::CaptureBackend> backend, void* glContext, int frameRate,
                         int cameraSize, bool isBack);
    // Stops the capture and waits for its thread before anything is freed.
    ~CaptureVideoDelegate();

    CaptureVideoDelegate(const CaptureVideoDelegate&) = delete;
    CaptureVideoDelegate& operator=(const CaptureVideoDelegate&) = delete;

    static int portraitWidth(int cameraSize);
    static int portraitHeight(int cameraSize);

    bool hasDevice() const { return mHasDevice; }
    void startRunning();
    void stopRunning();
    bool isRunning() const;

    // Registers the calling thread as the one waiting for the next frame.
    void requestFrame();
    // On the drawing thread: uploads a waiting frame (the first after a side
    // switch is skipped) and answers the texture of the last frame (0 before
    // any).
    unsigned int getTextureFromBuffer();
    unsigned int texturePtr() const;
    // How many frames became textures; lets hosts and tests see hand-overs.
    int uploadCount() const;

    bool isBack() const;
    void setIsBack(bool isBack);
    bool isMirrored() const;
    void videoMirrored(bool mirrored);

    // Runs the change with the device locked; a failed lock logs the reason
    // at level 5 and changes nothing.
    bool changeDeviceProperty(const std::function<void(Platform::CaptureBackend&)>& change);
    void focusWithMode(int focusMode, int exposureMode, double x, double y);
    bool openTorch(bool on);

private:
    void initCaptureSession();
    void captureOutput(const Platform::CaptureFrame* frame);
    unsigned int upload(unsigned int name, int width, int height, const uint8_t* bgra, bool allocate);

    std::unique_ptr<Platform::CaptureBackend> mBackend;
    void* mGLContext = nullptr;
    int mFrameRate = 30;
    int mCameraSize = 2;
    bool mHasDevice = false;

    // Shared by "cameraQueue" and the drawing thread.
    mutable std::mutex mMutex;
    bool mIsBack = true;
    bool mIsMirrored = false;
    bool mIsSwitching = false;
    bool mIsFirstFrameAfterSwitch = false;
    bool mWanted = false;
    bool mFrameWaiting = false;
    std::thread::id mTextureThread;
    // The waiting frame: packed BGRA of the portrait size, kept from the
    // capture without a copy when it already has that shape.
    std::shared_ptr<const std::vector<uint8_t>> mPixelBuffer;
    OwnedTexture mTexture;
    int mTextureWidth = 0;
    int mTextureHeight = 0;
    int mUploads = 0;
    // Serialises side switches and device configuration.
    std::mutex mConfigMutex;
};

} // namespace Core
} // namespace Orvane

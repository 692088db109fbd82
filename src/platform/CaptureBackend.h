#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Orvane {
namespace Platform {

// One camera frame: BGRA rows, first row at the top. When `buffer` is set it
// holds the pixels and the receiver may keep it instead of copying them.
struct CaptureFrame {
    int width = 0;
    int height = 0;
    int stride = 0;
    const uint8_t* bgra = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> buffer;
};

// A camera capture session: one device input on the back or front side,
// delivering BGRA frames of a portrait size on its own serial thread named
// "cameraQueue". Device properties (torch, focus, exposure) are changed only
// between lockForConfiguration and unlockForConfiguration.
class CaptureBackend {
public:
    // Called on "cameraQueue"; a null frame stands for a delivery that
    // carried no image.
    using FrameCallback = std::function<void(const CaptureFrame* frame)>;
    // Called when the device stops delivering (lost mid-stream).
    using ErrorCallback = std::function<void(const std::string& message)>;

    virtual ~CaptureBackend();

    // Opens the device of a side (else the first device) for frames of
    // width x height (portrait) at frameRate. False when there is no device.
    virtual bool open(bool isBack, int width, int height, int frameRate) = 0;
    virtual bool hasDevice() const = 0;

    void setFrameCallback(FrameCallback callback);
    void setErrorCallback(ErrorCallback callback);

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // A frame has been asked for. A device that streams ignores it; one that
    // makes frames only when asked makes one now.
    virtual void frameWanted() {}

    // Side switches happen between these two; frames keep arriving meanwhile.
    virtual void beginConfiguration() {}
    virtual void commitConfiguration() {}
    // Replaces the input by the device of the other side; false keeps the old
    // input.
    virtual bool switchSide(bool isBack) = 0;

    // Mirroring applies from the next frame delivered.
    virtual void setMirrored(bool mirrored) = 0;

    // Device configuration; a failed lock answers the reason.
    virtual bool lockForConfiguration(std::string& error);
    virtual void unlockForConfiguration() {}

    // Torch modes: 0 off, 1 on. Devices without a torch ignore the calls.
    virtual bool hasTorch() const { return false; }
    virtual bool isTorchModeSupported(int /*mode*/) const { return false; }
    virtual int torchMode() const { return 0; }
    virtual void setTorchMode(int /*mode*/) {}

    // Focus and exposure modes: 1 auto. Devices without the controls ignore
    // the calls.
    virtual bool isFocusModeSupported(int /*mode*/) const { return false; }
    virtual void setFocusMode(int /*mode*/) {}
    virtual bool isFocusPointOfInterestSupported() const { return false; }
    virtual void setFocusPointOfInterest(double /*x*/, double /*y*/) {}
    virtual bool isExposureModeSupported(int /*mode*/) const { return false; }
    virtual void setExposureMode(int /*mode*/) {}
    virtual bool isExposurePointOfInterestSupported() const { return false; }
    virtual void setExposurePointOfInterest(double /*x*/, double /*y*/) {}

protected:
    // Runs a task on "cameraQueue", in order.
    void post(std::function<void()> task);
    // Delivers a frame to the callback; call on "cameraQueue" only.
    void deliver(const CaptureFrame* frame);
    void reportError(const std::string& message);
    // Stops the queue thread after the tasks already posted; subclasses call
    // it in their destructor before their own members go.
    void shutdownQueue();

private:
    void queueLoop();

    std::mutex mCallbackMutex;
    FrameCallback mFrameCallback;
    ErrorCallback mErrorCallback;

    std::mutex mQueueMutex;
    std::condition_variable mQueueWake;
    std::deque<std::function<void()>> mTasks;
    bool mQueueStopping = false;
    std::thread mQueueThread;
};

} // namespace Platform
} // namespace Orvane

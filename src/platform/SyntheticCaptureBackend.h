#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CaptureBackend.h"

namespace Orvane {
namespace Platform {

// A capture backend without hardware, for tests and demos. Each frame's left
// half encodes a counter (B = counter & 0xff, G = counter >> 8, R = 0) and its
// right half the side (R = 255 back, 0 front; G = B = 0), alpha 255; mirrored
// frames swap the halves. Devices, sides, a failing lock and a failing side
// switch are chosen by the test.
class SyntheticCaptureBackend : public CaptureBackend {
public:
    struct Options {
        bool hasBack = true;
        bool hasFront = true;
        bool lockFails = false;
        std::string lockError = "device busy";
        bool hasTorch = true;
    };

    SyntheticCaptureBackend();
    explicit SyntheticCaptureBackend(const Options& options);
    ~SyntheticCaptureBackend() override;

    bool open(bool isBack, int width, int height, int frameRate) override;
    bool hasDevice() const override;
    void start() override;
    void stop() override;
    bool isRunning() const override;
    bool switchSide(bool isBack) override;
    void setMirrored(bool mirrored) override;

    bool lockForConfiguration(std::string& error) override;
    void unlockForConfiguration() override;
    bool hasTorch() const override;
    bool isTorchModeSupported(int mode) const override;
    int torchMode() const override;
    void setTorchMode(int mode) override;
    bool isFocusModeSupported(int mode) const override;
    void setFocusMode(int mode) override;
    bool isFocusPointOfInterestSupported() const override;
    void setFocusPointOfInterest(double x, double y) override;
    bool isExposureModeSupported(int mode) const override;
    void setExposureMode(int mode) override;
    bool isExposurePointOfInterestSupported() const override;
    void setExposurePointOfInterest(double x, double y) override;

    // Delivers the next frame on "cameraQueue" (when running) and waits for
    // it; width and height of 0 take the opened size. Answers the counter the
    // frame carried (-1 when not running).
    int deliverFrame(int width = 0, int height = 0);
    // Delivers an empty sample (no image) and waits for it.
    void deliverEmpty();
    // Delivers frames at the opened rate until stop().
    void startTimed();
    // When on, each frameWanted() delivers one frame at once (and waits for
    // it): a frame for every request, and none painted that nobody wants.
    void setDeliverOnRequest(bool onRequest);
    void frameWanted() override;
    // Stops delivering and reports the device as lost.
    void loseDevice();

    // Runs inside switchSide, between removing the old input and adding the
    // new one.
    void setSwitchHook(std::function<void()> hook);
    void setSwitchFails(bool fails);
    void setLockFails(bool fails);

    bool openedBack() const;
    bool mirrored() const;
    int lockCount() const;
    int configurationCount() const;
    int focusMode() const;
    int exposureMode() const;
    double focusX() const;
    double focusY() const;
    std::string lastDeliveryThread() const;

    // Fills a frame's pixels as delivered; tests use it to check read-backs.
    static void paint(std::vector<uint8_t>& bgra, int width, int height, int counter, bool back, bool mirrored);

private:
    void emit(int width, int height);

    Options mOptions;
    mutable std::mutex mMutex;
    bool mOpened = false;
    bool mBack = true;
    int mWidth = 0;
    int mHeight = 0;
    int mFrameRate = 30;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mTimed{false};
    std::atomic<bool> mOnRequest{false};
    bool mMirrored = false;
    bool mSwitchFails = false;
    int mCounter = 0;
    int mLocks = 0;
    int mConfigurations = 0;
    int mTorchMode = 0;
    int mFocusMode = 0;
    int mExposureMode = 0;
    double mFocusX = 0.0;
    double mFocusY = 0.0;
    std::string mDeliveryThread;
    std::function<void()> mSwitchHook;
};

} // namespace Platform
} // namespace Orvane

/*
 * Paints numbered test frames in memory and hands them to the base class's delivery, standing in
 * for a camera whose failures can be chosen. A caller opens it, starts it, then asks for frames
 * singly, on request or on a timer; these routes meet in emit, which runs as a posted task, takes
 * the next counter and has paint fill the pixels. Settings and counts sit behind mMutex, while the
 * running, timed and on-request flags are atomics, so the timed loop can test its flags without
 * locking.
 */
#include "platform/SyntheticCaptureBackend.h"

#include <pthread.h>

#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace Orvane {
namespace Platform {

SyntheticCaptureBackend::SyntheticCaptureBackend() : SyntheticCaptureBackend(Options()) {}

SyntheticCaptureBackend::SyntheticCaptureBackend(const Options& options) : mOptions(options) {}

SyntheticCaptureBackend::~SyntheticCaptureBackend() {
    // Both flags are cleared before the queue is shut down, since a timed loop still running on it
    // ends only when it sees one of them false.
    mRunning = false;
    mTimed = false;
    shutdownQueue();
}

bool SyntheticCaptureBackend::open(bool isBack, int width, int height, int frameRate) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mOptions.hasBack && !mOptions.hasFront) {
        return false;
    }
    // No device on the wanted side: the first device (back before front).
    mBack = isBack ? mOptions.hasBack : !mOptions.hasFront;
    mWidth = width;
    mHeight = height;
    // A rate of 0 or less becomes 30, which also keeps the division in startTimed away from zero.
    mFrameRate = frameRate > 0 ? frameRate : 30;
    mOpened = true;
    return true;
}

bool SyntheticCaptureBackend::hasDevice() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpened;
}

// Does nothing until open has succeeded, so deliverFrame keeps answering -1 on an unopened
// backend.
void SyntheticCaptureBackend::start() {
    if (hasDevice()) {
        mRunning = true;
    }
}

// Does not wait for the queue: a frame already being emitted may still arrive after this returns.
void SyntheticCaptureBackend::stop() {
    mRunning = false;
    mTimed = false;
}

bool SyntheticCaptureBackend::isRunning() const {
    return mRunning;
}

bool SyntheticCaptureBackend::switchSide(bool isBack) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Counted before the outcome is known, so failed switches are included in
        // configurationCount.
        ++mConfigurations;
        hook = mSwitchHook;
    }
    // The hook is copied and run with mMutex released, because the mutex is not recursive and a
    // hook that calls a getter here would otherwise block on itself.
    if (hook) {
        hook();
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (mSwitchFails) {
        return false;
    }
    // The fallback is the same as in open: asking for the front with only a back device gives
    // !false, so the back is used. A failed switch returns earlier and keeps the old side.
    mBack = isBack ? mOptions.hasBack : !mOptions.hasFront;
    return true;
}

void SyntheticCaptureBackend::setMirrored(bool mirrored) {
    std::lock_guard<std::mutex> lock(mMutex);
    mMirrored = mirrored;
}

bool SyntheticCaptureBackend::lockForConfiguration(std::string& error) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Counts attempts, including those that fail. mMutex is released on return, so no lock is held
    // between this call and unlockForConfiguration.
    ++mLocks;
    if (mOptions.lockFails) {
        error = mOptions.lockError;
        return false;
    }
    return true;
}

void SyntheticCaptureBackend::unlockForConfiguration() {}

bool SyntheticCaptureBackend::hasTorch() const {
    return mOptions.hasTorch;
}

bool SyntheticCaptureBackend::isTorchModeSupported(int mode) const {
    return mOptions.hasTorch && (mode == 0 || mode == 1);
}

int SyntheticCaptureBackend::torchMode() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTorchMode;
}

void SyntheticCaptureBackend::setTorchMode(int mode) {
    std::lock_guard<std::mutex> lock(mMutex);
    mTorchMode = mode;
}

bool SyntheticCaptureBackend::isFocusModeSupported(int mode) const {
    return mode == 1;
}

void SyntheticCaptureBackend::setFocusMode(int mode) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFocusMode = mode;
}

bool SyntheticCaptureBackend::isFocusPointOfInterestSupported() const {
    return true;
}

void SyntheticCaptureBackend::setFocusPointOfInterest(double x, double y) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFocusX = x;
    mFocusY = y;
}

bool SyntheticCaptureBackend::isExposureModeSupported(int mode) const {
    return mode == 1;
}

void SyntheticCaptureBackend::setExposureMode(int mode) {
    std::lock_guard<std::mutex> lock(mMutex);
    mExposureMode = mode;
}

bool SyntheticCaptureBackend::isExposurePointOfInterestSupported() const {
    return true;
}

void SyntheticCaptureBackend::setExposurePointOfInterest(double /*x*/, double /*y*/) {}

void SyntheticCaptureBackend::paint(std::vector<uint8_t>& bgra, int width, int height, int counter, bool back,
                                    bool mirrored) {
    // Zero filling sets every channel the loop leaves alone; the size is computed in size_t so
    // large frames do not overflow int.
    bgra.assign(static_cast<size_t>(width) * height * 4, 0);
    const int half = width / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Mirroring inverts the test. With width 5, half is 2: columns 0 and 1 carry the
            // counter, or columns 2 to 4 when mirrored.
            const bool counterHalf = (x < half) != mirrored;
            uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
            if (counterHalf) {
                // Counter 300 is stored as B = 44 and G = 1; only 16 bits are kept, so 65536 reads
                // as 0 again.
                p[0] = static_cast<uint8_t>(counter & 0xff);
                p[1] = static_cast<uint8_t>((counter >> 8) & 0xff);
            } else {
                p[2] = back ? 255 : 0;
            }
            p[3] = 255;
        }
    }
}

void SyntheticCaptureBackend::emit(int width, int height) {
    int counter;
    bool back;
    bool mirrored;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        counter = mCounter++;
        back = mBack;
        mirrored = mMirrored;
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        mDeliveryThread = name;
        // One missing dimension replaces both, so a requested width with height 0 is ignored.
        if (width <= 0 || height <= 0) {
            width = mWidth;
            height = mHeight;
        }
    }
    auto pixels = std::make_shared<std::vector<uint8_t>>();
    paint(*pixels, width, height, counter, back, mirrored);
    CaptureFrame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = width * 4;
    // The raw pointer is taken before the shared pointer is moved into the frame. The move leaves
    // the vector where it is, so bgra stays valid for as long as buffer is held.
    frame.bgra = pixels->data();
    frame.buffer = std::move(pixels);
    deliver(&frame);
}

// Must not be called from the delivery queue itself, as it would wait for a task queued behind it.
// The counter is read before posting, so it matches the frame only if no other emit runs in
// between.
int SyntheticCaptureBackend::deliverFrame(int width, int height) {
    if (!mRunning) {
        return -1;
    }
    int counter;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        counter = mCounter;
    }
    // Shared with the task, so the promise outlives set_value even if the waiter wakes and returns
    // first.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    post([this, width, height, done] {
        emit(width, height);
        done->set_value();
    });
    finished.wait();
    return counter;
}

void SyntheticCaptureBackend::setDeliverOnRequest(bool onRequest) {
    mOnRequest.store(onRequest);
}

void SyntheticCaptureBackend::frameWanted() {
    if (mOnRequest.load()) {
        deliverFrame();
    }
}

// Works without start, and leaves the counter and the recorded thread name untouched.
void SyntheticCaptureBackend::deliverEmpty() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    post([this, done] {
        deliver(nullptr);
        done->set_value();
    });
    finished.wait();
}

void SyntheticCaptureBackend::startTimed() {
    // The exchange lets one caller through, so a second call while timed adds no second loop.
    if (!mRunning || mTimed.exchange(true)) {
        return;
    }
    post([this] {
        int rate;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            rate = mFrameRate;
        }
        // At 30 frames a second this is 33333 microseconds. The sleep comes on top of painting and
        // delivery, so the real rate is somewhat lower.
        const auto period = std::chrono::microseconds(1000000 / rate);
        while (mTimed && mRunning) {
            emit(0, 0);
            std::this_thread::sleep_for(period);
        }
    });
}

void SyntheticCaptureBackend::loseDevice() {
    // Cleared before posting, so a timed loop leaves the queue and the error report gets its turn.
    mTimed = false;
    mRunning = false;
    post([this] { reportError("Camera device lost"); });
}

void SyntheticCaptureBackend::setSwitchHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSwitchHook = std::move(hook);
}

void SyntheticCaptureBackend::setSwitchFails(bool fails) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSwitchFails = fails;
}

void SyntheticCaptureBackend::setLockFails(bool fails) {
    std::lock_guard<std::mutex> lock(mMutex);
    mOptions.lockFails = fails;
}

// Answers the side in use after any fallback, which may differ from the one requested.
bool SyntheticCaptureBackend::openedBack() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mBack;
}

bool SyntheticCaptureBackend::mirrored() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMirrored;
}

int SyntheticCaptureBackend::lockCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLocks;
}

int SyntheticCaptureBackend::configurationCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mConfigurations;
}

int SyntheticCaptureBackend::focusMode() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFocusMode;
}

int SyntheticCaptureBackend::exposureMode() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mExposureMode;
}

double SyntheticCaptureBackend::focusX() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFocusX;
}

double SyntheticCaptureBackend::focusY() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFocusY;
}

std::string SyntheticCaptureBackend::lastDeliveryThread() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDeliveryThread;
}

} // namespace Platform
} // namespace Orvane

/*
 * Carries camera frames from a capture backend's callback to a GL texture through a one-slot
 * mailbox. requestFrame opens the slot, captureOutput fills it with tightly packed BGRA at the
 * portrait size, and getTextureFromBuffer uploads it on the drawing thread and hands out the
 * texture name. mMutex guards the mailbox and the side and mirror flags. mConfigMutex serialises
 * side switches and property changes, and is taken before mMutex where both are needed.
 */
#include "media/CaptureVideoDelegate.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "gpu/Driver.h"
#include "media/HostLog.h"
#include "media/MediaTexture.h"
#include "platform/CaptureBackend.h"

namespace Orvane {
namespace Core {

namespace {

// GLES takes BGRA pixels only into BGRA textures, and only with
// GL_EXT_texture_format_BGRA8888.
constexpr unsigned int kGLBGRA = 0x80E1;

// The answer comes from the extension string on first use and is kept for the process: -1 is
// unknown, 0 no, 1 yes. The first call needs a current GL context, because a null string is kept
// as no.
bool bgraUploadSupported() {
    static std::atomic<int> known{-1};
    int value = known.load();
    if (value < 0) {
        const GLubyte* extensions = Driver::GL()->glGetString(GL_EXTENSIONS);
        value = extensions != nullptr &&
                        std::strstr(reinterpret_cast<const char*>(extensions), "GL_EXT_texture_format_BGRA8888")
                    ? 1
                    : 0;
        known.store(value);
    }
    return value == 1;
}

// Packs a BGRA frame into width x height, scaling (nearest) when the frame
// has another size.
void packFrame(const Platform::CaptureFrame& frame, int width, int height, std::vector<uint8_t>& out) {
    out.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Widened to 64 bits before the multiplication. Scaling 480 rows to 640, output row 100
        // reads source row 100 * 480 / 640 = 75 and the last, 639, reads 479, so the index stays
        // inside the frame.
        const int sy = static_cast<int>(static_cast<int64_t>(y) * frame.height / height);
        // Source rows are stepped by the stride, which may include padding; output rows have none.
        const uint8_t* row = frame.bgra + static_cast<size_t>(sy) * frame.stride;
        uint8_t* d = &out[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x) * frame.width / width);
            std::memcpy(d + static_cast<size_t>(x) * 4, row + static_cast<size_t>(sx) * 4, 4);
        }
    }
}

} // namespace

int CaptureVideoDelegate::portraitWidth(int cameraSize) {
    return cameraSize == 0 ? 480 : cameraSize == 1 ? 720 : 1080;
}

int CaptureVideoDelegate::portraitHeight(int cameraSize) {
    return cameraSize == 0 ? 640 : cameraSize == 1 ? 1280 : 1920;
}

CaptureVideoDelegate::CaptureVideoDelegate(std::unique_ptr<Platform::CaptureBackend> backend, void* glContext,
                                           int frameRate, int cameraSize, bool isBack)
    : mBackend(std::move(backend)),
      mGLContext(glContext),
      mFrameRate(frameRate),
      mCameraSize(cameraSize >= 0 && cameraSize <= 2 ? cameraSize : 2),
      mIsBack(isBack) {
    initCaptureSession();
}

CaptureVideoDelegate::~CaptureVideoDelegate() {
    if (mBackend) {
        mBackend->stop();
        mBackend->setFrameCallback(nullptr);
        mBackend->setErrorCallback(nullptr);
        // Joins "cameraQueue" before the mailbox goes.
        mBackend.reset();
    }
}

void CaptureVideoDelegate::initCaptureSession() {
    if (!mBackend ||
        !mBackend->open(mIsBack, portraitWidth(mCameraSize), portraitHeight(mCameraSize), mFrameRate)) {
        HostPrintLog("No camera device", 5);
        return;
    }
    // Set only after a successful open. The control methods test it before they touch the backend,
    // so without a camera they do nothing.
    mHasDevice = true;
    if (mBackend->hasTorch() && mBackend->isTorchModeSupported(0)) {
        std::string error;
        // The torch is put in mode 0 under the configuration lock; if the lock fails, it stays as
        // it was.
        if (mBackend->lockForConfiguration(error)) {
            mBackend->setTorchMode(0);
            mBackend->unlockForConfiguration();
        }
    }
    mBackend->setMirrored(false);
    // The callback captures `this`, so the destructor has to clear it and destroy the backend
    // while the mailbox still exists.
    mBackend->setFrameCallback([this](const Platform::CaptureFrame* frame) { captureOutput(frame); });
    mBackend->setErrorCallback([](const std::string& message) { HostPrintLog(message, 5); });
}

void CaptureVideoDelegate::startRunning() {
    if (mHasDevice) {
        mBackend->start();
    }
}

void CaptureVideoDelegate::stopRunning() {
    if (mHasDevice) {
        mBackend->stop();
    }
}

bool CaptureVideoDelegate::isRunning() const {
    return mHasDevice && mBackend->isRunning();
}

void CaptureVideoDelegate::requestFrame() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTextureThread = std::this_thread::get_id();
        // A flag, not a count: two requests before a frame arrives are answered by one frame.
        mWanted = true;
    }
    // Outside the lock: a backend making the frame now delivers it through
    // captureOutput.
    if (mHasDevice) {
        mBackend->frameWanted();
    }
}

void CaptureVideoDelegate::captureOutput(const Platform::CaptureFrame* frame) {
    if (!frame || !frame->bgra || frame->width <= 0 || frame->height <= 0) {
        HostPrintLog("Capture delivered no sample", 5);
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Frames that were not asked for are dropped. During a side switch the request stays open, so
    // a later frame can still answer it.
    if (!mWanted || mIsSwitching) {
        return;
    }
    const int width = portraitWidth(mCameraSize);
    const int height = portraitHeight(mCameraSize);
    // The backend's buffer is shared without a copy only when its pixels start at the beginning,
    // its rows have no padding and it is large enough: at 720 x 1280, a stride of 2880 and at
    // least 3686400 bytes. It is read later on the drawing thread, so the backend must not rewrite
    // it meanwhile. Any other frame is repacked.
    if (frame->buffer && frame->width == width && frame->height == height && frame->stride == width * 4 &&
        frame->buffer->size() >= static_cast<size_t>(width) * height * 4 && frame->bgra == frame->buffer->data()) {
        mPixelBuffer = frame->buffer;
    } else {
        auto packed = std::make_shared<std::vector<uint8_t>>();
        packFrame(*frame, width, height, *packed);
        mPixelBuffer = std::move(packed);
    }
    mFrameWaiting = true;
    // Closes the slot until the next requestFrame, so unrequested frames cannot replace the
    // waiting one.
    mWanted = false;
}

unsigned int CaptureVideoDelegate::getTextureFromBuffer() {
    std::lock_guard<std::mutex> lock(mMutex);
    // Without a new frame the last texture is handed out again.
    if (!mFrameWaiting) {
        return mTexture.get();
    }
    mFrameWaiting = false;
    // The first frame collected after a switch is discarded, since it may have been waiting from
    // the old side. The previous texture stays in use for that update.
    if (mIsFirstFrameAfterSwitch) {
        mIsFirstFrameAfterSwitch = false;
        return mTexture.get();
    }
    const int width = portraitWidth(mCameraSize);
    const int height = portraitHeight(mCameraSize);
    // A texture made here is kept only after a good upload.
    OwnedTexture made;
    if (!mTexture) {
        made = MediaTexture::create();
    }
    const unsigned int name = mTexture ? mTexture.get() : made.get();
    // New storage is requested only for a new texture or a changed size.
    const bool allocate = !mTexture || mTextureWidth != width || mTextureHeight != height;
    const unsigned int error =
        name == 0 ? GL_INVALID_OPERATION : upload(name, width, height, mPixelBuffer->data(), allocate);
    // Released whether or not the upload worked. mFrameWaiting is already false, so a failed frame
    // is dropped, not retried.
    mPixelBuffer.reset();
    if (error != 0) {
        HostPrintLogf(5, "Error at texture creation from image %d", static_cast<int>(error));
        return mTexture.get();
    }
    if (made) {
        mTexture = std::move(made);
    }
    mTextureWidth = width;
    mTextureHeight = height;
    ++mUploads;
    return mTexture.get();
}

unsigned int CaptureVideoDelegate::upload(unsigned int name, int width, int height, const uint8_t* bgra,
                                          bool allocate) {
    // Without the extension, red and blue are swapped on the CPU and the pixels go up as RGBA: the
    // bytes 10, 20, 30, 255 become 30, 20, 10, 255.
    if (!bgraUploadSupported()) {
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = bgra[i + 2];
            rgba[i + 1] = bgra[i + 1];
            rgba[i + 2] = bgra[i];
            rgba[i + 3] = bgra[i + 3];
        }
        return MediaTexture::upload(name, width, height, rgba.data(), allocate);
    }
    return MediaTexture::upload(name, width, height, bgra, allocate, kGLBGRA);
}

unsigned int CaptureVideoDelegate::texturePtr() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTexture.get();
}

int CaptureVideoDelegate::uploadCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mUploads;
}

bool CaptureVideoDelegate::isBack() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mIsBack;
}

void CaptureVideoDelegate::setIsBack(bool isBack) {
    // Held for the whole switch, so that another switch or a property change cannot come in
    // between. mMutex is released around the backend calls because captureOutput needs it;
    // mIsSwitching makes frames delivered meanwhile be dropped.
    std::lock_guard<std::mutex> config(mConfigMutex);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (isBack == mIsBack) {
            return;
        }
        mIsBack = isBack;
        mIsSwitching = true;
    }
    if (mHasDevice) {
        mBackend->beginConfiguration();
        if (!mBackend->switchSide(isBack)) {
            HostPrintLog("CaptureSession can not add input", 4);
        }
        mBackend->commitConfiguration();
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mIsSwitching = false;
    mIsFirstFrameAfterSwitch = true;
}

bool CaptureVideoDelegate::isMirrored() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mIsMirrored;
}

void CaptureVideoDelegate::videoMirrored(bool mirrored) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mIsMirrored = mirrored;
    }
    if (mHasDevice) {
        mBackend->setMirrored(mirrored);
    }
}

bool CaptureVideoDelegate::changeDeviceProperty(const std::function<void(Platform::CaptureBackend&)>& change) {
    if (!mHasDevice) {
        return false;
    }
    // This mutex is not recursive, so `change` must not call setIsBack or changeDeviceProperty.
    std::lock_guard<std::mutex> config(mConfigMutex);
    std::string error;
    if (!mBackend->lockForConfiguration(error)) {
        HostPrintLogf(5, "设置设备属性过程发生错误，错误信息：%s", error.c_str());
        return false;
    }
    change(*mBackend);
    mBackend->unlockForConfiguration();
    return true;
}

void CaptureVideoDelegate::focusWithMode(int focusMode, int exposureMode, double x, double y) {
    // Each setting has its own support check, so a device that lacks one still receives the
    // others, all under one configuration lock.
    changeDeviceProperty([=](Platform::CaptureBackend& device) {
        if (device.isFocusModeSupported(focusMode)) {
            device.setFocusMode(1);
        }
        if (device.isFocusPointOfInterestSupported()) {
            device.setFocusPointOfInterest(x, y);
        }
        if (device.isExposureModeSupported(exposureMode)) {
            device.setExposureMode(1);
        }
        if (device.isExposurePointOfInterestSupported()) {
            device.setExposurePointOfInterest(x, y);
        }
    });
}

bool CaptureVideoDelegate::openTorch(bool on) {
    if (!mHasDevice) {
        return false;
    }
    const int mode = on ? 1 : 0;
    // Already in the wanted mode, so no configuration lock is taken.
    if (mBackend->torchMode() == mode) {
        return true;
    }
    if (mBackend->hasTorch() && mBackend->isTorchModeSupported(mode)) {
        changeDeviceProperty([mode](Platform::CaptureBackend& device) { device.setTorchMode(mode); });
        return true;
    }
    return false;
}

} // namespace Core
} // namespace Orvane

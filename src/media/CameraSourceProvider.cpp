/*
 * Adapts a live camera to the frame provider interface by forwarding to one CaptureVideoDelegate,
 * which owns the capture backend and the texture. A frame takes two steps on the drawing thread:
 * readNextFrame posts a request, and updateTextureWithCurrentFrameData later collects what has
 * arrived. The metadata is filled at construction from the requested rate and size, whether or not
 * a camera could be opened.
 */
#include "media/CameraSourceProvider.h"

#include <utility>

#include "media/CaptureVideoDelegate.h"
#include "platform/CaptureBackend.h"
#include "platform/V4L2CaptureBackend.h"

namespace Orvane {
namespace Core {

struct CameraSourceProviderPrivate {
    std::string mFilePath;
    std::unique_ptr<CaptureVideoDelegate> mDelegate;
};

CameraSourceProvider::CameraSourceProvider(void* glContext, int frameRate, int cameraSize, bool isBack)
    : CameraSourceProvider(std::make_unique<Platform::V4L2CaptureBackend>(), glContext, frameRate, cameraSize,
                           isBack) {}

CameraSourceProvider::CameraSourceProvider(std::unique_ptr<Platform::CaptureBackend> backend, void* glContext,
                                           int frameRate, int cameraSize, bool isBack)
    : d(std::make_unique<CameraSourceProviderPrivate>()) {
    d->mDelegate = std::make_unique<CaptureVideoDelegate>(std::move(backend), glContext, frameRate, cameraSize, isBack);
    fillMetadata(frameRate, cameraSize);
}

CameraSourceProvider::~CameraSourceProvider() {
    d->mDelegate->stopRunning();
}

void CameraSourceProvider::fillMetadata(int frameRate, int cameraSize) {
    mMetadata.mHasVideo = true;
    mMetadata.mHasAudio = false;
    // Sampled during construction, whereas outputColorFormat() answers by the running state at
    // each call.
    mMetadata.mColorFormat = outputColorFormat();
    mMetadata.mFrameRate = frameRate;
    mMetadata.mDurationTime = TimeUnit(1LL, static_cast<double>(frameRate));
    // Uses the delegate's own size functions, so the metadata matches the frames it packs. A size
    // of 5 gives 1080 x 1920 here, the same as the delegate gets after clamping it to 2.
    mMetadata.mWidth = CaptureVideoDelegate::portraitWidth(cameraSize);
    mMetadata.mHeight = CaptureVideoDelegate::portraitHeight(cameraSize);
}

bool CameraSourceProvider::isValid() {
    return d->mDelegate->isRunning();
}

const std::string& CameraSourceProvider::getFilePath() {
    return d->mFilePath;
}

bool CameraSourceProvider::readNextFrame(RenderManager* /*manager*/) {
    d->mDelegate->requestFrame();
    // True even when no new frame has come: the request is only posted, and the texture update
    // hands out the previous texture until one arrives.
    return true;
}

// A live camera cannot seek, so the time is ignored and this is the same request as readNextFrame.
bool CameraSourceProvider::readFrame(RenderManager* manager, const TimeUnit& /*time*/) {
    return readNextFrame(manager);
}

bool CameraSourceProvider::updateTextureWithCurrentFrameData(RenderManager* /*manager*/, GLTexture* texture) {
    // May upload the waiting frame, so the GL context must be current on this thread. It happens
    // even when `texture` is null.
    const unsigned int name = d->mDelegate->getTextureFromBuffer();
    if (texture) {
        *texture = GLTexture(name, true);
    }
    return true;
}

bool CameraSourceProvider::ownTexture() {
    return true;
}

unsigned char* CameraSourceProvider::getCurrentFrameData() {
    return nullptr;
}

ColorFormat CameraSourceProvider::outputColorFormat() {
    return isValid() ? ColorFormatRGBA : ColorFormatNone;
}

void CameraSourceProvider::focusAt(int x, int y) {
    d->mDelegate->focusWithMode(1, 1, x, y);
}

void CameraSourceProvider::enableTorch(bool on) {
    d->mDelegate->openTorch(on);
}

void CameraSourceProvider::setPosition(bool isBack) {
    d->mDelegate->setIsBack(isBack);
}

void CameraSourceProvider::start() {
    d->mDelegate->startRunning();
}

void CameraSourceProvider::stop() {
    d->mDelegate->stopRunning();
}

void CameraSourceProvider::videoMirrored(bool mirrored) {
    d->mDelegate->videoMirrored(mirrored);
}

CaptureVideoDelegate* CameraSourceProvider::delegate() {
    return d->mDelegate.get();
}

} // namespace Core
} // namespace Orvane

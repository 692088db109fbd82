/*
 * Checks the camera provider against a synthetic backend whose frames carry a running count and a
 * mark for the camera side. The main path is request, delivery, upload: readFrame or readNextFrame
 * asks, the backend delivers a frame, and updateTextureWithCurrentFrameData puts it in a texture,
 * which is read back and decoded to see which frame got through. A frame delivered without a
 * pending request is dropped, so the order of these calls is what most flow tests are about. Other
 * tests cover metadata, a missing device, side switching, and torch and focus.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/CameraSourceProvider.h"
#include "media/CaptureVideoDelegate.h"
#include "media/HostLog.h"
#include "MediaTestUtil.h"
#include "platform/SyntheticCaptureBackend.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

using Core::CameraSourceProvider;
using Core::GLTexture;
using Platform::SyntheticCaptureBackend;

struct SizeCase {
    int cameraSize;
    int width;
    int height;
};

// Sizes are portrait. 0 and 1 have their own entries, and any other tried value, 7 and -1
// included, gives the same 1080 by 1920 as 2. All of it is known before start().
TEST(CameraMetadataTest, SizesRateAndDuration) {
    const SizeCase cases[] = {{0, 480, 640}, {1, 720, 1280}, {2, 1080, 1920}, {7, 1080, 1920}, {-1, 1080, 1920}};
    for (const SizeCase& c : cases) {
        CameraSourceProvider camera(std::make_unique<SyntheticCaptureBackend>(), nullptr, 30, c.cameraSize, true);
        const Core::VideoSourceMetadata& m = camera.getMetadata();
        EXPECT_EQ(m.mWidth, c.width) << c.cameraSize;
        EXPECT_EQ(m.mHeight, c.height) << c.cameraSize;
        EXPECT_DOUBLE_EQ(m.mFrameRate, 30.0);
        // A live source has no length, so the duration is a single frame: 1 / 30, about 0.033
        // seconds.
        EXPECT_EQ(m.mDurationTime.frame(), 1);
        EXPECT_DOUBLE_EQ(m.mDurationTime.fps(), 30.0);
        EXPECT_NEAR(m.mDurationTime.seconds(), 1.0 / 30.0, 1e-12);
        EXPECT_EQ(m.mColorFormat, Core::ColorFormatNone);
        EXPECT_TRUE(m.mHasVideo);
        EXPECT_FALSE(m.mHasAudio);
        EXPECT_EQ(camera.getFilePath(), "");
        EXPECT_EQ(camera.getCurrentFrameData(), nullptr);
        EXPECT_TRUE(camera.ownTexture());
    }
}

TEST(CameraMetadataTest, NoDeviceIsInvalidAndLogs) {
    SyntheticCaptureBackend::Options options;
    options.hasBack = false;
    options.hasFront = false;
    LogCapture log;
    CameraSourceProvider camera(std::make_unique<SyntheticCaptureBackend>(options), nullptr, 30, 0, true);
    camera.start();
    EXPECT_FALSE(camera.isValid());
    EXPECT_EQ(camera.outputColorFormat(), Core::ColorFormatNone);
    // With no device these three calls have nothing to act on and must simply return.
    camera.enableTorch(true);
    camera.focusAt(1, 1);
    camera.setPosition(false);
    EXPECT_NE(log.stop().find("[ERROR] [QZJWSdk] No camera device"), std::string::npos);
}

// This constructor gets no backend, so the result depends on the machine. The log shows whether a
// camera was found, which is why the capture starts before the provider is built; with a camera
// attached the test is skipped.
TEST(CameraMetadataTest, V4L2WithoutACameraIsInvalid) {
    LogCapture log;
    CameraSourceProvider camera(nullptr, 30, 1, true);
    const std::string text = log.stop();
    if (text.find("No camera device") == std::string::npos) {
        GTEST_SKIP() << "a camera is attached";
    }
    camera.start();
    EXPECT_FALSE(camera.isValid());
    EXPECT_EQ(camera.getMetadata().mWidth, 720);
}

// Decodes the counter and the side from a frame read back from a texture
// (RGBA). The counter half is on the left unless mirrored.
struct FrameMarks {
    // Decoded counts are never negative, so -1 cannot match a delivered frame.
    int counter = -1;
    bool back = false;
    bool mirrored = false;
};

// Looks only at the first and last pixel of the first row, one from each half. The side pixel has
// no green or blue, and its red is 255 for back or 0 for front. The counter pixel keeps the low
// byte in blue and the high byte in green: blue 44 and green 1 give 44 + 256 = 300. A black left
// pixel could be count 0 or the front side; red 255 on the right settles it as count 0 from the
// back.
FrameMarks marksOf(const std::vector<uint8_t>& rgba, int width) {
    const uint8_t* left = &rgba[0];
    const uint8_t* right = &rgba[static_cast<size_t>(width - 1) * 4];
    FrameMarks marks;
    const bool leftIsSide = left[1] == 0 && left[2] == 0 && (left[0] == 255 || left[0] == 0) && right[0] != 255;
    const uint8_t* counter = leftIsSide ? right : left;
    const uint8_t* side = leftIsSide ? left : right;
    marks.mirrored = leftIsSide;
    marks.counter = counter[2] | (counter[1] << 8);
    marks.back = side[0] == 255;
    return marks;
}

class CameraFlowTest : public GLTestFixture {
protected:
    void SetUp() override {
        GLTestFixture::SetUp();
        auto backend = std::make_unique<SyntheticCaptureBackend>();
        // Taken before the move, as the camera owns the backend from then on. Tests may use this
        // pointer only while mCamera lives.
        mBackend = backend.get();
        mCamera = std::make_unique<CameraSourceProvider>(std::move(backend), nullptr, 30, 0, true);
    }
    void TearDown() override {
        // The camera goes first, while the GL context it uploads with is still there.
        mCamera.reset();
        GLTestFixture::TearDown();
    }

    // Starts from an empty texture each time, so an id of 0 afterwards means that no frame has
    // been uploaded yet. The call itself returns true in that case as well.
    GLTexture update() {
        GLTexture texture;
        EXPECT_TRUE(mCamera->updateTextureWithCurrentFrameData(nullptr, &texture));
        return texture;
    }

    // 480 by 640 is the size for camera size 0, which SetUp chose.
    FrameMarks marks(const GLTexture& texture) {
        return marksOf(readTexturePixels(texture.id, 480, 640), 480);
    }

    SyntheticCaptureBackend* mBackend = nullptr;
    std::unique_ptr<CameraSourceProvider> mCamera;
};

TEST_F(CameraFlowTest, ValidOnlyWhileRunning) {
    EXPECT_FALSE(mCamera->isValid());
    EXPECT_EQ(mCamera->outputColorFormat(), Core::ColorFormatNone);
    mCamera->start();
    EXPECT_TRUE(mCamera->isValid());
    EXPECT_EQ(mCamera->outputColorFormat(), Core::ColorFormatRGBA);
    // The metadata keeps None even while running; only outputColorFormat() follows the state.
    EXPECT_EQ(mCamera->getMetadata().mColorFormat, Core::ColorFormatNone);
    mCamera->stop();
    EXPECT_FALSE(mCamera->isValid());
}

TEST_F(CameraFlowTest, NoRequestNoUpload) {
    mCamera->start();
    mBackend->deliverFrame();
    mBackend->deliverFrame();
    const GLTexture texture = update();
    EXPECT_EQ(texture.id, 0u);
    // The flipped flag is set even though there is no texture to show.
    EXPECT_TRUE(texture.flipped);
    EXPECT_EQ(mCamera->delegate()->uploadCount(), 0);
}

TEST_F(CameraFlowTest, OneRequestTakesTheFirstFrameAfterIt) {
    mCamera->start();
    mBackend->deliverFrame();  // before the request: dropped
    // The requested time, frame 99, does not matter: the next frame to arrive answers the request.
    EXPECT_TRUE(mCamera->readFrame(nullptr, Core::TimeUnit(99LL, 30.0)));
    const int wanted = mBackend->deliverFrame();
    mBackend->deliverFrame();  // between requests: dropped
    GLTexture texture = update();
    ASSERT_NE(texture.id, 0u);
    EXPECT_TRUE(texture.flipped);
    EXPECT_EQ(marks(texture).counter, wanted);
    EXPECT_TRUE(marks(texture).back);
    // Updating again without a new frame gives the same texture and uploads nothing, so the count
    // stays at 1.
    EXPECT_EQ(update().id, texture.id);
    EXPECT_EQ(mCamera->delegate()->uploadCount(), 1);
    EXPECT_EQ(mBackend->lastDeliveryThread(), "cameraQueue");

    EXPECT_TRUE(mCamera->readNextFrame(nullptr));
    const int next = mBackend->deliverFrame();
    texture = update();
    EXPECT_EQ(marks(texture).counter, next);
    EXPECT_EQ(mCamera->delegate()->uploadCount(), 2);
}

// A camera that makes frames only when asked (the player's stand-in) gives
// each request its own new frame at once, and paints nothing unasked.
TEST_F(CameraFlowTest, DeliveringOnRequestGivesEachRequestANewFrame) {
    mBackend->setDeliverOnRequest(true);
    // The request is accepted with true even though the camera is stopped.
    EXPECT_TRUE(mCamera->readNextFrame(nullptr));  // not running: nothing made
    mCamera->start();
    EXPECT_EQ(update().id, 0u);
    int previous = -1;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(mCamera->readNextFrame(nullptr));
        const GLTexture texture = update();
        ASSERT_NE(texture.id, 0u) << frame;
        const int counter = marks(texture).counter;
        // A repeated frame would show an equal count, so the comparison is strict.
        EXPECT_GT(counter, previous) << frame;
        previous = counter;
    }
    EXPECT_EQ(mCamera->delegate()->uploadCount(), 3);
    // Exactly one frame a request: the next delivery carries the next count.
    EXPECT_EQ(mBackend->deliverFrame(), previous + 1);
}

TEST_F(CameraFlowTest, FramesOfAnotherSizeAreScaled) {
    mCamera->start();
    mCamera->readNextFrame(nullptr);
    // Half the size each way. The texture is still read as 480 by 640, and the marks must be found
    // at its edges.
    const int wanted = mBackend->deliverFrame(240, 320);
    const FrameMarks m = marks(update());
    EXPECT_EQ(m.counter, wanted);
    EXPECT_TRUE(m.back);
}

TEST_F(CameraFlowTest, SideSwitchIgnoresFramesAndSkipsTheFirst) {
    mCamera->start();
    // The camera already uses the back, so this must not reconfigure the device.
    mCamera->setPosition(true);
    EXPECT_EQ(mBackend->configurationCount(), 0);

    // The hook runs inside setPosition, which puts a request and a delivery in the middle of the
    // switch.
    mBackend->setSwitchHook([this] {
        mCamera->readNextFrame(nullptr);
        mBackend->deliverFrame();  // during the switch: ignored, request kept
    });
    mCamera->setPosition(false);
    EXPECT_EQ(mBackend->configurationCount(), 1);
    EXPECT_FALSE(mBackend->openedBack());
    mBackend->deliverFrame();  // first after the switch: skipped
    EXPECT_EQ(update().id, 0u);
    EXPECT_EQ(mCamera->delegate()->uploadCount(), 0);

    // Of the three frames delivered since the switch began, only this last one may be shown, and
    // it must carry the front mark.
    mCamera->readNextFrame(nullptr);
    const int wanted = mBackend->deliverFrame();
    const FrameMarks m = marks(update());
    EXPECT_EQ(m.counter, wanted);
    EXPECT_FALSE(m.back);
}

TEST_F(CameraFlowTest, FailedSwitchKeepsTheOldInput) {
    mCamera->start();
    mBackend->setSwitchFails(true);
    LogCapture log;
    // The failure is reported as a warning only, and the back camera stays open.
    mCamera->setPosition(false);
    EXPECT_NE(log.stop().find("[WARN"), std::string::npos);
    EXPECT_TRUE(mBackend->openedBack());
}

TEST_F(CameraFlowTest, MirroringSwapsTheNextFramesHalves) {
    mCamera->start();
    mCamera->readNextFrame(nullptr);
    mBackend->deliverFrame();
    EXPECT_FALSE(marks(update()).mirrored);
    mCamera->videoMirrored(true);
    mCamera->readNextFrame(nullptr);
    const int wanted = mBackend->deliverFrame();
    const FrameMarks m = marks(update());
    EXPECT_TRUE(m.mirrored);
    // marksOf finds the counter in either half, so the count can be compared although the halves
    // have changed places.
    EXPECT_EQ(m.counter, wanted);
    EXPECT_TRUE(m.back);
}

TEST_F(CameraFlowTest, EmptySampleAndLostDeviceLog) {
    mCamera->start();
    LogCapture log;
    // The order matters: the last delivery makes sure the loss has been reported before the log is
    // closed. Both errors are then in one text, and the loss also ends validity.
    mBackend->deliverEmpty();
    mBackend->loseDevice();
    mBackend->deliverEmpty();  // runs after the loss report on the same queue
    const std::string text = log.stop();
    EXPECT_NE(text.find("[ERROR] [QZJWSdk] Capture delivered no sample"), std::string::npos);
    EXPECT_NE(text.find("[ERROR] [QZJWSdk] Camera device lost"), std::string::npos);
    EXPECT_FALSE(mCamera->isValid());
}

// The camera is never started here, so torch and focus must work on an idle device.
TEST(CameraDeviceTest, TorchFocusAndFailedLock) {
    auto backend = std::make_unique<SyntheticCaptureBackend>();
    SyntheticCaptureBackend* device = backend.get();
    CameraSourceProvider camera(std::move(backend), nullptr, 30, 0, true);
    EXPECT_EQ(device->torchMode(), 0);

    // Building the provider may already have locked the device, so locks are counted from here.
    const int locks = device->lockCount();
    camera.enableTorch(true);
    EXPECT_EQ(device->torchMode(), 1);
    EXPECT_EQ(device->lockCount(), locks + 1);
    // Asking for the state the torch already has succeeds without touching the device.
    EXPECT_TRUE(camera.delegate()->openTorch(true));  // already on: no lock
    EXPECT_EQ(device->lockCount(), locks + 1);

    camera.focusAt(12, 34);
    EXPECT_EQ(device->focusMode(), 1);
    EXPECT_EQ(device->exposureMode(), 1);
    EXPECT_DOUBLE_EQ(device->focusX(), 12.0);
    EXPECT_DOUBLE_EQ(device->focusY(), 34.0);

    // From here neither call may change anything: the torch stays at 1 and the focus at 12, not 5.
    device->setLockFails(true);
    LogCapture log;
    camera.enableTorch(false);
    camera.focusAt(5, 6);
    const std::string text = log.stop();
    // The logged text says that setting a device property went wrong, and ends with the reason,
    // "device busy".
    EXPECT_NE(text.find("[ERROR] [QZJWSdk] 设置设备属性过程发生错误，错误信息：device busy"), std::string::npos);
    EXPECT_EQ(device->torchMode(), 1);
    EXPECT_DOUBLE_EQ(device->focusX(), 12.0);
}

} // namespace
} // namespace Test
} // namespace Orvane

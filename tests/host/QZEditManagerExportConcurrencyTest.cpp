// An export ended from the host's thread while the task thread writes it:
// cancelled, or the whole edit stopped.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "ExportFixture.h"
#include "host/QZCommon.h"

namespace Orvane {
namespace Test {
namespace {

class QZEditManagerExportConcurrencyTest : public ExportFixture {
protected:
    // Waits until the export has appended some frames; sanitizer builds on a
    // loaded machine draw a frame in seconds.
    bool waitForFrames(float seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            if (manager->renderDuration() >= seconds) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool tempVideoExists() {
        return access((QZCommon::getTempPath() + "/temp_video.mp4").c_str(), F_OK) == 0;
    }
    // A new delegate sees the next export through: a whole file of the
    // given frames, which the host then takes away.
    void expectTheNextExportWhole(size_t frames) {
        delegate = std::make_shared<ExportDelegate>();
        manager->setDelegate(delegate);
        ASSERT_TRUE(manager->startRender());
        ASSERT_TRUE(waitForEnd());
        settle();
        ASSERT_EQ(delegate->count("finished"), 1u);
        EXPECT_EQ(decodeVideo(delegate->paths().front()).pictures.size(), frames);
        std::remove(delegate->paths().front().c_str());
    }
};

TEST_F(QZEditManagerExportConcurrencyTest, CancelMidWayLeavesNoFileAndTheNextExportIsWhole) {
    open(160, 120, 20, 3.0);
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForFrames(0.5f));
    manager->cancelRender();
    EXPECT_FALSE(manager->isRender());
    EXPECT_EQ(manager->renderDuration(), 0.0f);
    EXPECT_EQ(engine()->currentFrame(), 0);
    EXPECT_FALSE(tempVideoExists());
    // Nothing to cancel now.
    manager->cancelRender();
    queue->drain();
    EXPECT_EQ(delegate->count("cancelled"), 1u);
    EXPECT_EQ(delegate->count("finished") + delegate->count("failed"), 0u);

    expectTheNextExportWhole(60u);
}

TEST_F(QZEditManagerExportConcurrencyTest, CancelMidWayBringsFrameZeroBackToThePreview) {
    open(160, 120, 20, 3.0, ExportPicture::Ramp);
    // Frame 0 has luma 16, frame 45 luma 151: the mean green of the preview
    // tells them apart whatever the matrix.
    auto shownGreen = [this] {
        const std::vector<uint8_t> rgba = capture->lastFrame().rgba;
        double sum = 0.0;
        for (size_t i = 1; i < rgba.size(); i += 4) {
            sum += rgba[i];
        }
        return rgba.empty() ? -1.0 : sum / static_cast<double>(rgba.size() / 4);
    };
    ASSERT_TRUE(manager->seek(45.5f / 20.0f));
    ASSERT_GT(shownGreen(), 100.0);
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForFrames(0.5f));
    manager->cancelRender();
    queue->drain();
    ASSERT_EQ(delegate->count("cancelled"), 1u);
    const double green = shownGreen();
    EXPECT_GE(green, 0.0);
    EXPECT_LT(green, 40.0);
}

TEST_F(QZEditManagerExportConcurrencyTest, StopDuringAnExportDeliversNothing) {
    open(160, 120, 20, 3.0);
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForFrames(0.3f));
    EXPECT_TRUE(manager->stop());
    EXPECT_FALSE(manager->isRender());
    EXPECT_FALSE(manager->startRender());
    queue->drain();
    EXPECT_EQ(delegate->events(), std::vector<std::string>{"started"});
    EXPECT_FALSE(tempVideoExists());
}

// The encoders open beside the first frame: an export ended at once may
// meet them still opening, or not yet begun.
TEST_F(QZEditManagerExportConcurrencyTest, AnExportEndedAsSoonAsItStartsLeavesNoFile) {
    open(160, 120, 20, 1.0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(manager->startRender());
        manager->cancelRender();
        EXPECT_FALSE(manager->isRender());
        EXPECT_FALSE(tempVideoExists());
    }
    queue->drain();
    EXPECT_EQ(delegate->count("cancelled"), 3u);
    EXPECT_EQ(delegate->count("finished") + delegate->count("failed"), 0u);

    expectTheNextExportWhole(20u);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(manager->startRender());
    EXPECT_TRUE(manager->stop());
    EXPECT_FALSE(manager->isRender());
    queue->drain();
    EXPECT_EQ(delegate->count("finished"), 1u);
    EXPECT_EQ(delegate->count("failed"), 0u);
    EXPECT_FALSE(tempVideoExists());
}

TEST_F(QZEditManagerExportConcurrencyTest, DestroyingTheManagerWhileTheFileIsFinishedWaitsForIt) {
    open(160, 120, 20, 1.0);
    ASSERT_TRUE(manager->startRender());
    for (int i = 0; i < 20000 && manager->isRender(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    manager.reset();
    queue->drain();
    EXPECT_EQ(delegate->count("failed"), 0u);
}

} // namespace
} // namespace Test
} // namespace Orvane

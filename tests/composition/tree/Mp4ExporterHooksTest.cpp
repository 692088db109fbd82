// The exporter driven by a caller that keeps its own writer (a host's
// export): every frame reaches the frame writer once, in order and as drawn,
// the after-frame hook sees each and can stop the run, and each failure of
// the set-up or the writer is told apart. A fake frame source clears its own
// frame buffer to a colour that names the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "composition/tree/Mp4Exporter.h"
#include "gpu/Driver.h"
#include "gpu/GLRenderDestination.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"

using namespace Orvane::Core;

namespace Orvane {
namespace Test {
namespace {

constexpr int kHookWidth = 16;
constexpr int kHookHeight = 8;

// Red = 10 x the frame, green 200, the bottom row blue 255 and the rest 0:
// a frame read upside down or out of order shows.
class ClearingFrameSource : public ExportFrameSource {
public:
    enum Force { kNothing, kRefuse, kGLError };

    explicit ClearingFrameSource(Force force) : mForce(force) {}

    double frameRate() override { return 25.0; }
    void seekFrame(long long frame) override { mFrame = frame; }
    bool prepare(int width, int height, std::string& error) override {
        prepared = true;
        if (mForce == kRefuse) {
            error = "no target";
            return false;
        }
        mTarget.reset(new GLRenderDestination(width, height, -1, true, -1));
        if (mForce == kGLError) {
            Driver::GL()->glActiveTexture(0); // GL_INVALID_ENUM
        }
        return true;
    }
    void drawFrame() override {
        OpenGLSuite* gl = Driver::GL();
        mTarget->bindDestination();
        gl->glClearColor(static_cast<float>(mFrame) * 10.0f / 255.0f, 200.0f / 255.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(0, 0, mTarget->width(), 1);
        gl->glClearColor(static_cast<float>(mFrame) * 10.0f / 255.0f, 200.0f / 255.0f, 1.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glDisable(GL_SCISSOR_TEST);
        ++draws;
    }
    void beginRead() override { mTarget->bindDestination(); }
    void endRead() override {}
    void stepForward() override { ++mFrame; }

    bool prepared = false;
    int draws = 0;

private:
    const Force mForce;
    long long mFrame = 0;
    std::unique_ptr<GLRenderDestination> mTarget;
};

// A frame writer that holds each picture it takes until the exporter asks
// for what is done with, and checks it gets back only what it was lent.
class LendingWriter {
public:
    using Check = std::function<bool(const uint8_t* pixels, long long index)>;

    Mp4Exporter::FrameWriter writer(Check check) {
        Mp4Exporter::FrameWriter made;
        made.write = [this, check](const uint8_t* pixels, long long index) {
            EXPECT_EQ(std::count(mHeld.begin(), mHeld.end(), pixels), 0) << "lent twice: " << index;
            if (!check(pixels, index)) {
                return false;
            }
            mHeld.push_back(pixels);
            return true;
        };
        made.takeReturned = [this](bool) {
            std::vector<const uint8_t*> returned;
            returned.swap(mHeld);
            return returned;
        };
        return made;
    }
    size_t held() const { return mHeld.size(); }

private:
    std::vector<const uint8_t*> mHeld;
};

class Mp4ExporterHooksTest : public GLTestFixture {
protected:
    Mp4ExporterHooksTest() : GLTestFixture(kHookWidth, kHookHeight) {}

    static Platform::Mp4VideoSettings size() {
        Platform::Mp4VideoSettings video;
        video.width = kHookWidth;
        video.height = kHookHeight;
        return video;
    }
};

TEST_F(Mp4ExporterHooksTest, TheFrameWriterGetsEveryFrameInOrderAsDrawnAndNoFileIsMade) {
    for (bool pipelined : {true, false}) {
        SCOPED_TRACE(pipelined ? "pipelined" : "serial");
        ClearingFrameSource source(ClearingFrameSource::kNothing);
        Mp4Exporter exporter(source);
        exporter.setPipelined(pipelined);
        std::vector<long long> written;
        std::vector<long long> after;
        LendingWriter lending;
        exporter.setFrameWriter(lending.writer([&](const uint8_t* pixels, long long index) {
            // Bottom row first: blue there, none above.
            EXPECT_EQ(pixels[2], 255) << index;
            EXPECT_EQ(pixels[kHookWidth * 4 * (kHookHeight - 1) + 2], 0) << index;
            EXPECT_EQ(pixels[kHookWidth * 4 * 3], (index + 2) * 10) << index;
            EXPECT_EQ(pixels[1], 200);
            written.push_back(index);
            return true;
        }));
        exporter.setAfterFrame([&](long long frame) {
            // Handed over before the hook runs.
            EXPECT_EQ(written.size(), after.size() + 1);
            after.push_back(frame);
            return true;
        });
        const std::string path = "/nonexistent-folder/never.mp4";
        ASSERT_TRUE(exporter.run(path, size(), 2, 9)) << exporter.error();
        EXPECT_EQ(exporter.failure(), Mp4Exporter::Failure::None);
        EXPECT_EQ(written, (std::vector<long long>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(after, (std::vector<long long>{2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(exporter.stats().frames, 8);
        EXPECT_EQ(source.draws, 8);
        EXPECT_EQ(lending.held(), 0u);
    }
}

TEST_F(Mp4ExporterHooksTest, AWriterThatCannotGiveFramesBackIsRefusedBeforeAnythingIsDrawn) {
    ClearingFrameSource source(ClearingFrameSource::kNothing);
    Mp4Exporter exporter(source);
    Mp4Exporter::FrameWriter halfWriter;
    halfWriter.write = [](const uint8_t*, long long) { return true; };
    exporter.setFrameWriter(halfWriter);
    LogCapture log;
    EXPECT_FALSE(exporter.run(std::string(), size(), 0, 3));
    EXPECT_EQ(exporter.failure(), Mp4Exporter::Failure::Arguments);
    EXPECT_NE(log.stop().find("takeReturned"), std::string::npos);
    EXPECT_EQ(source.draws, 0);
}

TEST_F(Mp4ExporterHooksTest, EachFailureIsToldApartAndStopsTheRun) {
    struct Case {
        const char* name;
        ClearingFrameSource::Force force;
        long long refuseWriteAt;
        long long stopAfter;
        Mp4Exporter::Failure failure;
        int setupStatus;
        int written;
    };
    const Case cases[] = {
        {"source refuses", ClearingFrameSource::kRefuse, -1, -1, Mp4Exporter::Failure::Source, 0, 0},
        {"GL error in the set-up", ClearingFrameSource::kGLError, -1, -1, Mp4Exporter::Failure::Readback,
         0x0500, 0},
        {"writer refuses frame 3", ClearingFrameSource::kNothing, 3, -1, Mp4Exporter::Failure::Frame, 0, 3},
        {"stopped after frame 4", ClearingFrameSource::kNothing, -1, 4, Mp4Exporter::Failure::Stopped, 0, 5},
    };
    for (bool pipelined : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pipelined ? ", pipelined" : ", serial"));
            ClearingFrameSource source(c.force);
            Mp4Exporter exporter(source);
            exporter.setPipelined(pipelined);
            int written = 0;
            LendingWriter lending;
            exporter.setFrameWriter(lending.writer([&](const uint8_t*, long long index) {
                if (index == c.refuseWriteAt) {
                    return false;
                }
                ++written;
                return true;
            }));
            exporter.setAfterFrame([&](long long frame) { return frame != c.stopAfter; });
            LogCapture log;
            EXPECT_FALSE(exporter.run(std::string(), size(), 0, 9));
            const std::string logged = log.stop();
            EXPECT_EQ(exporter.failure(), c.failure);
            EXPECT_EQ(exporter.setupStatus(), c.setupStatus);
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(lending.held(), 0u);
            EXPECT_TRUE(source.prepared);
            // Nothing is drawn after a failed set-up, and nothing past a
            // refused frame but what was in flight.
            if (c.written == 0) {
                EXPECT_EQ(source.draws, 0);
            }
            EXPECT_LE(source.draws, c.written + 3);
            // A stop is asked for and not logged as a fault.
            EXPECT_EQ(logged.find("Mp4Exporter") == std::string::npos,
                      c.failure == Mp4Exporter::Failure::Stopped)
                << logged;
        }
    }
}

} // namespace
} // namespace Test
} // namespace Orvane

// Handing a 1080 x 1920 camera frame to GL through the camera provider (the
// capture thread's mailbox, then the upload on the drawing thread), beside a
// plain glTexSubImage2D of the same frame in RGBA, in frames per second. The
// run ends with the ratio of the two times (goal: at most 1.5).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <memory>
#include <vector>

#include "../RatioReporter.h"
#include "gpu/Driver.h"
#include "media/CameraSourceProvider.h"
#include "media/MediaTexture.h"
#include "platform/CaptureBackend.h"
#include "support/gl/GLTestContext.h"

using namespace Orvane;

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

// Delivers one prepared frame per call, so that only the hand-over is timed.
class PreparedCaptureBackend : public Platform::CaptureBackend {
public:
    // 1080 x 1920 x 4 = 8,294,400 bytes, filled once; each frame then shares this buffer, so
    // preparing pixels adds nothing to the time.
    PreparedCaptureBackend()
        : mPixels(std::make_shared<const std::vector<uint8_t>>(static_cast<size_t>(kWidth) * kHeight * 4, 0x80)) {}
    // The queue is shut down here, while mPixels still exists, because posted tasks use this
    // object's members.
    ~PreparedCaptureBackend() override { shutdownQueue(); }

    bool open(bool, int, int, int) override { return true; }
    bool hasDevice() const override { return true; }
    void start() override { mRunning = true; }
    void stop() override { mRunning = false; }
    bool isRunning() const override { return mRunning; }
    bool switchSide(bool) override { return true; }
    void setMirrored(bool) override {}

    // Blocks until the frame has been delivered on the capture queue. The wait also keeps done
    // alive for the task, which holds it by reference.
    void deliverOne() {
        std::promise<void> done;
        post([this, &done] {
            Platform::CaptureFrame frame;
            frame.width = kWidth;
            frame.height = kHeight;
            frame.stride = kWidth * 4;
            frame.bgra = mPixels->data();
            // The frame is a local of the task and bgra a bare pointer, so buffer carries the
            // ownership that lets a receiver keep the pixels after the task ends.
            frame.buffer = mPixels;
            deliver(&frame);
            done.set_value();
        });
        done.get_future().wait();
    }

private:
    std::shared_ptr<const std::vector<uint8_t>> mPixels;
    bool mRunning = false;
};

void BM_PlainTexSubImage(benchmark::State& state) {
    Test::ScopedGLContext context;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0x80);
    Core::OwnedTexture texture = Core::MediaTexture::create();
    // The first upload, outside the timing, gives the texture its size, so the loop measures only
    // updates of an existing texture.
    Core::MediaTexture::upload(texture.get(), kWidth, kHeight, pixels.data(), true);
    for (auto _ : state) {
        Core::MediaTexture::upload(texture.get(), kWidth, kHeight, pixels.data(), false);
        // Without glFinish the loop could time the issuing of the upload and not its completion.
        Core::Driver::GL()->glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CameraHandOver(benchmark::State& state) {
    Test::ScopedGLContext context;
    auto backend = std::make_unique<PreparedCaptureBackend>();
    // The provider takes ownership of the backend; this pointer stays usable only until
    // camera.reset().
    PreparedCaptureBackend* device = backend.get();
    auto camera = std::make_unique<Core::CameraSourceProvider>(std::move(backend), context.context(), 30, 2, true);
    camera->start();
    Core::GLTexture texture;
    for (auto _ : state) {
        camera->readNextFrame(nullptr);
        // deliverOne returns after the hand-over, so the update below cannot run ahead of this
        // iteration's frame.
        device->deliverOne();
        camera->updateTextureWithCurrentFrameData(nullptr, &texture);
        Core::Driver::GL()->glFinish();
    }
    // Releases the provider while the context it was given still exists.
    camera.reset();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PlainTexSubImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_CameraHandOver)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.median("BM_PlainTexSubImage/");
    const double camera = reporter.median("BM_CameraHandOver/");
    if (plain > 0.0 && camera > 0.0) {
        // Time is the inverse of rate, so the time ratio is plain over camera: 300 against 200
        // frames/s would give 1.5, just within the goal.
        std::printf("\n1080 x 1920: glTexSubImage2D %.1f frames/s, camera hand-over %.1f frames/s, time ratio %.2f "
                    "(goal <= 1.5)\n",
                    plain, camera, plain / camera);
    }
    benchmark::Shutdown();
    return 0;
}

// Cancelling a reverse from another thread while the main queue delivers its
// progress, in the forward and in the reverse pass.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/MainQueue.h"
#include "postprocess/QZReverseVideo.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"

using Orvane::Platform::MainQueue;
using Orvane::Platform::ManualMainQueue;

TEST(ReverseVideoConcurrencyTest, CancelFromAnotherThreadInEitherPass) {
    // Callbacks run when this thread pumps the queue, so the test decides when progress and
    // completion are delivered.
    auto queue = std::make_shared<ManualMainQueue>();
    MainQueue::install(queue);
    Orvane::Test::ScopedTempDir dir("orvane-reverse-cancel");
    Orvane::Test::TestVideoParams params;
    params.fps = 25;
    params.frames = 100;
    params.withAudio = true;
    const std::string input = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(input, params));
    // The low value cancels in the forward pass, the high one in the reverse pass.
    for (const float at : {0.1f, 0.85f}) {
        auto reverser = QZReverseVideo::create(input, dir.file("out.mp4"));
        // Atomic because the progress callback writes it while the cancelling thread reads it.
        std::atomic<float> seen{0.0f};
        int completions = 0;
        reverser->exportAsynchronously([&completions]() { ++completions; },
                                       [&seen](float value) { seen = value; });
        std::thread canceller([&]() {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The wait also ends when the export stops or the deadline passes, so the join below
            // cannot hang on progress that never comes.
            while (seen.load() < at && reverser->status() == QZReverseVideo::kStatusExporting &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            reverser->cancelExport();
        });
        queue->runUntil([&]() { return completions > 0; }, std::chrono::seconds(60));
        canceller.join();
        // Runs whatever was still queued once the canceller is done, so a second completion would
        // be counted.
        queue->runPending();
        EXPECT_EQ(completions, 1) << at;
        const int status = reverser->status();
        // The export may finish before the cancel reaches it, so both ends are accepted.
        EXPECT_TRUE(status == QZReverseVideo::kStatusCancelled || status == QZReverseVideo::kStatusCompleted) << at;
    }
    MainQueue::install(nullptr);
}

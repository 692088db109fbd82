#pragma once

// An edit manager under test control: its display link runs on a manual
// clock, its frame reports wait in a main queue that the test drains, and
// its view keeps a copy of each presented frame.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ColourDocument.h"
#include "edit/model/QZJWEditManager.h"
#include "host/QZEditManager.h"
#include "host/QZEditOptions.h"
#include "host/QZPlayerView.h"
#include "host/internal/QZEditManagerAccess.h"
#include "platform/CapturePresenter.h"
#include "platform/DisplayLinkClock.h"
#include "platform/MainQueue.h"

namespace Orvane {
namespace Test {

// Records frame reports and the threads they arrive on.
class RecordingEditDelegate : public QZEditManagerDelegate {
public:
    void playFrameIndex(int64_t frame) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mFrames.push_back(frame);
        mThreads.push_back(std::this_thread::get_id());
    }
    void renderStarted() override {}
    void renderProgress(float) override {}
    void renderFinished(const std::string&) override {}

    std::vector<int64_t> frames() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFrames;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThreads;
    }

private:
    mutable std::mutex mMutex;
    std::vector<int64_t> mFrames;
    std::vector<std::thread::id> mThreads;
};

class EditManagerFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;
    static constexpr int kFps = 20;
    static const Rgba8 kRed;
    static const Rgba8 kGreen;
    static const Rgba8 kBlue;
    static const Rgba8 kWhite;

    void SetUp() override {
        queue = std::make_shared<Platform::ManualMainQueue>();
        Platform::MainQueue::install(queue);
    }
    void TearDown() override {
        manager.reset();
        Platform::MainQueue::install(nullptr);
    }

    static std::shared_ptr<QZEditOptions> options(int width = kSize, int height = kSize, int fps = kFps) {
        std::shared_ptr<QZEditOptions> made = QZEditOptions::create();
        made->setWidth(width);
        made->setHeight(height);
        made->setFps(fps);
        return made;
    }

    // A manager on the manual clock showing the segments, paused on frame 0.
    void open(const std::vector<ColourSegment>& segments, std::shared_ptr<QZEditOptions> made = options()) {
        manager = QZEditManager::create(made);
        ASSERT_NE(manager, nullptr);
        QZEditManagerAccess::setDisplayLinkClock(*manager, clock);
        manager->getPlayerView()->setPresenter(capture);
        manager->setDelegate(delegate);
        ASSERT_TRUE(QZEditManagerAccess::loadDocument(*manager, colourDocument(dir, kSize, kSize, kFps, segments)));
    }
    // Red, green and blue frames: 0.15 s at 20 fps.
    void openRgb(std::shared_ptr<QZEditOptions> made = options()) {
        open({{kRed, 0.05}, {kGreen, 0.05}, {kBlue, 0.05}}, std::move(made));
    }

    // One period of the clock, then waits until the tick has run to its end.
    bool tick() {
        const uint64_t before = capture->presentCount();
        clock->advance(1);
        if (!capture->waitForPresentCount(before + 1, std::chrono::seconds(10))) {
            return false;
        }
        // The tick reports and steps after presenting; a task queued now runs
        // once it has returned.
        QZEditManagerAccess::performOnTaskThread(*manager, [] {});
        return true;
    }

    // The colour at the centre of the newest presented frame.
    Rgba8 shown() const {
        const Platform::CapturePresenter::Frame frame = capture->lastFrame();
        if (frame.rgba.empty()) {
            return Rgba8();
        }
        const size_t at = (static_cast<size_t>(frame.height / 2) * frame.width + frame.width / 2) * 4;
        return Rgba8(frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2], frame.rgba[at + 3]);
    }

    QZEdit::QZJWEditManager* engine() const { return QZEditManagerAccess::getManager(*manager); }

    ScopedTempDir dir{"orvane-host"};
    std::shared_ptr<Platform::ManualMainQueue> queue;
    std::shared_ptr<Platform::ManualDisplayLinkClock> clock = std::make_shared<Platform::ManualDisplayLinkClock>();
    std::shared_ptr<Platform::CapturePresenter> capture = std::make_shared<Platform::CapturePresenter>();
    std::shared_ptr<RecordingEditDelegate> delegate = std::make_shared<RecordingEditDelegate>();
    std::shared_ptr<QZEditManager> manager;
};

inline const Rgba8 EditManagerFixture::kRed{255, 0, 0, 255};
inline const Rgba8 EditManagerFixture::kGreen{0, 255, 0, 255};
inline const Rgba8 EditManagerFixture::kBlue{0, 0, 255, 255};
inline const Rgba8 EditManagerFixture::kWhite{255, 255, 255, 255};

} // namespace Test
} // namespace Orvane

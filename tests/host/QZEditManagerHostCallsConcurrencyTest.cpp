// The host's ordinary project calls from its one thread while the task
// thread draws: preview ticks in real time, then an export. Each call must
// reach the edit under the engine's draw lock (ThreadSanitizer reports any
// that does not), and the draws go on and the export ends with its file.
// The edit and its sub-composite hold sound, so the mix (on the sound
// thread in preview, on the task thread in the export) reads the mappings
// of both composites while the calls move them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EditManagerFixture.h"
#include "host/QZAudioTrack.h"
#include "host/QZComposite.h"
#include "host/QZMediaTrack.h"
#include "host/QZTrackGroup.h"
#include "support/media/TestVideo.h"

namespace Orvane {
namespace Test {
namespace {

// Frame reports as the fixture's delegate records them, and how the export
// ended.
class HostCallsDelegate : public RecordingEditDelegate {
public:
    void renderFinished(const std::string& path) override {
        finishedPath = path;
        ended = true;
    }
    void renderFailed(const Core::JWError&) override { ended = true; }
    void renderCancelled() override { ended = true; }

    std::atomic<bool> ended{false};
    // Written and read on the test's thread (the main queue it drains).
    std::string finishedPath;
};

class QZEditManagerHostCallsConcurrencyTest : public EditManagerFixture {
protected:
    // A red edit of `seconds` whose main composite also shows, from frame 0,
    // a sub-composite holding a green media track.
    void openEdit(int fps, double seconds) {
        delegate = reports;
        // Real time: ticks come while the host calls.
        clock = nullptr;
        manager = QZEditManager::create(options(kSize, kSize, fps));
        ASSERT_NE(manager, nullptr);
        manager->getPlayerView()->setPresenter(capture);
        manager->setDelegate(delegate);
        ASSERT_TRUE(
            QZEditManagerAccess::loadDocument(*manager, colourDocument(dir, kSize, kSize, fps, {{kRed, seconds}})));
        writeTestImage(dir.file("green.png"), TestImageFormat::PNG32, kSize, kSize,
                       [](int, int) { return kGreen; });
        shown = manager->createCompositeFrame(manager->frames());
        ASSERT_NE(shown, nullptr);
        std::shared_ptr<QZTrackGroup> inner = shown->addNewGroup();
        media = shown->createMediaTrack(dir.file("green.png"));
        ASSERT_NE(media, nullptr);
        ASSERT_TRUE(inner->addTrack(media, 0.0));
        ASSERT_TRUE(writeTestAudio(dir.file("tone.wav"), 1.0));
        std::shared_ptr<QZAudioTrack> innerSound = shown->createAudioTrack(dir.file("tone.wav"));
        ASSERT_NE(innerSound, nullptr);
        ASSERT_TRUE(inner->addTrack(innerSound, 0.0));
        lane = manager->addNewGroup();
        ASSERT_NE(lane, nullptr);
        showing = manager->createMediaTrackWithComposite(shown);
        ASSERT_NE(showing, nullptr);
        ASSERT_TRUE(lane->addTrack(showing, 0.0));
        std::shared_ptr<QZAudioTrack> outerSound = manager->createAudioTrack(dir.file("tone.wav"));
        ASSERT_NE(outerSound, nullptr);
        ASSERT_TRUE(lane->addTrack(outerSound, 0.0));
    }

    // One call of each kind the host makes while the edit draws.
    struct HostCall {
        const char* name;
        std::function<void()> call;
    };
    std::vector<HostCall> hostCalls(bool previewing) {
        std::vector<HostCall> calls = {
            {"createMediaTrack",
             [this] {
                 std::shared_ptr<QZMediaTrack> made = manager->createMediaTrack(dir.file("colour0.png"));
                 ASSERT_NE(made, nullptr);
                 EXPECT_TRUE(lane->addTrack(made, 0.0));
             }},
            {"cloneTrack", [this] { EXPECT_NE(shown->cloneTrack(media->trackId()), nullptr); }},
            {"setResourcePath",
             [this] {
                 swapped = !swapped;
                 EXPECT_TRUE(media->setResourcePath(dir.file(swapped ? "colour0.png" : "green.png")));
             }},
            {"setDurationInFrame", [this] { manager->setDurationInFrame(manager->frames() + 1); }},
            // Moves where the sub-composite is heard.
            {"setStartTime of the showing track",
             [this] { showing->setStartTime(showing->startTime() > 0.0 ? 0.0 : 0.04); }},
            {"setBlendMode", [this] { media->setBlendMode((media->blendMode() + 1) % 29); }},
            {"setBackgroundColorRed",
             [this] { manager->setBackgroundColorRed(0.0, 0.0, swapped ? 1.0 : 0.5); }},
            {"deleteComposite",
             [this] {
                 std::shared_ptr<QZComposite> spare = manager->createCompositeFrame(5);
                 ASSERT_NE(spare, nullptr);
                 manager->deleteComposite(spare->compositeId());
                 EXPECT_EQ(spare->width(), 0);
             }},
        };
        if (previewing) {
            // The first start() makes the preview's sound, which the task
            // thread pauses at the edit's end.
            calls.push_back({"pause and start", [this] {
                                 EXPECT_TRUE(manager->pause());
                                 EXPECT_TRUE(manager->start());
                             }});
        }
        return calls;
    }

    // Until the view has shown `count` more frames.
    bool presents(uint64_t count) {
        return capture->waitForPresentCount(capture->presentCount() + count, std::chrono::seconds(60));
    }
    // Until the export has appended two more frames (a whole draw after
    // this call); false once it has ended.
    bool exportDraws() {
        const float start = manager->renderDuration();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (manager->isRender() && std::chrono::steady_clock::now() < deadline) {
            if (manager->renderDuration() >= start + 2.0f / kExportFps) {
                return true;
            }
            std::this_thread::yield();
        }
        return false;
    }

    static constexpr int kExportFps = 25;
    std::shared_ptr<HostCallsDelegate> reports = std::make_shared<HostCallsDelegate>();
    std::shared_ptr<QZComposite> shown;
    std::shared_ptr<QZMediaTrack> media;
    std::shared_ptr<QZTrackGroup> lane;
    std::shared_ptr<QZMediaTrack> showing;
    bool swapped = false;
};

TEST_F(QZEditManagerHostCallsConcurrencyTest, ProjectCallsDuringPreview) {
    // Long enough to play through every call.
    openEdit(100, 60.0);
    ASSERT_TRUE(manager->start());
    ASSERT_TRUE(presents(1));
    for (const HostCall& call : hostCalls(true)) {
        SCOPED_TRACE(call.name);
        call.call();
        // Ticks after the call read what it changed.
        ASSERT_TRUE(presents(2));
        queue->runPending();
    }
    EXPECT_TRUE(manager->isPlay());
    EXPECT_TRUE(manager->stop());
    queue->drain();
    EXPECT_FALSE(delegate->frames().empty());
}

TEST_F(QZEditManagerHostCallsConcurrencyTest, TheFirstStartMakesTheSoundWhileTheEditEnds) {
    // Five frames in real time: the task thread pauses at the end, sound
    // included, while the host's first start() may still be making it.
    openEdit(100, 0.05);
    ASSERT_TRUE(manager->start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (manager->isPlay() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(manager->isPlay());
    QZEditManagerAccess::performOnTaskThread(*manager, [] {});
    EXPECT_EQ(engine()->currentFrame(), 4);
    // Played again from the start, and stopped while it plays.
    ASSERT_TRUE(manager->start());
    EXPECT_TRUE(manager->stop());
    queue->drain();
}

TEST_F(QZEditManagerHostCallsConcurrencyTest, ProjectCallsDuringExport) {
    openEdit(kExportFps, 4.0);
    const int64_t frames = manager->frames();
    ASSERT_TRUE(manager->startRender());
    for (const HostCall& call : hostCalls(false)) {
        SCOPED_TRACE(call.name);
        call.call();
        exportDraws();
    }
    ASSERT_TRUE(queue->runUntil([this] { return reports->ended.load(); }, std::chrono::minutes(5)));
    QZEditManagerAccess::performOnTaskThread(*manager, [] {});
    queue->drain();
    ASSERT_FALSE(reports->finishedPath.empty()) << "the export did not end with its file";
    std::remove(reports->finishedPath.c_str());
    // The host's change of length made during the export stays.
    EXPECT_EQ(manager->frames(), frames + 1);
}

} // namespace
} // namespace Test
} // namespace Orvane

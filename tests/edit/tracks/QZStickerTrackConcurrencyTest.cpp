#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>

#include "edit/model/QZJWEditManager.h"
#include "edit/tracks/QZStickerTrackImpl.h"
#include "gpu/Driver.h"
#include "StickerTemplate.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;

// The host adds, removes and re-sources sticker tracks and hands them
// replace descriptions on its own thread while the render thread draws:
// new stickers are built on the host's thread and swapped in, and old ones
// removed, by the render thread.
TEST(QZStickerTrackConcurrencyTest, HostChangesStickersWhileFramesAreDrawn) {
    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir;
    const QZJWResource blue = QZEdit::Test::stickerResource(dir, "blue", QZEdit::Test::solidSticker("#0000FF"));
    const QZJWResource red = QZEdit::Test::stickerResource(dir, "red", QZEdit::Test::solidSticker("#FF0000"));
    QZJWEditManager edit(QZJWOptions(64, 64, 30), false, 0, -1);
    edit.setBackgroundColor(QZJWColor{0.0f, 0.0f, 0.0f, 1.0f});
    edit.setDurationInFrame(200);

    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::atomic<int> drawn{0};
    std::thread host([&]() {
        std::deque<QZStickerTrackImpl*> mine;
        for (int i = 0; !done.load(); ++i) {
            // A change about every other frame: a new sticker's first frame
            // builds its GL programs, which is slow on a software rasteriser.
            const int seen = drawn.load();
            while (!done.load() && drawn.load() < seen + 2) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            switch (i % 4) {
            case 0:
                if (auto* track = dynamic_cast<QZStickerTrackImpl*>(
                        edit.createStickerTrack(i % 8 == 0 ? blue : red, 3.0, nullptr))) {
                    track->setTrackPosition(static_cast<float>(8 + (i % 48)), 32.0f);
                    edit.addGroupAtIndex(-1)->addTrack(track, 0.0);
                    mine.push_back(track);
                }
                break;
            case 1:
                if (!mine.empty()) {
                    mine.back()->setResource(i % 3 == 0 ? blue : red, 3.0, nullptr);
                    mine.back()->setLoop(i % 2 == 0);
                }
                break;
            case 2:
                if (!mine.empty()) {
                    mine.front()->replaceWithJson(R"([{"replaces":[]}])", nullptr);
                }
                break;
            default:
                if (mine.size() > 3) {
                    const std::string group = mine.front()->groupId();
                    edit.deleteTrack(mine.front()->trackId());
                    edit.deleteGroup(group);
                    mine.pop_front();
                }
                break;
            }
            changes.fetch_add(1);
        }
        for (QZStickerTrackImpl* track : mine) {
            const std::string group = track->groupId();
            edit.deleteTrack(track->trackId());
            edit.deleteGroup(group);
        }
    });
#if defined(__SANITIZE_THREAD__)
    // The thread checker slows each new sticker's program builds tenfold.
    constexpr int kFrames = 60;
#else
    constexpr int kFrames = 200;
#endif
    for (int frame = 0; frame < kFrames; ++frame) {
        edit.setCurrentFrame(frame % 90);
        edit.draw();
        drawn.store(frame + 1);
    }
    done.store(true);
    host.join();
    EXPECT_GT(changes.load(), 0);
    EXPECT_TRUE(edit.tracks().empty());

    // A last sticker shows at the next frame.
    auto* last = dynamic_cast<QZStickerTrackImpl*>(edit.createStickerTrack(blue, 3.0, nullptr));
    ASSERT_NE(last, nullptr);
    edit.addGroupAtIndex(-1)->addTrack(last, 0.0);
    edit.setCurrentFrame(3);
    edit.draw();
    Rgba8 p;
    edit.beginReadContent();
    Orvane::Core::Driver::GL()->glReadPixels(32, 31, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    edit.endReadContent();
    EXPECT_TRUE(p.near(Rgba8(0, 0, 255, 255), 3)) << p;
}

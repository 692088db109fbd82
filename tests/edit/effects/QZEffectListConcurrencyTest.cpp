// The host edits one of a track's five effect lists while the render thread
// draws the track: one test over the lists, each kind's differences (what
// it adds and changes, how fast, how many) in its row of EffectListKinds.h.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EffectListKinds.h"

using namespace QZEdit;
namespace Lists = QZEdit::Test::EffectLists;

template <class List>
class QZEffectListConcurrencyTest : public QZEdit::Test::EffectLists::ListFixture<List> {};

TYPED_TEST_SUITE(QZEffectListConcurrencyTest, Lists::All, Lists::Names);

// The host adds, changes, copies, saves and removes effects of the list
// while the render thread draws the track they act on.
TYPED_TEST(QZEffectListConcurrencyTest, HostEditsWhileFramesDraw) {
    const Lists::Pacing& pacing = TypeParam::kPacing;
    QZMediaTrackImpl* track = this->track;
    TypeParam& list = this->kind;
    std::atomic<int> frames{0};
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < pacing.edits; ++i) {
            while (frames < TypeParam::framesBefore(i)) {
                std::this_thread::yield();
            }
            if (!list.edit(track, i)) {
                break;
            }
            const std::vector<std::string> ids = list.ids(track);
            if (ids.size() > pacing.cap) {
                list.remove(track, ids.front());
                list.remove(track, ids.back());
            }
            if (i % pacing.jsonEvery == 0) {
                this->edit->internal()->toJsonString();
            }
            if (pacing.pauseMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pacing.pauseMs));
            }
        }
        done = true;
    });
    while (!done || frames < pacing.minFrames) {
        this->drawAt(0.05 * (frames % 60));
        ++frames;
    }
    host.join();
    this->drawAt(0.0);
    EXPECT_GT(list.count(track), 0u);
}

// A host thread adds, moves, replaces and removes stickers and filters while
// the test thread draws the player: run under ThreadSanitizer by the
// concurrency configuration.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "replace/FilterManager.h"
#include "replace/OverlayTestSupport.h"
#include "replace/StickerManager.h"
#include "support/media/TestImage.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Ten frames at 25 fps last 0.4 s against the player's 4 s, so a filter loops many times while the
// frames are drawn.
std::string filterTemplate() {
    return R"({"type":4,"fps":25,"main":"f","comps":[{"name":"f","size":[16,16],"duration":10,"layers":[
        {"type":1,"uuid":"g","source":"tint","range":[0,10],"transform":{"a":[0,0],"p":[0,0],"t":0.5}}]}],
      "assets":[{"key":"tint","type":4,"name":"#FF00FF00","size":[16,16]}]})";
}

class OverlayManagerConcurrencyTest : public OverlayFixture {};

TEST_F(OverlayManagerConcurrencyTest, HostThreadChangesOverlaysWhileFramesAreDrawn) {
    makePlayer();
    StickerManager* stickers = StickerManager::of(player.get());
    FilterManager* filters = FilterManager::of(player.get());
    ASSERT_NE(stickers, nullptr);
    ASSERT_NE(filters, nullptr);
    const std::string image = playerDir.file("blue.png");
    // Written before the host thread starts, so replaceSource finds a finished file there.
    writeTestImage(image, TestImageFormat::PNG32, 8, 8, [](int, int) { return Rgba8(0, 0, 255, 255); });
    std::vector<Config*> stickerConfigs;
    std::vector<Config*> filterConfigs;
    // overlay() appends to the fixture's vectors without a lock, so the configs are made here,
    // before the second thread exists. From then on the host thread only reads these two lists.
    for (int i = 0; i < 4; ++i) {
        stickerConfigs.push_back(overlay(stickerTemplate(R"({"anchor":1,"position":[4,4],"loop":true})")));
        filterConfigs.push_back(overlay(filterTemplate()));
    }

    // The only plain data the two threads exchange: drawing ends the host's loop, and changes
    // counts its finished steps.
    std::atomic<bool> drawing{true};
    std::atomic<int> changes{0};
    // The lambda captures the test's locals by reference, so the thread must be joined before they
    // go out of scope. The id lists are declared inside it and need no lock.
    std::thread host([&]() {
        std::vector<std::string> stickerIds;
        std::vector<std::string> filterIds;
        for (int i = 0; drawing.load(); ++i) {
            Config* sticker = stickerConfigs[i % stickerConfigs.size()];
            Config* filter = filterConfigs[(i / 2) % filterConfigs.size()];
            // One round takes eight steps: 0 and 1 add, 2 to 4 alter what is there, 5 and 6
            // remove, and 7 now and then clears everything. The emptiness checks matter because
            // front() and back() on an empty vector are undefined.
            switch (i % 8) {
            case 0: {
                const std::string id = stickers->add(sticker, i % 5, (i & 8) != 0);
                stickers->setEnable(id, true);
                stickerIds.push_back(id);
                break;
            }
            case 1: filterIds.push_back(filters->addFilter(filter, 0.0f, 0.0f)); break;
            case 2:
                if (!stickerIds.empty()) {
                    stickers->setTranslate(stickerIds.back(), static_cast<float>(i % 40), 10.0f);
                    stickers->setRotation(stickerIds.back(), static_cast<float>(i));
                    stickers->swap(stickerIds.front(), stickerIds.back());
                    stickers->getStickerAtPoint(10.0f, 10.0f);
                }
                break;
            case 3:
                if (!filterIds.empty()) {
                    filters->translateFilter(filterIds.back(), kFilterTranslateX, 0.25f);
                    // Bit 16 of i holds for two rounds at a time: false at i = 3 and 11, true at
                    // 19 and 27.
                    filters->setFilterEnable(filterIds.front(), (i & 16) != 0);
                    filters->hasVisibleFilter();
                }
                break;
            case 4:
                if (!stickerIds.empty()) {
                    stickers->replaceSource(stickerIds.back(), image, 0, true);
                }
                break;
            case 5:
                if (!stickerIds.empty()) {
                    stickers->remove(stickerIds.front());
                    stickerIds.erase(stickerIds.begin());
                }
                break;
            case 6:
                if (!filterIds.empty()) {
                    filters->removeFilter(filterIds.front());
                    filterIds.erase(filterIds.begin());
                }
                break;
            default:
                // True at i = 7, 55, 103 and so on, one round in six. At the other sevenths steps,
                // such as 15 or 23, nothing is changed but the step still counts. The id lists are
                // emptied too, so later steps do not use ids that were just removed.
                if (i % 48 == 7) {
                    stickers->removeAll();
                    filters->removeAll();
                    stickerIds.clear();
                    filterIds.clear();
                }
                break;
            }
            changes.fetch_add(1);
            // A host paces its changes; a tight loop would only starve the draws.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    // The player has 100 frames, so 200 draws take it through its length twice, with a jump back
    // to the start while the host is still making changes.
    for (int frame = 0; frame < 200; ++frame) {
        // The hit test reads the current time: the step takes the draw lock.
        drawAndStep();
    }
    // Must come before join(): the host's loop ends only when it reads false, so the other order
    // would wait for ever.
    drawing.store(false);
    host.join();
    // Guards against a run in which the host thread never got a turn and nothing was tested.
    EXPECT_GT(changes.load(), 0);

    stickers->removeAll();
    filters->removeAll();
    // Removals take effect at a draw, so the groups are checked only after one more. The host has
    // been joined, so nothing can be added in between, and equal bounds of the half-open range
    // mean an empty group.
    drawAndRead();
    EXPECT_TRUE(player->groupRange(kLayerGroupSticker)[0] == player->groupRange(kLayerGroupSticker)[1]);
    EXPECT_TRUE(player->groupRange(kLayerGroupFilter)[0] == player->groupRange(kLayerGroupFilter)[1]);
}

} // namespace

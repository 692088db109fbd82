/*
 * Runs filter edits on one track against drawing on another thread. The host thread loops over the
 * edits while the test's own thread draws and counts frames. The two meet through two atomics: the
 * host waits on the frame count, so its edits spread over the run, and the drawing loop goes on
 * until the host raises the done flag. After the host is joined, one last frame is drawn and the
 * track must still hold filters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../resources/TemplateFolder.h"
#include "../tracks/EditPixelFixture.h"
#include "edit/effects/QZFilterEffectImpl.h"
#include "edit/effects/QZFilterManager.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using Orvane::Test::writeTemplateFolder;

namespace {

std::string tint(const char* colour) {
    return std::string(R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":[32,32],"comps":[{"name":"main",)"
                       R"("size":[32,32],"duration":30,"layers":[{"type":1,"uuid":"s","source":"s","range":[0,0,30]}]}],)"
                       R"("assets":[{"key":"s","type":4,"name":")") +
           colour + R"(","size":[32,32]}]})";
}

} // namespace

class QZFilterManagerConcurrencyTest : public QZEdit::Test::EditPixelFixture {};

// The host adds, re-sources, fades, copies, saves and removes filters while
// the render thread draws 200 frames of the track they act on.
TEST_F(QZFilterManagerConcurrencyTest, HostEditsWhileFramesDraw) {
    QZMediaTrackImpl* track = place(solid("green.png", 64, 64, Rgba8(0, 255, 0, 255)), 10.0);
    ASSERT_NE(track, nullptr);
    const QZJWResource red(QZJWResourceTypeFilter, writeTemplateFolder(dir, "red", tint("#80FF0000")));
    const QZJWResource blue(QZJWResourceTypeFilter, writeTemplateFolder(dir, "blue", tint("#800000FF")));
    std::atomic<int> frames{0};
    std::atomic<bool> done{false};
#if defined(__SANITIZE_THREAD__)
    // The thread checker slows each new template's program builds tenfold.
    constexpr int kEdits = 30;
#else
    constexpr int kEdits = 200;
#endif
    std::thread host([&] {
        // Edits spread over the first hundred frames or more, so that
        // deletions keep pace.
        for (int i = 0; i < kEdits; ++i) {
            // With 200 edits, edit i waits for i / 2 frames, so the last one waits for 99. With 30
            // edits the last one waits for 96.
            while (frames < i * 100 / kEdits) {
                std::this_thread::yield();
            }
            auto* filter = dynamic_cast<QZFilterEffectImpl*>(track->addFilter(i % 2 ? red : blue, 5.0, i % 3 - 1, nullptr));
            if (filter == nullptr) {
                ADD_FAILURE() << "no filter added";
                break;
            }
            filter->setAlpha(0.25f * static_cast<float>(i % 5));
            filter->setResource(i % 2 ? blue : red, nullptr);
            filter->setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(i % 4));
            track->addFilterByCopy(filter, 0, nullptr);
            std::vector<QZJWFilterEffect*> filters;
            track->getFilters(filters);
            // Each turn asks for a filter and a copy of it. From five filters up both ends are
            // removed, which leaves at least three, so the final count can't drop to zero here.
            if (filters.size() > 4) {
                track->removeFilter(filters.front()->uuid());
                track->removeFilter(filters.back()->uuid());
            }
            edit->internal()->toJsonString();
        }
        done = true;
    });
    // Goes on past 200 frames if the host is still editing. The host raises the flag after a
    // failed add too, so its break can't leave this loop running.
    while (!done || frames < 200) {
        drawAt(0.05 * (frames % 60));
        ++frames;
    }
    host.join();
    drawAt(0.0);
    EXPECT_GT(track->numFilters(), 0u);
}

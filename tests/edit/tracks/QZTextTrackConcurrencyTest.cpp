#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "../resources/TemplateFolder.h"
#include "edit/model/QZJWEditManager.h"
#include "edit/tracks/QZTextTrackImpl.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "template/RenderSettings.h"

using namespace QZEdit;

// The host edits a text track's content, colours, size and style on its own
// thread while the render thread lays the text out and draws it: the text
// data, change flags, style and measured rectangle are shared between them.
TEST(QZTextTrackConcurrencyTest, HostEditsTextWhileFramesAreDrawn) {
    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir;
    Orvane::Core::RenderSettings::setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const QZJWResource red = QZJWResource(
        QZJWResourceTypeTextStyle,
        Orvane::Test::writeTemplateFolder(dir, "red", Orvane::Test::templateConfig(7, R"("style":{"fill":"#FF0000"})")));
    QZJWEditManager edit(QZJWOptions(128, 64, 30), false, 0, -1);
    edit.setBackgroundColor(QZJWColor{0.0f, 0.0f, 0.0f, 1.0f});
    edit.setDurationInFrame(200);
    auto* track = dynamic_cast<QZTextTrackImpl*>(edit.createTextTrack(6.0, nullptr));
    ASSERT_NE(track, nullptr);
    track->setContent("HI");
    track->setTrackPosition(64.0f, 32.0f);
    edit.addGroupAtIndex(-1)->addTrack(track, 0.0);

    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread host([&]() {
        for (int i = 0; !done.load(); ++i) {
            switch (i % 6) {
            case 0:
                track->setContent(i % 12 == 0 ? "HI" : "HELLO " + std::to_string(i));
                break;
            case 1:
                track->setFillColor(QZJWColor{static_cast<float>(i % 7) / 7.0f, 1.0f, 0.5f, 1.0f});
                break;
            case 2:
                track->setFontSize(static_cast<float>(20 + i % 30));
                break;
            case 3:
                track->setTextStyle(red, nullptr);
                break;
            case 4:
                track->resetTextStyle();
                track->setStrokeWidth(static_cast<float>(i % 3));
                break;
            default:
                // A reader the host uses alongside. (Hit tests read the
                // composition's time, which the render thread writes: a
                // race every track kind shares, not checked here.)
                track->getCurrentTextProperty();
                break;
            }
            changes.fetch_add(1);
            std::this_thread::yield();
        }
    });
    for (int frame = 0; frame < 200; ++frame) {
        edit.setCurrentFrame(frame % 150);
        edit.draw();
    }
    done.store(true);
    host.join();
    EXPECT_GT(changes.load(), 0);

    track->setContent("HI");
    edit.setCurrentFrame(3);
    edit.draw();
    EXPECT_EQ(track->changeFlags(), 0u);
    EXPECT_GT(track->trackWidth(), 10);
}

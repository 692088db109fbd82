#pragma once

// An edit of 64 x 64 at 30 fps on a black ground, with still images written
// into a temporary folder and pixels read back in canvas order (origin top
// left, y down).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "edit/model/QZJWEditManager.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

namespace QZEdit {
namespace Test {

using Orvane::Test::Rgba8;

class EditPixelFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir{"orvane-edit-tracks"};
    std::unique_ptr<QZJWEditManager> edit;

    void SetUp() override {
        edit.reset(new QZJWEditManager(QZJWOptions(kSize, kSize, 30), false, 0, -1));
        edit->setBackgroundColor(QZJWColor{0.0f, 0.0f, 0.0f, 1.0f});
        edit->setDuration(10.0);
    }
    void TearDown() override { edit.reset(); }

    // A PNG of the size whose pixels `pixel` gives.
    QZJWResource image(const std::string& name, int width, int height,
                       const Orvane::Test::TestPixelFunction& pixel) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(
            Orvane::Test::writeTestImage(path, Orvane::Test::TestImageFormat::PNG32, width, height, pixel));
        return QZJWResource(QZJWResourceTypeMedia, path);
    }
    QZJWResource solid(const std::string& name, int width, int height, Rgba8 colour) {
        return image(name, width, height, [colour](int, int) { return colour; });
    }

    // A media track of `composite` in group `group` (made when missing).
    QZMediaTrackImpl* place(const QZJWResource& resource, double duration, int group = 0,
                            QZJWComposite* composite = nullptr) {
        QZJWComposite* target = composite != nullptr ? composite : edit.get();
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        auto* track = dynamic_cast<QZMediaTrackImpl*>(target->createMediaTrack(resource, duration, &error));
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        if (track == nullptr) {
            return nullptr;
        }
        while (target->groupAtIndex(group) == nullptr) {
            target->addGroupAtIndex(-1);
        }
        target->groupAtIndex(group)->addTrack(track, track->trackDisplayTime());
        return track;
    }

    void drawAt(double seconds) {
        edit->setCurrentTime(seconds);
        edit->draw();
    }

    Rgba8 pixel(int x, int y) {
        Rgba8 p;
        edit->beginReadContent();
        Orvane::Core::Driver::GL()->glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
        edit->endReadContent();
        return p;
    }
};

} // namespace Test
} // namespace QZEdit

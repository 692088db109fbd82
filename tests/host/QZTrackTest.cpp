// The track wrapper base: kinds, fresh lookups, and neutral answers once the
// track or the whole edit is gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TrackKindFixture.h"
#include "edit/model/QZJWComposite.h"
#include "host/QZMediaTrack.h"
#include "host/QZTextTrack.h"
#include "host/QZTrack.h"
#include "support/LogCapture.h"

namespace Orvane {
namespace Test {
namespace {

class QZTrackTest : public TrackKindFixture {
protected:
    std::shared_ptr<QZTrack> wrap(QZEdit::QZJWTrack* track) { return TrackKindFixture::wrap<QZTrack>(track); }

    std::shared_ptr<QZTrack> firstMediaTrack() { return wrap(firstMediaEngineTrack()); }

    // The neutral answers of a wrapper whose track is gone; setters change nothing.
    static void expectGone(QZTrack& track) {
        track.setDuration(7.0);
        track.setEnabled(true);
        EXPECT_FALSE(track.isValid());
        EXPECT_FALSE(track.enabled());
        EXPECT_FALSE(track.loop());
        EXPECT_EQ(track.duration(), 0.0);
        EXPECT_EQ(track.displayTime(), 0.0);
        EXPECT_EQ(track.type(), 0u);
        EXPECT_FALSE(track.groupId().has_value());
        EXPECT_FALSE(track.visibleAtTime(0.0));
    }
};

TEST_F(QZTrackTest, WrapsEachKindAndFollowsTheTrack) {
    std::shared_ptr<QZTrack> media = firstMediaTrack();
    ASSERT_NE(media, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<QZMediaTrack>(media), nullptr);
    EXPECT_TRUE(media->isValid());
    EXPECT_EQ(media->type(), 0u);
    EXPECT_TRUE(media->groupId().has_value());
    EXPECT_EQ(media->compositeId(), engine()->uuid());

    std::shared_ptr<QZTrack> text = wrap(engine()->createTextTrack(2.0, nullptr));
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<QZTextTrack>(text), nullptr);
    EXPECT_EQ(text->type(), 2u);
    EXPECT_EQ(wrap(nullptr), nullptr);

    // Display time moves the offset; the start stays.
    text->setStartTime(2.0);
    text->setDisplayTime(5.0);
    EXPECT_DOUBLE_EQ(text->offsetTime(), 3.0);
    EXPECT_DOUBLE_EQ(text->displayTime(), 5.0);
    EXPECT_DOUBLE_EQ(text->startTime(), 2.0);

    // Equality is by track id, across kinds; a second wrapper sees changes.
    std::shared_ptr<QZTrack> again = wrap(engine()->track(text->trackId()));
    EXPECT_TRUE(*again == *text);
    EXPECT_FALSE(*again == *media);
    again->setDuration(1.5);
    EXPECT_DOUBLE_EQ(text->duration(), 1.5);
    std::shared_ptr<QZTrack> readdressed = wrap(engine()->track(media->trackId()));
    readdressed->setTrackId(text->trackId());
    EXPECT_TRUE(*readdressed == *text);
    EXPECT_DOUBLE_EQ(readdressed->duration(), 1.5);
}

TEST_F(QZTrackTest, DeletedTrackAnswersNeutralValues) {
    std::shared_ptr<QZTrack> media = firstMediaTrack();
    ASSERT_NE(media, nullptr);
    engine()->deleteTrack(media->trackId());
    ASSERT_TRUE(manager->seek(0.0f)); // the deletion happens at the next draw
    expectGone(*media);
}

TEST_F(QZTrackTest, StoppedEditAnswersNeutralValues) {
    std::shared_ptr<QZTrack> media = firstMediaTrack();
    ASSERT_NE(media, nullptr);
    ASSERT_TRUE(manager->stop());
    expectGone(*media);
    manager.reset(); // the wrapper outlives its manager
    expectGone(*media);
}

TEST_F(QZTrackTest, RefusesCreationWithoutTrack) {
    LogCapture capture;
    EXPECT_EQ(QZTrack::create(), nullptr);
    EXPECT_EQ(QZMediaTrack::create(), nullptr);
    const std::string log = capture.stop();
    EXPECT_NE(log.find("QZTrack init error: Required parameter missing"), std::string::npos);
    EXPECT_NE(log.find("QZMediaTrack init error: Required parameter missing"), std::string::npos);
}

} // namespace
} // namespace Test
} // namespace Orvane

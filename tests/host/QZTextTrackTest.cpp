// The text track wrapper: text and typography through one snapshot, colours,
// style and bubble packages, and its neutral answers once the track is gone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "../edit/effects/TextEffectTemplates.h"
#include "../edit/resources/TemplateFolder.h"
#include "TrackKindFixture.h"
#include "edit/model/QZJWTrack.h"
#include "host/QZMediaTrack.h"
#include "host/QZTextAnimationEffect.h"
#include "host/QZTextTrack.h"
#include "host/QZTrackGroup.h"
#include "support/LogCapture.h"
#include "support/media/TestImage.h"

namespace Orvane {
namespace Test {
namespace {

// Shared helpers for the text track tests. Most tests work through the wrapper and go to the
// engine's own track only where they need to see what a setter really stored.
class QZTextTrackTest : public TrackKindFixture {
protected:
    std::shared_ptr<QZTextTrack> textTrack() {
        return wrap<QZTextTrack>(engine()->createTextTrack(2.0, nullptr));
    }

    // Looks the track up afresh by the wrapper's id. The cast gives null when the id names another
    // kind of track, and callers dereference the result at once, so use it only for a live text
    // track.
    QZEdit::QZJWTextTrack* engineTrack(const QZTrack& track) {
        return dynamic_cast<QZEdit::QZJWTextTrack*>(engine()->track(track.trackId()));
    }

    // A text style package folder whose "style" object has `members`.
    std::string style(const std::string& name, const std::string& members) {
        // The members are pasted unchanged between the braces, so pass comma-separated JSON
        // members without braces of their own.
        return writeTemplateFolder(dir, name, templateConfig(7, R"("style":{)" + members + "}"));
    }
};

TEST_F(QZTextTrackTest, PropertiesRoundTrip) {
    std::shared_ptr<QZTextTrack> track = textTrack();
    ASSERT_NE(track, nullptr);
    track->setContent("Hello");
    track->setFontFile("/fonts/none.ttf");
    track->setFontSize(36.0f);
    track->setStrokeWidth(2.5f);
    track->setTracking(120);
    // 0 is a telling value here, because 1 is what a reset style and a track that is gone both
    // answer.
    track->setStrokeStyle(0);
    track->setDirection(1);
    track->setAlignment(2);
    EXPECT_EQ(track->content(), "Hello");
    EXPECT_EQ(track->fontFile(), "/fonts/none.ttf");
    EXPECT_FLOAT_EQ(track->fontSize(), 36.0f);
    EXPECT_FLOAT_EQ(track->strokeWidth(), 2.5f);
    EXPECT_EQ(track->tracking(), 120);
    EXPECT_EQ(track->strokeStyle(), 0u);
    EXPECT_EQ(track->direction(), 1u);
    EXPECT_EQ(track->alignment(), 2u);

    // Sizes that no project document could hold are refused.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        // A refused value leaves the earlier one in place, so 36 and 2.5 must still be read after
        // the loop.
        track->setFontSize(bad);
        track->setStrokeWidth(bad);
    }
    EXPECT_FLOAT_EQ(track->fontSize(), 36.0f);
    EXPECT_FLOAT_EQ(track->strokeWidth(), 2.5f);

    // Colours are opaque: no alpha crosses the call.
    track->setFillColorRed(1.0, 0.0, 0.0);
    track->setStrokeColorRed(0.0, 0.0, 1.0);
    // Read from the engine's track, so the check covers the stored colour, including the alpha of
    // 1 that the setter filled in.
    const QZEdit::QZJWColor fill = engineTrack(*track)->fillColor();
    const QZEdit::QZJWColor stroke = engineTrack(*track)->strokeColor();
    EXPECT_FLOAT_EQ(fill.r, 1.0f);
    EXPECT_FLOAT_EQ(fill.g, 0.0f);
    EXPECT_FLOAT_EQ(fill.a, 1.0f);
    EXPECT_FLOAT_EQ(stroke.b, 1.0f);
    EXPECT_FLOAT_EQ(stroke.a, 1.0f);
}

TEST_F(QZTextTrackTest, DrawsWithTheDefaultFontOfItsOwnAndForAFileThatIsNoFont) {
    // Nothing in this program registers a font: the engine finds the
    // system's default itself. A font file that exists but is no font (a
    // folder, a device, a picture, a document) draws with the default font
    // too, where it drew nothing.
    std::shared_ptr<QZTextTrack> track = manager->createTextTrack(1.0);
    ASSERT_NE(track, nullptr);
    track->setContent("Hofg");
    track->setFontSize(24.0f);
    track->setPosition(QZPoint{kSize / 2.0, kSize / 2.0});
    // The track must sit in a group at time 0, the moment that frame() seeks to, or there would be
    // no text to compare.
    ASSERT_TRUE(manager->addNewGroup()->addTrack(track, 0.0));
    // Seeks to the start and returns the pixels captured last, so each call shows the track's
    // settings as they are at that moment.
    auto frame = [this] {
        EXPECT_TRUE(manager->seek(0.0f));
        return capture->lastFrame().rgba;
    };
    // White text over the first frame's red.
    auto lit = [](const std::vector<uint8_t>& rgba) {
        int count = 0;
        // Steps through four bytes a pixel. Red has little green or blue, so only pixels with both
        // above 128 count as text.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
            count += rgba[i + 1] > 128 && rgba[i + 2] > 128 ? 1 : 0;
        }
        return count;
    };
    // Taken before any font file is set, so it shows what the default font draws.
    const std::vector<uint8_t> reference = frame();
    // Without this check a frame with no text would serve as the reference, and the comparisons
    // below would pass with nothing drawn.
    ASSERT_GT(lit(reference), 50);

    ::mkdir(dir.file("fonts").c_str(), 0755);
    writeTestImage(dir.file("picture.png"), TestImageFormat::PNG32, 8, 8, [](int, int) { return Rgba8(0, 0, 255, 255); });
    ASSERT_TRUE(writeFileText(dir.file("notes.json"), "{\"font\": true}"));
    for (const std::string& name : {dir.file("fonts"), std::string("/dev/null"), dir.file("picture.png"),
                                    dir.file("notes.json")}) {
        SCOPED_TRACE(name);
        // A new capture for each file, so the warning is looked for only among the messages of
        // this pass.
        LogCapture log;
        track->setFontFile(name);
        EXPECT_EQ(frame(), reference);
        // Changing the text and restoring it makes the track take new text twice with the same
        // unusable file. The picture must stay the same and the warning must not come again.
        track->setContent("Hofg ");
        track->setContent("Hofg");
        EXPECT_EQ(frame(), reference);
        // The wrapper still answers the file it was given, not the font that really draws.
        EXPECT_EQ(track->fontFile(), name);
        const std::string text = log.stop();
        const std::string warning = "Track " + track->trackId() + ": font file \"" + name +
                                    "\" cannot be used and names no font; the default font draws";
        const size_t at = text.find(warning);
        EXPECT_NE(at, std::string::npos) << text;
        // The second search starts one past the first hit. If there was no hit, npos + 1 wraps to
        // 0 and the search simply runs from the start again.
        EXPECT_EQ(text.find(warning, at + 1), std::string::npos) << "told twice: " << text;
    }
}

// A package of the wrong kind or a missing folder is refused with false, and the stored path stays
// unset. Only a package of the right kind is taken.
TEST_F(QZTextTrackTest, StyleAndBubbleTakeOnlyTheirOwnPackages) {
    std::shared_ptr<QZTextTrack> track = textTrack();
    ASSERT_NE(track, nullptr);
    const std::string red =
        style("red", R"("fill":"#FF0000","stroke":"#00FF00","width":3,"strokeOverFill":true)");
    const std::string bubble = QZEdit::Test::bubbleResource(dir, "bubble").resourcePath();

    EXPECT_FALSE(track->setTextStyle(bubble));
    EXPECT_FALSE(track->setTextStyle(dir.file("missing")));
    EXPECT_FALSE(track->styleResourcePath().has_value());
    ASSERT_TRUE(track->setTextStyle(red));
    EXPECT_EQ(track->styleResourcePath(), red);
    // Both values come from the package: width 3, and strokeOverFill true, which reads back as
    // stroke style 0. The reset below returns them to 0 and 1.
    EXPECT_FLOAT_EQ(track->strokeWidth(), 3.0f);
    EXPECT_EQ(track->strokeStyle(), 0u);
    track->resetTextStyle();
    EXPECT_FLOAT_EQ(track->strokeWidth(), 0.0f);
    EXPECT_EQ(track->strokeStyle(), 1u);
    EXPECT_FALSE(track->styleResourcePath().has_value());

    EXPECT_FALSE(track->setBubble(red));
    EXPECT_FALSE(track->bubbleResourcePath().has_value());
    ASSERT_TRUE(track->setBubble(bubble));
    EXPECT_EQ(track->bubbleResourcePath(), bubble);
    track->removeBubble();
    EXPECT_FALSE(track->bubbleResourcePath().has_value());
}

TEST_F(QZTextTrackTest, TextAnimationsComeFromTheirPackagesInOrder) {
    std::shared_ptr<QZTextTrack> track = textTrack();
    ASSERT_NE(track, nullptr);
    // A live track without animations answers an empty list. nullopt is kept for a track that
    // cannot be reached.
    ASSERT_TRUE(track->getTextAnimations().has_value());
    EXPECT_TRUE(track->getTextAnimations()->empty());
    // 20 and 10 frames at 20 fps.
    const std::string longer =
        QZEdit::Test::textAnimationResource(
            dir, "long", QZEdit::Test::textAnimationConfig(20, QZEdit::Test::frameCounterAnimator(20)))
            .resourcePath();
    const std::string shorter =
        QZEdit::Test::textAnimationResource(
            dir, "short", QZEdit::Test::textAnimationConfig(10, QZEdit::Test::frameCounterAnimator(10)))
            .resourcePath();

    // A style package and a missing folder both give null and add nothing, as the count of two
    // further down confirms.
    EXPECT_EQ(track->addTextAnimation(style("red", R"("fill":"#FF0000")"), 0), nullptr);
    EXPECT_EQ(track->addTextAnimation(dir.file("missing"), 0), nullptr);
    // The longer one goes in first with index -1, then the shorter one at index 0 moves in front
    // of it. The list therefore runs short, long, the reverse of the order of the calls.
    std::shared_ptr<QZTextAnimationEffect> second = track->addTextAnimation(longer, -1);
    std::shared_ptr<QZTextAnimationEffect> first = track->addTextAnimation(shorter, 0);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    // 20 frames at 20 fps last 1.0 s, and 10 frames last 0.5 s.
    EXPECT_DOUBLE_EQ(second->duration(), 1.0);
    EXPECT_DOUBLE_EQ(first->duration(), 0.5);

    std::optional<std::vector<std::shared_ptr<QZTextAnimationEffect>>> listed = track->getTextAnimations();
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 2u);
    // Compares the wrappers themselves and not their pointers, so the list is free to hold other
    // wrapper objects for the same effects.
    EXPECT_TRUE(*(*listed)[0] == *first);
    EXPECT_TRUE(*(*listed)[1] == *second);

    // An unknown id must be ignored without disturbing the two effects.
    track->removeTextAnimation("no such id");
    track->removeTextAnimation(first->effectId());
    // The earlier list is a copy that does not follow removals, so it has to be fetched again.
    listed = track->getTextAnimations();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_TRUE(*(*listed)[0] == *second);
}

// Deleted, stopped, or a wrapper pointed at a track of another kind.
class QZTextTrackGoneTest : public QZTextTrackTest, public ::testing::WithParamInterface<int> {};

TEST_P(QZTextTrackGoneTest, AnswersNeutralValues) {
    std::shared_ptr<QZTextTrack> track = textTrack();
    ASSERT_NE(track, nullptr);
    // These values differ from the neutral answers: text against nullopt, stroke style 0 against
    // 1, size 30 against 0. A wrapper that still reached the old track would be noticed.
    track->setContent("Hello");
    track->setStrokeStyle(0);
    track->setFontSize(30.0f);
    // Both packages are valid and made beforehand, so a refusal below is due to the track and not
    // to the package.
    const std::string red = style("red", R"("fill":"#FF0000")");
    const std::string animation =
        QZEdit::Test::textAnimationResource(
            dir, "anim", QZEdit::Test::textAnimationConfig(10, QZEdit::Test::frameCounterAnimator(10)))
            .resourcePath();
    if (GetParam() == 2) {
        // One of the document's colour tracks, a media track.
        const std::string media = engine()->tracks().begin()->second->trackId();
        // The text track is in the same map, so this makes sure that the first entry really is of
        // another kind.
        ASSERT_EQ(engine()->track(media)->trackType(), QZEdit::QZJWTrackTypeMedia);
        // Only the wrapper's id changes. The track exists, but it is no text track, and the
        // wrapper must treat it as if it were gone.
        track->setTrackId(media);
    } else {
        makeGone(*track, GetParam() == 0 ? Gone::Deleted : Gone::Stopped);
    }
    track->setContent("changed");
    EXPECT_FALSE(track->content().has_value());
    EXPECT_FALSE(track->fontFile().has_value());
    // The one neutral number here that is not 0.
    EXPECT_EQ(track->strokeStyle(), 1u);
    EXPECT_EQ(track->fontSize(), 0.0f);
    EXPECT_EQ(track->strokeWidth(), 0.0f);
    EXPECT_EQ(track->tracking(), 0);
    EXPECT_EQ(track->direction(), 0u);
    EXPECT_EQ(track->alignment(), 0u);
    EXPECT_FALSE(track->setTextStyle(red));
    EXPECT_FALSE(track->styleResourcePath().has_value());
    EXPECT_FALSE(track->bubbleResourcePath().has_value());
    // nullopt and not an empty list, which would mean a live track without animations.
    EXPECT_FALSE(track->getTextAnimations().has_value());
    EXPECT_EQ(track->addTextAnimation(animation, 0), nullptr);
}

// 0 deleted, 1 stopped, 2 another kind.
INSTANTIATE_TEST_SUITE_P(Ways, QZTextTrackGoneTest, ::testing::Values(0, 1, 2));

} // namespace
} // namespace Test
} // namespace Orvane

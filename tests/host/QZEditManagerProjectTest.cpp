// The edit manager's project operations on the main composite: its size,
// length and groups, the tracks it makes, sub-composites, the background,
// resizing, and the neutral answers once the edit is stopped.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EditManagerFixture.h"
#include "host/QZAudioTrack.h"
#include "host/QZCommon.h"
#include "host/QZComposite.h"
#include "host/QZMediaTrack.h"
#include "host/QZStickerTrack.h"
#include "host/QZTextTrack.h"
#include "host/QZTrack.h"
#include "host/QZTrackGroup.h"
#include "support/LogCapture.h"
#include "support/media/TestVideo.h"

namespace Orvane {
namespace Test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class QZEditManagerProjectTest : public EditManagerFixture {
protected:
    // The base set-up goes first, since openRgb() builds on it. Each test then starts with three
    // frames at 20 fps, 0.15 s in all.
    void SetUp() override {
        EditManagerFixture::SetUp();
        openRgb();
    }

    // Counts the engine's tracks whether or not a group holds them, so a track counts from the
    // moment it is created.
    size_t trackCount() const { return engine()->tracks().size(); }

    // Keeps the order of the groups, so comparing two lists checks positions as well as members.
    static std::vector<std::string> ids(const std::vector<std::shared_ptr<QZTrackGroup>>& groups) {
        std::vector<std::string> out;
        for (const auto& group : groups) {
            out.push_back(group->groupId());
        }
        return out;
    }
};

TEST_F(QZEditManagerProjectTest, ReadsAndSetsTheMainComposite) {
    EXPECT_EQ(manager->width(), kSize);
    EXPECT_EQ(manager->height(), kSize);
    EXPECT_EQ(manager->fps(), kFps);
    EXPECT_EQ(manager->frames(), 3);
    // Three frames at 20 fps: 3 / 20 = 0.15 s.
    EXPECT_NEAR(manager->duration(), 0.15, 1e-9);
    EXPECT_NEAR(manager->contentMaxTime(false), 0.15, 1e-9);
    EXPECT_EQ(manager->getSize(), (QZSize{kSize, kSize}));
    EXPECT_EQ(manager->getOutputSize(), (QZSize{kSize, kSize}));

    // The length can be set past the end of the tracks, by frame count or by time; 2.0 s at 20 fps
    // gives 40 frames.
    manager->setDurationInFrame(30);
    EXPECT_EQ(manager->frames(), 30);
    manager->setDuration(2.0);
    EXPECT_EQ(manager->frames(), 40);
    EXPECT_NEAR(manager->duration(), 2.0, 1e-9);
}

// A frame lasts 0.05 s here. 1.26 s is 25.2 frames, cut to 25, which is 1.25 s. -1.26 s is cut to
// frame -25, or -1.25 s, where rounding down would give -1.3 s. 0.049 s is less than one frame and
// becomes 0.
TEST_F(QZEditManagerProjectTest, RemovesTimeErrorDownToAFrame) {
    const struct {
        double in;
        double out;
    } cases[] = {
        {1.26, 1.25}, {1.25, 1.25},   {0.0, 0.0},
        {0.049, 0.0}, {-1.26, -1.25}, // toward zero, as the index is cut
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(manager->removeTimeError(c.in), c.out) << c.in;
    }
    // Not a number or past any frame index: nothing to snap, the time comes back.
    EXPECT_TRUE(std::isnan(manager->removeTimeError(kNaN)));
    EXPECT_EQ(manager->removeTimeError(kInf), kInf);
    EXPECT_EQ(manager->removeTimeError(1e300), 1e300);
}

TEST_F(QZEditManagerProjectTest, AddsInsertsMovesAndDeletesGroups) {
    // The opened edit already has a group, and addNewGroup() appends behind it.
    const std::string first = (*manager->groups())[0]->groupId();
    std::shared_ptr<QZTrackGroup> a = manager->addNewGroup();
    std::shared_ptr<QZTrackGroup> b = manager->addNewGroup();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->groupId(), b->groupId());
    EXPECT_EQ(a->compositeId(), engine()->uuid());
    EXPECT_EQ(ids(*manager->groups()), (std::vector<std::string>{first, a->groupId(), b->groupId()}));

    std::shared_ptr<QZTrackGroup> front = manager->insertNewGroupAt(0);
    ASSERT_NE(front, nullptr);
    // The order before the move is front, first, a, b. Taking b to index 1 pushes first and a back
    // by one place.
    manager->moveGroup(b->groupId(), 1);
    EXPECT_EQ(ids(*manager->groups()),
              (std::vector<std::string>{front->groupId(), b->groupId(), first, a->groupId()}));

    // A lookup gives an equal wrapper; a deleted group is not found.
    std::shared_ptr<QZTrackGroup> found = manager->group(a->groupId());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(*found == *a);
    manager->deleteGroup(a->groupId());
    EXPECT_EQ(manager->group(a->groupId()), nullptr);
    EXPECT_EQ(manager->group("no such group"), nullptr);
    // Four groups less the deleted one; the lookups for unknown ids add none.
    EXPECT_EQ(manager->groups()->size(), 3u);
}

TEST_F(QZEditManagerProjectTest, CreatesTracksOfEachKindAndRefusesBadFiles) {
    const size_t before = trackCount();
    {
        // A refused media file is named with why, at the warning level.
        QZCommon::setLogLevel(4);
        // Capturing begins after the level is raised, and stop() hands back the text. The level
        // goes back to 0 before the checks, so a failed one does not leave logging on.
        LogCapture log;
        EXPECT_EQ(manager->createMediaTrack("/missing.mp4"), nullptr);
        EXPECT_EQ(manager->createMediaTrack(dir.path()), nullptr); // a folder
        const std::string lines = log.stop();
        QZCommon::setLogLevel(0);
        EXPECT_NE(lines.find("[WARN] [QZJWSdk] no media track for /missing.mp4: no such file\n"),
                  std::string::npos)
            << lines;
        EXPECT_NE(lines.find("[WARN] [QZJWSdk] no media track for " + dir.path() +
                             ": a folder, not a picture or video\n"),
                  std::string::npos)
            << lines;
    }
    EXPECT_EQ(manager->createStickerTrack(dir.path(), 1.0), nullptr); // no sticker package
    EXPECT_EQ(manager->createAudioTrack("/missing.wav"), nullptr);
    // A refused file must leave no half-made track behind in the engine.
    EXPECT_EQ(trackCount(), before);

    // A picture that the opened edit already uses; one file may stand behind several tracks.
    std::shared_ptr<QZMediaTrack> media = manager->createMediaTrack(dir.file("colour0.png"));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->type(), 0u);
    EXPECT_TRUE(media->isValid());

    std::shared_ptr<QZTextTrack> text = manager->createTextTrack(2.0);
    ASSERT_NE(text, nullptr);
    EXPECT_DOUBLE_EQ(text->duration(), 2.0);

    ASSERT_TRUE(writeTestAudio(dir.file("tone.wav"), 1.0));
    std::shared_ptr<QZAudioTrack> audio = manager->createAudioTrack(dir.file("tone.wav"));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->type(), 3u);
    // One each for media, text and audio. None of them is in a group yet, and they count all the
    // same.
    EXPECT_EQ(trackCount(), before + 3);

    // A clone is wrapped in its kind's class, under a new id.
    std::shared_ptr<QZTrack> clone = manager->cloneTrack(text->trackId());
    // cloneTrack() returns the base class pointer, so only the cast can show which class the
    // wrapper has.
    ASSERT_NE(std::dynamic_pointer_cast<QZTextTrack>(clone), nullptr);
    EXPECT_NE(clone->trackId(), text->trackId());
    EXPECT_EQ(manager->cloneTrack("no such track"), nullptr);

    // Wrappers of one track are equal whatever their class.
    std::shared_ptr<QZTrackGroup> group = manager->addNewGroup();
    // The track must be in the group before group->track() can find it. The pointer that comes
    // back is typed as the base class, and equality goes by the track behind it.
    ASSERT_TRUE(group->addTrack(media, 0.0));
    std::shared_ptr<QZTrack> again = group->track(media->trackId());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(*again == *media);
    EXPECT_FALSE(*again == *text);

    manager->deleteTrack(text->trackId());
    ASSERT_TRUE(manager->seek(0.0f)); // the deletion happens at the next draw
    // Looked up only after the seek: deleteTrack() leaves the removal to the next draw, so an
    // earlier lookup could still find the track.
    EXPECT_EQ(engine()->track(text->trackId()), nullptr);
}

// The edit saved as a project document reopens to the same edit; a
// document it cannot draw is refused with the reason, named in one error
// line, and the edit stays as it was.
TEST_F(QZEditManagerProjectTest, SavesAndReopensItsDocumentAndRefusesOneItCannotDraw) {
    // The baseline for the whole test: after the reload and after each refused load the edit must
    // write this same text again.
    const std::string saved = manager->toJson();
    ASSERT_FALSE(saved.empty());
    const size_t tracks = trackCount();
    const int64_t frames = manager->frames();
    ASSERT_TRUE(manager->loadFromJson(saved));
    EXPECT_EQ(trackCount(), tracks);
    EXPECT_EQ(manager->frames(), frames);
    // Compares the whole text, so loading and saving again must change neither values nor their
    // order.
    EXPECT_EQ(manager->toJson(), saved);

    // Only a picture's path is changed, to a file that does not exist. The document stays valid
    // JSON with a size and frame rate, and is refused for the missing file alone.
    std::string missing = saved;
    const std::string shown = dir.file("colour1.png");
    // Guards the replace below, which would throw std::out_of_range if the path were not found.
    ASSERT_NE(missing.find(shown), std::string::npos);
    missing.replace(missing.find(shown), shown.size(), dir.file("gone.png"));
    // Each reason is the beginning of the expected text, which is why the first can stop before
    // the column number. The three documents fail at different stages: parsing, the required
    // options, and the files they name.
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"{\"options\": {\"width\": 64,",
         "not a usable project document (a JSON syntax error at line 1, column "},
        {"{\"options\": {\"fps\": 20}, \"base\": {}}",
         "not a usable project document (no size or frame rate)"},
        {missing, "the project names files or template folders that cannot be read: " + dir.file("gone.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string reason;
        // An exact comparison follows, so at this level the error must be the only line captured.
        QZCommon::setLogLevel(5);
        LogCapture log;
        EXPECT_FALSE(manager->loadFromJson(c.text, &reason));
        const std::string lines = log.stop();
        QZCommon::setLogLevel(0);
        // rfind with position 0 tests for a prefix: it can match only at the very start of the
        // text.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        EXPECT_EQ(lines, "[ERROR] [QZJWSdk] loadFromJson: " + reason + "\n");
        // A load that fails part of the way must not leave any of the new document in the edit.
        EXPECT_EQ(manager->toJson(), saved);
    }

    // After stop() even the document that loaded before is refused, and the saved text is empty.
    manager->stop();
    EXPECT_EQ(manager->toJson(), "");
    EXPECT_FALSE(manager->loadFromJson(saved));
}

TEST_F(QZEditManagerProjectTest, HitsTheTrackUnderAPoint) {
    std::shared_ptr<QZTrack> hit = manager->hitPoint(QZPoint{32, 32});
    // hitPoint() returns the base class pointer; the cast checks that the wrapper is of the media
    // kind.
    ASSERT_NE(std::dynamic_pointer_cast<QZMediaTrack>(hit), nullptr);
    EXPECT_EQ(hit->trackId(), "track_0"); // the one shown at time 0

    // The first four points lie off the picture or are unusable as positions, NaN and 1e300 among
    // them. The last two repeat the point that hit above, with a type that no track there has.
    const struct {
        QZPoint point;
        unsigned int type;
        bool any; // false: only tracks of `type`
    } misses[] = {
        {QZPoint{1000, 1000}, 0, true}, {QZPoint{-5, 32}, 0, true},  {QZPoint{kNaN, 32}, 0, true},
        {QZPoint{32, 1e300}, 0, true},  {QZPoint{32, 32}, 2, false}, // no text track
        {QZPoint{32, 32}, 99, false},
    };
    for (const auto& c : misses) {
        // Picks the overload: with `any` set, tracks of all kinds are considered, else only those
        // of the given type.
        EXPECT_EQ(c.any ? manager->hitPoint(c.point) : manager->hitPoint(c.point, c.type), nullptr)
            << c.point.x << ", " << c.point.y << " type " << c.type;
    }
    // The counterpart to the misses: the same point with type 0, the type of a media track, does
    // hit, so the misses for 2 and 99 come from the type alone.
    EXPECT_NE(manager->hitPoint(QZPoint{32, 32}, 0), nullptr);
}

TEST_F(QZEditManagerProjectTest, CreatesAndDeletesSubComposites) {
    // Neither side may be zero or negative; a refused size gives no wrapper.
    EXPECT_EQ(manager->createCompositeWidth(0, 100, 10), nullptr);
    EXPECT_EQ(manager->createCompositeWidth(100, -1, 10), nullptr);

    // The arguments are width, height and length in frames. The frame rate is not passed: it
    // follows the main composite.
    std::shared_ptr<QZComposite> sized = manager->createCompositeWidth(32, 16, 10);
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->width(), 32);
    EXPECT_EQ(sized->height(), 16);
    EXPECT_EQ(sized->frames(), 10);
    EXPECT_EQ(sized->fps(), kFps);

    // Takes only a length; the size is that of the main composite.
    std::shared_ptr<QZComposite> full = manager->createCompositeFrame(5);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->width(), kSize);
    EXPECT_EQ(full->height(), kSize);
    EXPECT_NE(full->compositeId(), sized->compositeId());

    manager->deleteComposite(sized->compositeId());
    // The wrapper stays usable after its composite is deleted and answers 0 for the width, while
    // the other composite keeps its size.
    EXPECT_EQ(sized->width(), 0);
    EXPECT_EQ(full->width(), kSize);
}

TEST_F(QZEditManagerProjectTest, PaintsTheBackgroundWhereNoTrackShows) {
    // The tracks end at 0.15 s. Without the longer duration, the seek to 0.5 s would lie past the
    // end and answer false.
    manager->setDuration(1.0);
    // Components run from 0 to 1, so a blue of 1.0 reads back as about 255 in the shown frame.
    manager->setBackgroundColorRed(0.0, 0.0, 1.0);
    ASSERT_TRUE(manager->seek(0.5f)); // past the tracks
    const Rgba8 shownColour = shown();
    EXPECT_NEAR(shownColour.r, 0, 2);
    EXPECT_NEAR(shownColour.g, 0, 2);
    EXPECT_NEAR(shownColour.b, 255, 2);
}

TEST_F(QZEditManagerProjectTest, ResetsTheEditSizeAndTheViewsDrawable) {
    // The same size, nothing to draw on, or no number: nothing changes.
    for (const QZSize& refused : {QZSize{kSize, kSize}, QZSize{0, 10}, QZSize{10, -1}, QZSize{kNaN, 10},
                                  QZSize{10, kInf}, QZSize{1e9, 10}}) {
        // The last size, 1e9 wide, is a valid number but too large, and is refused like the rest.
        EXPECT_FALSE(manager->resetEditSize(refused)) << refused.width << " x " << refused.height;
    }
    // Checked once after the loop: none of the refused sizes may have changed the edit or the
    // view, not even in the one side that was usable.
    EXPECT_EQ(manager->getSize(), (QZSize{kSize, kSize}));
    EXPECT_EQ(manager->getPlayerView()->drawableWidth(), kSize);

    // Fractions are cut, not rounded: 96.7 x 48.2 becomes 96 x 48, where rounding would give a
    // width of 97.
    ASSERT_TRUE(manager->resetEditSize(QZSize{96.7, 48.2}));
    EXPECT_EQ(manager->getSize(), (QZSize{96, 48}));
    EXPECT_EQ(manager->width(), 96);
    // The view's frame and its drawable must both follow the edit, or frames would be drawn at one
    // size and shown at another.
    EXPECT_EQ(manager->getPlayerView()->frame(), QZRect::make(0, 0, 96, 48));
    EXPECT_EQ(manager->getPlayerView()->drawableWidth(), 96);
    EXPECT_EQ(manager->getPlayerView()->drawableHeight(), 48);
    // The project stays, and frames come at the new size.
    EXPECT_NE(engine()->track("track_0"), nullptr);
    // A paused seek returns with its frame presented, so lastFrame() below already has the new
    // size.
    ASSERT_TRUE(manager->seek(0.0f));
    const Platform::CapturePresenter::Frame frame = capture->lastFrame();
    EXPECT_EQ(frame.width, 96);
    EXPECT_EQ(frame.height, 48);
    EXPECT_EQ(shown(), kRed);
}

TEST_F(QZEditManagerProjectTest, AnswersNeutralValuesAfterStop) {
    // Made while the edit still runs, so that wrappers are left over whose edit is gone after
    // stop().
    std::shared_ptr<QZTrackGroup> group = manager->addNewGroup();
    std::shared_ptr<QZComposite> composite = manager->createCompositeFrame(5);
    std::shared_ptr<QZTrack> text = manager->createTextTrack(1.0);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(composite, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(manager->stop());

    // Each check has a name that a failure prints. The checks are only stored here and run in the
    // loop below, after the setters and deletions, so they also show that those calls changed
    // nothing. The frame rate answers 1, not 0, so dividing by it stays defined. removeTimeError()
    // gives 0 even for 1.26, with no frame rate left to snap to.
    const std::vector<std::pair<const char*, std::function<bool()>>> neutral = {
        {"width", [&] { return manager->width() == 0 && manager->height() == 0; }},
        {"fps", [&] { return manager->fps() == 1; }},
        {"frames", [&] { return manager->frames() == 0; }},
        {"duration", [&] { return manager->duration() == 0.0 && manager->contentMaxTime(false) == 0.0; }},
        {"groups", [&] { return !manager->groups().has_value(); }},
        {"group", [&] { return manager->group(group->groupId()) == nullptr; }},
        {"addNewGroup",
         [&] { return manager->addNewGroup() == nullptr && manager->insertNewGroupAt(0) == nullptr; }},
        {"createMediaTrack", [&] { return manager->createMediaTrack(dir.file("colour0.png")) == nullptr; }},
        {"createTextTrack", [&] { return manager->createTextTrack(1.0) == nullptr; }},
        {"createMediaTrackWithComposite",
         [&] { return manager->createMediaTrackWithComposite(composite) == nullptr; }},
        {"cloneTrack", [&] { return manager->cloneTrack(text->trackId()) == nullptr; }},
        {"hitPoint",
         [&] {
             return manager->hitPoint(QZPoint{32, 32}) == nullptr;
         }},
        {"getSize", [&] { return manager->getSize() == QZSize() && manager->getOutputSize() == QZSize(); }},
        {"removeTimeError", [&] { return manager->removeTimeError(1.26) == 0.0; }},
        {"createComposite", [&] { return manager->createCompositeFrame(5) == nullptr; }},
        {"resetEditSize",
         [&] {
             return !manager->resetEditSize(QZSize{32, 32});
         }},
        {"composite width", [&] { return composite->width() == 0 && composite->fps() == 1; }},
        {"composite groups", [&] { return !composite->groups().has_value(); }},
        {"group tracks", [&] { return !group->tracks().has_value() && group->duration() == 0.0; }},
    };
    // Setters and deletions change nothing and reach nothing.
    manager->setDuration(3.0);
    // The ids passed from here on belonged to real objects before stop(), so these calls fail to
    // act because of the stop and not because of an unknown id.
    manager->setDurationInFrame(3);
    manager->deleteGroup(group->groupId());
    manager->moveGroup(group->groupId(), 0);
    manager->deleteTrack(text->trackId());
    manager->deleteComposite(composite->compositeId());
    manager->setBackgroundColorRed(1, 0, 0);
    for (const auto& check : neutral) {
        EXPECT_TRUE(check.second()) << check.first;
    }
    // The stored checks call through the manager and must not run after this line; only the
    // wrappers are asked directly.
    manager.reset(); // the wrappers outlive the manager
    EXPECT_FALSE(group->tracks().has_value());
    EXPECT_EQ(composite->fps(), 1);
}

} // namespace
} // namespace Test
} // namespace Orvane

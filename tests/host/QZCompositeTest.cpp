// The sub-composite wrapper: the edit manager's composite operations on a
// sub-composite, lookups by id, and neutral answers once it is deleted.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EditManagerFixture.h"
#include "audio/AudioTrackManager.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "host/QZAudioTrack.h"
#include "host/QZComposite.h"
#include "host/QZMediaTrack.h"
#include "host/QZTextTrack.h"
#include "host/QZTrack.h"
#include "host/QZTrackGroup.h"
#include "support/LogCapture.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"

namespace Orvane {
namespace Test {
namespace {

// Checks how a sub-composite behaves when the host reaches it through its wrapper. The fixture
// opens a main composite of 3 frames at 20 fps and creates a 32 x 16 sub-composite of 10 frames
// beside it. Groups and tracks are then made through either the manager or the wrapper, and their
// composite ids and lookups tell which composite took them. Further tests nest composites through
// media tracks, and delete them. Deleted tracks and composites are checked after a seek, because
// the seek draws and the removal is complete only then.
class QZCompositeTest : public EditManagerFixture {
protected:
    // The base set-up and the opened document must come first, since the manager creates the
    // sub-composite. A fatal failure here makes gtest skip the test body, so the tests can use sub
    // without checking it for null.
    void SetUp() override {
        EditManagerFixture::SetUp();
        openRgb();
        sub = manager->createCompositeWidth(32, 16, 10);
        ASSERT_NE(sub, nullptr);
    }

    // The wrapper outlives its composite: after deleteComposite() the pointer is still set and its
    // methods can still be called.
    std::shared_ptr<QZComposite> sub;
};

TEST_F(QZCompositeTest, RefusesCreationWithoutComposite) {
    // The capture starts before the refused calls so that it holds both of their messages.
    LogCapture capture;
    EXPECT_EQ(QZComposite::create(), nullptr);
    EXPECT_EQ(QZTrackGroup::create(), nullptr);
    const std::string log = capture.stop();
    EXPECT_NE(log.find("QZComposite init error: Required parameter missing"), std::string::npos);
    EXPECT_NE(log.find("QZTrackGroup init error: Required parameter missing"), std::string::npos);
    // A working link is not enough: without a composite there is no wrapper either.
    EXPECT_EQ(QZComposite::compositeWith(QZEditManagerAccess::link(*manager), nullptr), nullptr);
}

TEST_F(QZCompositeTest, BuildsItsOwnGroupsAndTracks) {
    // 2.0 s at 20 fps gives the 40 frames expected next.
    sub->setDuration(2.0);
    EXPECT_EQ(sub->frames(), 40);
    EXPECT_EQ(manager->frames(), 3); // the main composite keeps its length

    std::shared_ptr<QZTrackGroup> group = sub->addNewGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->compositeId(), sub->compositeId());
    std::shared_ptr<QZTextTrack> text = sub->createTextTrack(1.0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->compositeId(), sub->compositeId());
    ASSERT_TRUE(group->addTrack(text, 0.5));
    // The text starts at 0.5 s and lasts 1.0 s, so the content ends at 1.5 s, although the
    // composite itself is 2.0 s long.
    EXPECT_DOUBLE_EQ(sub->contentMaxTime(false), 1.5);
    EXPECT_NEAR(manager->contentMaxTime(false), 0.15, 1e-9); // nothing landed on the main composite

    std::shared_ptr<QZMediaTrack> media = sub->createMediaTrack(dir.file("colour0.png"));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(sub->createMediaTrack("/missing.mp4"), nullptr);
    std::shared_ptr<QZTrack> clone = sub->cloneTrack(text->trackId());
    // cloneTrack() returns the base type. The cast fails on null as well as on another kind of
    // track, so one check covers both.
    ASSERT_NE(std::dynamic_pointer_cast<QZTextTrack>(clone), nullptr);
    EXPECT_EQ(clone->compositeId(), sub->compositeId());
    EXPECT_EQ(manager->cloneTrack(text->trackId()), nullptr); // not a track of the main composite

    std::shared_ptr<QZTrackGroup> front = sub->insertNewGroupAt(0);
    ASSERT_NE(front, nullptr);
    std::optional<std::vector<std::shared_ptr<QZTrackGroup>>> groups = sub->groups();
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 2u);
    // The wrappers are compared by value, as a lookup need not return the same wrapper object.
    EXPECT_TRUE(*(*groups)[0] == *front);
    // Moving front from index 0 to 1 leaves the older group first.
    sub->moveGroup(front->groupId(), 1);
    EXPECT_TRUE(*(*sub->groups())[0] == *group);
    sub->deleteGroup(front->groupId());
    EXPECT_EQ(sub->group(front->groupId()), nullptr);
    EXPECT_EQ(manager->group(group->groupId()), nullptr); // groups stay with their composite

    // Hit tests and deletions address this composite's tracks.
    EXPECT_EQ(sub->hitPoint(QZPoint{1000, 1000}), nullptr);
    sub->deleteTrack(clone->trackId());
    // The seek draws, which completes the deletion. The clone has an id of its own, so the text it
    // was made from stays valid.
    ASSERT_TRUE(manager->seek(0.0f));
    EXPECT_FALSE(clone->isValid());
    EXPECT_TRUE(text->isValid());
}

TEST_F(QZCompositeTest, EqualsWrappersOfTheSameCompositeOnly) {
    std::shared_ptr<QZComposite> again;
    {
        // getComposite() needs a use of the link. The braces end that use before the manager is
        // called again.
        std::shared_ptr<QZEditLink> link = QZEditManagerAccess::link(*manager);
        QZEditLink::Use use = QZEditLink::use(link);
        again = QZComposite::compositeWith(link, sub->getComposite(use));
    }
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(*again == *sub);
    std::shared_ptr<QZComposite> other = manager->createCompositeFrame(5);
    EXPECT_FALSE(*other == *sub);
    // A readdressed wrapper follows its new id.
    other->setCompositeId(sub->compositeId());
    EXPECT_TRUE(*other == *sub);
    EXPECT_EQ(other->width(), 32);
}

TEST_F(QZCompositeTest, ShowsOnAMediaTrackOfAnotherComposite) {
    std::shared_ptr<QZMediaTrack> shown = manager->createMediaTrackWithComposite(sub);
    ASSERT_NE(shown, nullptr);
    // The track belongs to the composite that shows it, here the main one, and not to the
    // composite it shows.
    EXPECT_EQ(shown->compositeId(), engine()->uuid());
    EXPECT_NEAR(shown->duration(), 0.5, 1e-9); // 10 frames at 20 fps

    std::shared_ptr<QZComposite> inner = manager->createCompositeFrame(5);
    std::shared_ptr<QZMediaTrack> nested = sub->createMediaTrackWithComposite(inner);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->compositeId(), sub->compositeId());

    EXPECT_EQ(manager->createMediaTrackWithComposite(nullptr), nullptr);
    manager->deleteComposite(inner->compositeId());
    // No seek comes between the deletion and this call: a deleted composite is refused at once,
    // before the next draw.
    EXPECT_EQ(manager->createMediaTrackWithComposite(inner), nullptr);
    manager->deleteComposite(sub->compositeId());
    // The other way round: the composite to show is alive, but the one that should hold the track
    // is deleted.
    EXPECT_EQ(sub->createMediaTrackWithComposite(manager->createCompositeFrame(5)), nullptr);
}

TEST_F(QZCompositeTest, NeverShowsACompositeInsideItself) {
    ASSERT_NE(manager->createMediaTrackWithComposite(sub), nullptr);
    std::shared_ptr<QZComposite> inner = manager->createCompositeFrame(5);
    ASSERT_NE(sub->createMediaTrackWithComposite(inner), nullptr);
    // Itself, or one it shows showing it: refused.
    EXPECT_EQ(sub->createMediaTrackWithComposite(sub), nullptr);
    // The main composite shows sub and sub shows inner, so this track would close the loop sub,
    // inner, sub. None of these tracks is in a group, so a track counts for the check from its
    // creation.
    EXPECT_EQ(inner->createMediaTrackWithComposite(sub), nullptr);
    EXPECT_EQ(inner->createMediaTrackWithComposite(inner), nullptr);
    // Shown twice side by side is no loop.
    EXPECT_NE(manager->createMediaTrackWithComposite(inner), nullptr);
    // Frames 0 and 1 at 20 fps: drawing must still succeed after the refusals.
    EXPECT_TRUE(manager->seek(0.0f));
    EXPECT_TRUE(manager->seek(0.05f));
}

TEST_F(QZCompositeTest, ACompositeNestedPastTheLimitByCallsIsNeitherDrawnNorHeardUntilShallowEnough) {
    // The innermost composite shows white and plays a sound; each level
    // above shows the one below; the main composite shows the outermost.
    const std::string picture = dir.file("white.png");
    ASSERT_TRUE(writeTestImage(picture, TestImageFormat::PNG32, 8, 8, [](int, int) { return kWhite; }));
    const std::string sound = dir.file("sound.wav");
    ASSERT_TRUE(writeIndexWav(sound, 44100));
    // chain[0] is the innermost composite, and chain[n - 1] is the outermost of n levels.
    std::vector<std::shared_ptr<QZComposite>> chain{manager->createCompositeFrame(10)};
    ASSERT_NE(chain[0], nullptr);
    std::shared_ptr<QZMediaTrack> still = chain[0]->createMediaTrack(picture);
    ASSERT_NE(still, nullptr);
    ASSERT_TRUE(chain[0]->addNewGroup()->addTrack(still, 0.0));
    std::shared_ptr<QZAudioTrack> audio = chain[0]->createAudioTrack(sound);
    ASSERT_NE(audio, nullptr);
    const std::string soundId = audio->trackId();
    std::shared_ptr<QZMediaTrack> showing;
    std::shared_ptr<QZTrackGroup> top = manager->addNewGroup();
    ASSERT_NE(top, nullptr);
    // Makes the main composite show a chain of the given depth. The chain only grows, so going
    // back from 64 to 63 reuses chain[62]. The lambda returns nothing because the ASSERT macros
    // need a void function.
    auto showLevels = [&](int levels) {
        while (static_cast<int>(chain.size()) < levels) {
            std::shared_ptr<QZComposite> outer = manager->createCompositeFrame(10);
            ASSERT_NE(outer, nullptr);
            std::shared_ptr<QZMediaTrack> track = outer->createMediaTrackWithComposite(chain.back());
            ASSERT_NE(track, nullptr);
            ASSERT_TRUE(outer->addNewGroup()->addTrack(track, 0.0));
            chain.push_back(outer);
        }
        // The earlier track has to go first. Otherwise the 63-level chain would still show its
        // white picture while 64 levels are tested.
        if (showing != nullptr) {
            manager->deleteTrack(showing->trackId());
        }
        showing = manager->createMediaTrackWithComposite(chain[static_cast<size_t>(levels) - 1]);
        ASSERT_NE(showing, nullptr);
        ASSERT_TRUE(top->addTrack(showing, 0.0));
    };
    // Updates the mix before asking, so the answer follows the depth just set. A sound the mixer
    // has no entry for counts as unheard, like a disabled one.
    auto heard = [&] {
        QZEdit::QZAudioManagerImpl* mix = engine()->audioManager();
        mix->updateTrackData();
        const Audio::AudioTrackInfo* info = mix->mixer().getTrackInfo(soundId);
        return info != nullptr && info->enabled;
    };
    // The main composite and 63 below it are drawn; 64 below it are not.
    for (const int levels : {63, 64, 63}) {
        SCOPED_TRACE(levels);
        showLevels(levels);
        ASSERT_TRUE(manager->seek(0.05f));
        const bool within = levels < 64;
        // This works both ways: at 63 levels the picture must be white, at 64 it must not be. The
        // last pass proves that both picture and sound come back.
        EXPECT_EQ(shown().near(kWhite, 2), within) << shown();
        EXPECT_EQ(heard(), within);
    }
}

TEST_F(QZCompositeTest, FindsMainAndSubCompositeGroupsAgain) {
    std::shared_ptr<QZTrackGroup> mainGroup = manager->addNewGroup();
    std::shared_ptr<QZTrackGroup> subGroup = sub->addNewGroup();
    ASSERT_NE(mainGroup, nullptr);
    ASSERT_NE(subGroup, nullptr);
    // Tracks added elsewhere do not disturb the lookups.
    std::shared_ptr<QZTrackGroup> elsewhere = manager->createCompositeFrame(5)->addNewGroup();
    ASSERT_TRUE(elsewhere != nullptr);
    // Three more main groups get a text each, at 0, 1 and 2 s.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(manager->addNewGroup()->addTrack(manager->createTextTrack(1.0), i));
    }
    ASSERT_TRUE(subGroup->addTrack(sub->createTextTrack(1.0), 0.0));

    // Pairs each original wrapper with the one found again by its group id.
    const std::pair<std::shared_ptr<QZTrackGroup>, std::shared_ptr<QZTrackGroup>> lookups[] = {
        {mainGroup, manager->group(mainGroup->groupId())},
        {subGroup, sub->group(subGroup->groupId())},
    };
    for (const auto& lookup : lookups) {
        ASSERT_NE(lookup.second, nullptr) << lookup.first->groupId();
        EXPECT_TRUE(*lookup.second == *lookup.first);
        EXPECT_EQ(lookup.second->compositeId(), lookup.first->compositeId());
    }
    // Still empty, so the three texts went to their own groups and not to this one.
    EXPECT_EQ(mainGroup->tracks()->size(), 0u);
    EXPECT_EQ(subGroup->tracks()->size(), 1u);
}

TEST_F(QZCompositeTest, AnswersNeutralValuesAfterDeleteComposite) {
    std::shared_ptr<QZTrackGroup> group = sub->addNewGroup();
    std::shared_ptr<QZTextTrack> text = sub->createTextTrack(1.0);
    ASSERT_TRUE(group->addTrack(text, 0.0));
    manager->deleteComposite(sub->compositeId());
    ASSERT_TRUE(manager->seek(0.0f)); // the composite goes at the next draw

    // Each call is wrapped in a lambda so that it runs in the loop below, after the changes tried
    // on the deleted composite. The label names the check that fails. The neutral frame rate is 1,
    // not 0.
    const std::vector<std::pair<const char*, std::function<bool()>>> neutral = {
        {"width", [&] { return sub->width() == 0 && sub->height() == 0; }},
        {"fps", [&] { return sub->fps() == 1; }},
        {"length",
         [&] { return sub->frames() == 0 && sub->duration() == 0.0 && sub->contentMaxTime(true) == 0.0; }},
        {"groups", [&] { return !sub->groups().has_value(); }},
        {"group", [&] { return sub->group(group->groupId()) == nullptr; }},
        {"addNewGroup", [&] { return sub->addNewGroup() == nullptr && sub->insertNewGroupAt(0) == nullptr; }},
        {"createTextTrack", [&] { return sub->createTextTrack(1.0) == nullptr; }},
        {"createMediaTrack", [&] { return sub->createMediaTrack(dir.file("colour0.png")) == nullptr; }},
        {"cloneTrack", [&] { return sub->cloneTrack(text->trackId()) == nullptr; }},
        {"hitPoint",
         [&] {
             return sub->hitPoint(QZPoint{1, 1}) == nullptr && sub->hitPoint(QZPoint{1, 1}, 2) == nullptr;
         }},
        {"group tracks", [&] { return !group->tracks().has_value() && group->duration() == 0.0; }},
        {"track", [&] { return !text->isValid(); }},
    };
    // Changes to a deleted composite must do nothing. They come before the checks, so a duration
    // that was kept would show up as something other than 0.
    sub->setDuration(5.0);
    sub->deleteTrack(text->trackId());
    for (const auto& check : neutral) {
        EXPECT_TRUE(check.second()) << check.first;
    }
    // The 5.0 s set above would be 100 frames at 20 fps. Still having 3 shows that the call did
    // not fall through to the main composite.
    EXPECT_EQ(manager->frames(), 3);
}

} // namespace
} // namespace Test
} // namespace Orvane

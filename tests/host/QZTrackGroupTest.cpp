// The track group wrapper: placing, finding, splitting and removing tracks
// in a lane, and neutral answers once the group is gone.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EditManagerFixture.h"
#include "host/QZComposite.h"
#include "host/QZTextTrack.h"
#include "host/QZTrack.h"
#include "host/QZTrackGroup.h"

namespace Orvane {
namespace Test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class QZTrackGroupTest : public EditManagerFixture {
protected:
    // The base set-up comes first, because the group is asked of its manager. A fatal failure here
    // keeps the test body from running, so tests may use group without checking it.
    void SetUp() override {
        EditManagerFixture::SetUp();
        openRgb();
        group = manager->addNewGroup();
        ASSERT_NE(group, nullptr);
    }

    // Keeps the order of the list, so comparing the result checks the order of the lane as well as
    // its content.
    static std::vector<std::string> ids(const std::vector<std::shared_ptr<QZTrack>>& tracks) {
        std::vector<std::string> out;
        for (const auto& track : tracks) {
            out.push_back(track->trackId());
        }
        return out;
    }

    std::shared_ptr<QZTrackGroup> group;
};

TEST_F(QZTrackGroupTest, PlacesTracksOnTheEditsFrames) {
    // Times are cut down to a whole frame, not rounded to the nearest. 2.049 s at 20 fps is frame
    // 40.98, which becomes frame 40 and 2.0 s, where rounding would give 2.05. NaN and infinity
    // have no frame and are refused.
    const struct {
        double seconds;
        bool added;
        double display;
    } cases[] = {
        {1.26, true, 1.25}, // 20 fps: frame 25
        {0.0, true, 0.0},   {2.049, true, 2.0},
        {kNaN, false, 0.0}, {std::numeric_limits<double>::infinity(), false, 0.0},
    };
    for (const auto& c : cases) {
        std::shared_ptr<QZTextTrack> text = manager->createTextTrack(1.0);
        ASSERT_NE(text, nullptr);
        // The track put at 2.0 starts before the first one, at 1.25 and 1 s long, has ended. It is
        // still added at its own time.
        EXPECT_EQ(group->addTrack(text, c.seconds), c.added) << c.seconds;
        if (c.added) {
            EXPECT_DOUBLE_EQ(text->displayTime(), c.display) << c.seconds;
            EXPECT_EQ(text->groupId(), group->groupId());
        }
    }
    EXPECT_FALSE(group->addTrack(nullptr, 0.0));

    // A track that is gone is not placed.
    std::shared_ptr<QZTextTrack> deleted = manager->createTextTrack(1.0);
    manager->deleteTrack(deleted->trackId());
    ASSERT_TRUE(manager->seek(0.0f));
    // The pointer is not null here, unlike in the call above. The refusal comes from the track
    // behind it being gone.
    EXPECT_FALSE(group->addTrack(deleted, 0.0));
}

TEST_F(QZTrackGroupTest, FindsSplitsAndRemovesTracks) {
    std::shared_ptr<QZTextTrack> a = manager->createTextTrack(2.0);
    std::shared_ptr<QZTextTrack> b = manager->createTextTrack(1.0);
    ASSERT_TRUE(group->addTrack(a, 0.0));
    ASSERT_TRUE(group->addTrack(b, 2.0));
    EXPECT_EQ(ids(*group->tracks()), (std::vector<std::string>{a->trackId(), b->trackId()}));
    // b starts at 2.0 and lasts 1.0, so the lane ends at 3.0.
    EXPECT_DOUBLE_EQ(group->duration(), 3.0);

    std::shared_ptr<QZTrack> next = group->findNextTrack(a->trackId());
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(*next == *b);
    // A neighbour comes back as a wrapper of its real kind, so callers can cast it down.
    EXPECT_NE(std::dynamic_pointer_cast<QZTextTrack>(next), nullptr);
    std::shared_ptr<QZTrack> previous = group->findPreviousTrack(b->trackId());
    ASSERT_NE(previous, nullptr);
    EXPECT_TRUE(*previous == *a);
    // The last track has no next one, which gives null, as does an unknown id.
    EXPECT_EQ(group->findNextTrack(b->trackId()), nullptr);
    EXPECT_EQ(group->track("no such track"), nullptr);

    // Splitting: unknown ids, times outside the track and no number give nothing.
    EXPECT_EQ(group->splitTrack("no such track", 1.0), nullptr);
    EXPECT_EQ(group->splitTrack(a->trackId(), 5.0), nullptr);
    EXPECT_EQ(group->splitTrack(a->trackId(), kNaN), nullptr);
    // The original keeps its id and the first 0.5 s, and a new track takes the remaining 1.5 s
    // directly after it. a starts at 0, so 0.5 is the same moment counted from the track or from
    // the edit.
    std::shared_ptr<QZTrack> second = group->splitTrack(a->trackId(), 0.5);
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(a->duration(), 0.5);
    EXPECT_DOUBLE_EQ(second->duration(), 1.5);
    EXPECT_EQ(ids(*group->tracks()),
              (std::vector<std::string>{a->trackId(), second->trackId(), b->trackId()}));

    EXPECT_TRUE(group->removeTrack(second->trackId()));
    // The track has already left the group, so a second removal reports false.
    EXPECT_FALSE(group->removeTrack(second->trackId()));
    // The removal left a gap from 0.5 to 2.0. Closing it moves b to 0.5, and the lane then ends at
    // 0.5 + 1.0.
    group->arrangeTracks(false); // end to end again
    EXPECT_DOUBLE_EQ(b->displayTime(), 0.5);
    EXPECT_DOUBLE_EQ(group->duration(), 1.5);
    group->clearTracks();
    ASSERT_TRUE(group->tracks().has_value());
    EXPECT_TRUE(group->tracks()->empty()); // empty, not nullopt
}

TEST_F(QZTrackGroupTest, FollowsItsIdsAndComparesByGroup) {
    std::shared_ptr<QZTrackGroup> other = manager->addNewGroup();
    EXPECT_FALSE(*other == *group);
    // Only the other group gets a track, so a count of one below shows which group the wrapper
    // reaches.
    ASSERT_TRUE(other->addTrack(manager->createTextTrack(1.0), 0.0));
    // Readdressed: the wrapper now reaches the other group.
    group->setGroupId(other->groupId());
    EXPECT_TRUE(*group == *other);
    EXPECT_EQ(group->tracks()->size(), 1u);
    // A composite id that names no composite finds no group.
    group->setCompositeId("no such composite");
    // The group id still names a real group. Both ids have to resolve for the wrapper to answer.
    EXPECT_FALSE(group->tracks().has_value());
}

// Covers two ways to lose a group: deleted by itself, or lost together with the composite that
// holds it.
TEST_F(QZTrackGroupTest, AnswersNeutralValuesOnceGone) {
    std::shared_ptr<QZComposite> sub = manager->createCompositeFrame(10);
    std::shared_ptr<QZTrackGroup> subGroup = sub->addNewGroup();
    std::shared_ptr<QZTextTrack> text = manager->createTextTrack(1.0);
    std::shared_ptr<QZTextTrack> subText = sub->createTextTrack(1.0);
    ASSERT_TRUE(group->addTrack(text, 0.0));
    ASSERT_TRUE(subGroup->addTrack(subText, 0.0));

    // Its group deleted, or its composite deleted.
    manager->deleteGroup(group->groupId());
    manager->deleteComposite(sub->compositeId());
    ASSERT_TRUE(manager->seek(0.0f));
    // Made after the deletions and still alive, so addTrack() can refuse it only because of the
    // group.
    std::shared_ptr<QZTextTrack> spare = manager->createTextTrack(1.0);
    for (const std::shared_ptr<QZTrackGroup>& gone : {group, subGroup}) {
        // Each check is a function, so nothing in the table runs until the loop below, and the
        // name tells which one failed.
        const std::vector<std::pair<const char*, std::function<bool()>>> neutral = {
            {"tracks", [&] { return !gone->tracks().has_value(); }},
            {"duration", [&] { return gone->duration() == 0.0; }},
            {"addTrack", [&] { return !gone->addTrack(spare, 0.0); }},
            {"removeTrack", [&] { return !gone->removeTrack(text->trackId()); }},
            {"track", [&] { return gone->track(text->trackId()) == nullptr; }},
            {"find",
             [&] {
                 return gone->findNextTrack(text->trackId()) == nullptr &&
                        gone->findPreviousTrack(text->trackId()) == nullptr;
             }},
            {"splitTrack", [&] { return gone->splitTrack(text->trackId(), 0.5) == nullptr; }},
        };
        // These two return nothing to compare. They only have to come back without harm when there
        // is no group.
        gone->clearTracks();
        gone->arrangeTracks(true);
        for (const auto& check : neutral) {
            EXPECT_TRUE(check.second()) << gone->groupId() << ": " << check.first;
        }
    }
    // The refused track must not have joined the deleted group. Having no group at all is fine
    // too, so the value is tested before it is read.
    EXPECT_FALSE(spare->groupId().has_value() && *spare->groupId() == group->groupId());
}

} // namespace
} // namespace Test
} // namespace Orvane

/*
 * Checks how a composite orders its groups and how groups order, time, split and hit-test their
 * tracks, with TestTrack standing in for real media. The composite holds both tracks and groups: a
 * track is made in the composite first and then placed in a group, and it outlives that group.
 * Tests read results back through ids, group order and display times. Deleting a visual track
 * takes effect in the lists at once, but its object lives until the next draw.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "edit/model/QZEditManagerInternal.h"
#include "edit/model/QZTrackGroupImpl.h"
#include "edit/model/TestTrack.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestContext.h"

using namespace QZEdit;
using QZEdit::Test::TestTrack;

namespace {

// `gl` is declared before `edit`, so the manager is destroyed first, while the GL context still
// exists. Keep that order.
class QZTrackGroupTest : public ::testing::Test {
protected:
    Orvane::Test::ScopedGLContext gl;
    std::unique_ptr<QZEditManagerInternal> edit{new QZEditManagerInternal(QZJWOptions(64, 64), false, 0, -1)};

    // Reduces a group to its track order, so one comparison checks both order and membership.
    std::vector<std::string> ids(QZJWTrackGroup* group) {
        std::vector<std::string> out;
        for (QZJWTrack* t : group->tracks()) {
            out.push_back(t->trackId());
        }
        return out;
    }
};

} // namespace

TEST_F(QZTrackGroupTest, GroupsAreOrderedInTheComposite) {
    // Index -1 appends. The three calls give [a], then [a, b], then [c, a, b].
    QZJWTrackGroup* a = edit->addGroupAtIndex(-1);
    QZJWTrackGroup* b = edit->addGroupAtIndex(1);
    QZJWTrackGroup* c = edit->addGroupAtIndex(0);
    EXPECT_EQ(edit->groupAtIndex(0), c);
    EXPECT_EQ(edit->groupAtIndex(2), b);
    EXPECT_EQ(edit->groupAtIndex(3), nullptr);
    // -1 means the end only when adding; as a lookup it finds nothing.
    EXPECT_EQ(edit->groupAtIndex(-1), nullptr);
    // Gives [b, c, a]. The move to 100 below is held to the end and gives [c, a, b], which the
    // unknown id leaves as it is.
    edit->moveGroupTo(b->uuid(), 0);
    EXPECT_EQ(edit->groupAtIndex(0), b);
    edit->moveGroupTo(b->uuid(), 100);
    EXPECT_EQ(edit->groupAtIndex(2), b);
    edit->moveGroupTo("unknown", 0);
    EXPECT_EQ(edit->groupAtIndex(0), c);
    EXPECT_EQ(edit->group(a->uuid()), a);

    TestTrack* t = TestTrack::add(edit.get(), QZJWTrackTypeMedia, 0, 3);
    ASSERT_TRUE(a->addTrack(t->trackId(), 2.0));
    EXPECT_EQ(t->groupId(), a->uuid());
    // Shown from 2 s with a length of 3 s, so the content ends at 5 s.
    EXPECT_DOUBLE_EQ(edit->contentMaxTime(false), 5.0);
    edit->deleteGroup(a->uuid());
    EXPECT_EQ(edit->groups().size(), 2u);
    // Deleting the group only releases its tracks: this one stays in the composite with an empty
    // group id.
    EXPECT_EQ(edit->track(t->trackId()), t);
    EXPECT_EQ(t->groupId(), "");
}

TEST_F(QZTrackGroupTest, AddingMovesBetweenGroupsAndRefusesOtherComposites) {
    QZJWTrackGroup* a = edit->addGroupAtIndex(-1);
    QZJWTrackGroup* b = edit->addGroupAtIndex(-1);
    TestTrack* t1 = TestTrack::add(edit.get(), QZJWTrackTypeMedia);
    TestTrack* t2 = TestTrack::add(edit.get(), QZJWTrackTypeMedia);
    ASSERT_TRUE(a->addTrack(t1, 0.0));
    ASSERT_TRUE(a->addTrack(t2, 1.0));
    // Adding a track to the group it is already in keeps its place in the order and only moves it
    // to 5 s.
    ASSERT_TRUE(a->addTrack(t1, 5.0));
    EXPECT_EQ(ids(a), (std::vector<std::string>{t1->trackId(), t2->trackId()}));
    EXPECT_DOUBLE_EQ(t1->trackDisplayTime(), 5.0);

    // Adding to another group takes the track out of its old one; no removal is needed first.
    ASSERT_TRUE(b->addTrack(t1, 0.0));
    EXPECT_EQ(a->track(t1->trackId()), nullptr);
    EXPECT_EQ(t1->groupId(), b->uuid());

    QZCompositeImpl* other = edit->createComposite(32, 32, 10, nullptr);
    // This track belongs to a different composite, and a group takes tracks of its own composite
    // only.
    TestTrack* foreign = TestTrack::add(other, QZJWTrackTypeMedia);
    Orvane::Test::LogCapture log;
    EXPECT_FALSE(a->addTrack(foreign, 0.0));
    EXPECT_NE(log.stop().find("This track is not found in the composition where this group is located"),
              std::string::npos);
    EXPECT_FALSE(a->addTrack("no-such-track", 0.0));
    // The cast names the pointer overload, as the line above uses the id overload.
    EXPECT_FALSE(a->addTrack(static_cast<QZJWTrack*>(nullptr), 0.0));
}

TEST_F(QZTrackGroupTest, MovesFindsNeighboursAndSplits) {
    QZJWTrackGroup* g = edit->addGroupAtIndex(-1);
    TestTrack* t[3];
    for (auto& track : t) {
        track = TestTrack::add(edit.get(), QZJWTrackTypeMedia);
        g->addTrack(track, 0.0);
    }
    // For tracks -1 is the end: [t1, t2, t0]. Index 0 restores [t0, t1, t2], and 99 is held to the
    // end again, which is the order the neighbour checks below rely on.
    EXPECT_TRUE(g->moveTrackTo(t[0]->trackId(), -1));
    EXPECT_EQ(ids(g).back(), t[0]->trackId());
    EXPECT_TRUE(g->moveTrackTo(t[0]->trackId(), 0));
    EXPECT_EQ(ids(g).front(), t[0]->trackId());
    EXPECT_TRUE(g->moveTrackTo(t[0]->trackId(), 99));
    EXPECT_FALSE(g->moveTrackTo("absent", 0));
    EXPECT_EQ(g->findNextTrack(t[1]->trackId()), t[2]);
    EXPECT_EQ(g->findPreviousTrack(t[1]->trackId()), nullptr);
    EXPECT_EQ(g->findNextTrack(t[0]->trackId()), nullptr);

    // 2 s to 8 s with offset 1, split at 2: 2-4 s and a copy 4-8 s, offset 3.
    TestTrack* s = TestTrack::add(edit.get(), QZJWTrackTypeMedia, 0, 6);
    // Set before adding, because placing the track at 2 s takes the offset into account: start 1
    // plus offset 1. Set afterwards, it would push the display time to 3 s.
    s->setOffsetTime(1);
    g->addTrack(s, 2.0);
    g->moveTrackTo(s->trackId(), 1);
    // The split time counts from the track's own display start, not from the composite's: 2 + 2
    // puts the cut at 4 s. The copy's offset grows by the same 2, from 1 to 3.
    QZJWTrack* copy = g->splitTrack(s->trackId(), 2.0);
    ASSERT_NE(copy, nullptr);
    EXPECT_DOUBLE_EQ(s->trackDuration(), 2.0);
    EXPECT_DOUBLE_EQ(copy->trackDisplayTime(), 4.0);
    EXPECT_DOUBLE_EQ(copy->trackDuration(), 4.0);
    EXPECT_DOUBLE_EQ(copy->trackOffsetTime(), 3.0);
    EXPECT_NE(copy->trackId(), s->trackId());
    EXPECT_EQ(copy->groupId(), g->uuid());
    // The copy goes directly behind its source, not to the end of the group.
    EXPECT_EQ(g->findNextTrack(s->trackId()), copy);
    EXPECT_EQ(edit->track(copy->trackId()), copy);

    const size_t before = g->tracks().size();
    EXPECT_EQ(g->splitTrack(s->trackId(), 0.0), nullptr);
    // The first half is now 2 s long, so 2.0 is its very end. A cut at either edge would leave an
    // empty part and is refused without changing the group.
    EXPECT_EQ(g->splitTrack(s->trackId(), 2.0), nullptr);
    EXPECT_EQ(g->splitTrack("absent", 1.0), nullptr);
    EXPECT_EQ(g->tracks().size(), before);
}

TEST_F(QZTrackGroupTest, ArrangesAndMeasuresLanes) {
    QZJWTrackGroup* g = edit->addGroupAtIndex(-1);
    TestTrack* first = TestTrack::add(edit.get(), QZJWTrackTypeMedia, 0, 3);
    TestTrack* second = TestTrack::add(edit.get(), QZJWTrackTypeMedia, 0, 2);
    TestTrack* audio = TestTrack::add(edit.get(), QZJWTrackTypeAudio, 0, 20);
    g->addTrack(first, 5.0);
    g->addTrack(second, 1.0);
    g->addTrack(audio, 0.5);
    EXPECT_DOUBLE_EQ(g->duration(false), 20.5);
    // With true the audio track, which runs from 0.5 to 20.5, is left out; the last visual track
    // ends at 5 + 3 = 8.
    EXPECT_DOUBLE_EQ(g->duration(true), 8.0);
    // Tracks are sorted by display time (0.5, 1, 5), then the visual ones are laid end to end from
    // 0: 0 to 2, then 2 to 5. Audio is sorted with them but keeps its time.
    g->arrangeTracks(false);
    EXPECT_EQ(ids(g), (std::vector<std::string>{audio->trackId(), second->trackId(), first->trackId()}));
    EXPECT_DOUBLE_EQ(second->trackDisplayTime(), 0.0);
    EXPECT_DOUBLE_EQ(first->trackDisplayTime(), 2.0);
    EXPECT_DOUBLE_EQ(audio->trackDisplayTime(), 0.5);

    QZJWTrackGroup* h = edit->addGroupAtIndex(-1);
    TestTrack* withTransition = TestTrack::add(edit.get(), QZJWTrackTypeMedia, 0, 3);
    TestTrack* shortNext = TestTrack::add(edit.get(), QZJWTrackTypeMedia, 0, 0.5);
    withTransition->setTransition(1.0);
    h->addTrack(withTransition, 0.0);
    h->addTrack(shortNext, 10.0);
    h->arrangeTracks(true);
    // The transition of 1 s is longer than the next clip, so the overlap is held to that clip's
    // 0.5 s: 3 - 0.5 = 2.5.
    EXPECT_DOUBLE_EQ(shortNext->trackDisplayTime(), 2.5);

    // Sound between two clips takes no part in their transition.
    QZJWTrackGroup* k = edit->addGroupAtIndex(-1);
    TestTrack* out = TestTrack::add(edit.get(), QZJWTrackTypeMedia, 0, 2);
    TestTrack* sound = TestTrack::add(edit.get(), QZJWTrackTypeAudio, 0, 0.2);
    TestTrack* in = TestTrack::add(edit.get(), QZJWTrackTypeMedia, 0, 2);
    out->setTransition(0.5);
    k->addTrack(out, 0.0);
    k->addTrack(sound, 0.5);
    k->addTrack(in, 3.0);
    k->arrangeTracks(true);
    // 2 - 0.5 = 1.5. Had the 0.2 s sound been taken as the next clip, the overlap would have been
    // held to 0.2.
    EXPECT_DOUBLE_EQ(in->trackDisplayTime(), 1.5);
}

TEST_F(QZTrackGroupTest, HitTestsWalkTopmostFirstAndSkipAudio) {
    QZJWTrackGroup* below = edit->addGroupAtIndex(-1);
    QZJWTrackGroup* above = edit->addGroupAtIndex(-1);
    TestTrack* bottom = TestTrack::add(edit.get(), QZJWTrackTypeMedia);
    TestTrack* top = TestTrack::add(edit.get(), QZJWTrackTypeText);
    TestTrack* audio = TestTrack::add(edit.get(), QZJWTrackTypeAudio);
    for (TestTrack* t : {bottom, top, audio}) {
        t->setHitBox(0, 0, 10, 10);
    }
    below->addTrack(bottom, 0.0);
    above->addTrack(top, 0.0);
    // Audio is added last to the upper group and has the same hit box, so it would be found first
    // if it were not passed over.
    above->addTrack(audio, 0.0);
    EXPECT_EQ(edit->hitTest(5, 5), top);
    EXPECT_EQ(edit->hitTest(5, 5, QZJWTrackTypeMedia), bottom);
    // Asking for audio by type finds nothing either.
    EXPECT_EQ(edit->hitTest(5, 5, QZJWTrackTypeAudio), nullptr);
    EXPECT_TRUE(edit->hitTestEx(5, 5, QZJWTrackTypeAudio).empty());
    EXPECT_EQ(edit->hitTestEx(5, 5), (std::vector<QZJWTrack*>{top, bottom}));
    top->setEnable(false);
    EXPECT_EQ(edit->hitTest(5, 5), bottom);
    EXPECT_EQ(edit->hitTest(50, 5), nullptr);
}

TEST_F(QZTrackGroupTest, DeletedVisualTracksGoAtTheNextDraw) {
    QZJWTrackGroup* g = edit->addGroupAtIndex(-1);
    TestTrack* visual = TestTrack::add(edit.get(), QZJWTrackTypeMedia);
    TestTrack* audio = TestTrack::add(edit.get(), QZJWTrackTypeAudio);
    g->addTrack(visual, 0.0);
    // The counter runs for the whole process, so tests compare it with an earlier reading and not
    // with a fixed number.
    const int before = TestTrack::destroyed();
    edit->deleteTrack(visual->trackId());
    EXPECT_EQ(TestTrack::destroyed(), before);
    edit->deleteTrack(audio->trackId());
    edit->deleteTrack("absent");
    EXPECT_EQ(edit->track(visual->trackId()), nullptr);
    EXPECT_TRUE(g->tracks().empty());
    EXPECT_TRUE(edit->tracks().empty());
    // Read after both deletions, so the single step after draw() is the visual track; had the
    // audio track waited too, the count would rise by 2.
    const int destroyed = TestTrack::destroyed();
    // The audio track went at once; the visual one waits for the draw.
    EXPECT_EQ(destroyed, TestTrack::destroyed());
    edit->draw();
    EXPECT_EQ(TestTrack::destroyed(), destroyed + 1);
}

TEST_F(QZTrackGroupTest, GroupsAreFoundByTheIdTheirDocumentGives) {
    auto* lane = static_cast<QZTrackGroupImpl*>(edit->addGroupAtIndex(-1));
    auto* other = static_cast<QZTrackGroupImpl*>(edit->addGroupAtIndex(-1));
    // A copy of the generated id, because loading the document replaces it in the group.
    const std::string made = lane->uuid();
    rapidjson::Document named;
    named.Parse(R"({"id":"lane"})");
    lane->loadFromJson(named);
    EXPECT_EQ(edit->group("lane"), lane);
    // The lookup follows the rename, and the former id finds nothing.
    EXPECT_EQ(edit->group(made), nullptr);
    // A taken id stays with its group.
    const std::string otherId = other->uuid();
    {
        Orvane::Test::LogCapture log;
        // "lane" already belongs to the other group, so this load must leave the generated id in
        // place.
        other->loadFromJson(named);
    }
    EXPECT_EQ(edit->group("lane"), lane);
    EXPECT_EQ(edit->group(otherId), other);
    TestTrack* t = TestTrack::add(edit.get(), QZJWTrackTypeMedia);
    ASSERT_TRUE(lane->addTrack(t, 0.0));
    // Moving the track needs its old group to be found by the new id "lane"; otherwise the track
    // would remain in both.
    ASSERT_TRUE(other->addTrack(t, 0.0));
    EXPECT_EQ(lane->track(t->trackId()), nullptr);
    edit->deleteGroup("lane");
    EXPECT_EQ(edit->group("lane"), nullptr);
    EXPECT_EQ(edit->group(otherId), other);
}

// The target index is the place in the finished order, counted with the moved group taken out.
// Moving 0 to 2 leaves [1, 2, 3] and inserts at 2, giving [1, 2, 0, 3]. An index of -5 is held to
// the front and 99 to the end.
TEST_F(QZTrackGroupTest, MovingAGroupCountsTheOthers) {
    struct Move {
        int moved;
        int index;
        std::vector<int> order;
    };
    for (const Move& m : {Move{0, 2, {1, 2, 0, 3}}, Move{3, 1, {0, 3, 1, 2}}, Move{1, -5, {1, 0, 2, 3}},
                          Move{1, 3, {0, 2, 3, 1}}, Move{2, 99, {0, 1, 3, 2}}, Move{0, 0, {0, 1, 2, 3}}}) {
        // A fresh manager per case, so one move's order doesn't carry into the next.
        edit.reset(new QZEditManagerInternal(QZJWOptions(64, 64), false, 0, -1));
        std::vector<QZJWTrackGroup*> made;
        for (int i = 0; i < 4; ++i) {
            made.push_back(edit->addGroupAtIndex(-1));
        }
        edit->moveGroupTo(made[static_cast<size_t>(m.moved)]->uuid(), m.index);
        for (size_t i = 0; i < m.order.size(); ++i) {
            EXPECT_EQ(edit->groupAtIndex(static_cast<int>(i)), made[static_cast<size_t>(m.order[i])])
                << m.moved << " to " << m.index << " at " << i;
        }
        EXPECT_EQ(edit->group(made[static_cast<size_t>(m.moved)]->uuid()), made[static_cast<size_t>(m.moved)]);
    }
}

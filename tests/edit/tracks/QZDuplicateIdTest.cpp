#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "StickerTemplate.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/model/QZTrackGroupImpl.h"
#include "edit/tracks/EditPixelFixture.h"
#include "support/LogCapture.h"
#include "support/media/TestAudio.h"
#include "support/media/TestVideo.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::jsonOf;

namespace {

// Hand-edited documents may give two tracks, or two groups, one id.
class QZDuplicateIdTest : public QZEdit::Test::EditPixelFixture {
protected:
    // A document of `composites` (each followed by a comma) and a following
    // sub-composite "sub" before the base; "sub" and the base have the
    // track lists given and the groups given.
    static std::string document(const std::string& composites, const std::string& subTracks,
                                const std::string& subGroups, const std::string& baseTracks,
                                const std::string& baseGroups) {
        return R"({"options":{"width":64,"height":64,"fps":30},"composite":[)" + composites +
               R"({"name":"sub","follow":true,"dur_f":30,"tracks":[)" + subTracks + R"(],"groups":[)" +
               subGroups + R"(]}],"base":{"dur_f":30,"tracks":[)" + baseTracks + R"(],"groups":[)" +
               baseGroups + "]}}";
    }

    static std::unique_ptr<QZEditManagerInternal> load(const std::string& text) {
        return std::unique_ptr<QZEditManagerInternal>(
            new QZEditManagerInternal(QZJWOptions(kSize, kSize, 30), text, false, 0, -1));
    }

    static void drawAt(QZEditManagerInternal& loaded, double seconds) {
        loaded.setCurrentTime(seconds);
        loaded.draw();
    }

    // Each track of `composite` is in the one group its group id names.
    static void expectEachTrackInItsGroup(QZCompositeImpl* composite) {
        for (const auto& entry : composite->tracks()) {
            QZJWTrack* t = entry.second;
            int memberships = 0;
            for (QZJWTrackGroup* g : composite->groups()) {
                for (QZJWTrack* member : g->tracks()) {
                    memberships += member == t ? 1 : 0;
                }
            }
            EXPECT_EQ(memberships, t->groupId().empty() ? 0 : 1) << entry.first;
            if (!t->groupId().empty()) {
                QZJWTrackGroup* holder = composite->group(t->groupId());
                ASSERT_NE(holder, nullptr) << entry.first;
                EXPECT_EQ(holder->track(entry.first), t) << entry.first;
            }
        }
    }
};

} // namespace

// The second of two tracks with one id in a composite is dropped with a
// warning and never touched again; the first is kept, in its group and, for
// sound, in the mixer. Tracks of one id in two composites are both kept,
// but the mixer, which knows tracks by id alone, plays only the first.
TEST_F(QZDuplicateIdTest, TheFirstOfTwoTracksWithOneIdIsKept) {
    Orvane::Test::TestVideoParams clip;
    clip.width = 32;
    clip.height = 16;
    clip.frames = 30;
    clip.codec = "mpeg4";
    clip.withAudio = true;
    ASSERT_TRUE(Orvane::Test::writeTestVideo(dir.file("clip.mp4"), clip));
    auto audioTrack = [&](const std::string& name) -> QZJWTrack* {
        EXPECT_TRUE(Orvane::Test::writeTestAudio(dir.file(name), 1.0));
        return edit->createAudioTrack(QZJWResource(QZJWResourceTypeAudio, dir.file(name)), 1.0, nullptr);
    };
    auto* nested = dynamic_cast<QZCompositeImpl*>(edit->createComposite(8, 8, 30, nullptr));
    ASSERT_NE(nested, nullptr);
    const std::string nestedJson = jsonOf(*nested) + ",";

    struct Kind {
        const char* name;
        std::function<QZJWTrack*()> make;
        bool audio;    // the mixer knows the track itself
        bool ownSound; // each kept track brings a sound of its own
    };
    const std::vector<Kind> kinds = {
        {"photo",
         [&] {
             return edit->createMediaTrack(solid("photo.png", 12, 8, Rgba8(255, 0, 0, 255)), 1.0, nullptr);
         },
         false, false},
        {"video with sound",
         [&] {
             return edit->createMediaTrack(QZJWResource(QZJWResourceTypeMedia, dir.file("clip.mp4")), 1.0,
                                           nullptr);
         },
         false, true},
        {"composite", [&] { return edit->createMediaTrack(QZJWResource(nested), 1.0, nullptr); }, false,
         false},
        {"audio", [&] { return audioTrack("tone.m4a"); }, true, false},
        {"silent audio",
         [&] {
             // Its file is away when the document is read: kept out of the mixer.
             QZJWTrack* made = audioTrack("away.m4a");
             std::remove(dir.file("away.m4a").c_str());
             return made;
         },
         false, false},
        {"text", [&] { return edit->createTextTrack(1.0, nullptr); }, false, false},
        {"sticker",
         [&] {
             return edit->createStickerTrack(
                 QZEdit::Test::stickerResource(dir, "blue", QZEdit::Test::solidSticker("#0000FF")), 1.0,
                 nullptr);
         },
         false, false},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QZJWTrack* made = kind.make();
        ASSERT_NE(made, nullptr);
        const std::string id = made->trackId();
        const std::string first = jsonOf(*made);
        made->setDuration(0.5);
        const std::string second = jsonOf(*made);
        const std::string group = R"({"id":"lane","tracks":[")" + id + R"("]})";
        struct Placement {
            const char* name;
            std::string sub;
            std::string base;
            double subDuration; // 0: no track there
            double baseDuration;
        };
        const std::vector<Placement> placements = {
            {"both in the base", "", first + "," + second, 0.0, 1.0},
            {"both in a sub-composite", first + "," + second, "", 1.0, 0.0},
            {"one in each", first, second, 1.0, 0.5},
        };
        for (const Placement& p : placements) {
            SCOPED_TRACE(p.name);
            Orvane::Test::LogCapture log;
            auto loaded = load(document(nestedJson, p.sub, group, p.base, group));
            const std::string text = log.stop();
            EXPECT_EQ(loaded->frames(), 30);
            QZCompositeImpl* sub = loaded->composite("sub");
            ASSERT_NE(sub, nullptr);
            if (p.subDuration == 0.0 || p.baseDuration == 0.0) {
                EXPECT_NE(text.find("a second track with id " + id + " replaces nothing and is dropped"),
                          std::string::npos)
                    << text;
            }
            const std::vector<std::pair<QZCompositeImpl*, double>> holders = {{sub, p.subDuration},
                                                                              {loaded.get(), p.baseDuration}};
            std::vector<QZJWTrack*> kept;
            for (const auto& entry : holders) {
                QZCompositeImpl* composite = entry.first;
                const double duration = entry.second;
                EXPECT_EQ(composite->tracks().size(), duration > 0.0 ? 1u : 0u);
                QZJWTrack* t = composite->track(id);
                if (duration == 0.0) {
                    EXPECT_EQ(t, nullptr);
                    continue;
                }
                ASSERT_NE(t, nullptr);
                EXPECT_DOUBLE_EQ(t->trackDuration(), duration);
                ASSERT_NE(composite->groupAtIndex(0), nullptr);
                EXPECT_EQ(composite->groupAtIndex(0)->tracks(), std::vector<QZJWTrack*>{t});
                kept.push_back(t);
            }
            QZAudioManagerImpl* sound = loaded->audioManager();
            ASSERT_NE(sound, nullptr);
            if (kind.audio) {
                // The first read (sub-composites load before the base).
                EXPECT_EQ(static_cast<QZJWTrack*>(sound->track(id)), kept.front());
                EXPECT_NE(sound->mixer().getTrackInfo(id), nullptr);
            }
            // A dropped picture track, its sound with it, goes at this draw.
            drawAt(*loaded, 0.1);
            sound->duration();
            EXPECT_EQ(sound->tracks().size(), kind.audio ? 1u : kind.ownSound ? kept.size() : 0u);

            // The base's track goes first: another's sound of its id stays.
            for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
                if (it->first->track(id) == nullptr) {
                    continue;
                }
                it->first->deleteTrack(id);
                drawAt(*loaded, 0.2);
                sound->duration();
                if (kind.audio && it->first == loaded.get() && p.subDuration > 0.0) {
                    EXPECT_EQ(static_cast<QZJWTrack*>(sound->track(id)), kept.front());
                }
                EXPECT_TRUE(it->first->groupAtIndex(0)->tracks().empty());
            }
            EXPECT_TRUE(sound->tracks().empty());
            EXPECT_EQ(sound->mixer().getTrackInfo(id), nullptr);
        }
        edit->deleteTrack(id);
    }
}

// Groups find their tracks' group by id: a group whose id is empty or taken
// keeps a new one, and the id counts before the tracks whatever the order
// of the members, so that a track is in one group, the one its id names, and
// leaves it when it goes.
TEST_F(QZDuplicateIdTest, GroupIdsStayUniqueAndNamedBeforeTheirTracks) {
    const std::string tracks =
        R"({"type":2,"base":{"id":"a","t_dur":1}},{"type":2,"base":{"id":"b","t_dur":1}})";
    const std::vector<std::string> groupLists = {
        R"({"id":"g","tracks":["b"]},{"id":"g","tracks":["a"]},{"id":"h","tracks":["a"]})",
        R"({"tracks":["a"],"id":"g"},{"id":"h","tracks":["b"]})",
        R"({"id":"","tracks":["a","b"]})",
        R"({"id":"g","tracks":["a"]},{"tracks":["a","b"],"id":"g"})",
    };
    for (const std::string& groups : groupLists) {
        SCOPED_TRACE(groups);
        Orvane::Test::LogCapture log;
        auto loaded = load(document("", tracks, groups, tracks, groups));
        log.stop();
        for (QZCompositeImpl* composite :
             {loaded->composite("sub"), static_cast<QZCompositeImpl*>(loaded.get())}) {
            ASSERT_NE(composite, nullptr);
            ASSERT_EQ(composite->tracks().size(), 2u);
            expectEachTrackInItsGroup(composite);
            for (QZJWTrackGroup* g : composite->groups()) {
                EXPECT_FALSE(g->uuid().empty());
            }
        }
        drawAt(*loaded, 0.1);
        for (QZCompositeImpl* composite :
             {loaded->composite("sub"), static_cast<QZCompositeImpl*>(loaded.get())}) {
            composite->deleteTrack("a");
            composite->deleteTrack("b");
            for (QZJWTrackGroup* g : composite->groups()) {
                EXPECT_TRUE(g->tracks().empty()) << g->uuid();
            }
        }
        drawAt(*loaded, 0.2);
    }
}

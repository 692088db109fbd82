// What a host sets on a loaded Config: replacement files, the replace
// description, a file for one asset, music and audio tracks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TemplateTestUtil.h"
#include "template/Config.h"
#include "template/ConfigUtils.h"
#include "template/JwReplaceableAssetInfo.h"

using namespace Orvane::Core;
using TemplateTest::TempDir;

namespace {

// Replaceable assets A (media), B (text), C (media) and one that is not replaceable.
const char* kOrdinary = R"({"type":1,"fps":25,"main":"m","comps":[{"name":"m","size":[64,64]}],
  "assets":[
    {"key":"a","name":"a.png","type":1,"ui":{},"ui_key":"A","ui_extra":"xa"},
    {"key":"fixed","name":"f.png","type":1},
    {"key":"b","name":"b.txt","type":6,"ui":{},"ui_key":"B"},
    {"key":"c","name":"c.png","type":1,"ui":{},"ui_key":"C"}]})";

// One single-slot segment of 40 frames around a source composition.
const char* kDynamic = R"({"type":2,"fps":10,"size":[64,64],
  "sources":[{"name":"src","fps":10,"layers":[{"type":1,"source":"img","range":[0,0,40]}]}],
  "segments":[{"name":"seg","duration":40,"layers":[{"type":1,"source":"slot"}]}],
  "assets":[{"key":"slot","type":3,"name":"src"},{"key":"img","type":1,"name":"x.png"}]})";

// Gives each test its own temporary folder. folderWith always writes the same t/config.json, so a
// second call within a test replaces the template on disk; a test with two Configs therefore
// builds each right after its own call.
class ConfigReplacementTest : public testing::Test {
protected:
    std::string folderWith(const char* json) {
        TemplateTest::writeFile(mDir.file("t/config.json"), json);
        return mDir.file("t");
    }
    TempDir mDir;
};

} // namespace

// Pins down the defaults and the two switches derived from them. A clip time of -1 means unset.
// The cases fit one rule: clipping is on when either time is above 0.001, so {0.001, 0.001} is off
// while {-1, 0.002} is on. Looping is on for 1 but not for 0 or 2.
TEST(JwReplaceableAssetInfoTest, DefaultsClipAndLoop) {
    const JwReplaceableAssetInfo info;
    EXPECT_EQ(info.path, "");
    EXPECT_EQ(info.loop, 0);
    EXPECT_FLOAT_EQ(info.volume, 1.0f);
    EXPECT_DOUBLE_EQ(info.clipStart, -1.0);
    EXPECT_DOUBLE_EQ(info.clipEnd, -1.0);
    EXPECT_FALSE(info.clipEnabled());
    EXPECT_FALSE(info.loopEnabled());

    // The one-argument constructor sets the volume and leaves the clip times unset.
    const JwReplaceableAssetInfo silent(0.0f);
    EXPECT_FLOAT_EQ(silent.volume, 0.0f);
    EXPECT_FALSE(silent.clipEnabled());

    struct Case {
        double start, end;
        bool clipped;
    } cases[] = {{0.0, 5.0, true},
                 {0.0005, -1.0, false},
                 {2.0, -1.0, true},
                 {0.001, 0.001, false},
                 {-1.0, 0.002, true}};
    for (const Case& c : cases) {
        JwReplaceableAssetInfo info;
        info.clipStart = c.start;
        info.clipEnd = c.end;
        EXPECT_EQ(info.clipEnabled(), c.clipped) << c.start << " " << c.end;
    }
    JwReplaceableAssetInfo looping;
    looping.loop = 2;
    EXPECT_FALSE(looping.loopEnabled());
    looping.loop = 1;
    EXPECT_TRUE(looping.loopEnabled());
}

// Paths are matched by position to the replaceable assets, not to all assets. With three paths, A
// takes p1, "fixed" is passed over without using one, the text asset B uses up p2 but keeps its
// name, and C takes p3. Dropping B's turn would shift p2 onto C.
TEST_F(ConfigReplacementTest, FilePathsFillReplaceableMediaAssetsInOrder) {
    Config config(folderWith(kOrdinary));
    ASSERT_TRUE(config.isValid());
    config.setReplaceableFilePaths({"/u/p1.mp4", "/u/p2.png", "/u/p3.png"}, true);
    const std::vector<AssetConfig*> assets = config.getAssets();
    EXPECT_EQ(assets[0]->mName, "/u/p1.mp4");
    EXPECT_TRUE(assets[0]->mFileReplaced);
    EXPECT_EQ(assets[0]->mNum, 1);
    EXPECT_EQ(assets[1]->mName, "f.png");
    EXPECT_EQ(assets[2]->mName, "b.txt"); // text assets use up an entry unchanged
    EXPECT_FALSE(assets[2]->mFileReplaced);
    EXPECT_EQ(assets[3]->mName, "/u/p3.png");
    EXPECT_FALSE(config.adaptVideo()); // only dynamic templates take the flag
    ASSERT_EQ(config.replaceableFiles().size(), 3u);

    Config second(folderWith(kOrdinary));
    // The empty second entry belongs to B, so the list has run out when C is reached and C keeps
    // its own file.
    second.setReplaceableFilePaths({"/u/p1.png", ""}, false);
    EXPECT_EQ(second.getAssets()[0]->mName, "/u/p1.png");
    EXPECT_EQ(second.getAssets()[3]->mName, "c.png");
    EXPECT_EQ(second.replaceableFiles().size(), 2u); // empty paths keep their position
}

// Here empty paths are dropped instead of holding a place, and each call plans the timeline anew
// from the files left: three entries with one empty give 2 files x 40 frames = 80, then a single
// file gives 40.
TEST_F(ConfigReplacementTest, DynamicTemplatesKeepNonEmptyPathsAndReplan) {
    Config config(folderWith(kDynamic));
    ASSERT_TRUE(config.isValid());
    EXPECT_EQ(config.duration(), 0u); // no files: nothing to plan
    EXPECT_EQ(config.getConfigUtils(), nullptr);
    config.setReplaceableFilePaths({"/u/p1.png", "", "/u/p3.png"}, true);
    ASSERT_EQ(config.replaceableFiles().size(), 2u);
    EXPECT_TRUE(config.adaptVideo());
    EXPECT_EQ(config.duration(), 80u); // two picture files, one 40-frame segment each
    ConfigUtils* planner = config.getConfigUtils();
    ASSERT_NE(planner, nullptr);
    EXPECT_EQ(planner->getFrameCount(), 80u);
    config.setReplaceableFilePaths({"/u/p1.png"}, false);
    EXPECT_EQ(config.duration(), 40u);
    // Asked for again instead of using `planner`, as the second call made a new plan and the old
    // pointer may no longer be valid.
    ASSERT_NE(config.getConfigUtils(), nullptr);
    EXPECT_EQ(config.getConfigUtils()->getFrameCount(), 40u);
}

// Values inside "attr" win over those beside it, and a value of the wrong type is ignored rather
// than failing the whole description. In the first entry the volume goes from 0.5 to 0.8, while
// the loop stays 1 because "x" is not a number. The volume "loud" leaves the default 1.0, and a
// numeric main_file leaves the path empty.
TEST_F(ConfigReplacementTest, ReplaceDescriptionReadsFilesAndReplacesEarlierOnes) {
    Config config(folderWith(kOrdinary));
    const std::string json = R"([
        {"main_file":"/u/a.mp4","volume":0.5,"loop":1,"attr":{"volume":0.8,"clip_start":1.5,"clip_end":4,"loop":"x"}},
        {"volume":"loud"},
        {"main_file":7}])";
    ASSERT_TRUE(config.setReplaceableConfig(json, true));
    // The text is handed back exactly as given, line breaks included.
    EXPECT_EQ(config.replaceJson(), json);
    const std::vector<JwReplaceableAssetInfo>& files = config.replaceableFiles();
    ASSERT_EQ(files.size(), 3u); // ordinary templates keep entries without a file
    EXPECT_EQ(files[0].path, "/u/a.mp4");
    EXPECT_FLOAT_EQ(files[0].volume, 0.8f);
    EXPECT_EQ(files[0].loop, 1);
    EXPECT_DOUBLE_EQ(files[0].clipStart, 1.5);
    EXPECT_DOUBLE_EQ(files[0].clipEnd, 4.0);
    EXPECT_EQ(files[1].path, "");
    EXPECT_FLOAT_EQ(files[1].volume, 1.0f);
    EXPECT_EQ(files[2].path, "");

    // A second description replaces the first list instead of adding to it.
    ASSERT_TRUE(config.setReplaceableConfig(R"([{"main_file":"/u/b.mp4"}])", false));
    ASSERT_EQ(config.replaceableFiles().size(), 1u);
    EXPECT_EQ(config.replaceableFiles()[0].path, "/u/b.mp4");

    // An object, a cut-off array and a bare number: the root has to be a complete array.
    for (const char* broken : {"{\"main_file\":1}", "[1,", "7"}) {
        TemplateTest::LogCapture log;
        EXPECT_FALSE(config.setReplaceableConfig(broken, false));
        EXPECT_NE(log.stop().find("ReplaceJson parse error!"), std::string::npos);
    }
    EXPECT_FALSE(config.setReplaceableConfig("", false));
    // A refused description leaves both the file list and the stored text of the last accepted one
    // in place.
    EXPECT_EQ(config.replaceableFiles().size(), 1u); // nothing changed
    EXPECT_EQ(config.replaceJson(), R"([{"main_file":"/u/b.mp4"}])");

    // Only the third entry names a non-empty file, so one file remains and the plan is a single
    // 40-frame segment.
    Config dynamic(folderWith(kDynamic));
    ASSERT_TRUE(
        dynamic.setReplaceableConfig(R"([{"volume":0.3},{"main_file":""},{"main_file":"/u/c.png"}])", true));
    ASSERT_EQ(dynamic.replaceableFiles().size(), 1u);
    EXPECT_EQ(dynamic.replaceableFiles()[0].path, "/u/c.png");
    EXPECT_TRUE(dynamic.adaptVideo());
    EXPECT_EQ(dynamic.duration(), 40u);
}

// Looks assets up by their "ui_key", not their "key". An empty or unknown key gives an empty
// string from the getter and false from the setter.
TEST_F(ConfigReplacementTest, AssetsByUiKey) {
    Config config(folderWith(kOrdinary));
    // The text asset B counts too; only the asset without "ui" is left out.
    EXPECT_EQ(config.getReplaceableAssets().size(), 3u);
    EXPECT_EQ(config.getExtraDataForUIKey("A"), "xa");
    EXPECT_NE(config.getAssetJsonForUIKey("C").find("\"ui_key\":\"C\""), std::string::npos);
    EXPECT_EQ(config.getAssetJsonForUIKey(""), "");
    EXPECT_EQ(config.getAssetJsonForUIKey("nope"), "");
    EXPECT_FALSE(config.setFileForAsset("", "/u/x.png"));
    EXPECT_FALSE(config.setFileForAsset("nope", "/u/x.png"));
    ASSERT_TRUE(config.setFileForAsset("C", "/host/given/../x.png"));
    // Index 3, not 2, because getAssets also lists the asset that is not replaceable.
    EXPECT_EQ(config.getAssets()[3]->mName, "/host/given/../x.png"); // host files are used as given
    EXPECT_TRUE(config.getAssets()[3]->mFileReplaced);
}

// setMusicFile goes by the extension, ignoring case. A string without a dot is compared as a
// whole, so "mp3" and "WAV" are taken while "/m/nodot" is not.
TEST_F(ConfigReplacementTest, MusicAndAudioTracks) {
    Config config(folderWith(kOrdinary));
    struct Case {
        const char* path;
        bool taken;
    } cases[] = {{"/m/song.MP3", true}, {"/m/song.ogg", false}, {"mp3", true},
                 {"WAV", true},         {"/m/nodot", false},    {"/m/a.aac", true}};
    for (const Case& c : cases) {
        // Sets a known value before each case, so a refused path shows up as the earlier file
        // still being there.
        config.setMusicFile("/before.wav");
        config.setMusicFile(c.path);
        EXPECT_EQ(config.musicFile(), c.taken ? c.path : "/before.wav") << c.path;
    }
    // Empty is accepted although it has no extension: it clears the music.
    config.setMusicFile("");
    EXPECT_EQ(config.musicFile(), "");
    // Unlike setMusicFile, which took paths this test never creates, setMusicPath wants the file
    // to exist.
    config.setMusicPath(mDir.file("missing.mp3"));
    EXPECT_EQ(config.musicFile(), "");
    // One byte that is no real audio is enough, so the content is not examined here.
    TemplateTest::writeFile(mDir.file("present.mp3"), "x");
    config.setMusicPath(mDir.file("present.mp3"));
    EXPECT_EQ(config.musicFile(), mDir.file("present.mp3"));
    config.setMusicLoop(true);
    config.setMusicVolume(0.25f);
    config.setMusicFadeoutDuration(3);
    EXPECT_TRUE(config.musicLoop());
    EXPECT_FLOAT_EQ(config.musicVolume(), 0.25f);
    EXPECT_EQ(config.musicFadeoutDuration(), 3);

    Orvane::Public::AudioTrackInfo track{};
    track.mPath = "/a/track.mp3";
    track.mDuration = 2.0f;
    // The new id is also written back into the caller's `track`, which is why the variable cannot
    // be const.
    const std::string id = config.addAudioTrack(track);
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(track.mId, id);
    // The track now carries its id, and adding it again keeps that id but still appends a second
    // entry, so ids in the list are not necessarily unique.
    EXPECT_EQ(config.addAudioTrack(track), id);
    ASSERT_EQ(config.audioTracks().size(), 2u);
    EXPECT_EQ(config.audioTracks()[1].mPath, "/a/track.mp3");
}

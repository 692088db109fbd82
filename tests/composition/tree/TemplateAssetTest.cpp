/*
 * Checks how a template's assets become sources of a RenderManager, how watermarks become overlay
 * layers, and how sound from a Config or from shown videos reaches the mixer. The asset tests
 * build a TemplateFolder from JSON text, run loadTemplateAsset and look each source up under the
 * config's prefix plus the asset's key. The watermark tests work on a manager made straight from a
 * Config. The audio tests write real media files first, because a file's streams decide whether it
 * gets a record, and then read the mixer through mixerTracks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioTrackManager.h"
#include "composition/CompositionTestSupport.h"
#include "composition/sources/AVSource.h"
#include "composition/layers/RenderAVLayer.h"
#include "support/LogCapture.h"
#include "support/media/TestVideo.h"
#include "template/AudioTrackInfo.h"

using namespace Orvane::Core;
using Orvane::Test::TemplateFolder;

namespace {

// Copies the records in the order the mixer holds them, so the result keeps its values when the
// mixer changes later.
std::vector<Orvane::Audio::AudioTrackInfo> mixerTracks(Orvane::Audio::AudioTrackManager& mixer) {
    std::vector<Orvane::Audio::AudioTrackInfo> infos;
    for (const Orvane::Audio::AudioTrack& track : mixer.allTracks()) {
        infos.push_back(track.info);
    }
    return infos;
}

// The text goes between the brackets of "assets" as it stands, so callers pass entries joined by
// commas and no brackets of their own. The comp "pre" is there for an asset of type 3 to name.
std::string withAssets(const std::string& assets) {
    return R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[64,64],"duration":100},
              {"name":"pre","size":[16,16],"duration":10}],"assets":[)" +
           assets + "]}";
}

TEST(TemplateAssets, OneSourcePerAssetByType) {
    // Types 1, 3 and 4 make a source; 2 and 5 are passed over without stopping the entries after
    // them.
    TemplateFolder t(withAssets(R"(
        {"key":"seq","type":1,"name":"img.png","num":3,"size":[20,10]},
        {"key":"two","type":2,"name":"x"},
        {"key":"solid","type":4,"name":"#FF0000","size":[32,16]},
        {"key":"five","type":5,"name":"y"},
        {"key":"comp","type":3,"name":"pre"},
        {"key":"still","type":1,"name":"still.png","size":[8,6]},
        {"key":"nodot","type":1,"name":"frame","num":2})"));
    const std::vector<std::string> keys = RenderManager::loadTemplateAsset(t.manager.get(), t.config.get());
    const std::string p = t.config->prefix();
    // The keys come back in the order of the entries, each with the prefix, and a skipped entry
    // leaves no gap: "seq" is followed directly by "solid".
    EXPECT_EQ(keys, (std::vector<std::string>{p + "seq", p + "solid", p + "comp", p + "still", p + "nodot"}));
    EXPECT_EQ(t.manager->source(p + "two"), nullptr);
    EXPECT_EQ(t.manager->source(p + "five"), nullptr);

    const std::string assets = t.config->assetFolder();
    AVSource* seq = t.manager->source(p + "seq");
    ASSERT_NE(seq, nullptr);
    // With "num" the frame number goes before the extension and counts from 0, so img.png with 3
    // frames gives img_0.png to img_2.png.
    EXPECT_EQ(seq->imageSequenceFiles(),
              (std::vector<std::string>{assets + "img_0.png", assets + "img_1.png", assets + "img_2.png"}));
    // A name without a dot takes the number at its end: frame becomes frame_0 and frame_1.
    EXPECT_EQ(t.manager->source(p + "nodot")->imageSequenceFiles(),
              (std::vector<std::string>{assets + "frame_0", assets + "frame_1"}));

    AVSource* solid = t.manager->source(p + "solid");
    EXPECT_EQ(solid->sourceType(), kAVSourceTypeSolid);
    // FF is 255, which maps to 1.0; the text gives no alpha, and the colour comes out opaque.
    EXPECT_EQ(solid->sourceColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(solid->width(false), 32);
    // A comp source is tied to the composition by the entry's "name" ("pre"), while the source
    // itself is found by its "key" ("comp").
    EXPECT_EQ(t.manager->source(p + "comp")->sourceComp(), t.comp("pre"));

    // A missing file reports no size: the entry's size stands in.
    AVSource* still = t.manager->source(p + "still");
    EXPECT_EQ(still->mainFile(), assets + "still.png");
    EXPECT_EQ(still->width(false), 8);
    EXPECT_EQ(still->height(false), 6);
}

TEST(TemplateAssets, PresetPathsStayInsideTheTemplate) {
    // A preset takes the place of "name": a.png does not show up in the resulting paths.
    TemplateFolder t(withAssets(R"(
        {"key":"in","type":1,"name":"a.png","preset":["sub/p.png"]},
        {"key":"out","type":1,"name":"a.png","preset":["../../etc/passwd"]},
        {"key":"abs","type":1,"name":"a.png","preset":["/tmp/abs.png"]},
        {"key":"list","type":1,"name":"a.png","num":2,"preset":["l0.png","../l1.png"]})"));
    RenderManager::loadTemplateAsset(t.manager.get(), t.config.get());
    const std::string p = t.config->prefix();
    // A relative preset is joined to the template's folder, not to the asset folder that plain
    // names use.
    EXPECT_EQ(t.manager->source(p + "in")->mainFile(), t.config->folder() + "sub/p.png");
    // A preset that climbs out with ".." still yields a source under its key, but one with an
    // empty main file, which makes it invalid.
    EXPECT_EQ(t.manager->source(p + "out")->mainFile(), "");
    EXPECT_FALSE(t.manager->source(p + "out")->isValid());
    EXPECT_EQ(t.manager->source(p + "abs")->mainFile(), "/tmp/abs.png");
    // In a sequence the refused path keeps its place as an empty string, so the frames keep their
    // numbers: l0.png stays frame 0 and frame 1 is empty.
    EXPECT_EQ(t.manager->source(p + "list")->imageSequenceFiles(),
              (std::vector<std::string>{t.config->folder() + "l0.png", ""}));
}

TEST(TemplateAssets, HostFileIsTakenAsAFullPath) {
    TemplateFolder t(withAssets(R"({"key":"slot","type":1,"name":"a.png","ui":{},"ui_key":"A"})"));
    // The paths are set before the load, which is when the source gets its file. The single path
    // goes to the single entry that has "ui" and "ui_key".
    t.config->setReplaceableFilePaths({"/elsewhere/user.png"}, false);
    RenderManager::loadTemplateAsset(t.manager.get(), t.config.get());
    // The host's path is used unchanged, with no template or asset folder put before it, and
    // replaces a.png.
    EXPECT_EQ(t.manager->source(t.config->prefix() + "slot")->mainFile(), "/elsewhere/user.png");
}

TEST(TemplateAssets, InvalidManagerMakesNothing) {
    // The width of 0 is what makes the manager invalid. Loading then answers an empty list,
    // whether a config or null is passed.
    Config config(0, 64, 25.0, 10, "main", kTemplateTypeNormal);
    RenderManager manager(&config, false, 0u, -1);
    EXPECT_TRUE(RenderManager::loadTemplateAsset(&manager, &config).empty());
    EXPECT_TRUE(RenderManager::loadTemplateAsset(&manager, nullptr).empty());
}

class WatermarkTest : public ::testing::Test {
protected:
    WatermarkTest() : config(64, 64, 25.0, 100, "main", kTemplateTypeNormal), manager(&config, false, 0u, -1) {}

    // Finds the layer by the key that addWatermark returned, which is the layer's source ID. The
    // cast passes over layers of other kinds, and null means that no layer uses the key.
    RenderAVLayer* watermarkLayer(const std::string& key) {
        for (RenderLayer* layer : manager.layers()) {
            auto* av = dynamic_cast<RenderAVLayer*>(layer);
            if (av != nullptr && av->sourceID() == key) {
                return av;
            }
        }
        return nullptr;
    }

    // Declared before the manager because members are built in this order and destroyed in
    // reverse: the manager gets the config's address, and the config is there before it and after
    // it.
    Config config;
    RenderManager manager;
};

TEST_F(WatermarkTest, TimingFromSecondsAtTheMainRate) {
    // Seconds become frames at 25 fps, rounded: 1.5 s is 37.5, so frame 38, and 2 s is 50 frames.
    // A negative start is held at 0 and does not shorten the duration. A duration of no whole
    // frame means the full 100 frames from frame 0, with the start ignored; 0.001 s is 0.025
    // frames and rounds to 0, so it counts as none.
    struct Case {
        Vec2 time;
        long long inPoint, duration;
    } cases[] = {{Vec2(1.5f, 2.0f), 38, 50}, {Vec2(-3.0f, 1.0f), 0, 25}, {Vec2(2.0f, 0.0f), 0, 100},
                 {Vec2(2.0f, 0.001f), 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.x);
        // The watermarks pile up in one manager over the cases, so each layer is looked up by the
        // key this call returned.
        const std::string key = manager.addWatermark("/no/logo.png", Vec2(10.0f, 20.0f), c.time, Vec2(0.5f, 2.0f));
        ASSERT_FALSE(key.empty());
        RenderAVLayer* layer = watermarkLayer(key);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(manager.layerGroup(layer->layerID()), kLayerGroupOverlay);
        EXPECT_EQ(layer->layerInPoint().frame(), c.inPoint);
        EXPECT_EQ(layer->layerDuration().frame(), c.duration);
        EXPECT_FLOAT_EQ(layer->getScale(0).x, 0.5f);
        // The scale is given for x and y alone; z has to stay 1.
        EXPECT_FLOAT_EQ(layer->getScale(0).z, 1.0f);
        EXPECT_FLOAT_EQ(layer->transformManager().position(0).y, 20.0f);
    }
}

TEST_F(WatermarkTest, SequencesEmptyListsAndRemoval) {
    // An empty list gives an empty key and adds no layer, so callers can tell failure by the key.
    EXPECT_EQ(manager.addWatermark(std::vector<std::string>{}, Vec2(), Vec2(), Vec2(1.0f, 1.0f)), "");
    EXPECT_EQ(manager.layerCount(), 0u);

    const std::string seq =
        manager.addWatermark(std::vector<std::string>{"/a.png", "/b.png"}, Vec2(), Vec2(), Vec2(1.0f, 1.0f));
    ASSERT_NE(manager.source(seq), nullptr);
    EXPECT_EQ(manager.source(seq)->imageSequenceFiles().size(), 2u);
    const std::string single = manager.addWatermark("/c.png", Vec2(), Vec2(), Vec2(1.0f, 1.0f));
    EXPECT_EQ(manager.layerCount(), 2u);

    // A key that matches nothing, the empty one included, leaves both layers in place. That lets a
    // caller hand back the empty key of a failed add.
    manager.removeWatermark("not-a-key");
    manager.removeWatermark("");
    EXPECT_EQ(manager.layerCount(), 2u);
    // Removal takes the source away together with its layer, and the other watermark is untouched.
    manager.removeWatermark(seq);
    EXPECT_EQ(manager.layerCount(), 1u);
    EXPECT_EQ(manager.source(seq), nullptr);
    EXPECT_NE(watermarkLayer(single), nullptr);
}

// The tracks of the Config go to the mixer; a file without a sound stream is
// refused with an error line.
TEST(TemplateAudio, TracksOfTheConfigGoToTheMixer) {
    Orvane::Test::ScopedTempDir dir("orvane-audio");
    const std::string sound = dir.file("sound.m4a");
    ASSERT_TRUE(Orvane::Test::writeTestAudio(sound, 0.5));
    const std::string text = dir.file("text.m4a");
    // This file exists but holds plain text, so it gets past a check for existence and is refused
    // for what it contains.
    Orvane::Test::writeFileText(text, "not really audio");
    Config config(64, 64, 25.0, 100, "main", kTemplateTypeNormal);
    Orvane::Public::AudioTrackInfo a{"", sound, 2.0f, 3.0f, -1.0f, -1.0f, true, 0.5f, 0.1f, 0.2f};
    Orvane::Public::AudioTrackInfo b{"", sound, 1.0f, 0.0f, -1.0f, -1.0f, false, 1.0f, 0.0f, 0.0f};
    Orvane::Public::AudioTrackInfo missing{"", dir.file("none.m4a"), 0.0f, 1.0f, -1.0f, -1.0f, false, 1.0f, 0.0f, 0.0f};
    Orvane::Public::AudioTrackInfo notAudio{"", text, 0.0f, 1.0f, -1.0f, -1.0f, false, 1.0f, 0.0f, 0.0f};
    // The two bad tracks stand between the good ones, which shows that a refusal does not end the
    // loop: b is still added after them.
    config.addAudioTrack(a);
    config.addAudioTrack(missing);
    config.addAudioTrack(notAudio);
    config.addAudioTrack(b);
    RenderManager manager(&config, false, 0u, -1);
    ASSERT_NE(manager.audioManager(), nullptr);
    // Asking twice has to give the same object, since the tracks are pushed into it and read back
    // from it later.
    EXPECT_EQ(manager.audioManager(), manager.audioManager());
    Orvane::Test::LogCapture log;
    manager.pushAudioTrackToAudioManager();
    const std::string lines = log.stop();
    EXPECT_NE(lines.find("Invalid audio track file : " + dir.file("none.m4a")), std::string::npos) << lines;
    EXPECT_NE(lines.find("Add audio track OK, id: "), std::string::npos) << lines;
    const std::vector<Orvane::Audio::AudioTrackInfo> tracks = mixerTracks(*manager.audioManager());
    ASSERT_EQ(tracks.size(), 2u);
    // The start of 2.0 s and the duration of 3.0 s give an out point of 2.0 + 3.0 = 5.0.
    EXPECT_DOUBLE_EQ(tracks[0].inPoint, 2.0);
    EXPECT_DOUBLE_EQ(tracks[0].start, 2.0);
    EXPECT_DOUBLE_EQ(tracks[0].outPoint, 5.0);
    EXPECT_TRUE(tracks[0].loop);
    EXPECT_FLOAT_EQ(tracks[0].volume, 0.5f);
    // The out point is a plain 0 here, not the start of 1.0 s plus a duration of 0.
    EXPECT_DOUBLE_EQ(tracks[1].outPoint, 0.0); // duration 0

    // The setting is changed before the second manager is built. That one has no audio manager,
    // and pushing the tracks must then do nothing instead of using the null pointer.
    config.getSettings()->setAudioEnable(false);
    RenderManager silent(&config, false, 0u, -1);
    EXPECT_EQ(silent.audioManager(), nullptr);
    silent.pushAudioTrackToAudioManager();
}

// The sound of the videos the template shows: one record per distinct use
// (timing, clip, loop, volume), none for a video without sound or a use at
// volume 0.
TEST(TemplateAudio, SoundOfTheVideosShown) {
    // Layers l1 and l2 use "v" in the same way and share one record; l3 starts at frame 10 and
    // gets its own. The layer m1 shows the video written without sound and gets none.
    TemplateFolder t(R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[64,48],"duration":100,
        "layers":[{"type":1,"uuid":"l1","source":"v","range":[0,50]},
                  {"type":1,"uuid":"l2","source":"v","range":[0,50]},
                  {"type":1,"uuid":"l3","source":"v","range":[10,50]},
                  {"type":1,"uuid":"m1","source":"mute","range":[0,50]}]}],
        "assets":[{"key":"v","type":1,"name":"a.mp4","ui":{},"ui_key":"A"},
                  {"key":"mute","type":1,"name":"b.mp4","ui":{},"ui_key":"B"}]})");
    const std::string withSound = t.dir.file("sound.mp4");
    const std::string withoutSound = t.dir.file("mute.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(withSound, 64, 48, 25.0, 100, "libx264", true));
    ASSERT_TRUE(Orvane::Test::writeTestVideo(withoutSound, 64, 48, 25.0, 100, "libx264", false));
    // The paths go to the entries in order: the video with sound to "v", the one without to
    // "mute".
    t.config->setReplaceableFilePaths({withSound, withoutSound}, false);
    RenderManager::loadTemplateAsset(t.manager.get(), t.config.get());
    t.manager->contentLoaded();
    // The host's videos are mixed at full volume.
    AVSource* video = t.manager->source(t.name("v"));
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->isValid());
    EXPECT_FLOAT_EQ(video->sourceExtraAttribute()->volume, 1.0f);

    // The entry already in the list shows that addAudiosOfVideo appends its ids and keeps what was
    // there, so the new ones start at index 1.
    std::vector<std::string> ids{"earlier"};
    t.manager->addAudiosOfVideo(ids);
    const std::vector<Orvane::Audio::AudioTrackInfo> tracks = mixerTracks(*t.manager->audioManager());
    ASSERT_EQ(tracks.size(), 2u);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[1], tracks[0].id);
    EXPECT_EQ(ids[2], tracks[1].id);
    EXPECT_NE(tracks[0].id, tracks[1].id);
    std::vector<std::pair<double, double>> spans;
    for (const Orvane::Audio::AudioTrackInfo& track : tracks) {
        EXPECT_EQ(track.path, withSound);
        EXPECT_FLOAT_EQ(track.volume, 1.0f);
        EXPECT_FLOAT_EQ(track.start, track.inPoint); // the video starts with the layer
        spans.emplace_back(track.inPoint, track.outPoint);
    }
    // Sorted by in point, so the checks below don't depend on which record the mixer holds first.
    std::sort(spans.begin(), spans.end());
    EXPECT_NEAR(spans[0].first, 0.0, 1e-6);
    // A range is a start and a length in frames. At 25 fps [0,50] runs from 0 to 2.0 s, and
    // [10,50] from 0.4 s to 60 / 25 = 2.4 s.
    EXPECT_NEAR(spans[0].second, 2.0, 1e-6);
    EXPECT_NEAR(spans[1].first, 0.4, 1e-6);
    EXPECT_NEAR(spans[1].second, 2.4, 1e-6);

    // The volume is read from the source at each call. At 0 the second call adds neither records
    // nor ids, and the records made before stay in the mixer.
    video->sourceExtraAttribute()->volume = 0.0f;
    t.manager->addAudiosOfVideo(ids);
    EXPECT_EQ(t.manager->audioManager()->allTracks().size(), 2u);
    EXPECT_EQ(ids.size(), 3u);
}

} // namespace

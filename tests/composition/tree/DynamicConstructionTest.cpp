// Building a dynamic template's timeline around the user's files: which
// segment copies are placed for which files, where they start, the length
// the planner announced, and what the player records per file.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "composition/DynamicTemplateSupport.h"
#include "composition/dynamic/DynamicEntranceComp.h"
#include "composition/dynamic/DynamicExitComp.h"
#include "composition/dynamic/DynamicSegmentComp.h"
#include "composition/dynamic/DynamicSourceComp.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"
#include "support/LogCapture.h"
#include "support/media/TestVideo.h"
#include "template/ConfigUtils.h"

using namespace Orvane::Core;
using Orvane::Test::DynamicFolder;

namespace {

// The building blocks of a generated dynamic template at 25 fps. Slot j of a
// block shows the source composition "srcJ" (32 x 32) at x = 32 j.
struct Blocks {
    // The position in this list becomes the name: {2, 3} writes "seg0" with two slots and "seg1"
    // with three. The test tables fill this struct by position, so a field added or moved in the
    // middle shifts the values behind it.
    std::vector<int> segments; // files each segment template holds
    // Also the length of the entrance and the exit, which are written by the same helper as the
    // segments.
    int segmentFrames = 20;
    int sourceFrames = 20;     // length of a source composition's media layer
    // 0 is not the same as -1: it writes an entrance without slots, which still takes up time.
    int entrance = -1;         // files the entrance holds; -1: no entrance
    int exit = -1;
    int backgroundFrames = 0;  // 0: no background
    // Pasted into the template as it stands, so it has to be a whole JSON object. Its keys are
    // segment names, and a value is either a number of frames or an object with "time" and
    // "style".
    std::string offsets = "{}";
};

// Writes one composition whose layer j draws the asset `keys` + j. Two slots with "k" give a 64 x
// 32 composition with k0 at x = 0 and k1 at x = 32. Without slots the width stays at 32 instead of
// falling to 0.
std::string block(const std::string& name, int slots, int frames, const std::string& keys = "k") {
    std::ostringstream json;
    json << R"({"name":")" << name << R"(","size":[)" << std::max(1, slots) * 32 << R"(,32],"duration":)" << frames
         << R"(,"fps":25,"layers":[)";
    for (int j = 0; j < slots; ++j) {
        json << (j > 0 ? "," : "") << R"({"type":1,"uuid":"l)" << j << R"(","source":")" << keys << j
             << R"(","range":[0,0,)" << frames << R"(],"transform":{"a":[0,0],"p":[)" << 32 * j << ",0]}}";
    }
    json << "]}";
    return json.str();
}

// Joins the blocks into a full template. Slot j of every segment names the same source
// composition, so as many are written as the widest block needs: segments {2, 3} give src0 to src2
// and a 96 x 32 canvas. An absent entrance or exit counts as -1 and drops out of the maximum.
std::string dynamicTemplate(const Blocks& b) {
    int slots = std::max(b.entrance, b.exit);
    for (int count : b.segments) {
        slots = std::max(slots, count);
    }
    std::ostringstream json;
    json << R"({"type":2,"fps":25,"size":[)" << std::max(1, slots) * 32 << R"(,32],"bg":"#FF000000","sources":[)";
    // The media layer carries the ui_key "_dynamic_img_" and is filled with the solid "ph" until a
    // file takes its place.
    for (int j = 0; j < slots; ++j) {
        json << (j > 0 ? "," : "") << R"({"name":"src)" << j << R"(","size":[32,32],"duration":)" << b.sourceFrames
             << R"(,"fps":25,"layers":[{"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"ph","range":[0,0,)"
             << b.sourceFrames << "]}]}";
    }
    // The entrance and exit show source compositions of their own.
    for (int j = 0; j < std::max(b.entrance, b.exit); ++j) {
        // Both variants are written even when just one of the two blocks exists, because the asset
        // list below names both. These last 20 frames whatever sourceFrames says. The leading
        // comma is valid since `slots` is at least as large as this loop's bound, so a source
        // composition precedes it.
        for (const char* own : {"in", "out"}) {
            json << R"(,{"name":")" << own << "src" << j << R"(","size":[32,32],"duration":20,"fps":25,"layers":[)"
                 << R"({"type":1,"uuid":"img","source":"ph","range":[0,0,20]}]})";
        }
    }
    json << R"(],"segments":[)";
    for (size_t i = 0; i < b.segments.size(); ++i) {
        json << (i > 0 ? "," : "") << block("seg" + std::to_string(i), b.segments[i], b.segmentFrames);
    }
    json << "]";
    if (b.entrance >= 0) {
        json << R"(,"entrance":)" << block("in", b.entrance, b.segmentFrames, "kin");
    }
    if (b.exit >= 0) {
        json << R"(,"exit":)" << block("out", b.exit, b.segmentFrames, "kout");
    }
    if (b.backgroundFrames > 0) {
        // The background draws the solid itself and refers to no source composition, so it offers
        // no slot for a file.
        json << R"(,"background":{"name":"bg","size":[32,32],"duration":)" << b.backgroundFrames
             << R"(,"fps":25,"layers":[{"type":1,"uuid":"b","source":"ph","range":[0,0,)" << b.backgroundFrames
             << "]}]}";
    }
    json << R"(,"offsets":)" << b.offsets << R"(,"assets":[{"key":"ph","type":4,"name":"#FF00FF00","size":[32,32]})";
    // Type 3 assets tie a layer's source key to a composition by name, here k0 to src0. "ph" comes
    // first in the list, so each of these can open with a comma.
    for (int j = 0; j < slots; ++j) {
        json << R"(,{"key":"k)" << j << R"(","type":3,"name":"src)" << j << R"("})";
    }
    for (int j = 0; j < std::max(b.entrance, b.exit); ++j) {
        json << R"(,{"key":"kin)" << j << R"(","type":3,"name":"insrc)" << j << R"("},{"key":"kout)" << j
             << R"(","type":3,"name":"outsrc)" << j << R"("})";
    }
    json << "]}";
    return json.str();
}

// The files are named by index and returned in that order, so a test can tell from a path which
// file it is.
std::vector<std::string> pngs(DynamicFolder& folder, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(folder.image(std::to_string(i) + ".png", 8, 8,
                                   [](int, int) { return Orvane::Test::Rgba8(255, 255, 255, 255); }));
    }
    return out;
}

// The template name of each placed segment, without the Config's prefix.
std::vector<std::string> placedNames(RenderContext& player, DynamicFolder& folder) {
    // A placed segment is a copy, so it can't be compared with its template by pointer, as the
    // entrance and exit can. It is recognised by slot count and width instead. Segments with equal
    // counts look alike here and get the lower index, so a table row needs different counts. A
    // copy that matches nothing adds no name and makes the lists differ in length.
    std::vector<std::string> names;
    for (DynamicSegmentComp* placed : player.placedSegments()) {
        if (placed == player.entranceComp()) {
            names.push_back("in");
        } else if (placed == player.exitComp()) {
            names.push_back("out");
        } else {
            // Looks no further than seg7. An index the template doesn't have gives no segment and
            // is passed over.
            for (int i = 0; i < 8; ++i) {
                auto* original = dynamic_cast<DynamicSegmentComp*>(player.comp(folder.name("seg" + std::to_string(i))));
                if (original != nullptr && original->replaceableSourceCount() == placed->replaceableSourceCount() &&
                    original->width(false) == placed->width(false)) {
                    names.push_back("seg" + std::to_string(i));
                    break;
                }
            }
        }
    }
    return names;
}

// Start frames of the main composition's layers in list order.
std::vector<long long> layerStarts(RenderContext& player) {
    // Frames are counted at 25 fps, the rate dynamicTemplate() writes. A start may be negative
    // when an offset pulls the first piece forward.
    std::vector<long long> starts;
    for (RenderLayer* layer : player.layers()) {
        starts.push_back(layer->layerStartTime().convertFrameByFps(25.0));
    }
    return starts;
}

} // namespace

TEST(DynamicConstruction, PlacesSegmentsForTheFiles) {
    // Segments are taken in turn while enough files remain. With 3, 1, 2 and five files, seg0
    // takes three and seg1 one; the last file is too few for seg2 and goes to seg1. A time of -10
    // counts from the end of the previous piece: -10 to 10, 0 to 20, 10 to 30, hence 30 frames. In
    // the last row the entrance needs two files and gets one: its layer stays for 20 frames, but
    // no segment is listed as placed and no file is recorded.
    const struct {
        const char* what;
        Blocks blocks;
        int files;
        std::vector<std::string> placed;
        std::vector<long long> starts; // main layers in list order
        unsigned long duration;
        // Counts files that found a slot, not segments: 3 for 4 leaves one file over and records
        // three.
        size_t results;
    } cases[] = {
        {"2 and 3 for 7", {{2, 3}}, 7, {"seg0", "seg1", "seg0"}, {0, 20, 40}, 60, 7},
        {"3 for 4: file 3 unplaced", {{3}}, 4, {"seg0"}, {0}, 20, 3},
        {"3, 1, 2 for 5: the rest to the 1-file template", {{3, 1, 2}}, 5, {"seg0", "seg1", "seg1"}, {0, 20, 40}, 60,
         5},
        {"5, 1 for 8: two single copies", {{5, 1}}, 8, {"seg0", "seg1", "seg1", "seg1"}, {0, 20, 40, 60}, 80, 8},
        {"entrance and exit", {{1}, 20, 20, 1, 1}, 5, {"in", "seg0", "seg0", "seg0", "out"}, {0, 20, 40, 60, 80},
         100, 5},
        {"time -10", {{1}, 20, 20, -1, -1, 0, R"({"seg0":{"time":-10}})"}, 3, {"seg0", "seg0", "seg0"},
         {-10, 0, 10}, 30, 3},
        {"style 1 goes beneath", {{1}, 20, 20, -1, -1, 0, R"({"seg0":{"style":1}})"}, 3, {"seg0", "seg0", "seg0"},
         {40, 20, 0}, 60, 3},
        {"entrance without files", {{2}, 20, 20, 2, -1}, 1, {}, {0}, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DynamicFolder folder(dynamicTemplate(c.blocks));
        Config* config = folder.load(pngs(folder, c.files));
        // Read before the player exists, so the comparison below sets the plan against a build
        // that can't have influenced it.
        const uint64_t planned = config->duration();
        RenderContext player(config, false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        EXPECT_EQ(placedNames(player, folder), c.placed);
        EXPECT_EQ(layerStarts(player), c.starts);
        EXPECT_EQ(player.durationFrame(), c.duration);
        EXPECT_EQ(player.durationFrame(), planned);
        EXPECT_EQ(player.dynamicConstructResultCount(), c.results);
        // An index equal to the count is one past the end and has to give null.
        EXPECT_EQ(player.dynamicConstructResult(c.results), nullptr);
        for (size_t i = 0; i < c.results; ++i) {
            const DynamicConstructResult* result = player.dynamicConstructResult(i);
            // Records follow the order of the files. A file left over is at the tail, so index i
            // means the same file in both lists.
            EXPECT_EQ(result->assetInfo.path, config->replaceableFiles()[i].path);
            // An image sits in one segment. These two checks stop the test before the [0] accesses
            // below could read an empty vector.
            ASSERT_EQ(result->segmentComps.size(), 1u);
            ASSERT_EQ(result->segmentLayers.size(), 1u);
            ASSERT_NE(result->segmentLayers[0], nullptr) << i;
            // The recorded layer lies inside the recorded segment.
            EXPECT_EQ(result->segmentLayers[0]->parentComp(), result->segmentComps[0]) << i;
            EXPECT_EQ(result->segmentComps[0]->getSourceForFile(result->assetInfo.path) != nullptr, true) << i;
        }
    }
}

TEST(DynamicConstruction, FindsTheSegmentOfAFile) {
    DynamicFolder folder(dynamicTemplate({{2, 3}}));
    Config* config = folder.load(pngs(folder, 5));
    RenderContext player(config, false, 0u, -1);
    ASSERT_EQ(player.placedSegments().size(), 2u);
    DynamicSegmentComp* first = player.placedSegments()[0];
    DynamicSegmentComp* second = player.placedSegments()[1];
    // seg0 takes files 0 and 1, seg1 takes files 2 to 4.
    const DynamicSegmentComp* expected[] = {first, first, second, second, second};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(player.segmentThatUsesFileAt(i), expected[i]) << i;
        EXPECT_EQ(player.segmentThatUsesFile(config->replaceableFiles()[static_cast<size_t>(i)].path), expected[i]);
    }
    EXPECT_EQ(player.segmentThatUsesFileAt(5), nullptr);
    EXPECT_EQ(player.segmentThatUsesFileAt(-1), nullptr);
    const std::string file3 = config->replaceableFiles()[3].path;
    // File 3 is the second file of a segment that begins with file 2, so its source composition
    // has index 3 - 2 = 1.
    EXPECT_EQ(player.sourceCompThatUsesFile(file3), second->getSources()[1]);
    EXPECT_EQ(player.segmentThatUsesFile(""), nullptr);
    std::vector<DynamicSegmentComp*> all;
    // Fills a list because a file may be shown by several segments, as a long video is; an image
    // gives one entry.
    player.segmentsThatUsesFile(file3, all);
    EXPECT_EQ(all, std::vector<DynamicSegmentComp*>{second});
    // The template's own source compositions show nothing.
    EXPECT_EQ(player.dynamicSourceComp(folder.name("src0"))->sourceFile(), "");
}

TEST(DynamicConstruction, BackgroundFillsTheTimeline) {
    // A segment of 250 frames over a background of 100 needs copies at 0, 100 and 200. The last
    // would run to 300, yet the timeline stays at 250. The final 0 in the list of starts is the
    // segment, which lies behind the copies in list order.
    Blocks blocks{{1}, 250};
    blocks.backgroundFrames = 100;
    DynamicFolder folder(dynamicTemplate(blocks));
    RenderContext player(folder.load(pngs(folder, 1)), false, 0u, -1);
    EXPECT_EQ(player.durationFrame(), 250u);
    // Each copy went below the ones before it.
    EXPECT_EQ(layerStarts(player), (std::vector<long long>{200, 100, 0, 0}));

    // A background without length is placed once.
    blocks.backgroundFrames = 0;
    // With backgroundFrames at 0 the helper writes no background at all, so one with a duration of
    // 0 has to be spliced into the text before "offsets".
    std::string json = dynamicTemplate(blocks);
    json.insert(json.rfind(",\"offsets\""), R"(,"background":{"name":"bg","size":[32,32],"duration":0})");
    DynamicFolder zero(json);
    RenderContext once(zero.load(pngs(zero, 1)), false, 0u, -1);
    // One background and one segment. Repeating a piece of length 0 would never reach the end of
    // the timeline.
    EXPECT_EQ(once.layers().size(), 2u);
}

// A video longer than a piece continues in further copies of the segment, each starting where the
// one before stopped. Nine seconds in pieces of four need three copies, from 0, 4 and 8 s, and 3 x
// 100 frames.
TEST(DynamicConstruction, SpreadsAVideoOverSingleFileSegments) {
    Blocks blocks{{1}, 100, 100}; // 4 s pieces
    // The extension has to be recognised as a video in either letter case.
    for (const char* name : {"clip.mp4", "CLIP.MOV"}) {
        SCOPED_TRACE(name);
        DynamicFolder folder(dynamicTemplate(blocks));
        const std::string video = folder.dir.file(name);
        ASSERT_TRUE(Orvane::Test::writeTestVideo(video, 16, 16, 5.0, 45)); // 9 s
        Config* config = folder.load({video}, true);
        const uint64_t planned = config->duration();
        RenderContext player(config, false, 0u, -1);
        ASSERT_EQ(player.placedSegments().size(), 3u);
        EXPECT_EQ(player.durationFrame(), 300u);
        EXPECT_EQ(player.durationFrame(), planned);
        ASSERT_EQ(player.dynamicConstructResultCount(), 1u);
        const DynamicConstructResult* result = player.dynamicConstructResult(0);
        // One file gives one record, which lists the three segments in timeline order.
        EXPECT_EQ(result->segmentComps, player.placedSegments());
        EXPECT_EQ(result->segmentLayers.size(), 3u);
        const double starts[] = {0.0, 4.0, 8.0};
        for (size_t i = 0; i < 3; ++i) {
            AVSource* media = player.placedSegments()[i]->getSources()[0]->getReplaceableLayer()->layerSource();
            ASSERT_NE(media, nullptr);
            EXPECT_EQ(media->mainFile(), video);
            EXPECT_NEAR(media->sourceExtraAttribute()->clipStart, starts[i], 1e-3) << i;
            // The last piece covers 8 to 12 s but the video ends at 9 s; it must not start over to
            // fill the rest.
            if (i == 2) {
                EXPECT_EQ(media->sourceExtraAttribute()->loop, 0);
            }
        }
    }
}

TEST(DynamicConstruction, BuiltDurationMatchesThePlan) {
    // Entrance of 30 frames without files, a 2-file segment starting 5 frames
    // early, a 1-file segment, an exit holding one file through another
    // composition: 185 frames for 5 files at 10 fps.
    const char* worked = R"({"type":2,"fps":10,"size":[64,64],
      "offsets":{"A":{"time":-5,"style":1},"B":0},
      "entrance":{"name":"in","duration":30,"layers":[{"type":1,"source":"plain","range":[0,0,30]}]},
      "segments":[
        {"name":"A","duration":60,"layers":[{"type":1,"source":"s1","range":[0,0,60]},{"type":1,"source":"s2","range":[0,0,60]},{"type":1024,"source":"s3"}]},
        {"name":"B","duration":40,"fps":10,"layers":[{"type":1,"source":"s1","range":[0,0,40]},{"type":1,"source":"s1","range":[0,0,40]}]}],
      "exit":{"name":"out","duration":20,"layers":[{"type":1,"source":"nest","range":[0,0,20]}]},
      "sources":[{"name":"src1","fps":10,"duration":40,"layers":[{"type":1,"ui_key":"_source_img_","range":[0,0,40]}]},
                 {"name":"src2","fps":10,"duration":40,"layers":[{"type":1,"range":[0,0,40]}]},
                 {"name":"src3","fps":10,"duration":40,"layers":[{"type":1,"range":[0,0,40]}]}],
      "others":[{"name":"wrap","duration":20,"layers":[{"type":1,"source":"s3","range":[0,0,20]}]}],
      "assets":[{"key":"s1","type":3,"name":"src1"},{"key":"s2","type":3,"name":"src2"},
                {"key":"s3","type":3,"name":"src3"},{"key":"nest","type":3,"name":"wrap"},
                {"key":"plain","type":4,"name":"#FF0000FF","size":[8,8]}]})";
    // The exit keeps one file, leaving four. A takes two, as its null layer doesn't count, and B
    // takes one although it shows s1 twice; the file left is too few for A and goes to B again.
    // The entrance ends at 30, A runs from 25 to 85, the two B from 85 to 165 and the exit to 185.
    DynamicFolder folder(worked);
    Config* config = folder.load(pngs(folder, 5));
    RenderContext player(config, false, 0u, -1);
    EXPECT_EQ(player.durationFrame(), 185u);
    EXPECT_EQ(config->duration(), 185u);
    EXPECT_EQ(player.dynamicConstructResultCount(), 5u);

    // Videos with only a clip start, and an .m4v, against the planner.
    Blocks blocks{{1, 2}, 50, 50};
    // Pieces of 50 frames are 2 s long, while each video has 35 frames at 5 fps, that is 7 s. The
    // clip starts leave 4.5 s of the second and 6 s of the third.
    DynamicFolder videos(dynamicTemplate(blocks));
    std::vector<JwReplaceableAssetInfo> files(3);
    files[0].path = videos.dir.file("a.m4v");
    files[1].path = videos.dir.file("b.mp4");
    files[2].path = videos.dir.file("c.mp4");
    files[1].clipStart = 2.5;
    files[2].clipStart = 1.0;
    for (const JwReplaceableAssetInfo& file : files) {
        ASSERT_TRUE(Orvane::Test::writeTestVideo(file.path, 16, 16, 5.0, 35));
    }
    // Loaded without files, because the list here also carries clip starts and is handed to the
    // player directly. The planner below gets the same list, so both sides work from equal input.
    Config* videoConfig = videos.load({}, true);
    RenderContext built(videoConfig, false, 0u, -1);
    ASSERT_TRUE(built.constructDynamicCompWithFiles(files));
    ConfigUtils planner(videoConfig->configContent(), files, true);
    EXPECT_EQ(built.durationFrame(), planner.getFrameCount());
    // Each file alone in a segment would give three at most, so a higher count shows that a video
    // was spread.
    EXPECT_GT(built.placedSegments().size(), 3u);
    EXPECT_EQ(built.dynamicConstructResultCount(), 3u);
}

TEST(DynamicConstruction, BadBlocksGiveFewerPieces) {
    // Non-object elements, non-string names, bad offsets, a segment without
    // source compositions and one that shows itself.
    const char* json = R"({"type":2,"fps":25,"size":[32,32],
      "sources":[7,{"name":5},{"name":"src0","size":[32,32],"duration":20,"fps":25,
          "layers":[{"type":1,"uuid":"img","source":"ph","range":[0,0,20]}]}],
      "segments":["x",{"nom":"a"},{"name":"empty","duration":20},
          {"name":"self","duration":20,"layers":[{"type":1,"source":"kSelf","range":[0,0,20]},
                                                 {"type":1,"source":"k0","range":[0,0,20]}]}],
      "entrance":[1],"exit":{"name":7},
      "offsets":{"self":"soon","nothing":3,"src0":{"time":"late","style":[1]}},
      "assets":[{"key":"ph","type":4,"name":"#FF00FF00","size":[32,32]},
                {"key":"k0","type":3,"name":"src0"},{"key":"kSelf","type":3,"name":"self"}]})";
    // Two segments remain usable, "empty" and "self". The layer of "self" that shows "self" is not
    // a slot, so k0 is its one place for a file. Two files therefore give empty, self, empty,
    // self.
    DynamicFolder folder(json);
    // The paths are never created on disk, but they still count as files when segments are handed
    // out.
    Config* config = folder.load({folder.dir.file("missing.png"), folder.dir.file("also-missing.png")});
    RenderContext player(config, false, 0u, -1);
    ASSERT_TRUE(player.isTemplateLoaded());
    EXPECT_EQ(player.entranceComp(), nullptr);
    EXPECT_EQ(player.exitComp(), nullptr);
    // "empty" holds no file and is placed in its turns; "self" holds one.
    ASSERT_EQ(player.placedSegments().size(), 4u);
    EXPECT_EQ(player.placedSegments()[0]->replaceableSourceCount(), 0u);
    EXPECT_EQ(player.dynamicConstructResultCount(), 2u);
    // The planner reads the same malformed blocks and has to skip exactly those the build skips,
    // or the lengths part.
    EXPECT_EQ(player.durationFrame(), config->duration());
    // Missing files leave their slots without media.
    DynamicSourceComp* slot = player.placedSegments()[1]->getSources()[0];
    // The slot remembers the path even though nothing could be loaded; the layer has a source
    // object, which reports itself invalid.
    EXPECT_EQ(slot->sourceFile(), folder.dir.file("missing.png"));
    EXPECT_FALSE(slot->getReplaceableLayer()->layerSource()->isValid());
}

TEST(DynamicConstruction, NothingToBuild) {
    // No files, no segments, or segments that hold nothing.
    DynamicFolder noFiles(dynamicTemplate({{1}}));
    RenderContext a(noFiles.load({}), false, 0u, -1);
    EXPECT_TRUE(a.placedSegments().empty());
    // An empty list is refused with false, unlike the list of videos in the test above, which
    // returns true.
    EXPECT_FALSE(a.constructDynamicCompWithFiles({}));

    // The segment has no slots, so placing it would never use up the two files; the build has to
    // give up instead of going round for ever.
    DynamicFolder holdsNothing(dynamicTemplate({{0}, 20, 20, 0}));
    Config* config = holdsNothing.load(pngs(holdsNothing, 2));
    RenderContext b(config, false, 0u, -1);
    EXPECT_EQ(b.dynamicConstructResultCount(), 0u);
    EXPECT_EQ(b.durationFrame(), 20u); // the entrance alone
    EXPECT_EQ(b.durationFrame(), config->duration());
}

TEST(DynamicConstruction, EndlessOrNegativeTimelinesAreBounded) {
    // Pieces that do not move the video on, and single-file segments without
    // a media layer, end the spread at once.
    Orvane::Test::ScopedTempDir media{"orvane-dyn-video"};
    const std::string video = media.file("v.mp4");
    // 20 frames at 5 fps make 4 s, longer than a piece in either variant, so without the early end
    // each video would call for more copies.
    ASSERT_TRUE(Orvane::Test::writeTestVideo(video, 16, 16, 5.0, 20));
    // A piece of 10 frames that starts 10 frames early does not advance.
    Blocks still{{1}, 20, 10, -1, -1, 0, R"({"seg0":-10})"};
    std::string noMedia = dynamicTemplate(Blocks{{1}});
    // Turns the media layer of src0 into a null layer. 21 is the length of the text searched for,
    // so both have to change together.
    noMedia.replace(noMedia.find(R"("type":1,"uuid":"img")"), 21, R"("type":1024,"uuid":"img")");
    // Each video gets one piece. In the first variant the pieces run from -10 to 10 and from 0 to
    // 20, giving 20 frames; in the second, two pieces of 20 follow each other, giving 40.
    for (const auto& variant : {std::make_pair(dynamicTemplate(still), 20u), std::make_pair(noMedia, 40u)}) {
        DynamicFolder folder(variant.first);
        Config* config = folder.load({video, video}, true);
        const uint64_t planned = config->duration();
        RenderContext player(config, false, 0u, -1);
        EXPECT_EQ(player.placedSegments().size(), 2u);
        EXPECT_EQ(player.durationFrame(), variant.second);
        EXPECT_EQ(player.durationFrame(), planned);
    }

    // Offsets that overlap more than everything placed: length 0, logged.
    DynamicFolder folder(dynamicTemplate({{1}, 20, 20, -1, -1, 0, R"({"seg0":-100})"}));
    // The piece starts at -100 and ends at -80, before the timeline begins. The length is an
    // unsigned count, so a negative result has to become 0 rather than wrap to a huge number.
    Config* config = folder.load(pngs(folder, 1));
    // Capturing starts before the player is constructed, because the message is logged during the
    // build.
    Orvane::Test::LogCapture log;
    RenderContext player(config, false, 0u, -1);
    EXPECT_NE(log.stop().find("ends before it starts"), std::string::npos);
    EXPECT_EQ(player.durationFrame(), 0u);
    EXPECT_EQ(config->duration(), 0u);
}

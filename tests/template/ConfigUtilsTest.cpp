// The template folder planner: summaries of ordinary templates and the plan
// of a dynamic template for a list of user media.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TemplateTestUtil.h"
#include "template/ConfigUtils.h"
#include "template/DynamicMediaRules.h"

using namespace Orvane::Core;

namespace {

std::vector<JwReplaceableAssetInfo> files(const std::vector<std::string>& paths) {
    std::vector<JwReplaceableAssetInfo> out;
    for (const std::string& p : paths) {
        JwReplaceableAssetInfo info;
        info.path = p;
        out.push_back(info);
    }
    return out;
}

std::vector<double> starts(const ConfigUtils& planner) {
    std::vector<double> out;
    for (const ConfigUtils::OrderedComp& entry : planner.plan())
        out.push_back(entry.startFrame);
    return out;
}

// Entrance of 30 frames without keys; segment A (2 keys, 60 frames, offset
// -5) and B (1 key, 40 frames); exit of 20 frames with 1 key. Slot assets
// point at source compositions whose replaceable layer shows 4 s at 10 fps.
std::string workedExample(int bTime = 0) {
    return std::string(R"({"type":2,"fps":10,"size":[64,64],
      "offsets":{"A":{"time":-5,"style":1},"B":)") +
           std::to_string(bTime) + R"(},
      "entrance":{"name":"in","duration":30,"layers":[{"type":1,"source":"plain"}]},
      "segments":[
        {"name":"A","duration":60,"layers":[{"type":1,"source":"s1"},{"type":1,"source":"s2"},{"type":1024,"source":"s3"}]},
        {"name":"B","duration":40,"fps":10,"layers":[{"type":1,"source":"s1"},{"type":1,"source":"s1"}]}],
      "exit":{"name":"out","duration":20,"layers":[{"type":1,"source":"nest"}]},
      "sources":[{"name":"src1","fps":10,"layers":[{"type":1,"ui_key":"_source_img_","range":[0,0,40]}]},
                 {"name":"src2","fps":10,"layers":[{"type":1,"range":[0,0,40]}]},
                 {"name":"src3","fps":10,"layers":[{"type":1,"range":[0,0,40]}]}],
      "others":[{"name":"wrap","layers":[{"type":1,"source":"s3"}]}],
      "assets":[{"key":"s1","type":3,"name":"src1"},{"key":"s2","type":3,"name":"src2"},
                {"key":"s3","type":3,"name":"src3"},{"key":"nest","type":3,"name":"wrap"},
                {"key":"plain","type":1,"name":"p.png"}]})";
}

} // namespace

TEST(ConfigUtilsTest, OrdinaryTemplateSummary) {
    ConfigUtils planner(
        R"({"type":1,"uuid":"u-1","mod_type":4,"description":"d","main":"m","fps":25,"duration":150,
        "comps":[{"name":"m","size":[720,1280],"duration":120},{"name":"m","size":[1,1],"duration":1}]})",
        {}, false);
    ASSERT_TRUE(planner.isValid());
    EXPECT_EQ(planner.getFrameCount(), 120u); // the main composition's duration is read later
    EXPECT_EQ(planner.getWidth(), 720);
    EXPECT_EQ(planner.getHeight(), 1280);
    EXPECT_FLOAT_EQ(planner.getDuration(), 4.8f);
    EXPECT_EQ(planner.getUUid(), "u-1");
    EXPECT_EQ(planner.getModuleType(), 4);
    EXPECT_EQ(planner.getDescription(), "d");
    EXPECT_TRUE(planner.plan().empty());

    ConfigUtils six(R"({"type":1,"main":"m","fps":25,"comps":[{"name":"m","duration":150}]})", {}, false);
    EXPECT_FLOAT_EQ(six.getDuration(), 6.0f);
    ConfigUtils noRate(R"({"type":1,"main":"m","comps":[{"name":"m","duration":150}]})", {}, false);
    EXPECT_FLOAT_EQ(noRate.getDuration(), 0.0f);

    for (const char* broken : {"", "[1]", "{\"type\":", "nul\0l", "{\"type\":2,\"size\":[20000,10]}",
                               "{\"type\":1,\"main\":\"m\",\"comps\":[{\"name\":\"m\",\"size\":[10,-1]}]}"}) {
        ConfigUtils bad(broken, files({"a.png"}), true);
        EXPECT_FALSE(bad.isValid());
        EXPECT_EQ(bad.getFrameCount(), 0u);
        EXPECT_EQ(bad.getUUid(), "");
    }
}

TEST(ConfigUtilsTest, PlansTheWorkedExample) {
    ConfigUtils planner(workedExample(), files({"0.png", "1.png", "2.png", "3.png", "4.png"}), false);
    ASSERT_TRUE(planner.isValid());
    EXPECT_EQ(starts(planner), (std::vector<double>{0, 25, 85, 125, 165}));
    EXPECT_EQ(planner.getFrameCount(), 185u);
    ASSERT_EQ(planner.plan().size(), 5u);
    EXPECT_EQ(planner.plan()[0].comp->name, "in");
    EXPECT_EQ(planner.plan()[1].comp->name, "A");
    EXPECT_EQ(planner.plan()[1].comp->style, ConfigUtils::kDynamicStyleFront);
    EXPECT_EQ(planner.plan()[2].comp->name, "B");
    EXPECT_EQ(planner.plan()[3].comp->name, "B");
    EXPECT_EQ(planner.plan()[4].comp->name, "out");
    EXPECT_EQ(planner.plan()[1].comp->replaceKeys, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(planner.plan()[2].comp->replaceKeys.size(), 1u); // a repeated key counts once
    EXPECT_EQ(planner.plan()[4].comp->replaceKeys, (std::vector<std::string>{"s3"})); // through "wrap"
    const auto& b = planner.planStarts().at("B");
    EXPECT_EQ(b.second, (std::vector<uint64_t>{85, 125}));
}

TEST(ConfigUtilsTest, EdgesOfThePlan) {
    // Fewer media than the entrance and exit take: entrance plus exit only.
    ConfigUtils few(workedExample(), {}, false);
    EXPECT_EQ(few.getFrameCount(), 50u);
    EXPECT_EQ(starts(few), (std::vector<double>{0, 30}));

    // Segments without any replaceable key: the entrance alone.
    ConfigUtils keyless(R"({"type":2,"fps":10,"entrance":{"name":"in","duration":30},
        "segments":[{"name":"S","duration":10}],"exit":{"name":"out","duration":20}})",
                        files({"a.png", "b.png"}), false);
    EXPECT_EQ(keyless.getFrameCount(), 30u);
    EXPECT_EQ(keyless.plan().size(), 1u);

    // No segment fits the rest and there is no single-slot one: the rest is left out.
    ConfigUtils rest(R"({"type":2,"fps":10,
        "segments":[{"name":"T","duration":10,"layers":[{"type":1,"source":"a"},{"type":1,"source":"b"},{"type":1,"source":"c"}]}],
        "sources":[{"name":"x"}],
        "assets":[{"key":"a","type":3,"name":"x"},{"key":"b","type":3,"name":"x"},{"key":"c","type":3,"name":"x"}]})",
                     files({"1", "2", "3", "4"}), false);
    EXPECT_EQ(rest.getFrameCount(), 10u);

    // Compositions that include each other end the key count.
    ConfigUtils cycle(R"({"type":2,"fps":10,
        "segments":[{"name":"S","duration":10,"layers":[{"type":1,"source":"o1"}]}],
        "others":[{"name":"c1","layers":[{"type":1,"source":"o2"}]},{"name":"c2","layers":[{"type":1,"source":"o1"},{"type":1,"source":"k"}]}],
        "sources":[{"name":"src"}],
        "assets":[{"key":"o1","type":3,"name":"c1"},{"key":"o2","type":3,"name":"c2"},{"key":"k","type":3,"name":"src"}]})",
                      files({"1", "2"}), false);
    ASSERT_TRUE(cycle.isValid());
    EXPECT_EQ(cycle.getFrameCount(), 20u);

    // Malformed shapes are skipped.
    ConfigUtils odd(R"({"type":2,"size":"big","description":5,"fps":"x","sources":[1,"s",{"name":"ok"}],
        "segments":[null,{"name":"S","layers":[1,{"range":[1,2]},{"range":["a",1,2]}]}],"assets":[3]})",
                    files({"1"}), false);
    EXPECT_TRUE(odd.isValid());
    EXPECT_EQ(odd.getWidth(), 0);
}

TEST(DynamicMediaRulesTest, VideoExtensionsRunsAndClipWindow) {
    struct Case {
        const char* path;
        bool video;
    } cases[] = {{"a.mp4", true},      {"CLIP.MOV", true}, {"x.m4a", true}, {"x.m4v", true},
                 {"x.AVI", true},      {"x.mkv", true},    {"mp4", true},   {"amov", false},
                 {"a.mp4.png", false}, {"a.gif", false}};
    for (const Case& c : cases)
        EXPECT_EQ(DynamicMediaRules::isVideoFile(c.path), c.video) << c.path;

    const auto runs = DynamicMediaRules::findVideoRuns(files({"a.mp4", "b.mov", "c.png", "d.mkv"}));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], DynamicMediaRules::VideoRun(0, 1));
    EXPECT_EQ(runs[1], DynamicMediaRules::VideoRun(3, 3));
    EXPECT_TRUE(DynamicMediaRules::runCovers(runs, 0, 2));
    EXPECT_FALSE(DynamicMediaRules::runCovers(runs, 1, 2));
    EXPECT_FALSE(DynamicMediaRules::runCovers(runs, 2, 1));
    EXPECT_TRUE(DynamicMediaRules::runCovers(runs, 3, 1));

    double start = 0, end = 0;
    JwReplaceableAssetInfo info;
    DynamicMediaRules::clipWindow(info, 9.0, start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0.0, 9.0));
    info.clipStart = 2.0; // unset clip end: to the end of the medium
    DynamicMediaRules::clipWindow(info, 9.0, start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(2.0, 9.0));
    info.clipEnd = 12.0; // held within the medium
    DynamicMediaRules::clipWindow(info, 9.0, start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(2.0, 9.0));
    info.clipStart = -1.0;
    info.clipEnd = 5.0;
    DynamicMediaRules::clipWindow(info, 9.0, start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0.0, 5.0));
}

TEST(ConfigUtilsTest, SpreadsALongVideoOverSingleSlotSegments) {
    TemplateTest::TempDir dir;
    const std::string video = dir.file("clip.mov");
    ASSERT_TRUE(TemplateTest::makeVideo(video, 9.0));
    ASSERT_NEAR(ConfigUtils::probeVideoDuration(video), 9.0, 0.11);
    std::vector<JwReplaceableAssetInfo> media =
        files({"0.png", "1.png", video, video + ".missing.MOV", "4.png"});

    ConfigUtils planner(workedExample(), media, true);
    // Medium 2 is spread over B (4 s pieces at 0, 4 and 8 s); medium 3 takes
    // the next step on its own, as the dynamic construction does.
    std::vector<int> assets;
    for (const auto& entry : planner.plan())
        assets.push_back(entry.assetIndex);
    EXPECT_EQ(assets, (std::vector<int>{-1, -1, 2, 2, 2, -1, -1}));
    const auto& plan = planner.plan();
    EXPECT_DOUBLE_EQ(plan[2].clipStartFrames, 0.0);
    EXPECT_NEAR(plan[3].clipStartFrames, 40.0, 1e-3);
    EXPECT_NEAR(plan[4].clipStartFrames, 80.0, 1e-3);
    EXPECT_NEAR(plan[4].clipFrames, 10.0, 1.1); // the last second of the video
    EXPECT_DOUBLE_EQ(plan[2].clipFrames, 0.0);
    EXPECT_EQ(planner.getFrameCount(), 30u + 55u + 3u * 40u + 40u + 20u);

    // A clip window spreads only the window.
    media[2].clipStart = 1.0;
    media[2].clipEnd = 5.0;
    ConfigUtils clipped(workedExample(), media, true);
    EXPECT_EQ(clipped.plan()[2].clipStartFrames, 10.0);
    EXPECT_EQ(clipped.plan()[3].assetIndex, -1); // 1 + 4 > 5 - 0.2: one piece

    // Pieces that do not move the video forward end the walk.
    ConfigUtils stuck(workedExample(-40), media, true);
    EXPECT_LT(stuck.plan().size(), 10u);
}

namespace {

// A dynamic template whose one segment "seg" reaches the source "src" through
// `others` compositions, each showing the next; `foreground` more, each
// showing the next from the foreground down to o0.
std::string nestedSlot(int others, int foreground = 0) {
    std::string comps;
    std::string assets = R"({"key":"src_k","type":3,"name":"src"})";
    const auto add = [&](const std::string& name, const std::string& shows, std::string& into) {
        into += (into.empty() ? "" : ",") + std::string(R"({"name":")") + name +
                R"(","duration":10,"layers":[{"type":1,"source":")" + shows + R"("}]})";
        assets += R"(,{"key":")" + name + R"(_k","type":3,"name":")" + name + R"("})";
    };
    for (int i = 0; i < others; ++i) {
        add("o" + std::to_string(i), i + 1 < others ? "o" + std::to_string(i + 1) + "_k" : "src_k", comps);
    }
    for (int i = 0; i < foreground; ++i) {
        add("f" + std::to_string(i), i + 1 < foreground ? "f" + std::to_string(i + 1) + "_k" : "o0_k", comps);
    }
    std::string text = R"({"type":2,"fps":10,"sources":[{"name":"src"}],"others":[)" + comps +
                       R"(],"segments":[{"name":"seg","duration":10,"layers":[{"type":1,"source":")" +
                       (others > 0 ? "o0_k" : "src_k") + R"("}]}],)";
    if (foreground > 0) {
        text += R"("foreground":{"name":"fg","duration":10,"layers":[{"type":1,"source":"f0_k"}]},)";
    }
    return text + R"("assets":[)" + assets + "]}";
}

} // namespace

// The player leaves empty a layer that would nest past 64 compositions (the
// segment lies one below the main composition) or close a loop; a slot
// behind one is no slot, so the plan does not count it.
TEST(ConfigUtilsTest, SlotsBehindANestingCutDoNotCount) {
    const struct {
        const char* what;
        std::string json;
        uint64_t frames; // with two files
    } cases[] = {
        {"drawn 64 deep", nestedSlot(61), 20},
        {"drawn 65 deep", nestedSlot(62), 0},
        // The foreground, drawn like a segment, draws o0 60 deeper still.
        {"deeper through the foreground", nestedSlot(3, 60), 0},
        {"deep chain of others", nestedSlot(3000), 0},
        // The source shows the segment that shows it: the segment keeps its slot.
        {"source shows its segment", R"({"type":2,"fps":10,
            "sources":[{"name":"a","layers":[{"type":1,"source":"z_k"}]}],
            "segments":[{"name":"z","duration":10,"layers":[{"type":1,"source":"a_k"}]}],
            "assets":[{"key":"a_k","type":3,"name":"a"},{"key":"z_k","type":3,"name":"z"}]})",
         20},
        // The segment shows itself before the source: the loop is cut, the slot stays.
        {"segment shows itself", R"({"type":2,"fps":10,"sources":[{"name":"src"}],
            "segments":[{"name":"z","duration":10,"layers":[{"type":1,"source":"z_k"},{"type":1,"source":"k"}]}],
            "assets":[{"key":"z_k","type":3,"name":"z"},{"key":"k","type":3,"name":"src"}]})",
         20},
    };
    for (const auto& c : cases) {
        ConfigUtils planner(c.json, files({"1", "2"}), false);
        ASSERT_TRUE(planner.isValid()) << c.what;
        EXPECT_EQ(planner.getFrameCount(), c.frames) << c.what;
    }
}

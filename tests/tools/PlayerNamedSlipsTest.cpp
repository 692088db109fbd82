// Slips that changed the picture, the sound or the job without a word: a
// solid without a size, a composition asset naming no composition, an
// effect colour of three numbers, a "bg" that is no colour text, transform
// members of another form, keyframed opacities past 1, a media "pack"
// without "type", a media track's sound volume, a music cut of no length and
// the main composition showing itself. Each gives one line naming its owner
// and key, or is refused with its exit status.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

// Named, not anonymous: gtest finds PrintTo by the slip's namespace, and
// another file of this unity batch has a PrintTo of its own.
namespace named_slips {

enum class SlipInput { Template, Project, ProjectInfo, Compose };

struct NamedSlip {
    const char* name;
    SlipInput kind;
    // config.json, the project document, or compose's options after IN.
    std::string input;
    // Each found once in what the player says (standard error and output).
    std::vector<std::string> lines;
    int code;
    // A template's frame 0 at its centre as R, G, B, A; empty: not looked at.
    std::vector<int> centre = {};
};

// A 16x16 template of one frame: the main composition's members after its
// size, and the assets.
std::string slipTemplate(const std::string& main, const std::string& assets) {
    return R"({"type":1,"fps":10,"main":"main","comps":[{"name":"main","size":[16,16],"duration":1,)" + main +
           R"(}],"assets":[)" + assets + "]}";
}

const char kRedSolid[] = R"({"key":"red","type":4,"name":"#FFFF0000","size":[16,16]})";

// A 16x16 project of two frames: one media track t0 showing "clip.mp4"
// (0.3 s, with sound), with `base` and `media` members added.
std::string slipProject(const std::string& base, const std::string& pack, const std::string& media = "") {
    return R"({"options":{"width":16,"height":16,"fps":10},"composite":[],"base":{"dur_f":2,"tracks":[
        {"type":0,"base":{"id":"t0","t_sta":0.0,"t_dur":0.2,"mat":[8,8,1,1,0,1])" +
           base + R"(},"media":{"pack":)" + pack + media + R"(}}],"groups":[{"id":"g","tracks":["t0"]}]}})";
}

const char kClipPack[] = R"({"type":4,"w":16,"h":16,"path":"clip.mp4"})";

const NamedSlip kNamedSlips[] = {
    {"SolidWithoutSize",
     SlipInput::Template,
     slipTemplate(R"("bg":"#FF0000FF","layers":[{"type":1,"uuid":"s","source":"solid","range":[0,1]}])",
                  R"({"key":"solid","type":4,"name":"#FF00FF00"})"),
     {R"(Template asset solid: a solid without a "size" ([width, height] in whole pixels); the layers showing it show nothing)"},
     0,
     {0, 0, 255, 255}},
    {"CompositionAssetNamingNoComposition",
     SlipInput::Template,
     slipTemplate(R"("layers":[{"type":1,"uuid":"c","source":"inner","range":[0,1]}])",
                  R"({"key":"inner","type":3,"name":"Inner"})"),
     {R"(Template asset inner: "name" "Inner" names no composition; the layers showing it show nothing)"},
     0},
    {"FillColourOfThreeNumbers",
     SlipInput::Template,
     slipTemplate(
         R"("layers":[{"type":1,"uuid":"f","source":"red","range":[0,1],"effects":[{"name":"JW_Fill","data":[
         {"param_index":1,"type":5,"frames":1,"value":1},{"param_index":2,"type":6,"frames":1,"value":[0,0,1]}]}]}])",
         kRedSolid),
     {R"(GeneralEffect: effect JW_Fill on layer f: "value" [0,0,1] of parameter 2 is not a colour [r, g, b, a] of numbers 0 to 1; what it lacks reads as 0 (no alpha: transparent))"},
     0},
    {"BackgroundAsName",
     SlipInput::Template,
     slipTemplate(R"("bg":"black","layers":[])", ""),
     {R"(Template composition main: "bg" is "black", not a colour "#AARRGGBB" (or "#RRGGBB", "#ARGB", "#RGB"); the background stays white)"},
     0,
     {255, 255, 255, 255}},
    {"BackgroundAsArray",
     SlipInput::Template,
     slipTemplate(R"("bg":[0,0,0,1],"layers":[])", ""),
     {R"(Template composition main: "bg" is [0,0,0,1], not a colour)"},
     0},
    {"TransformMembersOfAnotherForm",
     SlipInput::Template,
     slipTemplate(
         R"("layers":[{"type":1,"uuid":"moved","source":"red","range":[0,1],"transform":{"p":"8,8","r":"90","s":2}}])",
         kRedSolid),
     {R"(RenderLayer: layer moved: transform "p" is "8,8", not [x, y] or [x, y, z] of numbers; ignored)",
      R"(RenderLayer: layer moved: transform "r" is "90", not a number of degrees or [x, y, z]; ignored)",
      R"(RenderLayer: layer moved: transform "s" is 2, not [x, y] or [x, y, z] of numbers; ignored)"},
     0},
    {"MainCompositionShowingItself",
     SlipInput::Template,
     slipTemplate(R"("layers":[{"type":1,"uuid":"self","source":"me","range":[0,1]}])",
                  R"({"key":"me","type":3,"name":"main"})"),
     {"Composition main would draw itself through layer self; the layer is left empty"},
     0},
    {"KeyframedOpacityAsPercent",
     SlipInput::Project,
     slipProject(R"(,"keyframe":[{"map":[{"time":0,"type":1,"value":"{\"type\":4,\"value\":50.0}"},
                                        {"time":100,"type":1,"value":"{\"type\":4,\"value\":80.0}"}]},null,null,null])",
                 kClipPack),
     {R"(Track t0 keyframes of opacity: "value" 50 held to 1 (and 1 more keyframe); opacity runs from 0 to 1)"},
     0},
    {"MediaPackWithoutType",
     SlipInput::Project,
     slipProject("", R"({"w":16,"h":16,"path":"clip.mp4"})"),
     {R"(orvane-player: the project names what its tracks cannot use: media track t0: its "pack" has no "type")"},
     1},
    {"MediaPackWithoutTypeInfo",
     SlipInput::ProjectInfo,
     slipProject("", R"({"w":16,"h":16,"path":"clip.mp4"})"),
     {R"("valid": false)", R"("missing": ["media track t0"])",
      R"(Track t0: resource unavailable: type:0, will replace with texture 0; the "pack" has no "type")"},
     0},
    {"MediaSoundVolume",
     SlipInput::Project,
     slipProject("", kClipPack, R"(,"audio":{"vol":20})"),
     {R"(Track t0 sound: "vol" 20 held to 16)"},
     0},
    {"MusicCutOfNoLength",
     SlipInput::Compose,
     "--music clip.mp4 --cut 0,0",
     {"orvane-player: compose: --cut takes START[,LENGTH] in seconds, START not negative, LENGTH above 0: "
      "0,0"},
     2},
};

void PrintTo(const NamedSlip& slip, std::ostream* os) {
    *os << slip.name;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> split;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find(' ', start), text.size());
        split.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return split;
}

class PlayerNamedSlipsTest : public ::testing::TestWithParam<NamedSlip> {};

} // namespace named_slips

using namespace named_slips;

TEST_P(PlayerNamedSlipsTest, EachSlipIsNamedWithItsOwnerAndKeyOrRefused) {
    const NamedSlip& slip = GetParam();
    ScopedTempDir dir{"orvane-player-named-slips"};
    Orvane::Test::TestVideoParams clip;
    clip.width = 16;
    clip.height = 16;
    clip.fps = 10.0;
    clip.frames = 3;
    clip.withAudio = true;
    if (slip.kind != SlipInput::Template) {
        ASSERT_TRUE(Orvane::Test::writeTestVideo(dir.file("clip.mp4"), clip));
    }
    CommandRun run;
    switch (slip.kind) {
    case SlipInput::Template:
        run = runPlayerWithin(
            60,
            {"render", templateFolder(dir, "slip", slip.input), "--frame", "0", "-o", dir.file("out.png")},
            dir);
        break;
    case SlipInput::Project:
    case SlipInput::ProjectInfo:
        Orvane::Test::writeFileText(dir.file("project.json"), slip.input);
        run = runPlayerWithin(60,
                              slip.kind == SlipInput::Project
                                  ? std::vector<std::string>{"render", dir.file("project.json"), "--frame",
                                                             "0", "-o", dir.file("out.png")}
                                  : std::vector<std::string>{"info", dir.file("project.json")},
                              dir);
        break;
    case SlipInput::Compose: {
        std::vector<std::string> args = {"compose", dir.file("clip.mp4"), "-o", dir.file("out.mp4")};
        for (std::string& word : words(slip.input)) {
            args.push_back(word == "clip.mp4" ? dir.file(word) : word);
        }
        run = runPlayerWithin(60, args, dir);
        break;
    }
    }
    EXPECT_EQ(run.code, slip.code) << run.err;
    const std::string said = run.err + run.out;
    for (const std::string& line : slip.lines) {
        EXPECT_EQ(Orvane::Test::occurrences(said, line), 1u) << line << "\n" << said;
    }
    if (!slip.centre.empty()) {
        const Png frame(dir.file("out.png"));
        ASSERT_NE(frame.dib, nullptr) << run.err;
        EXPECT_EQ(frame.at(8, 8), slip.centre);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, PlayerNamedSlipsTest, ::testing::ValuesIn(kNamedSlips),
                         [](const ::testing::TestParamInfo<NamedSlip>& info) {
                             return std::string(info.param.name);
                         });

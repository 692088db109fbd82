// Slips that changed the picture, the sound or the job without a word, or
// were blamed on something else: a solid without a size, a composition
// asset naming no composition, an effect colour of three numbers, a "bg"
// that is no colour text, transform members of another form, keyframed
// opacities past 1, a media "pack" without "type" or "path", a media track's
// sound volume, a music cut of no length, the main composition showing
// itself; tracks and music placed past the end, a clip window past its
// file's end or reversed, a layer without "source", a composition without
// "layers", a matte type past 4, a stretch of 0, compose times reaching past
// the input, a fractional main "duration", a text track without text, a
// project in an array or saved as a template's config.json, an asset
// without "name", "comps" as an object and a negative composition size.
// Each gives one line naming its owner and key, or is refused in the
// document's own terms with its exit status and nothing written.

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

enum class SlipInput {
    Template,
    TemplateInfo,
    TemplateReplace,
    Project,
    ProjectInfo,
    ProjectAsConfig,
    Compose
};

struct NamedSlip {
    const char* name;
    SlipInput kind;
    // config.json, the project document, compose's options after IN, or
    // (TemplateReplace) the replace description; "$D/" stands for the
    // test's folder, in the lines too.
    std::string input;
    // Each found once in what the player says (standard error and output).
    std::vector<std::string> lines;
    int code;
    // Frame 0 at its centre as R, G, B, A; empty: not looked at.
    std::vector<int> centre = {};
    // Found nowhere in what the player says.
    std::vector<std::string> absent = {};
};

const char kRedSolid[] = R"({"key":"red","type":4,"name":"#FFFF0000","size":[16,16]})";

// A 16x16 template: the main composition's members after its size, and the
// assets.
std::string bareTemplate(const std::string& main, const std::string& assets = kRedSolid) {
    return R"({"type":1,"fps":10,"main":"main","comps":[{"name":"main","size":[16,16],)" + main +
           R"(}],"assets":[)" + assets + "]}";
}

// The same of one frame.
std::string slipTemplate(const std::string& main, const std::string& assets) {
    return bareTemplate(R"("duration":1,)" + main, assets);
}

// The same with one layer over a blue background.
std::string oneLayer(const std::string& layer) {
    return slipTemplate(R"("bg":"#FF0000FF","layers":[)" + layer + "]", kRedSolid);
}

// A 16x16 project of two frames (0.2 s): one media track t0 showing
// "clip.mp4" (0.3 s, with sound) from 0, with `base` and `media` members
// added, and a track `track` of id `id` in its group.
std::string slipProject(const std::string& base, const std::string& pack, const std::string& media = "",
                        const std::string& track = "", const std::string& id = "") {
    return R"({"options":{"width":16,"height":16,"fps":10},"composite":[],"base":{"dur_f":2,"tracks":[
        {"type":0,"base":{"id":"t0","t_dur":0.2,"mat":[8,8,1,1,0,1])" +
           base + R"(},"media":{"pack":)" + pack + media + "}}" + (track.empty() ? "" : "," + track) +
           R"(],"groups":[{"id":"g","tracks":["t0")" + (id.empty() ? "" : R"(,")" + id + R"(")") + "]}]}}";
}

const char kClipPack[] = R"({"type":4,"w":16,"h":16,"path":"clip.mp4"})";

// A template whose one slot a replace description fills.
const char kSlotTemplate[] = R"({"type":1,"fps":10,"main":"main","comps":[{"name":"main","size":[16,16],
    "duration":1,"layers":[{"type":1,"uuid":"slot","source":"slot","range":[0,1]}]}],
    "assets":[{"key":"slot","type":1,"name":"grey.png","size":[16,16],"ui":{}}]})";

const char kRefused[] = "orvane-player: not a valid template folder: $D/slip/: ";
const std::vector<int> kBlue = {0, 0, 255, 255};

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
     "--music $D/clip.mp4 --cut 0,0",
     {"orvane-player: compose: --cut takes START[,LENGTH] in seconds, START not negative, LENGTH above 0: "
      "0,0"},
     2},
    // 4: drawn or heard nowhere.
    {"TrackStartingPastTheEnd",
     SlipInput::Project,
     slipProject(R"(,"t_sta":5)", kClipPack),
     {R"(Track t0: "t_sta" 5 s is at or past the end of the edit (0.2 s); the track is never shown)"},
     0},
    {"AudioTrackStartingPastTheEnd",
     SlipInput::Project,
     slipProject("", kClipPack, "", R"({"type":3,"pack":"clip.mp4","id":"a","start":10,"dur":0.3})", "a"),
     {R"(Audio track a: "start" 10 s is at or past the end of the edit (0.2 s); the track is never heard)"},
     0},
    // 5: the slot would freeze on one frame, the movie have no sound.
    {"ClipWindowPastTheFilesEnd",
     SlipInput::TemplateReplace,
     R"([{"main_file":"$D/clip.mp4","attr":{"clip_start":500,"clip_end":1500}}])",
     {R"(orvane-player: the replace description $D/replace.json clips files to nothing: entry 0 ($D/clip.mp4): )"
      R"("clip_start" 500 is at or past the file's end, 0.3 s (clip times are in seconds))"},
     1},
    {"ClipWindowReversed",
     SlipInput::TemplateReplace,
     R"([{"main_file":"$D/clip.mp4","attr":{"clip_start":1.5,"clip_end":0.5}}])",
     {R"(orvane-player: the replace description $D/replace.json clips files to nothing: entry 0 ($D/clip.mp4): )"
      R"("clip_end" 0.5 is not after "clip_start" 1.5)"},
     1},
    // 6
    {"LayerWithoutSource",
     SlipInput::Template,
     oneLayer(R"({"type":1,"uuid":"typo","sorce":"red","range":[0,1]})"),
     {R"(Template layer typo: no "source" (the key of the asset it shows); the layer shows nothing)"},
     0,
     kBlue},
    // 7
    {"CompositionWithLayerForLayers",
     SlipInput::Template,
     slipTemplate(R"("layer":[{"type":1,"uuid":"r","source":"red","range":[0,1]}])", kRedSolid),
     {R"(orvane-player: not a usable template (composition "main" has no "layers" (it has "layer"), so it draws )"
      R"(nothing): $D/slip/)"},
     1},
    {"LayersAtTheTopLevel",
     SlipInput::Template,
     R"({"type":1,"fps":10,"main":"main","comps":[{"name":"main","size":[16,16],"duration":1}],
         "layers":[{"type":1,"uuid":"r","source":"red","range":[0,1]}],"assets":[)" +
         std::string(kRedSolid) + "]}",
     {R"(orvane-player: not a usable template (composition "main" has no "layers"; the "layers" at the top level of )"
      R"(config.json belong in it, so it draws nothing): $D/slip/)"},
     1},
    // 8
    {"MatteTypePastFour",
     SlipInput::Template,
     oneLayer(R"({"type":1,"uuid":"m","source":"red","range":[0,1],"matte":5})"),
     {"RenderAVLayer: matte 5 of layer m is none of 0 to 4; the layer has no matte"},
     0,
     {255, 0, 0, 255}},
    // 9
    {"StretchOfZero",
     SlipInput::Template,
     oneLayer(R"({"type":1,"uuid":"z","source":"red","range":[0,1],"stretch":0})"),
     {R"(RenderLayer: layer z: "stretch" 0 hides the layer (1 plays it at its own speed, a negative stretch )"
      R"(backwards))"},
     0,
     kBlue},
    // 10: the job cuts them to what the input holds.
    {"ComposeRangeReachingPastTheInput",
     SlipInput::Compose,
     "--range 0.1,5",
     {"orvane-player: warning: compose: --range 0.1,5 ends at 5.1 s, past the end of $D/clip.mp4 (0.3 s); it "
      "is "
      "cut there"},
     0},
    {"ComposeAtReachingPastTheInput",
     SlipInput::Compose,
     "--music $D/clip.mp4 --at 0,1500",
     {"orvane-player: warning: compose: --at 0,1500 ends at 1500 s, past the end of $D/clip.mp4 (0.3 s); it "
      "is "
      "cut there"},
     0},
    // 11
    {"MediaPackWithoutPath",
     SlipInput::Project,
     slipProject("", R"({"type":4,"w":16,"h":16,"Path":"clip.mp4"})"),
     {R"(orvane-player: the project names what its tracks cannot use: media track t0: its "pack" of "type" 4 has )"
      R"(no "path" (the file it shows))"},
     1},
    {"MediaPackWithoutPathInfo",
     SlipInput::ProjectInfo,
     slipProject("", R"({"type":4,"w":16,"h":16,"Path":"clip.mp4"})"),
     {R"("valid": false)", R"("missing": ["media track t0"])",
      R"(Track t0: resource unavailable: type:4, will replace with texture 0; the "pack" has no "path")"},
     0},
    // 12: "duration" counts frames.
    {"FractionalMainDuration",
     SlipInput::Template,
     bareTemplate(R"("duration":25.5,"layers":[])"),
     {R"(orvane-player: not a usable template ("duration" of composition "main" is 25.5, not a whole number of )"
      R"(frames from 1, so it has no frames): $D/slip/)"},
     1},
    {"FractionalMainDurationInfo",
     SlipInput::TemplateInfo,
     bareTemplate(R"("duration":25.5,"layers":[])"),
     {R"(orvane-player: not a usable template ("duration" of composition "main" is 25.5, not a whole number of )"
      R"(frames from 1, so it has no frames): $D/slip/)"},
     1},
    // 13
    {"TextTrackWithEmptyText",
     SlipInput::Project,
     slipProject("", kClipPack, "",
                 R"({"type":2,"base":{"id":"t1","t_sta":0,"t_dur":0.2},"text_o":{"t_attr":{"cont":""}}})",
                 "t1"),
     {R"(Text track t1: "cont" is empty; the track shows no text)"},
     0,
     {},
     {"font_size"}},
    {"TextTrackWithMisplacedText",
     SlipInput::Project,
     slipProject("", kClipPack, "",
                 R"({"type":2,"base":{"id":"t1","t_sta":0,"t_dur":0.2},"text_o":{"cont":"Hi","t_attr":{}}})",
                 "t1"),
     {R"(Text track t1: "t_attr" has no "cont" (the text it shows); the "cont" of "text_o" belongs in its )"
      R"("t_attr"; the track shows no text)"},
     0,
     {},
     {"font_size"}},
    {"TextTrackWithoutAttributes",
     SlipInput::Project,
     slipProject("", kClipPack, "", R"({"type":2,"base":{"id":"t1","t_sta":0,"t_dur":0.2},"text_o":{}})",
                 "t1"),
     {R"(Text track t1: "text_o" has no "t_attr" object (the text and its look); the track shows no text)"},
     0,
     {},
     {"font_size"}},
    // 14
    {"ProjectInAnArray",
     SlipInput::Project,
     "[" + slipProject("", kClipPack) + "]",
     {"orvane-player: not a usable project document (the document is an array, not a project object; write "
      "the project object itself, without the [ ] around it): $D/project.json"},
     1},
    // 15
    {"ProjectSavedAsConfig",
     SlipInput::ProjectAsConfig,
     slipProject("", kClipPack),
     {std::string(kRefused) +
      "its config.json is a project document, not a template's; give the file itself: $D/slip/config.json"},
     1},
    // 16
    {"AssetWithoutName",
     SlipInput::Template,
     slipTemplate(R"("layers":[{"type":1,"uuid":"v","source":"v","range":[0,1]}])",
                  R"({"key":"v","type":1,"nmae":"v.png","size":[16,16]})"),
     {R"(orvane-player: the template's asset v has no "name", the file under assets/ it shows)"},
     1},
    // 17
    {"CompositionsAsAnObject",
     SlipInput::Template,
     R"({"type":1,"fps":10,"main":"main","comps":{"name":"main","size":[16,16],"duration":1,"layers":[]}})",
     {std::string(kRefused) + R"("comps" is an object, not an array of compositions)"},
     1},
    // 18
    {"NegativeCompositionSize",
     SlipInput::Template,
     R"({"type":1,"fps":10,"main":"main","comps":[{"name":"main","size":[-160,120],"duration":1,"layers":[]}]})",
     {std::string(kRefused) +
      R"("size" of composition "main" is [-160,120], not [width, height] in whole pixels from 1)"},
     1},
};

void PrintTo(const NamedSlip& slip, std::ostream* os) {
    *os << slip.name;
}

std::string withFolder(std::string text, const std::string& folder) {
    for (size_t at = text.find("$D/"); at != std::string::npos; at = text.find("$D/", at + folder.size())) {
        text.replace(at, 2, folder);
    }
    return text;
}

class PlayerNamedSlipsTest : public ::testing::TestWithParam<NamedSlip> {};

} // namespace named_slips

using namespace named_slips;

TEST_P(PlayerNamedSlipsTest, EachSlipIsNamedWithItsOwnerAndKeyOrRefused) {
    const NamedSlip& slip = GetParam();
    ScopedTempDir dir{"orvane-player-named-slips"};
    const std::string folder = dir.path();
    Orvane::Test::TestVideoParams clip;
    clip.width = 16;
    clip.height = 16;
    clip.fps = 10.0;
    clip.frames = 3;
    clip.withAudio = true;
    ASSERT_TRUE(Orvane::Test::writeTestVideo(dir.file("clip.mp4"), clip));
    const std::string input = withFolder(slip.input, folder);
    const std::string output = dir.file(slip.kind == SlipInput::Compose ? "out.mp4" : "out.png");
    std::vector<std::string> args;
    switch (slip.kind) {
    case SlipInput::Template:
    case SlipInput::TemplateInfo:
        templateFolder(dir, "slip", input);
        args = {"info", dir.file("slip")};
        if (slip.kind == SlipInput::Template) {
            args = {"render", dir.file("slip"), "--frame", "0", "-o", output};
        }
        break;
    case SlipInput::TemplateReplace:
        templateFolder(dir, "slip", kSlotTemplate);
        Orvane::Test::writeFileText(dir.file("replace.json"), input);
        args = {"render", dir.file("slip"), "--replace", dir.file("replace.json"), "--frame", "0", "-o",
                output};
        break;
    case SlipInput::Project:
        Orvane::Test::writeFileText(dir.file("project.json"), input);
        args = {"render", dir.file("project.json"), "--frame", "0", "-o", output};
        break;
    case SlipInput::ProjectInfo:
        Orvane::Test::writeFileText(dir.file("project.json"), input);
        args = {"info", dir.file("project.json")};
        break;
    case SlipInput::ProjectAsConfig:
        templateFolder(dir, "slip", input);
        args = {"render", dir.file("slip"), "--frame", "0", "-o", output};
        break;
    case SlipInput::Compose:
        args = {"compose", dir.file("clip.mp4"), "-o", output};
        for (const std::string& word : splitWords(input)) {
            args.push_back(word);
        }
        break;
    }
    const CommandRun run = runPlayerWithin(60, args, dir);
    EXPECT_EQ(run.code, slip.code) << run.err;
    const std::string said = run.err + run.out;
    for (const std::string& line : slip.lines) {
        EXPECT_EQ(Orvane::Test::occurrences(said, withFolder(line, folder)), 1u)
            << withFolder(line, folder) << "\n"
            << said;
    }
    for (const std::string& text : slip.absent) {
        EXPECT_EQ(said.find(text), std::string::npos) << text << "\n" << said;
    }
    if (slip.code != 0) {
        // Refused: nothing written.
        EXPECT_NE(::access(output.c_str(), F_OK), 0) << output;
    }
    if (!slip.centre.empty()) {
        const Png frame(output);
        ASSERT_NE(frame.dib, nullptr) << run.err;
        EXPECT_EQ(frame.at(8, 8), slip.centre);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, PlayerNamedSlipsTest, ::testing::ValuesIn(kNamedSlips),
                         [](const ::testing::TestParamInfo<NamedSlip>& info) {
                             return std::string(info.param.name);
                         });

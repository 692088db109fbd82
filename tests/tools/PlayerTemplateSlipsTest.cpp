// Slips in a template's config.json that change the picture are each named
// in one line with their owner (layer, asset) and key: a parent that names
// no layer, an asset "type" written as a string, a mask written as one shape
// without its array of frames, an effect name that matches no effect, a
// time remap past the end of its source.

#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using Orvane::Test::occurrences;
using namespace Orvane::Test::Player;

TEST(PlayerTemplateSlipsTest, EachSlipIsNamedWithItsOwnerAndKey) {
    ScopedTempDir dir{"orvane-player-template-slips"};
    const std::string templ = templateFolder(dir, "slips", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,16],"duration":2,"layers":[
            {"type":1,"uuid":"base","source":"red","range":[0,2]},
            {"type":1,"uuid":"child","parent":"Base","source":"red","range":[0,2]},
            {"type":1,"uuid":"masked","source":"red","range":[0,2],
             "mask":[{"lines":[[[0,0],[8,0]],[[8,0],[8,8]],[[8,8],[0,8]]]}]},
            {"type":1,"uuid":"blurred","source":"red","range":[0,2],"effects":[{"name":"JW_Gama","data":[]}]},
            {"type":1,"uuid":"odd","source":"solid","range":[0,2]},
            {"type":1,"uuid":"late","source":"inner_k","range":[0,2],"remap":5.0},
            {"type":1,"uuid":"within","source":"inner_k","range":[0,2],"remap":0.1}]},
          {"name":"inner","size":[8,8],"duration":3,"layers":[{"type":1,"uuid":"r","source":"red","range":[0,3]}]}],
        "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[8,8]},
                  {"key":"solid","type":"4","name":"#FF00FF00","size":[8,8]},
                  {"key":"inner_k","type":3,"name":"inner"}]})");
    const CommandRun run = runPlayerWithin(60, {"render", templ, "--frame", "0", "-o", dir.file("out.png")}, dir);
    EXPECT_EQ(run.code, 0) << run.err;
    for (const char* line : {
             R"(layer child of composition main: "parent" "Base" names no layer of the composition)",
             R"(Template asset solid: "type" is a string, not a whole number; skipped)",
             R"(the mask of layer masked: frame 0 is an object, not an array of paths)",
             R"(layer blurred: effect "JW_Gama" matches no effect of the engine; skipped)",
             R"(layer late of composition main: "remap" reaches 5 s, past the end of its source (0.3 s long))",
         }) {
        EXPECT_EQ(occurrences(run.err, line), 1u) << line << "\n" << run.err;
    }
    EXPECT_EQ(run.err.find("layer within"), std::string::npos) << run.err;
}

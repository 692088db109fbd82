// A project document that render and export refuse is one that info calls
// not valid: the three commands read its settings and its length through the
// same check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/media/ScopedTempDir.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedEnv;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

class PlayerProjectValidityTest : public ::testing::Test {
protected:
    CommandRun player(const std::vector<std::string>& args) { return runPlayerWithin(60, args, io); }

    ScopedTempDir dir{"orvane-player-validity"};
    ScopedTempDir io{"orvane-player-validity-io"};
};

} // namespace

// Without a length of a frame or more in a "base" object there is nothing
// to draw: render and export refused a document with no numeric "dur_f"
// ("no frames") while info answered it valid, and a "base" that is no
// object gave an edit of one frame that render and export wrote. Each is
// refused by info, render, export and preview alike, with one line naming
// the document and what is wrong with it.
TEST_F(PlayerProjectValidityTest, DocumentsWithoutFramesAreRefusedByEveryCommand) {
    const std::string kFrom1 = ", not a whole number of frames from 1, so no frames";
    const struct {
        const char* base;
        std::string reason;
        // Render, export and preview too (each start costs a GL context's
        // warm-up, so on two of the cases only).
        bool drawn;
    } cases[] = {
        {R"("base":{})", R"("dur_f" of "base" is absent)" + kFrom1, true},
        {R"("base":{"dur_f":"5"})", R"("dur_f" of "base" is "5")" + kFrom1, false},
        {R"("base":{"dur_f":0})", R"("dur_f" of "base" is 0)" + kFrom1, false},
        {R"("base":[])", R"(no "base" object, so no frames)", true},
        {R"("composite":[])", R"(no "base" object, so no frames)", false},
    };
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string document = dir.file("project.json");
        Orvane::Test::writeFileText(
            document, std::string(R"({"options":{"width":16,"height":16,"fps":25},)") + c.base + "}");
        const std::string line =
            "orvane-player: not a usable project document (" + c.reason + "): " + document + "\n";
        // Earlier outputs stay as they were.
        Orvane::Test::writeFileText(dir.file("frame.png"), "earlier");
        Orvane::Test::writeFileText(dir.file("export.mp4"), "earlier");
        std::vector<std::vector<std::string>> commands = {{"info", document}};
        if (c.drawn) {
            commands.push_back({"render", document, "--frame", "0", "-o", dir.file("frame.png")});
            commands.push_back({"export", document, "-o", dir.file("export.mp4")});
            commands.push_back({"preview", document});
        }
        for (const std::vector<std::string>& args : commands) {
            const CommandRun run = player(args);
            EXPECT_EQ(run.code, 1) << args[0];
            EXPECT_EQ(run.out, "") << args[0];
            EXPECT_EQ(run.err, line) << args[0];
        }
        EXPECT_EQ(Orvane::Test::readFileBytes(dir.file("frame.png")), "earlier");
        EXPECT_EQ(Orvane::Test::readFileBytes(dir.file("export.mp4")), "earlier");
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"export.mp4", "frame.png", "project.json"}));
    }

    // The last whole "dur_f" counts, as the edit reads it.
    const std::string document = dir.file("twice.json");
    Orvane::Test::writeFileText(
        document, R"({"options":{"width":16,"height":16,"fps":25},"base":{"dur_f":"x","dur_f":3}})");
    const CommandRun info = player({"info", document});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find(R"("valid": true)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(R"("frames": 3,)"), std::string::npos) << info.out;
}

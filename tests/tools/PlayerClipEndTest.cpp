// A clip whose file was cut short (its index at the front still declares
// the whole length) is drawn as before, its last good picture held, and
// the commands that draw it say once where its pictures and its sound end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::ScopedTempDir;
using Orvane::Test::Player::CommandRun;
using Orvane::Test::Player::probe;
using Orvane::Test::Player::runCommand;

// A 1.5 s document at 96 x 64, 20 fps, showing `clip` with its sound.
std::string clipDocument(const ScopedTempDir& dir, const std::string& name, const std::string& clip) {
    const std::string path = dir.file(name);
    Orvane::Test::writeFileText(
        path, R"({"options": {"width": 96, "height": 64, "fps": 20, "audio": true}, "composite": [],
                  "base": {"dur_f": 30, "tracks": [
                    {"type": 0, "base": {"id": "picture", "t_sta": 0.0, "t_off": 0.0, "t_dur": 1.5,
                     "mat": [48, 32, 1, 1, 0, 1]},
                     "media": {"speed": 1.0, "pack": {"type": 4, "w": 96, "h": 64, "path": ")" +
                  clip + R"("}}},
                    {"type": 3, "pack": ")" +
                  clip + R"(", "id": "sound", "start": 0.0, "offset": 0.0, "dur": 1.5}],
                  "groups": [{"id": "g", "tracks": ["picture", "sound"]}]}})");
    return path;
}

// Where the last decodable frame of a stream ("v:0", "a:0") ends, as the
// ffprobe tool decodes the file: the last frame's time plus its length (as
// ffprobe gives it, else the step from the frame before).
double decodedEnd(const std::string& path, const std::string& stream) {
    std::istringstream lines(probe(path, stream, "frame=pts_time,pkt_duration_time,duration_time"));
    std::string line;
    double last = -1.0;
    double before = -1.0;
    double length = -1.0;
    while (std::getline(lines, line)) {
        if (line.empty() || !(line[0] >= '0' && line[0] <= '9')) {
            continue;
        }
        before = last;
        last = std::atof(line.c_str());
        const size_t comma = line.find(',');
        length = comma != std::string::npos && comma + 1 < line.size() ? std::atof(line.c_str() + comma + 1) : -1.0;
    }
    if (length <= 0.0) {
        length = before >= 0.0 ? last - before : 0.0;
    }
    return last < 0.0 ? -1.0 : last + length;
}

// The warning lines of a run that name `what` ("pictures end", "sound ends").
std::vector<std::string> warnings(const std::string& err, const std::string& what) {
    std::vector<std::string> found;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t start = line.find("orvane-player: warning: ");
        if (start != std::string::npos && line.find(what) != std::string::npos) {
            found.push_back(line.substr(start));
        }
    }
    return found;
}

// The seconds after "at " in a warning line; -1 without them.
double secondsAfterAt(const std::string& line) {
    const size_t at = line.find(" at ");
    return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + 4);
}

TEST(PlayerClipEndTest, AClipCutShortIsToldOnceWhereItsPicturesAndSoundEnd) {
    ScopedTempDir dir("orvane-clip-end");
    Orvane::Test::TestVideoParams params;
    params.width = 96;
    params.height = 64;
    params.fps = 20;
    params.frames = 30;
    params.withAudio = true;
    params.fastStart = true;
    params.textured = true;
    ASSERT_TRUE(Orvane::Test::writeTestVideo(dir.file("whole.mp4"), params));
    const std::string whole = Orvane::Test::readFileBytes(dir.file("whole.mp4"));
    ASSERT_GT(whole.size(), 3000u);
    ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("cut.mp4"), whole.substr(0, whole.size() / 3)));
    const double picturesEnd = decodedEnd(dir.file("cut.mp4"), "v:0");
    const double soundEnd = decodedEnd(dir.file("cut.mp4"), "a:0");
    ASSERT_GT(picturesEnd, 0.2);
    ASSERT_LT(picturesEnd, 1.2);
    ASSERT_GT(soundEnd, 0.2);
    ASSERT_LT(soundEnd, 1.2);

    const std::string cutDocument = clipDocument(dir, "cut.json", "cut.mp4");
    const std::string wholeDocument = clipDocument(dir, "whole.json", "whole.mp4");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"export", {"export", cutDocument, "-o", dir.file("export.mp4")}},
        {"render", {"render", cutDocument, "-o", dir.file("render.mp4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = runCommand(ORVANE_PLAYER_PATH, c.args, dir);
        // Drawn as before: the file is made, the last good picture held.
        EXPECT_EQ(run.code, 0) << run.err;
        const std::vector<std::string> pictures = warnings(run.err, "pictures end");
        ASSERT_EQ(pictures.size(), 1u) << run.err;
        EXPECT_EQ(pictures[0].rfind("orvane-player: warning: cut.mp4: its pictures end at ", 0), 0u) << pictures[0];
        EXPECT_NE(pictures[0].find("of the 1.50 s it declares"), std::string::npos) << pictures[0];
        EXPECT_NEAR(secondsAfterAt(pictures[0]), picturesEnd, 0.051) << pictures[0];
        const std::vector<std::string> sound = warnings(run.err, "sound ends");
        ASSERT_EQ(sound.size(), 1u) << run.err;
        EXPECT_EQ(sound[0].rfind("orvane-player: warning: cut.mp4: its sound ends at ", 0), 0u) << sound[0];
        // Within one AAC frame (1024 samples) of where the decoder stops.
        EXPECT_NEAR(secondsAfterAt(sound[0]), soundEnd, 0.024) << sound[0];
    }

    // The whole clip says nothing of the kind.
    const CommandRun run = runCommand(ORVANE_PLAYER_PATH, {"export", wholeDocument, "-o", dir.file("w.mp4")}, dir);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(warnings(run.err, "end").empty()) << run.err;
}

} // namespace

// "orvane-player export": a project document through the edit manager's
// export, checked against "render" of the same document, and the ways it
// ends early.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ScopedEnv.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::ScopedTempDir;
using Orvane::Test::Player::CommandRun;
using Orvane::Test::Player::runCommand;

// A document of `seconds` at 160 x 120, 20 fps: a colour gradient still and
// a grouped 1 kHz tone, the files beside it.
std::string writeDocument(const ScopedTempDir& dir, double seconds) {
    Orvane::Test::writeTestImage(dir.file("gradient.png"), Orvane::Test::TestImageFormat::PNG32, 160, 120,
                                 [](int x, int y) {
                                     return Orvane::Test::Rgba8(static_cast<uint8_t>(x * 255 / 159),
                                                                static_cast<uint8_t>(y * 255 / 119), 96, 255);
                                 });
    const int64_t samples = static_cast<int64_t>(seconds * 44100);
    std::vector<int16_t> pcm(static_cast<size_t>(samples) * 2);
    for (int64_t i = 0; i < samples; ++i) {
        pcm[static_cast<size_t>(i) * 2] = pcm[static_cast<size_t>(i) * 2 + 1] =
            static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0)));
    }
    Orvane::Test::writePcmWav(dir.file("tone.wav"), pcm, 2, 44100);
    const std::string length = std::to_string(seconds);
    const std::string path = dir.file("project.json");
    Orvane::Test::writeFileText(
        path,
        "{\"options\": {\"width\": 160, \"height\": 120, \"fps\": 20, \"audio\": true}, \"composite\": [], "
        "\"base\": {\"dur_f\": " +
            std::to_string(std::llround(seconds * 20)) +
            ", \"tracks\": [{\"type\": 0, \"base\": {\"id\": \"picture\", \"t_sta\": 0.0, \"t_off\": 0.0, "
            "\"t_dur\": " +
            length +
            ", \"mat\": [80, 60, 1, 1, 0, 1]}, \"media\": {\"speed\": 1.0, \"pack\": {\"type\": 4, \"w\": "
            "160, "
            "\"h\": 120, \"path\": \"gradient.png\"}}}, {\"type\": 3, \"pack\": \"tone.wav\", \"id\": "
            "\"tone\", "
            "\"start\": 0.0, \"offset\": 0.0, \"dur\": " +
            length + "}], \"groups\": [{\"id\": \"g\", \"tracks\": [\"picture\", \"tone\"]}]}}");
    return path;
}

// Every picture of a file as RGB, decoded by the ffmpeg tool through the
// matrix the file is tagged with (the export's differs from render's).
std::vector<std::string> rgbFrames(const ScopedTempDir& dir, const std::string& path) {
    std::vector<std::string> frames;
    EXPECT_TRUE(Orvane::Test::decodeRgbFrames(path, dir.file("rgb.raw"), 160, 120, frames));
    return frames;
}

// Every regular file under a folder, at any depth.
std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            for (const std::string& inner : filesUnder(path)) {
                found.push_back(inner);
            }
        } else {
            found.push_back(path);
        }
    }
    closedir(dir);
    return found;
}

TEST(ExportCommand, WritesTheDocumentAsRenderDrawsIt) {
    ScopedTempDir dir("orvane-export-cmd");
    const std::string document = writeDocument(dir, 1.0);
    const std::string out = dir.file("out.mp4");
    const CommandRun run = runCommand(ORVANE_PLAYER_PATH, {"export", document, "-o", out}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("\rorvane-player: export 0%"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\rorvane-player: export 100%\n"), std::string::npos) << run.err;
    EXPECT_EQ(Orvane::Test::probeAudioEntry(out, "stream", "codec_name"), "aac");

    const std::string reference = dir.file("reference.mp4");
    const CommandRun render = runCommand(ORVANE_PLAYER_PATH, {"render", document, "-o", reference}, dir);
    ASSERT_EQ(render.code, 0) << render.err;
    const std::vector<std::string> exported = rgbFrames(dir, out);
    const std::vector<std::string> rendered = rgbFrames(dir, reference);
    ASSERT_EQ(exported.size(), 20u);
    ASSERT_EQ(rendered.size(), exported.size());
    for (size_t k = 0; k < exported.size(); ++k) {
        EXPECT_GE(Orvane::Test::psnrRgb(exported[k], rendered[k]), 35.0) << "frame " << k;
    }
}

TEST(ExportCommand, RefusesWhatItCannotExportBeforeWritingAnything) {
    ScopedTempDir dir("orvane-export-cmd");
    const std::string document = writeDocument(dir, 1.0);
    Orvane::Test::Player::templateFolder(dir, "template", "{}");
    Orvane::Test::writeFileText(dir.file("broken.json"), "{\"options\": {\"width\": 16");
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const std::vector<Case> cases = {
        {{"export", dir.file("template"), "-o", dir.file("a.mp4")}, 2},
        {{"export", document}, 2},
        {{"export", dir.file("broken.json"), "-o", dir.file("a.mp4")}, 1},
        {{"export", document, "-o", dir.file("missing/a.mp4")}, 1},
    };
    for (const Case& c : cases) {
        const CommandRun run = runCommand(ORVANE_PLAYER_PATH, c.args, dir);
        EXPECT_EQ(run.code, c.code) << c.args[1] << ": " << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(run.err.find("export 0%"), std::string::npos) << run.err;
    }
    EXPECT_EQ(access(dir.file("a.mp4").c_str(), F_OK), -1);
}

TEST(ExportCommand, WithoutATemporaryFolderTheExportIsRefusedNamingIt) {
    ScopedTempDir dir("orvane-export-cmd");
    const std::string document = writeDocument(dir, 1.0);
    Orvane::Test::writeFileText(dir.file("plain"), "a file, not a folder");
    Orvane::Test::ScopedEnv tmp("TMPDIR", dir.file("plain").c_str());
    const CommandRun run = runCommand(ORVANE_PLAYER_PATH, {"export", document, "-o", dir.file("a.mp4")}, dir);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "orvane-player: cannot make a temporary folder in " + dir.file("plain") +
                           " (TMPDIR): Not a directory\n");
    EXPECT_EQ(access(dir.file("a.mp4").c_str(), F_OK), -1);
}

TEST(ExportCommand, InterruptCancelsAndLeavesNoFile) {
    ScopedTempDir dir("orvane-export-cmd");
    ScopedTempDir io("orvane-export-io");
    ScopedTempDir tmp("orvane-export-tmp");
    const std::string document = writeDocument(dir, 20.0);
    const std::string out = dir.file("out.mp4");
    pid_t pid;
    {
        Orvane::Test::ScopedEnv folder("TMPDIR", tmp.path().c_str());
        pid = Orvane::Test::Player::startPlayer("export", {document, "-o", out}, io);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Orvane::Test::readFileBytes(io.file("err")).find("export 1%") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGINT);
    const CommandRun run = Orvane::Test::Player::finishPlayer(pid, io);
    Orvane::Test::Player::expectCancelled(run, SIGINT);
    EXPECT_EQ(access(out.c_str(), F_OK), -1);
    for (const std::string& left : filesUnder(dir.path())) {
        EXPECT_EQ(left.find(".part"), std::string::npos) << left;
    }
    EXPECT_TRUE(filesUnder(tmp.path()).empty());
}

} // namespace

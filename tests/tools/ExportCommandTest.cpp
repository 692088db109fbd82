// "orvane-player export": a project document through the edit manager's
// export, checked against "render" of the same document, and the ways it
// ends early.

#include <gtest/gtest.h>

#include <algorithm>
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
    // The divisors are the last column and row, so red and green each run the full 0 to 255: x =
    // 159 gives 159 * 255 / 159 = 255. Blue and alpha stay fixed. A mirrored, shifted or wrongly
    // scaled picture therefore changes the colours that the frame comparison sees.
    Orvane::Test::writeTestImage(dir.file("gradient.png"), Orvane::Test::TestImageFormat::PNG32, 160, 120,
                                 [](int x, int y) {
                                     return Orvane::Test::Rgba8(static_cast<uint8_t>(x * 255 / 159),
                                                                static_cast<uint8_t>(y * 255 / 119), 96, 255);
                                 });
    // Counts sample frames, not values: 1.0 s gives 44100, and the buffer below holds twice that
    // for two interleaved channels.
    const int64_t samples = static_cast<int64_t>(seconds * 44100);
    std::vector<int16_t> pcm(static_cast<size_t>(samples) * 2);
    for (int64_t i = 0; i < samples; ++i) {
        // Left and right get the same value. The peak of 16000 stays well inside the int16_t range
        // of 32767, so the cast cannot overflow.
        pcm[static_cast<size_t>(i) * 2] = pcm[static_cast<size_t>(i) * 2 + 1] =
            static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0)));
    }
    Orvane::Test::writePcmWav(dir.file("tone.wav"), pcm, 2, 44100);
    const std::string length = std::to_string(seconds);
    const std::string path = dir.file("project.json");
    // The base's length is in frames while the tracks' lengths are in seconds, and both come from
    // the same argument: 1.0 s writes a dur_f of 20 and a t_dur of 1.000000. The two media files
    // are named without a folder, so they must stay next to project.json. The group names both
    // track ids; changing an id means changing it there too.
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
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one. A failed decode is recorded here and the caller still gets the vector, so it
    // must check the number of frames before indexing.
    EXPECT_TRUE(Orvane::Test::decodeRgbFrames(path, dir.file("rgb.raw"), 160, 120, frames));
    return frames;
}

// Every regular file under a folder, at any depth.
std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list, the same answer as a folder with nothing
    // in it.
    if (dir == nullptr) {
        return found;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Without this the recursion would enter the folder itself and its parent again and again.
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat info;
        // lstat does not follow symbolic links, so a link to a folder is listed as an entry
        // instead of being walked, and a link cycle cannot trap the recursion. An entry whose
        // lstat fails is listed too, so it still shows up as something left behind.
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
    // Progress goes to standard error, which leaves standard output empty even on success.
    EXPECT_TRUE(run.out.empty());
    // Each progress text starts with a carriage return so that it overwrites the one before on a
    // terminal; the final 100% also carries the newline that ends the line.
    EXPECT_NE(run.err.find("\rorvane-player: export 0%"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\rorvane-player: export 100%\n"), std::string::npos) << run.err;
    EXPECT_EQ(Orvane::Test::probeAudioEntry(out, "stream", "codec_name"), "aac");

    const std::string reference = dir.file("reference.mp4");
    const CommandRun render = runCommand(ORVANE_PLAYER_PATH, {"render", document, "-o", reference}, dir);
    ASSERT_EQ(render.code, 0) << render.err;
    const std::vector<std::string> exported = rgbFrames(dir, out);
    const std::vector<std::string> rendered = rgbFrames(dir, reference);
    // 1.0 s at 20 fps makes 20 pictures. Both size checks are ASSERTs because the loop below
    // indexes the two lists with the same k.
    ASSERT_EQ(exported.size(), 20u);
    ASSERT_EQ(rendered.size(), exported.size());
    for (size_t k = 0; k < exported.size(); ++k) {
        // The two files are separate lossy encodes with different colour matrices, so equal bytes
        // cannot be expected. With a peak of 255, 35 dB allows a root mean square error of about
        // 4.5 levels per channel, which a misplaced gradient or a wrong matrix would exceed.
        EXPECT_GE(Orvane::Test::psnrRgb(exported[k], rendered[k]), 35.0) << "frame " << k;
    }
}

// A document whose base shows the sub-composite c0 (`length` s, a 440 Hz
// tone at half of full scale in a group) by `count` tracks of `length` s,
// the k-th from k × `step` s, and holds `more` tracks (with their ids in
// `moreIds`) in the same group.
std::string writeShowings(const ScopedTempDir& dir, int count, double step, double length, double seconds,
                          const std::string& more = "", const std::string& moreIds = "") {
    // 0.2 s gives 8820 sample frames, so 17640 values for the two channels.
    std::vector<int16_t> pcm(static_cast<size_t>(length * 44100) * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        pcm[i * 2] = pcm[i * 2 + 1] =
            static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0)));
    }
    Orvane::Test::writePcmWav(dir.file("jingle.wav"), pcm, 2, 44100);
    // The composite's length has to be given in frames: 0.2 s at 20 fps is 4.
    const std::string frames = std::to_string(std::lround(length * 20));
    std::string tracks;
    std::string ids;
    for (int k = 0; k < count; ++k) {
        const std::string id = "show" + std::to_string(k);
        // The comma is written before each element except the first, which keeps the JSON array
        // valid for any count. With a step of 0.25 the track show3 starts at 0.75 s; a step of 0
        // stacks all the tracks at the start.
        tracks += std::string(k > 0 ? "," : "") + R"({"type":0,"base":{"id":")" + id + R"(","t_sta":)" +
                  std::to_string(step * k) + R"(,"t_off":0.0,"t_dur":)" + std::to_string(length) +
                  R"(,"mat":[16,16,1,1,0,1]},"media":{"speed":1.0,"pack":{"type":2,"comp":"c0"}}})";
        ids += std::string(k > 0 ? "," : "") + "\"" + id + "\"";
    }
    const std::string path = dir.file("showings.json");
    // `more` and `moreIds` are pasted straight after the generated lists, so each must bring its
    // own leading comma, and that works only when count is at least 1. The base's dur_f comes from
    // `seconds` alone: 5.0 s gives 100 frames, however long the showings last.
    Orvane::Test::writeFileText(
        path, R"({"options":{"width":32,"height":32,"fps":20,"audio":true},"composite":[)"
              R"({"name":"c0","width":32,"height":32,"fps":20,"dur_f":)" +
                  frames + R"(,"tracks":[{"type":3,"pack":"jingle.wav","id":"jingle","start":0.0,"offset":0.0,"dur":)" +
                  std::to_string(length) + R"(}],"groups":[{"id":"g0","tracks":["jingle"]}]}],"base":{"dur_f":)" +
                  std::to_string(std::lround(seconds * 20)) + R"(,"tracks":[)" + tracks + more +
                  R"(],"groups":[{"id":"g","tracks":[)" + ids + moreIds + "]}]}}");
    return path;
}

// The engine's warning and error lines of a command's standard error, each
// without its time.
std::vector<std::string> engineLines(const std::string& err) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < err.size()) {
        size_t end = err.find('\n', from);
        // The last line may lack a newline; it then runs to the end of the text, and the step to
        // end + 1 below ends the loop.
        end = end == std::string::npos ? err.size() : end;
        const std::string line = err.substr(from, end - from);
        const size_t text = line.find("] : ");
        if ((line.find("[WARNING]") != std::string::npos || line.find("[ERROR]") != std::string::npos) &&
            text != std::string::npos) {
            // Skips the four characters of the separator, so what precedes the message, the time
            // included, is dropped and lines from different runs can be compared as equal strings.
            // Progress and other lines without a level tag never get here.
            lines.push_back(line.substr(text + 4));
        }
        from = end + 1;
    }
    return lines;
}

TEST(ExportCommand, ARepeatedCompositeIsHeardInEveryShowing) {
    // A jingle of 0.2 s shown 20 times 0.25 s apart: no two at once, so
    // each showing's window holds the tone.
    ScopedTempDir dir("orvane-export-cmd");
    // The showings start at 0, 0.25 and so on up to 4.75 s, and the last one ends at 4.95 s,
    // inside the 5 s base.
    const std::string document = writeShowings(dir, 20, 0.25, 0.2, 5.0);
    const std::string out = dir.file("out.mp4");
    const CommandRun run = runCommand(ORVANE_PLAYER_PATH, {"export", document, "-o", out}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(engineLines(run.err).empty()) << run.err;
    const std::vector<float> sound = Orvane::Test::decodeWithFfmpeg(out);
    ASSERT_GE(sound.size(), static_cast<size_t>(4.9 * 44100) * 2);
    // The root mean square of a sine is its peak over the square root of two. The tone's peak is
    // 16384 of 32768, or 0.5, so about 0.354 is expected.
    const double tone = 0.5 / M_SQRT2;
    for (int k = 0; k < 20; ++k) {
        // The window leaves out 30 ms at both ends of the showing, which keeps edges blurred by
        // the audio codec out of the measure. Showing 1 sounds from 0.25 to 0.45 s and is measured
        // from 0.28 to 0.42 s.
        const size_t from = static_cast<size_t>((0.25 * k + 0.03) * 44100);
        const size_t to = static_cast<size_t>((0.25 * k + 0.17) * 44100);
        double squares = 0.0;
        for (size_t i = from; i < to; ++i) {
            // Reads the left channel alone, since both were written with the same samples.
            squares += static_cast<double>(sound[i * 2]) * sound[i * 2];
        }
        // A showing that stayed silent would measure near 0, far outside the 10% allowed around
        // 0.354.
        EXPECT_NEAR(std::sqrt(squares / static_cast<double>(to - from)), tone, 0.1 * tone) << "showing " << k;
    }
}

TEST(ExportCommand, SaysEveryLineRenderAndInfoSayOfTheDocument) {
    // 17 showings of a sounding composite at once (one is cut) and a text
    // whose font size is refused.
    ScopedTempDir dir("orvane-export-cmd");
    // A step of 0 starts all 17 showings together, one above the limit of 16. The extra track and
    // its id begin with commas, as writeShowings needs.
    const std::string document = writeShowings(
        dir, 17, 0.0, 1.0, 1.0,
        R"(,{"type":2,"base":{"id":"title","t_sta":0,"t_off":0,"t_dur":1},"text_o":{"t_attr":{"cont":"A","f_size":-5}}})",
        R"(,"title")");
    const CommandRun info = runCommand(ORVANE_PLAYER_PATH, {"info", document}, dir);
    ASSERT_EQ(info.code, 0) << info.err;
    const CommandRun render = runCommand(ORVANE_PLAYER_PATH, {"render", document, "-o", dir.file("r.mp4")}, dir);
    ASSERT_EQ(render.code, 0) << render.err;
    const CommandRun exported = runCommand(ORVANE_PLAYER_PATH, {"export", document, "-o", dir.file("e.mp4")}, dir);
    ASSERT_EQ(exported.code, 0) << exported.err;
    const std::vector<std::string> said = engineLines(exported.err);
    const std::string expected[] = {"is shown more than 16 times at once", "font size -5 refused"};
    for (const std::string& part : expected) {
        // Exactly one: a missing warning and one that is repeated, for instance per frame or per
        // pass, both fail.
        EXPECT_EQ(std::count_if(said.begin(), said.end(),
                                [&part](const std::string& line) { return line.find(part) != std::string::npos; }),
                  1)
            << part << "\n" << exported.err;
    }
    // The check runs one way. Whatever info or render reports must appear in export's output word
    // for word, while export may report more.
    for (const CommandRun* other : {&info, &render}) {
        for (const std::string& line : engineLines(other->err)) {
            EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << line << "\n" << exported.err;
        }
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
    // Code 2 goes with the wrong kind of input or a missing output option, code 1 with a document
    // that does not parse or an output folder that does not exist.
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
        // The first progress text must not appear, so the refusal comes before the export begins.
        EXPECT_EQ(run.err.find("export 0%"), std::string::npos) << run.err;
    }
    EXPECT_EQ(access(dir.file("a.mp4").c_str(), F_OK), -1);
}

TEST(ExportCommand, WithoutATemporaryFolderTheExportIsRefusedNamingIt) {
    ScopedTempDir dir("orvane-export-cmd");
    const std::string document = writeDocument(dir, 1.0);
    Orvane::Test::writeFileText(dir.file("plain"), "a file, not a folder");
    // The player inherits this variable when it starts. A plain file in place of the folder makes
    // the failure certain, whatever rights the test runs with.
    Orvane::Test::ScopedEnv tmp("TMPDIR", dir.file("plain").c_str());
    const CommandRun run = runCommand(ORVANE_PLAYER_PATH, {"export", document, "-o", dir.file("a.mp4")}, dir);
    EXPECT_EQ(run.code, 1);
    // Compares the whole of standard error, so any additional line fails the test as well.
    EXPECT_EQ(run.err, "orvane-player: cannot make a temporary folder in " + dir.file("plain") +
                           " (TMPDIR): Not a directory\n");
    EXPECT_EQ(access(dir.file("a.mp4").c_str(), F_OK), -1);
}

TEST(ExportCommand, InterruptCancelsAndLeavesNoFile) {
    ScopedTempDir dir("orvane-export-cmd");
    // The captured output and the temporary folder are kept apart from the document's folder, so
    // the checks at the end see just what the export left in each.
    ScopedTempDir io("orvane-export-io");
    ScopedTempDir tmp("orvane-export-tmp");
    // 20 s is 400 frames, which makes the run long enough to still be busy when 1% is seen.
    const std::string document = writeDocument(dir, 20.0);
    const std::string out = dir.file("out.mp4");
    pid_t pid;
    {
        // TMPDIR is changed just around the start: the child keeps the environment it was started
        // with, while this process gets its old value back.
        Orvane::Test::ScopedEnv folder("TMPDIR", tmp.path().c_str());
        pid = Orvane::Test::Player::startPlayer("export", {document, "-o", out}, io);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waiting for 1% makes the signal land in the middle of the work. The percent sign matters,
    // since "export 1%" does not match 10% or 100%. After 60 s the loop gives up and the signal is
    // sent anyway, so a stuck player fails the checks instead of hanging here.
    while (Orvane::Test::readFileBytes(io.file("err")).find("export 1%") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGINT);
    const CommandRun run = Orvane::Test::Player::finishPlayer(pid, io);
    Orvane::Test::Player::expectCancelled(run, SIGINT);
    EXPECT_EQ(access(out.c_str(), F_OK), -1);
    // This folder still holds the document and its media, so it is searched for part files by
    // name, whereas the temporary folder must hold no file at all.
    for (const std::string& left : filesUnder(dir.path())) {
        EXPECT_EQ(left.find(".part"), std::string::npos) << left;
    }
    EXPECT_TRUE(filesUnder(tmp.path()).empty());
}

} // namespace

// What orvane-player says: every command's --help, nothing on standard
// error under --loglevel quiet, one true line for inputs and names that
// cannot work, and plain numbers in "info".

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

// Runs the built player as a child process and judges it from outside, by exit status, captured
// standard output and error, and the files it leaves. A test first writes its inputs into `dir`
// through the helpers here, then starts the player and compares what came back with exact text or
// fragments. Larger tests keep a table of command lines with expected results and walk it in one
// loop, so a new case is usually one more row. Much of the expected text is derived from the
// fixtures, such as frame counts, sizes and columns, so changing a fixture means changing the text
// with it.
class PlayerMessagesTest : public ::testing::Test {
protected:
    // `args` starts with the command name, not the program. No work folder is given, so callers
    // pass paths built with `dir.file`; the test that needs relative names or a changed
    // environment calls `runCommand` itself.
    CommandRun player(const std::vector<std::string>& args) {
        return runCommand(ORVANE_PLAYER_PATH, args, io);
    }

    // 32 x 16, `frames` frames at `fps`, one red solid.
    std::string plainTemplate(const std::string& name, const std::string& fps, int frames) {
        // `fps` is pasted into the JSON as text, unquoted, so "29.97" reaches the player digit for
        // digit instead of passing through a double. `frames` is used twice, for the composition's
        // duration and the layer's range, which keeps the solid visible to the last frame.
        return templateFolder(dir, name,
                              R"({"type":1,"version":"2.1.0","fps":)" + fps + R"(,"main":"main",
            "comps":[{"name":"main","size":[32,16],"duration":)" +
                                  std::to_string(frames) + R"(,"bg":"#FF336699","layers":[
                {"type":1,"uuid":"red","source":"red","range":[0,)" +
                                  std::to_string(frames) + R"(],"transform":{"a":[0,0],"p":[0,0]}}]}],
            "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[8,8]}]})");
    }

    // 64 x 48 at 30 fps, a key frame every 10 frames.
    std::string clip(const std::string& name, int frames) {
        // Just the frame count is set; size, rate and key frame spacing are the defaults of
        // `TestVideoParams`. The passthrough cases depend on them, so a change of those defaults
        // can undo what these cases test.
        Orvane::Test::TestVideoParams params;
        params.frames = frames;
        const std::string path = dir.file(name);
        // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
        // A failed write is recorded, but the path is still returned and the test runs on.
        EXPECT_TRUE(Orvane::Test::writeTestVideo(path, params));
        return path;
    }

    // gtest builds a new fixture for each test, so names such as "in.mp4" can be used again in
    // another test without meeting the earlier file.
    ScopedTempDir dir{"orvane-player-messages"};
    // Handed to `runCommand` on every run and kept apart from `dir`, where tests look for outputs.
    ScopedTempDir io{"orvane-player-messages-io"};
};

// True for a folder as well as a file. Any failure of `stat` counts as absent, and a link is
// followed, so a dangling one is absent too.
bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

TEST_F(PlayerMessagesTest, EveryCommandAnswersHelpWithItsOwnUsage) {
    // Used twice: as the commands to ask, and as the names that must not turn up in another
    // command's usage. A command missing from this list is tested in neither way.
    const std::vector<std::string> commands = {"info",    "render",        "gif2mp4", "compose",
                                               "reverse", "extract-audio", "preview", "export"};
    for (const std::string& command : commands) {
        // "-h" too, and after other arguments.
        const std::vector<std::string> args = command == "compose"
                                                  ? std::vector<std::string>{command, "in.mp4", "-h"}
                                                  : std::vector<std::string>{command, "--help"};
        {
            const CommandRun run = player(args);
            EXPECT_EQ(run.code, 0) << command << ": " << run.err;
            EXPECT_TRUE(run.err.empty()) << command << ": " << run.err;
            // `rfind` with position 0 can match only at the start, so this means "begins with".
            // The usage has to be the first thing printed, with no banner before it.
            EXPECT_EQ(run.out.rfind("usage: orvane-player ", 0), 0u) << command << ": " << run.out;
            // The trailing space ends the name, so a longer command that merely begins with the
            // same letters would not count.
            EXPECT_NE(run.out.find("orvane-player " + command + " "), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("--loglevel"), std::string::npos) << command << ": " << run.out;
            // Its own usage, not every command's ("info" and "render" share theirs).
            for (const std::string& other : commands) {
                // Written to hold in both directions: asking for "info" may show "render" and the
                // other way round, while either one showing "compose" still fails.
                const bool shared =
                    (command == "info" || command == "render") && (other == "info" || other == "render");
                if (other != command && !shared) {
                    EXPECT_EQ(run.out.find("orvane-player " + other + " "), std::string::npos)
                        << command << " shows " << other << ": " << run.out;
                }
            }
        }
    }
    // Without a command: all of them.
    const CommandRun all = player({"--help"});
    EXPECT_EQ(all.code, 0);
    for (const std::string& command : commands) {
        EXPECT_NE(all.out.find("orvane-player " + command + " "), std::string::npos) << command;
    }
}

TEST_F(PlayerMessagesTest, QuietJobsLeaveStandardErrorEmpty) {
    // Four frames at 25 fps. The count returns below as "frame3.png", the last picture when
    // numbering starts at 0, and as the "1/4" to "4/4" of the progress text.
    const std::string folder = plainTemplate("plain", "25", 4);
    // 25 frames at 30 fps last about 0.83 s, enough for the range "0.5,0.3", which ends at 0.8 s.
    // It starts at 0.5 x 30 = frame 15, between the key frames 10 and 20, which is what rules out
    // a plain stream copy.
    const std::string video = clip("in.mp4", 25);
    Orvane::Test::TestGifParams gif;
    gif.width = 8;
    gif.height = 8;
    gif.globalColors = {{255, 0, 0}, {0, 0, 255}};
    // Two frames of 10 hundredths of a second each, so the GIF is a real animation of 0.2 s.
    for (int i = 0; i < 2; ++i) {
        Orvane::Test::TestGifFrame frame;
        frame.fill = i;
        frame.delayCs = 10;
        gif.frames.push_back(frame);
    }
    ASSERT_TRUE(Orvane::Test::writeTestGif(dir.file("in.gif"), gif));
    // `args` leaves out the log level, which the loop adds. `output` is one file that proves the
    // job was done; for the numbered pictures it is the last of them.
    const struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        // Progress lines and the engine's lines both stay away.
        {{"render", folder, "--preset", "ultrafast", "-o", dir.file("plain.mp4")}, dir.file("plain.mp4")},
        {{"render", folder, "-o", dir.file("frame%d.png")}, dir.file("frame3.png")},
        {{"gif2mp4", dir.file("in.gif"), "-o", dir.file("gif.mp4")}, dir.file("gif.mp4")},
        // Not from a key frame: re-encoded, and the warning is dropped too.
        {{"compose", video, "--quality", "passthrough", "--range", "0.5,0.3", "-o", dir.file("cut.mp4")},
         dir.file("cut.mp4")},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Inserted right after the command name, giving "render --loglevel quiet FOLDER ...".
        // There it cannot come between an option and its value. The row is const, hence the copy.
        args.insert(args.begin() + 1, {"--loglevel", "quiet"});
        const CommandRun run = player(args);
        EXPECT_EQ(run.code, 0) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.args[0];
        EXPECT_EQ(run.out, "") << c.args[0];
        // Silence alone would also come from a player that did nothing, so the file has to be
        // there as well.
        EXPECT_TRUE(exists(c.output)) << c.output;
    }

    // At the default level the passthrough's refusal is told once, as a
    // warning, and the job goes on.
    const CommandRun told = player(
        {"compose", video, "--quality", "passthrough", "--range", "0.5,0.3", "-o", dir.file("cut2.mp4")});
    EXPECT_EQ(told.code, 0) << told.err;
    // Ends before the reason, so the wording of the reason can change without breaking this test.
    const std::string warning = "orvane-player: warning: passthrough not possible: ";
    const size_t at = told.err.find(warning);
    EXPECT_NE(at, std::string::npos) << told.err;
    // Searches on from just past the first hit. If there was none, `at + 1` wraps from npos to 0
    // and the whole text is searched again in vain, so only the check above reports the failure.
    EXPECT_EQ(told.err.find(warning, at + 1), std::string::npos) << told.err;
    EXPECT_EQ(told.err.find("[QZJWSdk]"), std::string::npos) << told.err;

    // A normal render says only its progress: no engine or library lines.
    const CommandRun normal =
        player({"render", folder, "--preset", "ultrafast", "-o", dir.file("again.mp4")});
    EXPECT_EQ(normal.code, 0) << normal.err;
    // The whole stream is compared, so a single extra byte fails. Each step starts with a carriage
    // return to overwrite the one before, and the only newline comes after the last frame.
    EXPECT_EQ(normal.err, "\rorvane-player: frame 1/4\rorvane-player: frame 2/4\rorvane-player: frame 3/4"
                          "\rorvane-player: frame 4/4\n");
}

TEST_F(PlayerMessagesTest, InputsAndNamesThatCannotWorkGetOneTrueLine) {
    const std::string folder = plainTemplate("plain", "25", 4);
    const std::string video = clip("in.mp4", 5);
    // A JPEG picture under a video's name.
    const std::string photo = dir.file("photo.mp4");
    // 24 bits per pixel, because FreeImage writes JPEG from 24-bit colour or 8-bit grey and would
    // refuse a 32-bit picture.
    FIBITMAP* picture = FreeImage_Allocate(16, 16, 24);
    ASSERT_NE(picture, nullptr);
    // The format is passed explicitly, so the ".mp4" in the name has no say in what is written.
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, picture, photo.c_str(), 0));
    FreeImage_Unload(picture);
    Orvane::Test::writeFileText(
        dir.file("doc.json"),
        R"({"options": {"width": 32, "height": 16, "fps": 10}, "composite": [], "base": {}})");
    // Never created; the cases need a path that does not exist.
    const std::string missing = dir.file("none.json");
    Orvane::Test::writeFileText(dir.file("syntax.json"), "[\n  {\"main_file\": }\n]");
    // Read as a file, a FIFO would wait for a writer for ever.
    const std::string fifo = dir.file("fifo.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    // `line` is a fragment looked for in standard error, and `output` a path that must not exist
    // afterwards. In these rows status 2 goes with a command line refused for an option, an output
    // name or a folder given as a video, and status 1 with an input that is missing, unreadable or
    // of the wrong kind. The "info" rows write nothing, so their `output` is just a name that
    // stays absent.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string line;
        std::string output;
    } cases[] = {
        {{"render", folder, "--replace", missing, "--frame", "0", "-o", dir.file("a.png")},
         1,
         "cannot read the replace description " + missing + ": no such file",
         dir.file("a.png")},
        {{"render", folder, "--preset", "turbo", "-o", dir.file("b.mp4")},
         2,
         "--preset takes ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow, "
         "placebo",
         dir.file("b.mp4")},
        {{"render", folder, "--loglevel", "loud", "-o", dir.file("b.mp4")},
         2,
         "--loglevel takes",
         dir.file("b.mp4")},
        {{"reverse", photo, "-o", dir.file("c.mp4")},
         1,
         "cannot reverse " + photo + ": a still picture, not a video",
         dir.file("c.mp4")},
        {{"reverse", dir.path(), "-o", dir.file("d.mp4")},
         2,
         dir.path() + " is a folder, not a video file",
         dir.file("d.mp4")},
        {{"extract-audio", video, "-o", dir.file("e.mp3")},
         2,
         "extract-audio writes M4A: name the output .m4a or .mp4, not " + dir.file("e.mp3"),
         dir.file("e.mp3")},
        {{"export", dir.file("doc.json"), "-o", dir.file("f.png")},
         2,
         "export writes MP4: name the output .mp4 or .m4v, not " + dir.file("f.png"),
         dir.file("f.png")},
        {{"compose", video, "-o", dir.file("g.gif")}, 2, "compose writes MP4", dir.file("g.gif")},
        {{"compose", dir.path(), "-o", dir.file("g.mp4")},
         2,
         dir.path() + " is a folder, not a video or GIF file",
         dir.file("g.mp4")},
        {{"info", folder, "--replace", missing},
         1,
         "cannot read the replace description " + missing + ": no such file",
         dir.file("none")},
        {{"render", folder, "--replace", fifo, "--frame", "0", "-o", dir.file("i.png")},
         1,
         "cannot read the replace description " + fifo + ": not a readable regular file",
         dir.file("i.png")},
        {{"reverse", fifo, "-o", dir.file("j.mp4")},
         1,
         "cannot read " + fifo + ": not a readable regular file",
         dir.file("j.mp4")},
        {{"gif2mp4", fifo, "-o", dir.file("k.mp4")},
         1,
         "cannot read " + fifo + ": not a readable regular file",
         dir.file("k.mp4")},
        {{"compose", fifo, "-o", dir.file("l.mp4")},
         1,
         "cannot read " + fifo + ": not a readable regular file",
         dir.file("l.mp4")},
        {{"export", fifo, "-o", dir.file("m.mp4")},
         1,
         "cannot read " + fifo + ": not a readable regular file",
         dir.file("m.mp4")},
        {{"compose", video, "--loglevel", "loud", "-o", dir.file("h.mp4")},
         2,
         "--loglevel takes",
         dir.file("h.mp4")},
        {{"gif2mp4", photo, "-o", dir.file("n.mp4")}, 1, photo + " is a still JPEG picture, not a GIF file",
         dir.file("n.mp4")},
        {{"info", dir.file("gone")}, 1, "no such template folder or project document: " + dir.file("gone"),
         dir.file("gone")},
        {{"render", dir.file("gone"), "-o", dir.file("o.mp4")},
         1,
         "no such template folder or project document: " + dir.file("gone"),
         dir.file("o.mp4")},
        {{"render", folder, "--replace", dir.file("syntax.json"), "--frame", "0", "-o", dir.file("p.png")},
         1,
         "the replace description has a JSON syntax error at line 2, column 17 (Invalid value): " +
             dir.file("syntax.json"),
         dir.file("p.png")},
    };
    for (const auto& c : cases) {
        const CommandRun run = player(c.args);
        // The message prints the first two arguments, so each row needs at least two.
        EXPECT_EQ(run.code, c.code) << c.args[0] << " " << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.err.rfind("orvane-player: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        // Exactly one newline, together with the prefix at position 0, means the player's own
        // message is all there is: no second explanation from a library and no progress before it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        // A refused job must not leave an empty or partial file that could pass for a result.
        EXPECT_FALSE(exists(c.output)) << c.output;
    }
}

// The player's warning and the encoder's say the same: one of them is shown.
TEST_F(PlayerMessagesTest, AnOddSizeIsToldOnce) {
    // Both sides are odd, while H.264 with the usual 4:2:0 colour needs even ones. There are no
    // layers, so just the background is drawn and no asset can add messages of its own.
    const std::string odd = templateFolder(dir, "odd", R"({"type":1,"fps":25,"main":"main",
        "comps":[{"name":"main","size":[33,17],"duration":2,"bg":"#FF336699","layers":[]}],"assets":[]})");
    // The message has to survive "error" too, not just "warning". Both rounds write the same
    // "odd.mp4", so the second also has to replace an existing output.
    for (const std::string level : {"warning", "error"}) {
        const CommandRun run = player({"render", odd, "--loglevel", level, "-o", dir.file("odd.mp4")});
        EXPECT_EQ(run.code, 0) << run.err;
        size_t count = 0;
        // Counts the letters wherever they stand, file names included. A single message that also
        // quoted the folder "odd" or "odd.mp4" would count as two and fail.
        for (size_t at = run.err.find("odd"); at != std::string::npos; at = run.err.find("odd", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 1u) << level << ": " << run.err;
    }
}

TEST_F(PlayerMessagesTest, InfoWritesRatesAsPlainNumbers) {
    // The duration is frames divided by rate: 30 / 60 gives 0.5 and 1000 / 100 gives 10. The last
    // two rows leave it out because 6 / 29.97 has no short decimal form. The comma after each
    // number matters, since without it "30" would also match "300" or "30.0".
    const struct {
        const char* fps;
        int frames;
        std::string fields;
    } cases[] = {
        {"30", 30, "\"fps\": 30, \"duration\": 1,"},
        {"50", 100, "\"fps\": 50, \"duration\": 2,"},
        {"60", 30, "\"fps\": 60, \"duration\": 0.5,"},
        {"100", 1000, "\"fps\": 100, \"duration\": 10,"},
        {"29.97", 6, "\"fps\": 29.97,"},
        {"23.976", 24, "\"fps\": 23.976,"},
    };
    for (const auto& c : cases) {
        // The rate is part of the folder name, as in "t29.97", so each row has a template of its
        // own.
        const CommandRun run = player({"info", plainTemplate(std::string("t") + c.fps, c.fps, c.frames)});
        EXPECT_EQ(run.code, 0) << c.fps << ": " << run.err;
        EXPECT_NE(run.out.find(c.fields), std::string::npos) << run.out;
        // Looks through the whole output, so an exponent such as "1e+01" in any field fails, not
        // just in the two named by the row.
        EXPECT_EQ(run.out.find("e+"), std::string::npos) << run.out;
    }
}

} // namespace

// The lines that tell a user what was done instead of what was asked, or why
// nothing was: each case the command line (run in the work folder), its exit
// status and the lines standard error must hold, each once.
TEST_F(PlayerMessagesTest, LinesSayWhatWasDoneAndWhy) {
    const std::string video = clip("clip.mp4", 5);
    const std::string picture = dir.file("pic.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(picture, Orvane::Test::TestImageFormat::PNG32, 8, 8,
                                             [](int, int) { return Orvane::Test::Rgba8(255, 0, 0, 255); }));
    const std::string photo = dir.file("photo.jpg");
    ASSERT_TRUE(Orvane::Test::writeTestImage(photo, Orvane::Test::TestImageFormat::JPEG, 8, 8,
                                             [](int, int) { return Orvane::Test::Rgba8(0, 0, 255, 255); }));
    // A GIF whose header asks for a 30000 x 30000 canvas: past the decoder's
    // own memory limit as well as what H.264 holds.
    Orvane::Test::TestGifParams vast;
    // The picture itself is 1 x 1 and only the declared canvas is huge, so the file stays tiny.
    // 30000 fits the 16-bit size fields of a GIF header, and 30000 x 30000 gives the 900000000
    // pixels quoted in the expected line.
    vast.width = 1;
    vast.height = 1;
    vast.declaredWidth = 30000;
    vast.declaredHeight = 30000;
    vast.globalColors = {{255, 0, 0}, {0, 0, 0}};
    vast.frames = {Orvane::Test::TestGifFrame{}};
    ASSERT_TRUE(Orvane::Test::writeTestGif(dir.file("vast.gif"), vast));
    // One replaceable slot.
    const std::string slot = templateFolder(dir, "slot", R"({"type":1,"version":"2.1.0","fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,16],"duration":4,"bg":"#FF336699","layers":[
            {"type":1,"uuid":"p","source":"p","range":[0,4],"transform":{"a":[0,0],"p":[0,0]}}]}],
        "assets":[{"key":"p","type":1,"name":"p.png","size":[8,8],"ui":{}}]})");
    // Shared by two of the documents below. It names "clip.mp4", so writing to that file is
    // refused even though the command line gives just the document as input. Its 0.5 s match the
    // documents' 5 frames at 10 fps.
    const std::string track = R"({"type":0,"base":{"id":"t1","t_sta":0.0,"t_off":0.0,"t_dur":0.5,"mat":[16,8,1,1,0,1]},
        "media":{"pack":{"type":4,"path":"clip.mp4"}}})";
    Orvane::Test::writeFileText(dir.file("doc.json"),
                                R"({"options":{"width":32,"height":16,"fps":10},"composite":[],"base":{"dur_f":5,"tracks":[)" +
                                    track + R"(],"groups":[{"id":"g","tracks":["t1"]}]}})");
    // The width is beyond the 16384 named in the expected line, so the document is turned down as
    // a whole.
    Orvane::Test::writeFileText(dir.file("wide.json"),
                                R"({"options":{"width":99999,"height":16,"fps":10},"composite":[],"base":{"dur_f":5,)"
                                R"("tracks":[)" + track + R"(,{"type":3,"pack":"clip.mp4","id":"a1","start":0,"dur":0.5}]}})");
    // An audio track that points at a PNG: the document can be read, but its file has no sound to
    // give.
    Orvane::Test::writeFileText(dir.file("heard.json"),
                                R"({"options":{"width":32,"height":16,"fps":10},"composite":[],"base":{"dur_f":5,)"
                                R"("tracks":[{"type":3,"pack":"pic.png","id":"a1","start":0,"dur":0.5}]}})");
    // Two slips in one entry, a misspelt key and a number outside 0 to 4. Both must be reported,
    // and the command still ends with status 0.
    Orvane::Test::writeFileText(dir.file("slip.json"), R"([{"mainFile":"pic.png","attr":{"adapt_type":5}}])");
    ::mkdir(dir.file("folder").c_str(), 0755);
    // Hides the fixture's method of the same name for the rest of this test; runs here go straight
    // to `runCommand`.
    const std::string player = ORVANE_PLAYER_PATH;
    // "gone" is never created, so no folder can be made below it. The commands that need temporary
    // space must fail with the system's own reason.
    const std::string noTemp = "TMPDIR=" + dir.file("gone/tmp");
    const std::string noTempLine =
        "orvane-player: cannot make a temporary folder in " + dir.file("gone/tmp") + " (TMPDIR): No such file or directory\n";
    // Holds the newline, so the message has to end there.
    const std::string notGif = "not a GIF file\n";

    // `args` begins with the player's path, or with a NAME=VALUE setting for `env` before it. Rows
    // with status 0 are warnings on jobs that go on. Numbers in the lines follow from the row:
    // 9000 x 9000 is 81000000, and one replaceable slot takes the first of three media files and
    // leaves the other two unused.
    const struct {
        std::vector<std::string> args;  // after "env"
        int code;
        std::vector<std::string> lines;
    } cases[] = {
        {{player, "compose", "clip.mp4", "-o", "big.mp4", "--size", "9000x9000"},
         2,
         {"orvane-player: compose: --size 9000x9000, 81000000 pixels, is larger than the 35651584 pixels an "
          "H.264 video can hold (see --help)\n"}},
        {{player, "compose", "clip.mp4", "-o", "fast.mp4", "--fps", "60"},
         0,
         {"orvane-player: warning: --fps 60 is above the 30 fps of clip.mp4; the source's rate is kept\n"}},
        {{player, "info", "slot", "--media", "pic.png", "clip.mp4", "photo.jpg"},
         0,
         {"orvane-player: warning: the template has 1 replaceable asset; --media files clip.mp4, photo.jpg left "
          "unused\n"}},
        {{player, "info", "slot", "--adapt-video"},
         0,
         {"orvane-player: warning: --adapt-video spreads videos over a dynamic template's segments; slot/ is not a "
          "dynamic template, so it changes nothing\n"}},
        {{player, "info", "slot", "--replace", "slip.json"},
         0,
         {"Replace: entry 1: unknown key \"mainFile\" skipped",
          "Replace: entry 1 \"attr\": \"adapt_type\" 5 refused, not 0 to 4"}},
        {{player, "gif2mp4", "folder", "-o", "a.mp4"}, 1, {"orvane-player: folder is a folder (a template?), " + notGif}},
        {{player, "gif2mp4", "doc.json", "-o", "a.mp4"}, 1, {"orvane-player: doc.json is a JSON document (a project?), " + notGif}},
        {{player, "gif2mp4", "photo.jpg", "-o", "a.mp4"}, 1, {"orvane-player: photo.jpg is a still JPEG picture, " + notGif}},
        {{player, "gif2mp4", "clip.mp4", "-o", "a.mp4"}, 1, {"orvane-player: not a GIF file: clip.mp4\n"}},
        {{player, "gif2mp4", "vast.gif", "-o", "a.mp4"},
         1,
         {"orvane-player: cannot convert vast.gif: its 30000x30000 canvas, 900000000 pixels, is larger than the "
          "35651584 pixels an H.264 video can hold\n"}},
        {{player, "export", "doc.json", "-o", "clip.mp4"},
         2,
         {"orvane-player: the output would replace the input: clip.mp4 (see --help)\n"}},
        {{player, "render", "doc.json", "-o", "./clip.mp4"},
         2,
         {"orvane-player: the output would replace the input: ./clip.mp4 (see --help)\n"}},
        {{player, "render", "heard.json", "-o", "heard.mp4"},
         1,
         {"orvane-player: an audio track's file has no sound: pic.png\n"}},
        {{player, "info", "wide.json"},
         1,
         {"orvane-player: not a usable project document (\"width\" is 99999, not a whole number from 1 to 16384): "
          "wide.json\n"}},
        {{noTemp, player, "export", "doc.json", "-o", "doc.mp4"}, 1, {noTempLine}},
        {{noTemp, player, "reverse", "clip.mp4", "-o", "back.mp4"}, 1, {noTempLine}},
        {{noTemp, player, "extract-audio", "clip.mp4", "-o", "sound.m4a"}, 1, {noTempLine}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            // Puts a short name in place of the binary's full path, so the trace reads like a
            // command a user would type.
            shown += (arg == player ? std::string("orvane-player") : arg) + " ";
        }
        SCOPED_TRACE(shown);
        // Running in `dir` lets the rows use relative names, which the messages repeat as typed.
        // `env` sets TMPDIR for this one child without touching the test process, and the status
        // it returns is the player's.
        const CommandRun run = runCommand("env", c.args, io, dir.path());
        EXPECT_EQ(run.code, c.code) << run.err;
        for (const std::string& line : c.lines) {
            const size_t at = run.err.find(line);
            EXPECT_NE(at, std::string::npos) << run.err;
            EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << "said twice: " << run.err;
        }
        // Successful rows are left out, since they may also print progress or several warnings.
        if (c.code != 0) {
            // The failure's one line and nothing else.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
}

TEST_F(PlayerMessagesTest, RenderHelpNamesProjectDocuments) {
    const CommandRun run = player({"render", "--help"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The help test above looks no further than the command's name; these strings pin the
    // arguments, one form for a single picture and one for a video. The space after the command
    // and the brackets are part of the match.
    for (const std::string form : {"render DIR|PROJECT.json --frame N -o out.png",
                                   "render DIR|PROJECT.json [--frames A-B] -o out.mp4"}) {
        EXPECT_NE(run.out.find(form), std::string::npos) << run.out;
    }
}

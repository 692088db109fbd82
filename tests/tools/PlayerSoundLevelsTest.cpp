// The levels of an exported project's sound through "orvane-player": fades
// held to their track's length and overlapping without a step, gains held
// to their range, the mix clipped to full scale, Matroska sound on an audio
// track, tracks of one file sharing its sound (the export's peak memory
// per track), sound that starts later than its file's picture in every
// command, and a WAV without a sample refused. Levels are measured on the
// ffmpeg tool's decode of the exported file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::ScopedTempDir;
using Orvane::Test::Player::CommandRun;
using Orvane::Test::Player::runCommand;
using Orvane::Test::Player::templateFolder;

constexpr double kSoundRate = 44100.0;
// The tone's amplitude, half of full scale: its RMS is 0.5 / sqrt(2).
constexpr double kToneAmplitude = 0.5;

// A 1 kHz stereo tone of `seconds` at half of full scale.
void writeTone(const std::string& path, double seconds) {
    std::vector<int16_t> pcm(static_cast<size_t>(seconds * kSoundRate) * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        pcm[i * 2] = pcm[i * 2 + 1] =
            static_cast<int16_t>(std::lround(kToneAmplitude * 32767.0 * std::sin(2.0 * M_PI * i / 44.1)));
    }
    ASSERT_TRUE(Orvane::Test::writePcmWav(path, pcm, 2, 44100));
}

// An audio track of `pack` sounding from `start` for `seconds`, with more
// members (",\"vol\":2") appended.
std::string soundTrack(const std::string& id, const std::string& pack, double start, double seconds,
                       const std::string& more) {
    return R"({"type":3,"pack":")" + pack + R"(","id":")" + id + R"(","start":)" + std::to_string(start) +
           R"(,"offset":0.0,"dur":)" + std::to_string(seconds) + more + "}";
}

// A project of 32 x 32 at 20 fps lasting `seconds` whose only content is
// these tracks, all in one group, written as `name` in `dir`.
std::string writeProject(const ScopedTempDir& dir, double seconds, const std::vector<std::string>& ids,
                         const std::vector<std::string>& tracks, const std::string& name = "sound.json") {
    std::string list;
    std::string idList;
    for (size_t i = 0; i < tracks.size(); ++i) {
        list += (i > 0 ? "," : "") + tracks[i];
        idList += std::string(i > 0 ? "," : "") + "\"" + ids[i] + "\"";
    }
    const std::string path = dir.file(name);
    Orvane::Test::writeFileText(path, R"({"options":{"width":32,"height":32,"fps":20,"audio":true},)"
                                      R"("base":{"dur_f":)" +
                                          std::to_string(static_cast<int>(std::lround(seconds * 20))) +
                                          R"(,"tracks":[)" + list + R"(],"groups":[{"id":"g","tracks":[)" +
                                          idList + "]}]}}");
    return path;
}

// The exported sound of the project, decoded (interleaved stereo).
std::vector<float> exportSound(const ScopedTempDir& dir, const std::string& project, CommandRun& run) {
    const std::string out = dir.file("out.mp4");
    run = runCommand(ORVANE_PLAYER_PATH, {"export", project, "--loglevel", "warning", "-o", out}, dir);
    if (run.code != 0) {
        return {};
    }
    return Orvane::Test::decodeWithFfmpeg(out);
}

// A second of 32 x 32 video at 20 fps, for compose to put music to.
bool writeClip(const std::string& path) {
    Orvane::Test::TestVideoParams params;
    params.width = 32;
    params.height = 32;
    params.fps = 20;
    params.frames = 20;
    return Orvane::Test::writeTestVideo(path, params);
}

struct Level {
    double rms = 0.0;
    double peak = 0.0;
};

// The first channel's level over [from, to) seconds.
Level levelOf(const std::vector<float>& interleaved, double from, double to) {
    const size_t first = static_cast<size_t>(from * kSoundRate);
    const size_t last = std::min(static_cast<size_t>(to * kSoundRate), interleaved.size() / 2);
    Level level;
    double sum = 0.0;
    for (size_t i = first; i < last; ++i) {
        const double v = interleaved[i * 2];
        sum += v * v;
        level.peak = std::max(level.peak, std::fabs(v));
    }
    level.rms = last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
    return level;
}

// Exports the project as exportSound does, the player a child of its own
// so that its peak resident size is told apart (KiB).
std::vector<float> exportSoundMeasured(const ScopedTempDir& dir, const std::string& project, CommandRun& run,
                                       long& peakKiB) {
    const std::string out = dir.file("out.mp4");
    const pid_t pid = Orvane::Test::Player::startPlayer("export", {project, "--loglevel", "warning", "-o", out}, dir);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKiB = usage.ru_maxrss;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = Orvane::Test::readFileBytes(dir.file("err"));
    if (run.code != 0) {
        return {};
    }
    return Orvane::Test::decodeWithFfmpeg(out);
}

} // namespace

// A 1 s track with a fade in and a fade out of 0.8 s each: both fades act
// over the whole track, the gain being their product
// g(t) = t / 0.8 x (1 - t) / 0.8, and the level follows it without a step.
// The fade out was ignored until the fade in had ended, and the level then
// fell from full to a quarter within one block (21 % of full in 10 ms).
TEST(PlayerSoundLevels, OverlappingFadesMultiplyWithoutAStep) {
    ScopedTempDir dir("orvane-sound-overlap");
    writeTone(dir.file("tone.wav"), 1.0);
    CommandRun run;
    const std::vector<float> sound = exportSound(
        dir, writeProject(dir, 1.0, {"f"}, {soundTrack("f", "tone.wav", 0.0, 1.0, R"(,"fade_in":0.8,"fade_out":0.8)")}),
        run);
    ASSERT_EQ(run.code, 0) << run.err;
    const double toneRms = kToneAmplitude / std::sqrt(2.0);
    auto gain = [](double t) { return std::min(1.0, std::max(0.0, t / 0.8 * (1.0 - t) / 0.8)); };
    // Ten periods of the tone a window; the gain's steepest slope is
    // 1 / 0.64 per second at either end, 0.016 a window. The encoder (AAC
    // at about 64 kbit/s) moves a window's level by up to 0.02 of the
    // tone's here.
    constexpr double kWindow = 0.01;
    constexpr double kSteepest = kWindow / 0.64;
    constexpr double kCoding = 0.025;
    double last = -1.0;
    for (int i = 1; i < 97; ++i) {
        const double from = i * kWindow;
        SCOPED_TRACE(from);
        const double share = levelOf(sound, from, from + kWindow).rms / toneRms;
        EXPECT_NEAR(share, gain(from + kWindow / 2), 1.5 * kCoding);
        if (last >= 0.0) {
            EXPECT_LT(std::fabs(share - last), kSteepest + kCoding);
        }
        last = share;
    }
}

// N and 4N tracks of one tone file, each at a gain of 1 / N: the tracks
// share the file's decoded sound, so that the export's peak grows by a
// small amount a track (each had its own decoder and a read-ahead of
// 32768 samples, about 0.75 MB: 2.5 GB for 3,000 tracks). The sound is
// still every track's: N tracks sum to the tone, 4N to four times the tone,
// clipped to full scale.
TEST(PlayerSoundLevels, TracksOfOneFileShareItsSound) {
    ScopedTempDir dir("orvane-sound-shared");
    writeTone(dir.file("tone.wav"), 1.0);
    constexpr int kFew = 48;
    // The share of a track in the peak, at most (docs/formats.md, Limits).
    constexpr long kMostKiBPerTrack = 128;
    const std::string gain = ",\"vol\":" + std::to_string(1.0 / kFew);
    long peak[2] = {0, 0};
    std::vector<float> sound[2];
    for (int round = 0; round < 2; ++round) {
        const int count = round == 0 ? kFew : 4 * kFew;
        std::vector<std::string> ids;
        std::vector<std::string> tracks;
        for (int i = 0; i < count; ++i) {
            ids.push_back("t" + std::to_string(i));
            tracks.push_back(soundTrack(ids.back(), "tone.wav", 0.0, 0.5, gain));
        }
        CommandRun run;
        sound[round] = exportSoundMeasured(dir, writeProject(dir, 0.5, ids, tracks), run, peak[round]);
        ASSERT_EQ(run.code, 0) << run.err;
    }
    EXPECT_LT((peak[1] - peak[0]) / (3 * kFew), kMostKiBPerTrack)
        << "peak " << peak[0] << " KiB for " << kFew << " tracks, " << peak[1] << " KiB for " << 4 * kFew;
    EXPECT_NEAR(levelOf(sound[0], 0.1, 0.4).rms, kToneAmplitude / std::sqrt(2.0), 0.02);
    // The tone four times over, clipped to full scale, is what one track at
    // a gain of 4 gives (the encoder's low-pass takes a tenth off the
    // clipped wave's RMS, 0.88).
    CommandRun run;
    const std::vector<float> one =
        exportSound(dir, writeProject(dir, 0.5, {"one"}, {soundTrack("one", "tone.wav", 0.0, 0.5, R"(,"vol":4)")}), run);
    ASSERT_EQ(run.code, 0) << run.err;
    const Level reference = levelOf(one, 0.1, 0.4);
    EXPECT_GT(reference.rms, 0.75);
    EXPECT_NEAR(levelOf(sound[1], 0.1, 0.4).rms, reference.rms, 0.02);
}

// Half-second tracks one after another, each with a fade. A fade longer
// than its track is held to the track's length: however long (past what a
// sample count holds, 1e30 s), it fades over the track as a fade of its
// length does, never louder for being longer. A negative fade is none.
TEST(PlayerSoundLevels, FadesAreHeldToTheirTracksLength) {
    ScopedTempDir dir("orvane-sound-fades");
    writeTone(dir.file("tone.wav"), 1.0);
    struct Case {
        const char* fade;
        // The RMS over the track's middle [0.1, 0.4) s as a share of the
        // tone's: a fade in over the whole 0.5 s gives
        // sqrt((0.4^3 - 0.1^3) / (3 x 0.5^2 x 0.3)) = 0.529.
        double share;
    };
    const Case cases[] = {
        {R"("fade_in":0.5)", 0.529},  {R"("fade_in":100)", 0.529}, {R"("fade_in":50000)", 0.529},
        {R"("fade_in":1e30)", 0.529}, {R"("fade_in":-1e30)", 1.0}, {R"("fade_out":1e30)", 0.529},
    };
    std::vector<std::string> ids;
    std::vector<std::string> tracks;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ids.push_back("t" + std::to_string(i));
        tracks.push_back(soundTrack(ids.back(), "tone.wav", 0.5 * static_cast<double>(i), 0.5,
                                    std::string(",") + cases[i].fade));
    }
    CommandRun run;
    const std::vector<float> sound =
        exportSound(dir, writeProject(dir, 0.5 * std::size(cases), ids, tracks), run);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("fade_in\" 1e+30 held to 0.5"), std::string::npos) << run.err;
    const double toneRms = kToneAmplitude / std::sqrt(2.0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].fade);
        const double start = 0.5 * static_cast<double>(i);
        EXPECT_NEAR(levelOf(sound, start + 0.1, start + 0.4).rms, cases[i].share * toneRms, 0.06 * toneRms);
    }
}

// "vol" is held to 0..16, and the mix, a sum of tracks, is clipped to full
// scale before it is encoded: a track at a gain of 1e6, one at 1e10 (which
// failed the export with a line naming the picture), then twenty tracks
// together, each at full gain.
TEST(PlayerSoundLevels, GainsAreHeldAndTheMixIsClippedToFullScale) {
    ScopedTempDir dir("orvane-sound-gain");
    writeTone(dir.file("tone.wav"), 0.5);
    std::vector<std::string> ids = {"huge", "vast", "quiet"};
    std::vector<std::string> tracks = {soundTrack("huge", "tone.wav", 0.0, 0.5, R"(,"vol":1e6)"),
                                       soundTrack("vast", "tone.wav", 0.5, 0.5, R"(,"vol":1e10)"),
                                       soundTrack("quiet", "tone.wav", 1.5, 0.5, R"(,"vol":-3)")};
    for (int i = 0; i < 20; ++i) {
        ids.push_back("many" + std::to_string(i));
        tracks.push_back(soundTrack(ids.back(), "tone.wav", 1.0, 0.5, ""));
    }
    CommandRun run;
    const std::vector<float> sound = exportSound(dir, writeProject(dir, 2.0, ids, tracks), run);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("\"vol\" 1e+06 held to 16"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"vol\" -3 held to 0"), std::string::npos) << run.err;
    // A signal within full scale has an RMS of at most 1 (a square wave);
    // the unclipped mix lay at 7 (twenty tracks) and 5.7 (the tone at 16
    // times) to 3.5e9. The encoder rounds the clipped wave's corners, which
    // rings past full scale at its edges without adding to the RMS.
    for (double start : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(start);
        const Level level = levelOf(sound, start + 0.1, start + 0.4);
        EXPECT_LT(level.rms, 1.02);
        EXPECT_LT(level.peak, 2.0);
        // Loud: the tone clipped near a square wave of full scale.
        EXPECT_GT(level.rms, 0.8);
    }
    EXPECT_LT(levelOf(sound, 1.6, 1.9).peak, 0.01);
}

// WebM sound (as a stream writes it: no length declared) on a project's
// audio track is heard, not refused as a file without sound.
TEST(PlayerSoundLevels, WebmSoundOnAnAudioTrackIsHeard) {
    ScopedTempDir dir("orvane-sound-webm");
    writeTone(dir.file("tone.wav"), 1.0);
    ASSERT_TRUE(Orvane::Test::runFfmpeg({"-i", dir.file("tone.wav"), "-c:a", "libopus", "-b:a", "128k",
                                         "-live", "1", dir.file("tone.webm")}));
    CommandRun run;
    const std::vector<float> sound =
        exportSound(dir, writeProject(dir, 1.0, {"m"}, {soundTrack("m", "tone.webm", 0.0, 1.0, "")}), run);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NEAR(levelOf(sound, 0.2, 0.8).rms, kToneAmplitude / std::sqrt(2.0), 0.05);
}

// A 5.1 file whose sound is in the centre channel (where films carry
// dialogue) is heard on a project's audio track and as compose's music at
// the level of the ffmpeg tool's own stereo mix of it; only the first two
// channels were read, and the file exported silent.
TEST(PlayerSoundLevels, SurroundSoundIsHeardAsTheResamplerMixesItToStereo) {
    ScopedTempDir dir("orvane-sound-surround");
    std::vector<int16_t> pcm(static_cast<size_t>(kSoundRate) * 6, 0);
    for (size_t i = 0; i < pcm.size() / 6; ++i) {
        pcm[i * 6 + 2] = static_cast<int16_t>(std::lround(kToneAmplitude * 32767.0 * std::sin(2.0 * M_PI * i / 44.1)));
    }
    ASSERT_TRUE(Orvane::Test::writePcmWav(dir.file("centre.wav"), pcm, 6, 44100));
    ASSERT_TRUE(Orvane::Test::runFfmpeg(
        {"-i", dir.file("centre.wav"), "-c:a", "aac", "-b:a", "384k", dir.file("centre.m4a")}));
    std::string mixed;
    ASSERT_EQ(Orvane::Test::runProgram("ffmpeg",
                                       {"-v", "error", "-nostdin", "-i", dir.file("centre.m4a"), "-ac", "2", "-f",
                                        "f32le", "-"},
                                       &mixed),
              0);
    std::vector<float> reference(mixed.size() / sizeof(float));
    std::memcpy(reference.data(), mixed.data(), reference.size() * sizeof(float));
    const double expected = levelOf(reference, 0.2, 0.8).rms;
    // The centre at -3 dB on each side.
    EXPECT_NEAR(expected, kToneAmplitude * M_SQRT1_2 / std::sqrt(2.0), 0.01);

    CommandRun run;
    const std::vector<float> project = exportSound(
        dir, writeProject(dir, 1.0, {"m"}, {soundTrack("m", "centre.m4a", 0.0, 1.0, "")}), run);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NEAR(20.0 * std::log10(levelOf(project, 0.2, 0.8).rms / expected), 0.0, 0.5);

    ASSERT_TRUE(writeClip(dir.file("in.mp4")));
    const CommandRun composed =
        runCommand(ORVANE_PLAYER_PATH,
                   {"compose", dir.file("in.mp4"), "-o", dir.file("composed.mp4"), "--music", dir.file("centre.m4a")},
                   dir);
    ASSERT_EQ(composed.code, 0) << composed.err;
    const std::vector<float> music = Orvane::Test::decodeWithFfmpeg(dir.file("composed.mp4"));
    EXPECT_NEAR(20.0 * std::log10(levelOf(music, 0.2, 0.8).rms / expected), 0.0, 0.5);
}

// Two tracks start 2.5 s into the same sweep (past what a track reads
// ahead from the file's start): one of a WAV (read exactly) on the left,
// one of an AAC or MP3 encoding of it on the right. Every 10 ms window of
// the export has the two sides alike: the coded track starts at its exact
// sample too. Its seek landed 7.8 ms (AAC) and 8.8 ms (MP3) late, the two
// sides differing by up to 6 dB more than the window's level.
TEST(PlayerSoundLevels, ATrackStartingFarIntoAFileStartsAtItsExactSample) {
    ScopedTempDir dir("orvane-sound-offset");
    const size_t samples = static_cast<size_t>(4 * kSoundRate);
    std::vector<int16_t> left(samples * 2, 0);
    std::vector<int16_t> right(samples * 2, 0);
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / kSoundRate;
        const int16_t v =
            static_cast<int16_t>(std::lround(0.4 * 32767.0 * std::sin(2.0 * M_PI * (300.0 * t + 100.0 * t * t))));
        left[i * 2] = v;
        right[i * 2 + 1] = v;
    }
    ASSERT_TRUE(Orvane::Test::writePcmWav(dir.file("left.wav"), left, 2, 44100));
    ASSERT_TRUE(Orvane::Test::writePcmWav(dir.file("right.wav"), right, 2, 44100));
    for (const char* coded : {"right.m4a", "right.mp3"}) {
        SCOPED_TRACE(coded);
        ASSERT_TRUE(Orvane::Test::runFfmpeg({"-i", dir.file("right.wav"), "-b:a", "256k", dir.file(coded)}));
        auto track = [](const std::string& id, const std::string& pack) {
            return R"({"type":3,"pack":")" + pack + R"(","id":")" + id +
                   R"(","start":-2.5,"offset":2.5,"dur":1.0})";
        };
        CommandRun run;
        const std::vector<float> sound =
            exportSound(dir, writeProject(dir, 1.0, {"l", "r"}, {track("l", "left.wav"), track("r", coded)}), run);
        ASSERT_EQ(run.code, 0) << run.err;
        ASSERT_GE(sound.size(), static_cast<size_t>(0.95 * kSoundRate) * 2);
        double worst = -INFINITY;
        for (size_t w = 5; w < 95; ++w) {
            double difference = 0.0;
            double level = 0.0;
            for (size_t i = w * 441; i < (w + 1) * 441; ++i) {
                const double l = sound[i * 2];
                const double r = sound[i * 2 + 1];
                difference += (l - r) * (l - r);
                level += l * l;
            }
            worst = std::max(worst, 10.0 * std::log10(difference / level));
        }
        EXPECT_LT(worst, -20.0);
    }
}

// A file whose sound starts 2 s after its picture (as recorders and a muxer
// given an offset write it), AAC in MP4 and 16-bit PCM in MOV: every command
// hears silence before 2 s of the file and the tone from there, as ffmpeg
// places it. The sound played from the file's start instead (the tone at
// 0-2 s, gone from 2 s on), a track starting 1 s into the file was silent,
// and compose wrote silence for the MP4.
TEST(PlayerSoundLevels, SoundThatStartsLaterThanItsPictureIsHeardFromWhereItStarts) {
    ScopedTempDir dir("orvane-sound-late");
    const double toneRms = kToneAmplitude / std::sqrt(2.0);
    const std::string tone = "aevalsrc=" + std::to_string(kToneAmplitude) + "*sin(2*PI*1000*t):s=44100:d=1";
    // The MOV goes through the commands whose own code differs by codec
    // (compose) or that read from within the silence (a seek before the
    // sound, past the pictures that come first in the file).
    const struct {
        const char* file;
        const char* codec;
        bool everyCommand;
    } files[] = {{"late.mp4", "aac", true}, {"late.mov", "pcm_s16le", false}};
    const std::string slot = templateFolder(dir, "slot", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,32],"duration":30,"bg":"#FF000000","layers":[
            {"type":1,"uuid":"v","source":"v","range":[0,30],"transform":{"a":[0,0],"p":[0,0]}}]}],
        "assets":[{"key":"v","type":1,"name":"v.mp4","size":[32,32],"ui":{},"ui_key":"A"}]})");
    for (const auto& file : files) {
        // 3 s of picture, the tone from 2 s to 3 s.
        const std::string picture = "color=c=red:s=32x32:r=10:d=3";
        std::vector<std::string> arguments = {"-f", "lavfi", "-i",    picture, "-itsoffset",
                                              "2",  "-f",    "lavfi", "-i"};
        const std::vector<std::string> output = {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset"};
        arguments.push_back(tone);
        arguments.insert(arguments.end(), output.begin(), output.end());
        arguments.insert(arguments.end(), {"ultrafast", "-c:a", file.codec, dir.file(file.file)});
        ASSERT_TRUE(Orvane::Test::runFfmpeg(arguments));
        const std::string name = file.file;
        const std::string media =
            R"({"type":0,"base":{"id":"v","t_sta":0.0,"t_off":0.0,"t_dur":3.0,)"
            R"("mat":[16,16,1,1,0,1]},"media":{"pack":{"type":4,"w":32,"h":32,"path":")" +
            name + R"("}}})";
        const struct {
            const char* what;
            std::vector<std::string> args;
            // Where the tone starts in the output, and the output's length.
            double from;
            double length;
            bool everyFile;
        } runs[] = {
            {"a media track with its sound",
             {"export", writeProject(dir, 3.0, {"v"}, {media}, "media.json"), "-o", dir.file("out.mp4")},
             2.0,
             3.0,
             false},
            {"an audio track",
             {"export", writeProject(dir, 3.0, {"a"}, {soundTrack("a", name, 0.0, 3.0, "")}, "audio.json"),
              "-o", dir.file("out.mp4")},
             2.0,
             3.0,
             false},
            {"an audio track from 1 s into the file",
             {"export",
              writeProject(dir, 2.0, {"a"},
                           {R"({"type":3,"pack":")" + name + R"(","id":"a","start":-1,"offset":1,"dur":2})"},
                           "into.json"),
              "-o", dir.file("out.mp4")},
             1.0,
             2.0,
             true},
            {"a template's --media",
             {"render", slot, "--media", dir.file(name), "-o", dir.file("out.mp4")},
             2.0,
             3.0,
             false},
            {"compose", {"compose", dir.file(name), "-o", dir.file("out.mp4")}, 2.0, 3.0, true},
        };
        for (const auto& run : runs) {
            if (!file.everyCommand && !run.everyFile) {
                continue;
            }
            SCOPED_TRACE(name + ", " + run.what);
            std::vector<std::string> args = run.args;
            args.insert(args.end(), {"--loglevel", "warning"});
            const CommandRun done = runCommand(ORVANE_PLAYER_PATH, args, dir);
            ASSERT_EQ(done.code, 0) << done.err;
            // Nor is the sound taken for one cut short.
            EXPECT_EQ(done.err.find("warning"), std::string::npos) << done.err;
            const std::vector<float> sound = Orvane::Test::decodeWithFfmpeg(dir.file("out.mp4"));
            ASSERT_GE(sound.size(), static_cast<size_t>((run.length - 0.05) * kSoundRate) * 2);
            // Quarter-second windows: the AAC coding spreads a few ms of the
            // tone's onset into the window before it (some 8 % of the tone).
            for (double at = 0.0; at + 0.25 <= run.length - 0.05; at += 0.25) {
                SCOPED_TRACE(at);
                const double share = levelOf(sound, at, at + 0.25).rms / toneRms;
                if (at + 0.25 <= run.from) {
                    EXPECT_LT(share, 0.25);
                } else {
                    EXPECT_NEAR(share, 1.0, 0.15);
                }
            }
        }
    }
}

// A WAV file that is a header without a sample has no sound: compose's
// --music, a template's music.wav and a project's audio track each refuse
// it with exit 1 and one line naming it, writing nothing. Compose left the
// music out and a template rendered without it, both with exit 0.
TEST(PlayerSoundLevels, AWavWithoutASampleIsRefusedNamedByEveryCommand) {
    ScopedTempDir dir("orvane-sound-empty");
    const std::string empty = dir.file("empty.wav");
    ASSERT_TRUE(Orvane::Test::writePcmWav(empty, {}, 2, 44100));
    ASSERT_TRUE(writeClip(dir.file("in.mp4")));
    const std::string folder = templateFolder(dir, "music", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[32,32],"duration":10,"bg":"#FF000000","layers":[]}]})");
    ASSERT_TRUE(Orvane::Test::writePcmWav(folder + "/music.wav", {}, 2, 44100));
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"compose", dir.file("in.mp4"), "--music", empty}, empty},
        {{"render", folder}, folder + "/music.wav"},
        {{"export", writeProject(dir, 1.0, {"a"}, {soundTrack("a", "empty.wav", 0.0, 1.0, "")})},
         "empty.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", dir.file("out.mp4")});
        const CommandRun run = runCommand(ORVANE_PLAYER_PATH, args, dir);
        EXPECT_EQ(run.code, 1) << run.err;
        Orvane::Test::Player::expectOneLineNaming(run, {c.named});
        EXPECT_NE(::access(dir.file("out.mp4").c_str(), F_OK), 0);
    }
}

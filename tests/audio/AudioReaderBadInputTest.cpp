// Broken, hostile and missing inputs: a reader that is not valid or reads
// false with zeros, a clear line in the engine's log, never a crash or a hang.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioTestSupport.h"
#include "foundation/Log.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestVideo.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

// A log line from its level tag on: without its date and time, nor the
// blank the logger may leave before the line's end.
std::string afterTimestamp(const std::string& line) {
    const size_t tag = line.find(" [");
    std::string text = tag == std::string::npos ? line : line.substr(tag + 1);
    const size_t blank = text.find(" \n");
    if (blank != std::string::npos) {
        text.erase(blank, 1);
    }
    return text;
}

class AudioReaderBadInputTest : public testing::Test {
protected:
    // The logger's own first line is written before any capture.
    void SetUp() override { Orvane::Core::initLogger(); }

    ScopedTempDir dir{"orvane-audio-bad"};
};

// Whatever a reader of a bad file says, reading it gives no garbage: a
// failed read leaves zeros, and nothing crashes.
void expectHarmlessReads(AudioFFmpegReader& reader, const std::string& what) {
    for (const int64_t start : {int64_t(0), int64_t(5000), int64_t(100)}) {
        StereoSpan span;
        const bool ok = readGeneral(reader, start, 3000, span);
        if (!ok || !reader.valid()) {
            for (size_t i = 0; i < span.left.size(); ++i) {
                ASSERT_EQ(span.left[i], 0.0f) << what << " at " << start + static_cast<int64_t>(i);
                ASSERT_EQ(span.right[i], 0.0f) << what;
            }
        }
    }
}

TEST_F(AudioReaderBadInputTest, PathsThatAreNotRegularFilesAreRefused) {
    const std::string fifo = dir.file("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = dir.file("missing.wav");
    struct Case {
        std::string path;
        std::string line;
    };
    const std::vector<Case> cases = {
        {missing,
         "[WARNING] [OrvaneCore] : Could not open audio input file '" + missing + "' (error '-2')\n"},
        {dir.path(),
         "[WARNING] [OrvaneCore] : Could not open audio input file '" + dir.path() + "' (error '-22')\n"},
        {fifo, "[WARNING] [OrvaneCore] : Could not open audio input file '" + fifo + "' (error '-22')\n"},
        {"http://x/a.mp3",
         "[WARNING] [OrvaneCore] : Could not open audio input file 'http://x/a.mp3' (error '-2')\n"},
        {"concat:a|b",
         "[WARNING] [OrvaneCore] : Could not open audio input file 'concat:a|b' (error '-2')\n"},
        {"pipe:0", "[WARNING] [OrvaneCore] : Could not open audio input file 'pipe:0' (error '-2')\n"},
        {"", "[WARNING] [OrvaneCore] : Could not open audio input file '' (error '-22')\n"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        AudioFFmpegReader reader(c.path.c_str());
        EXPECT_FALSE(reader.valid()) << c.path;
        EXPECT_EQ(afterTimestamp(capture.stop()), c.line);
        expectHarmlessReads(reader, c.path);
    }
}

TEST_F(AudioReaderBadInputTest, AFileWithoutAudioSaysWhichStepFailed) {
    const std::string text = dir.file("notes.wav");
    ASSERT_TRUE(writeFileText(text, "this is not a sound at all, only words\n"));
    const std::string video = dir.file("silent.mp4");
    ASSERT_TRUE(writeTestVideo(video, 64, 48, 10.0, 5, "mpeg4", false));
    {
        LogCapture capture;
        AudioFFmpegReader reader(text.c_str());
        EXPECT_FALSE(reader.valid());
        EXPECT_EQ(
            afterTimestamp(capture.stop())
                .rfind("[WARNING] [OrvaneCore] : Could not open audio input file '" + text + "' (error '-",
                       0),
            0u);
    }
    {
        LogCapture capture;
        AudioFFmpegReader reader(video.c_str());
        EXPECT_FALSE(reader.valid());
        // AVERROR_STREAM_NOT_FOUND
        EXPECT_EQ(afterTimestamp(capture.stop()),
                  "[INFO] [OrvaneCore] : Could not find audio stream (error '-1381258232')\n");
    }
}

TEST_F(AudioReaderBadInputTest, BrokenFilesOfEveryFormatNeverCrash) {
    const std::string wav = dir.file("good.wav");
    ASSERT_TRUE(writeIndexWav(wav, 30000, 2));
    std::vector<std::string> sources = {wav};
    for (const char* extension : {"mp3", "aac", "flac", "m4a"}) {
        const std::string encoded = dir.file(std::string("good.") + extension);
        ASSERT_TRUE(runFfmpeg({"-i", wav, encoded})) << extension;
        sources.push_back(encoded);
    }
    for (const std::string& source : sources) {
        const std::string bytes = readFileBytes(source);
        ASSERT_GT(bytes.size(), 1000u);
        const std::string extension = source.substr(source.rfind('.'));
        // Empty, cut short, and with a stretch of the middle overwritten.
        std::string corrupted = bytes;
        for (size_t i = corrupted.size() / 3; i < corrupted.size() / 3 + 600; ++i) {
            corrupted[i] = static_cast<char>(i * 7919 % 251);
        }
        const std::vector<std::pair<std::string, std::string>> variants = {
            {"empty", ""},
            {"header", bytes.substr(0, 40)},
            {"half", bytes.substr(0, bytes.size() / 2)},
            {"corrupted", corrupted},
        };
        for (const auto& variant : variants) {
            const std::string path = dir.file(variant.first + extension);
            ASSERT_TRUE(writeFileBytes(path, variant.second.data(), variant.second.size()));
            LogCapture capture;
            AudioFFmpegReader reader(path.c_str());
            if (variant.first == "empty") {
                EXPECT_FALSE(reader.valid()) << path;
            }
            expectHarmlessReads(reader, path);
            if (reader.valid()) {
                // A valid length is a real one, never a wild guess.
                EXPECT_LE(reader.lengthInSamples, 30000 + 44100) << path;
            }
        }
    }
}

// A track giving one size for all its samples may declare any count of
// them; FFmpeg would build an index entry for each while opening the file
// (tens of seconds for this file of kilobytes). Refused before that.
TEST_F(AudioReaderBadInputTest, AFileDeclaringMoreSamplesThanItHoldsIsRefused) {
    const std::string wav = dir.file("short.wav");
    ASSERT_TRUE(writeIndexWav(wav, 8000, 1));
    const std::string good = dir.file("short.m4a");
    ASSERT_TRUE(runFfmpeg({"-i", wav, good}));
    int patched = 0;
    const std::string bytes = declareManySamples(readFileBytes(good), &patched);
    ASSERT_EQ(patched, 1);
    const std::string declared = dir.file("declared.m4a");
    ASSERT_TRUE(writeFileBytes(declared, bytes.data(), bytes.size()));

    EXPECT_TRUE(AudioFFmpegReader(good.c_str()).valid());
    LogCapture capture;
    AudioFFmpegReader reader(declared.c_str());
    EXPECT_FALSE(reader.valid());
    EXPECT_EQ(afterTimestamp(capture.stop()), "[WARNING] [OrvaneCore] : Audio input file '" + declared +
                                                  "' declares more samples than it holds\n");
    expectHarmlessReads(reader, declared);
}

} // namespace

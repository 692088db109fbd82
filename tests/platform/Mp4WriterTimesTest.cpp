// Mp4Writer with a time base of its own: pictures at free times, the last
// one lasting to a given end, and the file-level settings (brand, fast
// start, key-frame interval), read back by the ffprobe tool.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "platform/Mp4Writer.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"

using Orvane::Platform::Mp4AudioSettings;
using Orvane::Platform::Mp4VideoSettings;
using Orvane::Platform::Mp4Writer;
using Orvane::Test::ScopedTempDir;

namespace {

std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) {
            text.append(buffer, n);
        }
        pclose(pipe);
    }
    return text;
}

// Each frame of the first video stream as "key,pts_time" (key 1 or 0).
std::vector<std::string> frames(const std::string& path) {
    rapidjson::Document doc;
    doc.Parse(commandOutput("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time,key_frame -of json '" +
                            path + "'")
                  .c_str());
    std::vector<std::string> out;
    if (!doc.IsObject() || !doc.HasMember("frames")) {
        return out;
    }
    for (const auto& frame : doc["frames"].GetArray()) {
        out.push_back(std::to_string(frame["key_frame"].GetInt()) + "," + frame["pts_time"].GetString());
    }
    return out;
}

Mp4VideoSettings settings() {
    Mp4VideoSettings video;
    video.width = 32;
    video.height = 32;
    video.fpsNum = 10;
    video.timescale = 1000;
    video.preset = "ultrafast";
    return video;
}

} // namespace

TEST(Mp4WriterTimes, FreeTimesAndTheLastPictureLastingToTheEnd) {
    ScopedTempDir dir("orvane-mp4times");
    const std::string path = dir.file("times.mp4");
    Mp4VideoSettings video = settings();
    video.keyFrameInterval = 3;
    video.fastStart = true;
    video.majorBrand = "M4V ";
    Mp4Writer writer;
    ASSERT_TRUE(writer.open(path, video, Mp4AudioSettings()));
    std::vector<uint8_t> picture(32 * 32 * 4, 128);
    const int64_t times[] = {0, 40, 250, 260, 900, 1000, 1010};
    for (int64_t t : times) {
        ASSERT_TRUE(writer.appendVideoFrameAt(picture.data(), 32 * 4, true, t)) << t;
    }
    EXPECT_FALSE(writer.appendVideoFrameAt(picture.data(), 32 * 4, true, 1010)) << "times must grow";
    ASSERT_TRUE(writer.finishAt(1500));

    EXPECT_EQ(frames(path), (std::vector<std::string>{"1,0.000000", "0,0.040000", "0,0.250000", "1,0.260000",
                                                      "0,0.900000", "0,1.000000", "1,1.010000"}));
    EXPECT_EQ(commandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 '" +
                            path + "'"),
              "1.500000\n");
    EXPECT_EQ(commandOutput("ffprobe -v error -show_entries format_tags=major_brand -of csv=p=0 '" + path + "'"),
              "M4V \n");
    // Fast start: the index comes before the media data.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string bytes(4096, '\0');
    bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file));
    std::fclose(file);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

TEST(Mp4WriterTimes, RefusalsAndFrameIndicesOverATimeBase) {
    ScopedTempDir dir("orvane-mp4times");
    std::vector<uint8_t> picture(32 * 32 * 4, 200);
    Orvane::Test::LogCapture log;
    Mp4VideoSettings brand = settings();
    brand.majorBrand = "M4V";
    EXPECT_FALSE(Mp4Writer().open(dir.file("b.mp4"), brand, Mp4AudioSettings()));
    Mp4VideoSettings negative = settings();
    negative.timescale = -1;
    EXPECT_FALSE(Mp4Writer().open(dir.file("n.mp4"), negative, Mp4AudioSettings()));

    // Without a time base of its own, free times are refused.
    Mp4VideoSettings indexed = settings();
    indexed.timescale = 0;
    Mp4Writer plain;
    ASSERT_TRUE(plain.open(dir.file("plain.mp4"), indexed, Mp4AudioSettings()));
    EXPECT_FALSE(plain.appendVideoFrameAt(picture.data(), 32 * 4, true, 0));
    EXPECT_TRUE(plain.appendVideoFrame(picture.data(), 32 * 4, true, 0));
    EXPECT_TRUE(plain.finish());

    // Frame indices still work over a time base: frame 3 at 10 fps is 300 ms,
    // and without an end the last picture lasts one frame.
    const std::string path = dir.file("indices.mp4");
    Mp4Writer writer;
    ASSERT_TRUE(writer.open(path, settings(), Mp4AudioSettings()));
    EXPECT_TRUE(writer.appendVideoFrame(picture.data(), 32 * 4, true, 0));
    EXPECT_TRUE(writer.appendVideoFrame(picture.data(), 32 * 4, true, 3));
    EXPECT_TRUE(writer.finish());
    log.stop();
    EXPECT_EQ(frames(path), (std::vector<std::string>{"1,0.000000", "0,0.300000"}));
    EXPECT_EQ(commandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 '" +
                            path + "'"),
              "0.400000\n");
}

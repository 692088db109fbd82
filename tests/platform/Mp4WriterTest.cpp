// Files written by Mp4Writer, read back by the ffprobe tool (stream layout
// and tags) and by FFmpeg's decoders (pictures: colour and orientation;
// audio), and refusals of bad input, bad call order and failed writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <rapidjson/document.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "platform/Mp4Writer.h"
#include "support/media/ScopedTempDir.h"

using Orvane::Platform::Mp4AudioSettings;
using Orvane::Platform::Mp4VideoSettings;
using Orvane::Platform::Mp4Writer;
using Orvane::Test::ScopedTempDir;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    int r, g, b;
};

bool exists(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        std::fclose(file);
    }
    return file != nullptr;
}

// ffprobe's view of a file: {"streams": [...], "format": {...}}, frames
// counted by decoding. Paths come from the test's temporary folder.
rapidjson::Document probe(const std::string& path) {
    std::string json;
    const std::string command = "ffprobe -v error -count_frames -show_streams -show_format -of json '" + path + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            json.append(buffer, count);
        }
        pclose(pipe);
    }
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    return doc;
}

const rapidjson::Value* streamOfType(const rapidjson::Document& doc, const char* type) {
    if (!doc.IsObject() || !doc.HasMember("streams")) {
        return nullptr;
    }
    for (const auto& stream : doc["streams"].GetArray()) {
        if (std::string(stream["codec_type"].GetString()) == type) {
            return &stream;
        }
    }
    return nullptr;
}

std::string text(const rapidjson::Value& object, const char* key) {
    if (!object.HasMember(key)) {
        return "(missing)";
    }
    const rapidjson::Value& value = object[key];
    return value.IsString() ? value.GetString() : value.IsInt() ? std::to_string(value.GetInt()) : "(other)";
}

double number(const rapidjson::Value& object, const char* key) {
    return object.HasMember(key) && object[key].IsString() ? std::atof(object[key].GetString()) : -1.0;
}

// What a file decodes to with FFmpeg's own decoders: every picture of its
// first video stream as tight yuv420p planes (no colour conversion: the
// checks below do their own), or the samples of its first audio stream
// interleaved.
struct Decoded {
    double duration = 0.0; // of the stream, in seconds
    int width = 0;
    int height = 0;
    std::vector<std::string> pictures;
    int channels = 0;
    std::vector<float> samples;
};

Decoded decode(const std::string& path, AVMediaType type) {
    Decoded out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return out;
    }
    const int stream = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;
    if (avformat_find_stream_info(format, nullptr) >= 0 && stream >= 0) {
        const AVStream* chosen = format->streams[stream];
        out.duration = chosen->duration * av_q2d(chosen->time_base);
        const AVCodecParameters* parameters = chosen->codecpar;
        decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        if (avcodec_parameters_to_context(decoder, parameters) < 0 || avcodec_open2(decoder, nullptr, nullptr) < 0) {
            avcodec_free_context(&decoder);
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool draining = false;
    while (decoder != nullptr) {
        const int received = avcodec_receive_frame(decoder, frame);
        if (received == 0) {
            if (type == AVMEDIA_TYPE_VIDEO && frame->format == AV_PIX_FMT_YUV420P) {
                out.width = frame->width;
                out.height = frame->height;
                std::string picture;
                for (int plane = 0; plane < 3; ++plane) {
                    const int w = plane == 0 ? frame->width : frame->width / 2;
                    const int h = plane == 0 ? frame->height : frame->height / 2;
                    for (int y = 0; y < h; ++y) {
                        picture.append(reinterpret_cast<const char*>(frame->data[plane] + y * frame->linesize[plane]), w);
                    }
                }
                out.pictures.push_back(picture);
            } else if (type == AVMEDIA_TYPE_AUDIO && frame->format == AV_SAMPLE_FMT_FLTP) {
                out.channels = frame->ch_layout.nb_channels;
                for (int i = 0; i < frame->nb_samples; ++i) {
                    for (int c = 0; c < out.channels; ++c) {
                        out.samples.push_back(reinterpret_cast<const float*>(frame->data[c])[i]);
                    }
                }
            }
            continue;
        }
        if (received != AVERROR(EAGAIN) || draining) {
            break;
        }
        if (av_read_frame(format, packet) < 0) {
            avcodec_send_packet(decoder, nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == stream) {
            avcodec_send_packet(decoder, packet);
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return out;
}

// Pixel (x, y) of decoded picture `index`, turned back into RGB
// with the BT.709 limited-range matrix.
Rgb rgbAt(const Decoded& decoded, int index, int x, int y) {
    const int width = decoded.width;
    const int height = decoded.height;
    const auto* frame = reinterpret_cast<const uint8_t*>(decoded.pictures[index].data());
    const double Y = frame[y * width + x] - 16.0;
    const uint8_t* u = frame + width * height;
    const uint8_t* v = u + (width / 2) * (height / 2);
    const double U = u[(y / 2) * (width / 2) + x / 2] - 128.0;
    const double V = v[(y / 2) * (width / 2) + x / 2] - 128.0;
    auto clamp = [](double value) { return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, value)))); };
    return {clamp(1.164384 * Y + 1.792741 * V), clamp(1.164384 * Y - 0.213249 * U - 0.532909 * V),
            clamp(1.164384 * Y + 2.112402 * U)};
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string show(const Rgb& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

std::vector<uint8_t> solidFrame(int width, int height, Rgb color) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<uint8_t>(color.r);
        pixels[i + 1] = static_cast<uint8_t>(color.g);
        pixels[i + 2] = static_cast<uint8_t>(color.b);
        pixels[i + 3] = 255;
    }
    return pixels;
}

Mp4VideoSettings videoSettings(int width, int height, int fpsNum = 25, int fpsDen = 1) {
    Mp4VideoSettings video;
    video.width = width;
    video.height = height;
    video.fpsNum = fpsNum;
    video.fpsDen = fpsDen;
    return video;
}

// The x264 settings line stored in the stream ("... rc=crf ... crf=18.0 ...").
std::string x264Settings(const std::string& path) {
    const std::string bytes = Orvane::Test::readFileBytes(path);
    const size_t start = bytes.find("x264 - core");
    if (start == std::string::npos) {
        return std::string();
    }
    return bytes.substr(start, bytes.find('\0', start) - start);
}

class Mp4WriterTest : public ::testing::Test {
protected:
    // A file of `frames` black 64 x 48 pictures and this stereo sound, an
    // equal share of it appended after each picture; its decoded sound
    // (checked to be stereo, within an AAC frame or two of the length).
    void writeSoundAndDecode(const std::string& path, const std::vector<float>& left,
                             const std::vector<float>& right, int frames, Decoded& decoded) {
        Mp4Writer writer;
        Mp4AudioSettings audio;
        audio.enabled = true;
        ASSERT_TRUE(writer.open(path, videoSettings(64, 48), audio));
        const std::vector<uint8_t> pixels = solidFrame(64, 48, {0, 0, 0});
        const int perFrame = static_cast<int>(left.size()) / frames;
        for (int frame = 0; frame < frames; ++frame) {
            ASSERT_TRUE(writer.appendVideoFrame(pixels.data(), 64 * 4, false, frame));
            const float* planar[2] = {left.data() + frame * perFrame, right.data() + frame * perFrame};
            ASSERT_TRUE(writer.appendAudio(planar, perFrame));
        }
        ASSERT_TRUE(writer.finish());
        decoded = decode(path, AVMEDIA_TYPE_AUDIO);
        ASSERT_EQ(decoded.channels, 2);
        ASSERT_NEAR(static_cast<double>(decoded.samples.size() / 2), static_cast<double>(left.size()), 2048.0);
    }

    ScopedTempDir mDir{"orvane-mp4"};
};

// Stream layout and tags, one file per case: rates, odd sizes, audio, the
// bit-rate mode the edit export uses. Read back by the ffprobe tool.
struct StreamCase {
    const char* name;
    int width, height, fpsNum, fpsDen;
    bool withAudio;
    int64_t videoBitRate; // 0: crf 18
    int expectWidth, expectHeight;
    const char* expectRate;
    double expectDuration;
    bool bt601Matrix = false;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class Mp4WriterStreams : public ::testing::TestWithParam<StreamCase> {
protected:
    ScopedTempDir mDir{"orvane-mp4"};
};

const StreamCase kStreamCases[] = {
    {"plain25", 64, 48, 25, 1, false, 0, 64, 48, "25/1", 0.4},
    {"ntscAudio", 64, 48, 30000, 1001, true, 0, 64, 48, "30000/1001", 10 * 1001.0 / 30000.0},
    {"odd", 65, 49, 25, 1, false, 0, 64, 48, "25/1", 0.4},
    {"exportBitRate", 64, 48, 25, 1, true, 64 * 48 * 25 / 4, 64, 48, "25/1", 0.4, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Mp4WriterStreams, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST_P(Mp4WriterStreams, MatchTheSettings) {
    const StreamCase& c = GetParam();
    constexpr int kFrames = 10;
    const std::string path = mDir.file(std::string(c.name) + ".mp4");
    Mp4VideoSettings video = videoSettings(c.width, c.height, c.fpsNum, c.fpsDen);
    video.bitRate = c.videoBitRate;
    video.bt601Matrix = c.bt601Matrix;
    Mp4AudioSettings audio;
    audio.enabled = c.withAudio;
    Mp4Writer writer;
    ASSERT_TRUE(writer.open(path, video, audio));
    EXPECT_EQ(writer.encodedWidth(), c.expectWidth);
    EXPECT_EQ(writer.encodedHeight(), c.expectHeight);
    const std::vector<uint8_t> pixels = solidFrame(c.width, c.height, {90, 140, 200});
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(writer.appendVideoFrame(pixels.data(), c.width * 4, true, i));
    }
    const double seconds = kFrames * static_cast<double>(c.fpsDen) / c.fpsNum;
    if (c.withAudio) {
        // Blocks of 1000 samples: never a whole AAC frame, with a short
        // remainder at the end.
        const int total = static_cast<int>(std::lround(seconds * 44100));
        std::vector<float> left(1000), right(1000);
        for (int done = 0; done < total; done += 1000) {
            const float* planar[2] = {left.data(), right.data()};
            ASSERT_TRUE(writer.appendAudio(planar, std::min(1000, total - done)));
        }
    }
    ASSERT_TRUE(writer.finish());

    const rapidjson::Document doc = probe(path);
    ASSERT_TRUE(doc.IsObject()) << "ffprobe could not read " << path;
    EXPECT_NE(text(doc["format"], "format_name").find("mp4"), std::string::npos);
    const rapidjson::Value* v = streamOfType(doc, "video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(text(*v, "codec_name"), "h264");
    EXPECT_EQ(text(*v, "pix_fmt"), "yuv420p");
    EXPECT_EQ(text(*v, "width"), std::to_string(c.expectWidth));
    EXPECT_EQ(text(*v, "height"), std::to_string(c.expectHeight));
    EXPECT_EQ(text(*v, "nb_frames"), std::to_string(kFrames));
    EXPECT_EQ(text(*v, "nb_read_frames"), std::to_string(kFrames));
    EXPECT_EQ(text(*v, "r_frame_rate"), c.expectRate);
    EXPECT_EQ(text(*v, "avg_frame_rate"), c.expectRate);
    EXPECT_NEAR(number(*v, "duration"), c.expectDuration, 1e-3);
    EXPECT_EQ(text(*v, "color_range"), "tv");
    EXPECT_EQ(text(*v, "color_space"), c.bt601Matrix ? "smpte170m" : "bt709");
    EXPECT_EQ(text(*v, "color_transfer"), "bt709");
    EXPECT_EQ(text(*v, "color_primaries"), "bt709");
    // The samples follow the matrix the tag names.
    const Decoded pictures = decode(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_FALSE(pictures.pictures.empty());
    const double kr = c.bt601Matrix ? 0.299 : 0.2126;
    const double kb = c.bt601Matrix ? 0.114 : 0.0722;
    const double luma = (kr * 90 + (1.0 - kr - kb) * 140 + kb * 200) / 255.0;
    const std::string& first = pictures.pictures.front();
    const size_t lumaBytes = static_cast<size_t>(c.expectWidth) * c.expectHeight;
    EXPECT_NEAR(static_cast<uint8_t>(first[0]), 16.0 + 219.0 * luma, 2.0);
    EXPECT_NEAR(static_cast<uint8_t>(first[lumaBytes]), 128.0 + 224.0 * (200 / 255.0 - luma) / (2.0 * (1.0 - kb)),
                2.0);

    const std::string x264 = x264Settings(path);
    EXPECT_NE(x264.find("subme=7"), std::string::npos) << x264; // preset medium
    if (c.videoBitRate > 0) {
        EXPECT_NE(x264.find("rc=abr"), std::string::npos) << x264;
        EXPECT_NE(x264.find("bitrate=19 "), std::string::npos) << x264; // kbit/s
    } else {
        EXPECT_NE(x264.find("rc=crf"), std::string::npos) << x264;
        EXPECT_NE(x264.find("crf=18.0"), std::string::npos) << x264;
    }

    const rapidjson::Value* a = streamOfType(doc, "audio");
    if (!c.withAudio) {
        EXPECT_EQ(a, nullptr);
        return;
    }
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(text(*a, "codec_name"), "aac");
    EXPECT_EQ(text(*a, "sample_rate"), "44100");
    EXPECT_EQ(text(*a, "channels"), "2");
    // The file's edit list counts in milliseconds.
    EXPECT_NEAR(number(*a, "duration"), seconds, 2e-3);
}

// Solid colours survive the RGB -> BT.709 YUV -> RGB round trip within 6
// levels (x264 at crf 18 on flat pictures, 8-bit rounding twice). Every
// third frame goes through the two halves of appending, converted into one
// reused picture.
TEST_F(Mp4WriterTest, SolidColoursRoundTrip) {
    const Rgb colors[] = {{200, 60, 30}, {20, 180, 220}, {128, 128, 128}, {250, 250, 250}, {5, 5, 5}, {40, 200, 60}};
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    const std::string path = mDir.file("colours.mp4");
    Mp4Writer writer;
    ASSERT_TRUE(writer.open(path, videoSettings(kWidth, kHeight), Mp4AudioSettings()));
    AVFrame* picture = writer.newPicture();
    ASSERT_NE(picture, nullptr);
    int index = 0;
    for (const Rgb& color : colors) {
        const std::vector<uint8_t> pixels = solidFrame(kWidth, kHeight, color);
        if (index % 3 == 2) {
            ASSERT_TRUE(writer.convertPicture(pixels.data(), kWidth * 4, index % 2 == 0, picture));
            ASSERT_TRUE(writer.appendConvertedPicture(picture, index));
        } else {
            ASSERT_TRUE(writer.appendVideoFrame(pixels.data(), kWidth * 4, index % 2 == 0, index));
        }
        ++index;
    }
    av_frame_free(&picture);
    ASSERT_TRUE(writer.finish());

    const Decoded decoded = decode(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(decoded.pictures.size(), sizeof(colors) / sizeof(colors[0]));
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    for (int i = 0; i < index; ++i) {
        for (const auto& point : {std::make_pair(kWidth / 2, kHeight / 2), std::make_pair(1, 1)}) {
            const Rgb got = rgbAt(decoded, i, point.first, point.second);
            EXPECT_TRUE(near(got, colors[i], 6)) << "frame " << i << " expected " << show(colors[i]) << " got "
                                                 << show(got);
        }
    }
}

// Top-row-first and bottom-row-first input give the same upright picture; an
// odd size drops the picture's last column and row (painted green here), not
// the first ones; rows may be padded.
TEST_F(Mp4WriterTest, OrientationAndOddEdges) {
    struct Case {
        int width, height;
        bool topRowFirst;
        int padBytes;
    };
    const Case cases[] = {{64, 48, true, 0}, {64, 48, false, 16}, {65, 49, true, 0}, {65, 49, false, 12}};
    const Rgb red{220, 30, 30}, blue{30, 30, 220}, green{30, 220, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.topRowFirst ? " top" : " bottom") +
                     " first");
        // The picture as a person sees it: top half red, bottom half blue,
        // green last column and row when they are to be dropped.
        const int stride = c.width * 4 + c.padBytes;
        std::vector<uint8_t> pixels(static_cast<size_t>(stride) * c.height, 0);
        for (int y = 0; y < c.height; ++y) {
            const int row = c.topRowFirst ? y : c.height - 1 - y;
            for (int x = 0; x < c.width; ++x) {
                Rgb color = y < c.height / 2 ? red : blue;
                if ((c.width % 2 == 1 && x == c.width - 1) || (c.height % 2 == 1 && y == c.height - 1)) {
                    color = green;
                }
                uint8_t* p = &pixels[static_cast<size_t>(row) * stride + x * 4];
                p[0] = static_cast<uint8_t>(color.r);
                p[1] = static_cast<uint8_t>(color.g);
                p[2] = static_cast<uint8_t>(color.b);
                p[3] = 255;
            }
        }
        const std::string path = mDir.file("orientation.mp4");
        Mp4Writer writer;
        ASSERT_TRUE(writer.open(path, videoSettings(c.width, c.height), Mp4AudioSettings()));
        ASSERT_TRUE(writer.appendVideoFrame(pixels.data(), stride, c.topRowFirst, 0));
        ASSERT_TRUE(writer.finish());

        const int w = c.width & ~1;
        const int h = c.height & ~1;
        const Decoded decoded = decode(path, AVMEDIA_TYPE_VIDEO);
        ASSERT_EQ(decoded.pictures.size(), 1u);
        ASSERT_EQ(decoded.width, w);
        ASSERT_EQ(decoded.height, h);
        const struct {
            int x, y;
            Rgb expect;
            int tolerance;
        } checks[] = {
            {w / 2, 4, red, 6},        {w / 2, h - 5, blue, 6},   // inside the halves
            {w / 2, 0, red, 20},       {w / 2, h - 1, blue, 20},  // first and last rows kept
            {w - 1, 4, red, 20},       {w - 1, h - 5, blue, 20},  // last column kept
        };
        for (const auto& check : checks) {
            const Rgb got = rgbAt(decoded, 0, check.x, check.y);
            EXPECT_TRUE(near(got, check.expect, check.tolerance))
                << "at (" << check.x << "," << check.y << ") expected " << show(check.expect) << " got " << show(got);
        }
    }
}

// The smallest pictures at the rates an export asks for them (width x height
// x fps / 4: 6 bit/s for 1 x 1 at 25 fps), which the encoder refused below
// 1 kbit/s; a side of 1 was refused too. They are written now, a side of 1
// repeated to 2 and an odd one losing its last column or row, the colour
// kept.
TEST_F(Mp4WriterTest, TinyPicturesAtTinyRates) {
    const struct {
        int width, height;
        int encodedWidth, encodedHeight;
    } cases[] = {{1, 1, 2, 2}, {1, 6, 2, 6}, {7, 1, 6, 2}, {3, 3, 2, 2}, {12, 12, 12, 12}};
    const Rgb color{200, 60, 30};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path = mDir.file("tiny.mp4");
        Mp4VideoSettings video = videoSettings(c.width, c.height);
        video.bitRate = std::max(1, c.width * c.height * 25 / 4);
        Mp4Writer writer;
        ASSERT_TRUE(writer.open(path, video, Mp4AudioSettings()));
        const std::vector<uint8_t> pixels = solidFrame(c.width, c.height, color);
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(writer.appendVideoFrame(pixels.data(), c.width * 4, frame % 2 == 0, frame));
        }
        ASSERT_TRUE(writer.finish());
        const Decoded decoded = decode(path, AVMEDIA_TYPE_VIDEO);
        ASSERT_EQ(decoded.pictures.size(), 3u);
        ASSERT_EQ(decoded.width, c.encodedWidth);
        ASSERT_EQ(decoded.height, c.encodedHeight);
        for (int i = 0; i < 3; ++i) {
            for (const auto& point : {std::make_pair(0, 0), std::make_pair(c.encodedWidth - 1, c.encodedHeight - 1)}) {
                const Rgb got = rgbAt(decoded, i, point.first, point.second);
                EXPECT_TRUE(near(got, color, 16)) << "frame " << i << " got " << show(got);
            }
        }
    }
}

// Planar channels stay apart: a 440 Hz tone on the left, silence on the
// right, with the tone's level kept.
TEST_F(Mp4WriterTest, AudioChannelsKeepTheirContent) {
    constexpr int kSamples = 44100; // one second
    std::vector<float> left(kSamples), right(kSamples, 0.0f);
    for (int i = 0; i < kSamples; ++i) {
        left[i] = 0.5f * static_cast<float>(std::sin(2.0 * kPi * 440.0 * i / 44100.0));
    }
    Decoded decoded;
    writeSoundAndDecode(mDir.file("audio.mp4"), left, right, 25, decoded);
    if (HasFatalFailure()) {
        return;
    }
    const size_t frames = decoded.samples.size() / 2;
    const float* samples = decoded.samples.data();
    double sumLeft = 0.0, sumRight = 0.0, sumError = 0.0;
    size_t counted = 0;
    for (size_t i = frames / 4; i < frames * 3 / 4; ++i, ++counted) {
        sumLeft += samples[2 * i] * samples[2 * i];
        sumRight += samples[2 * i + 1] * samples[2 * i + 1];
        sumError += (samples[2 * i] - left[i]) * (samples[2 * i] - left[i]);
    }
    EXPECT_NEAR(std::sqrt(sumLeft / counted), 0.5 / std::sqrt(2.0), 0.035);
    EXPECT_LT(std::sqrt(sumRight / counted), 0.01);
    // In step with the input (the encoder's start-up delay is trimmed on
    // reading); one sample off would leave an error of about 0.022.
    EXPECT_LT(std::sqrt(sumError / counted), 0.015);
}

// A mix far past full scale (1e10 and 1e30 times a tone) is clipped to
// full scale before the encoder takes it, and a NaN is written as silence:
// the encoder, given them, failed the file. A signal within full scale has
// an RMS of at most 1 (a square wave); the clipped tone is near one.
TEST_F(Mp4WriterTest, SoundPastFullScaleIsClippedBeforeEncoding) {
    constexpr int kSamples = 44100 * 4 / 5;
    std::vector<float> left(kSamples), right(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const float tone = static_cast<float>(std::sin(2.0 * kPi * 440.0 * i / 44100.0));
        left[i] = i < kSamples / 2 ? 1e10f * tone : std::numeric_limits<float>::quiet_NaN();
        right[i] = 1e30f * tone;
    }
    Decoded decoded;
    writeSoundAndDecode(mDir.file("loud.mp4"), left, right, 20, decoded);
    if (HasFatalFailure()) {
        return;
    }
    auto rms = [&decoded](int channel, size_t from, size_t to) {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i) {
            sum += static_cast<double>(decoded.samples[2 * i + channel]) * decoded.samples[2 * i + channel];
        }
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    const size_t quarter = kSamples / 4;
    for (double level : {rms(0, quarter / 2, quarter * 3 / 2), rms(1, quarter / 2, kSamples - quarter / 2)}) {
        EXPECT_GT(level, 0.8);
        EXPECT_LT(level, 1.02);
    }
    EXPECT_LT(rms(0, quarter * 5 / 2, kSamples - quarter / 2), 0.01);
}

// Bad settings are refused before any file is created.
TEST_F(Mp4WriterTest, OpenRefusesBadSettings) {
    struct Case {
        const char* name;
        std::string path;
        Mp4VideoSettings video;
        Mp4AudioSettings audio;
    };
    auto video = [](auto change) {
        Mp4VideoSettings settings = videoSettings(64, 48);
        change(settings);
        return settings;
    };
    auto audio = [](auto change) {
        Mp4AudioSettings settings;
        settings.enabled = true;
        change(settings);
        return settings;
    };
    const std::string good = mDir.file("refused.mp4");
    const Mp4VideoSettings fine = videoSettings(64, 48);
    const Case cases[] = {
        {"missing folder", mDir.file("no/such/folder.mp4"), fine, {}},
        {"empty path", "", fine, {}},
        {"zero width", good, video([](Mp4VideoSettings& s) { s.width = 0; }), {}},
        {"negative height", good, video([](Mp4VideoSettings& s) { s.height = -48; }), {}},
        {"zero rate", good, video([](Mp4VideoSettings& s) { s.fpsNum = 0; }), {}},
        {"zero rate denominator", good, video([](Mp4VideoSettings& s) { s.fpsDen = 0; }), {}},
        {"crf 52", good, video([](Mp4VideoSettings& s) { s.crf = 52; }), {}},
        {"negative bit rate", good, video([](Mp4VideoSettings& s) { s.bitRate = -1; }), {}},
        {"unknown preset", good, video([](Mp4VideoSettings& s) { s.preset = "bogus"; }), {}},
        // Sizes the encoder itself refuses as it opens.
        {"65536x2", good, video([](Mp4VideoSettings& s) { s.width = 65536, s.height = 2; }), {}},
        {"2x16386", good, video([](Mp4VideoSettings& s) { s.width = 2, s.height = 16386; }), {}},
        {"zero sample rate", good, fine, audio([](Mp4AudioSettings& s) { s.sampleRate = 0; })},
        {"odd sample rate", good, fine, audio([](Mp4AudioSettings& s) { s.sampleRate = 12345; })},
        {"no channels", good, fine, audio([](Mp4AudioSettings& s) { s.channels = 0; })},
        {"zero audio bit rate", good, fine, audio([](Mp4AudioSettings& s) { s.bitRate = 0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp4Writer writer;
        EXPECT_FALSE(writer.open(c.path, c.video, c.audio));
        EXPECT_FALSE(writer.isOpen());
        EXPECT_FALSE(exists(good));
        const std::vector<uint8_t> pixels = solidFrame(64, 48, {0, 0, 0});
        EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, 0));
        EXPECT_FALSE(writer.finish());
    }
}

// Calls out of order or with bad arguments fail without harming the file.
TEST_F(Mp4WriterTest, CallOrderAndArguments) {
    const std::string path = mDir.file("order.mp4");
    const std::vector<uint8_t> pixels = solidFrame(64, 48, {10, 20, 30});
    const std::vector<float> silence(2048, 0.0f);
    const float* planar[2] = {silence.data(), silence.data()};

    Mp4Writer writer;
    EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, 0)); // before open
    EXPECT_FALSE(writer.appendAudio(planar, 1024));
    EXPECT_EQ(writer.newPicture(), nullptr);
    EXPECT_FALSE(writer.appendConvertedPicture(nullptr, 0));
    EXPECT_FALSE(writer.finish());

    ASSERT_TRUE(writer.open(path, videoSettings(64, 48), Mp4AudioSettings()));
    EXPECT_FALSE(writer.open(path, videoSettings(64, 48), Mp4AudioSettings())); // already open
    EXPECT_FALSE(writer.appendAudio(planar, 1024));                             // no audio stream
    EXPECT_FALSE(writer.appendVideoFrame(nullptr, 64 * 4, true, 0));
    EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), 64 * 4 - 4, true, 0)); // stride below a row
    EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, -1));
    EXPECT_TRUE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, 0));
    EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, 0)); // index does not grow
    EXPECT_TRUE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, 1));
    EXPECT_TRUE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, 4)); // a gap is fine
    AVFrame* picture = writer.newPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(writer.convertPicture(nullptr, 64 * 4, true, picture));
    EXPECT_FALSE(writer.convertPicture(pixels.data(), 64 * 4 - 4, true, picture));
    EXPECT_FALSE(writer.convertPicture(pixels.data(), 64 * 4, true, nullptr));
    ASSERT_TRUE(writer.convertPicture(pixels.data(), 64 * 4, true, picture));
    EXPECT_FALSE(writer.appendConvertedPicture(picture, 4)); // index does not grow
    EXPECT_FALSE(writer.appendConvertedPicture(nullptr, 5));
    av_frame_free(&picture);
    EXPECT_TRUE(writer.finish());
    EXPECT_TRUE(writer.finish()); // idempotent
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, 5)); // after finish

    const Decoded decoded = decode(path, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(decoded.pictures.size(), 3u);
    // Frame 4 lasts one frame: the stream ends at 5 / 25 s.
    EXPECT_NEAR(decoded.duration, 0.2, 1e-3);

    // A finished writer can write another file.
    const std::string second = mDir.file("second.mp4");
    ASSERT_TRUE(writer.open(second, videoSettings(64, 48), Mp4AudioSettings()));
    EXPECT_TRUE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, 0));
    EXPECT_TRUE(writer.finish());
    EXPECT_EQ(decode(second, AVMEDIA_TYPE_VIDEO).pictures.size(), 1u);
}

// A relative name that looks like a URL ("tcp:...") is still a local file.
TEST_F(Mp4WriterTest, PathsStayLocalFiles) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(mDir.path().c_str()), 0);
    Mp4Writer writer;
    const bool opened = writer.open("tcp:localhost.mp4", videoSettings(64, 48), Mp4AudioSettings());
    const std::vector<uint8_t> pixels = solidFrame(64, 48, {10, 20, 30});
    const bool written = opened && writer.appendVideoFrame(pixels.data(), 64 * 4, true, 0) && writer.finish();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(written);
    EXPECT_EQ(decode(mDir.file("tcp:localhost.mp4"), AVMEDIA_TYPE_VIDEO).pictures.size(), 1u);
}

// Write failures are reported, never taken for success: a device that takes
// no data fails at open (the header is flushed there); a file that cannot
// grow past 4 KiB fails in an append, and the writer stays inert afterwards.
TEST_F(Mp4WriterTest, WriteFailuresAreReported) {
    if (exists("/dev/full")) {
        Mp4Writer writer;
        EXPECT_FALSE(writer.open("/dev/full", videoSettings(64, 48), Mp4AudioSettings()));
        EXPECT_FALSE(writer.isOpen());
    }

    const std::string path = mDir.file("limited.mp4");
    Mp4Writer writer;
    ASSERT_TRUE(writer.open(path, videoSettings(160, 120), Mp4AudioSettings()));
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const rlimit limited{4096, previous.rlim_max};
    signal(SIGXFSZ, SIG_IGN); // writes past the limit fail with EFBIG instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Noise makes packets large enough to pass the limit.
    std::vector<uint8_t> pixels(160 * 120 * 4);
    uint32_t seed = 1;
    int appended = 0;
    for (int i = 0; i < 100; ++i) {
        for (uint8_t& byte : pixels) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        if (!writer.appendVideoFrame(pixels.data(), 160 * 4, true, i)) {
            break;
        }
        ++appended;
    }
    EXPECT_LT(appended, 100) << "no append reported the failed write";
    EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), 160 * 4, true, 200)); // broken, still open
    const bool finished = writer.finish();
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(writer.finish());
    EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), 160 * 4, true, 100));
}

// A writer dropped without finish() still leaves a complete file.
TEST_F(Mp4WriterTest, DestructorFinishesTheFile) {
    const std::string path = mDir.file("unfinished.mp4");
    {
        Mp4Writer writer;
        Mp4AudioSettings audio;
        audio.enabled = true;
        ASSERT_TRUE(writer.open(path, videoSettings(64, 48), audio));
        const std::vector<uint8_t> pixels = solidFrame(64, 48, {10, 20, 30});
        const std::vector<float> silence(500, 0.0f);
        const float* planar[2] = {silence.data(), silence.data()};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(writer.appendVideoFrame(pixels.data(), 64 * 4, true, i));
            ASSERT_TRUE(writer.appendAudio(planar, 500));
        }
    }
    EXPECT_EQ(decode(path, AVMEDIA_TYPE_VIDEO).pictures.size(), 3u);
    // 1500 samples and the encoder's priming frame.
    EXPECT_GE(decode(path, AVMEDIA_TYPE_AUDIO).samples.size(), 2u * 1500);
}

TEST(Mp4WriterRate, RateFromFps) {
    struct Case {
        double fps;
        bool ok;
        int num, den;
    };
    const Case cases[] = {
        {29.97, true, 30000, 1001},  {23.976, true, 24000, 1001}, {59.94, true, 60000, 1001},
        {30000.0 / 1001.0, true, 30000, 1001},
        {25.0, true, 25, 1},         {30.0, true, 30, 1},         {60.0, true, 60, 1},
        {12.5, true, 25, 2},         {0.0, false, 0, 0},          {-25.0, false, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0, 0},
        {std::numeric_limits<double>::infinity(), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        int num = 0, den = 0;
        EXPECT_EQ(Mp4Writer::rateFromFps(c.fps, num, den), c.ok);
        if (c.ok) {
            EXPECT_EQ(num, c.num);
            EXPECT_EQ(den, c.den);
        }
    }
}

} // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "MediaTestUtil.h"
#include "media/MediaAsset.h"
#include "media/ProbedInputs.h"
#include "media/VideoFrameReader.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Reads a whole pass from the start; the frame times in microseconds.
std::vector<int64_t> readAll(VideoFrameReader& reader) {
    std::vector<int64_t> times;
    EXPECT_TRUE(reader.start(0));
    while (true) {
        VideoSample sample = reader.copyNextSample();
        if (sample.frame == nullptr) {
            break;
        }
        times.push_back(sample.time);
        releaseVideoSample(sample);
    }
    return times;
}

// Each frame of a whole pass from the start: its time and a checksum of
// its visible pixels, plane by plane.
std::vector<std::pair<int64_t, uint64_t>> readPictures(VideoFrameReader& reader) {
    std::vector<std::pair<int64_t, uint64_t>> pictures;
    EXPECT_TRUE(reader.start(0));
    while (true) {
        VideoSample sample = reader.copyNextSample();
        if (sample.frame == nullptr) {
            break;
        }
        const AVFrame* frame = sample.frame;
        uint64_t sum = 1469598103934665603ull;
        for (int plane = 0; plane < 3 && frame->data[plane] != nullptr; ++plane) {
            const int width = plane == 0 ? frame->width : (frame->width + 1) / 2;
            const int height = plane == 0 ? frame->height : (frame->height + 1) / 2;
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane];
                for (int x = 0; x < width; ++x) {
                    sum = (sum ^ row[x]) * 1099511628211ull;
                }
            }
        }
        pictures.emplace_back(sample.time, sum);
        releaseVideoSample(sample);
    }
    return pictures;
}

} // namespace

TEST(VideoFrameReader, CleanEndAndReadErrorAreTold) {
    TestVideoParams params;
    params.fps = 10;
    params.frames = 20;
    params.codec = "mpeg4";
    params.fastStart = true;
    params.textured = true; // media data well past the index
    const std::string good = cachedVideo("reader.mp4", params);
    VideoFrameReader whole;
    ASSERT_TRUE(whole.open(good));
    EXPECT_EQ(whole.frameStep(), 100000);
    const std::vector<int64_t> times = readAll(whole);
    ASSERT_EQ(times.size(), 20u);
    EXPECT_EQ(times.front(), 0);
    EXPECT_EQ(times.back(), 1900000);
    EXPECT_EQ(whole.status(), VideoFrameReader::ReaderCompleted);
    EXPECT_TRUE(whole.readError().empty()) << whole.readError();

    // Cut in the middle, the index promises frames the file lacks: those
    // read are delivered, and the end is a read error.
    const std::string bytes = readFileBytes(good);
    const std::string cut = mediaPath("reader-cut.mp4");
    writeFileBytes(cut, bytes.data(), bytes.size() * 3 / 4);
    VideoFrameReader partial;
    ASSERT_TRUE(partial.open(cut));
    const std::vector<int64_t> some = readAll(partial);
    EXPECT_GT(some.size(), 2u);
    EXPECT_LT(some.size(), 20u);
    EXPECT_EQ(partial.status(), VideoFrameReader::ReaderCompleted);
    EXPECT_FALSE(partial.readError().empty());

    // A pass from a later time begins with the frame on screen then.
    ASSERT_TRUE(whole.start(1050000));
    VideoSample first = whole.copyNextSample();
    ASSERT_NE(first.frame, nullptr);
    EXPECT_EQ(first.time, 1000000);
    releaseVideoSample(first);
}

TEST(VideoFrameReader, RefusesWhatIsNotAVideo) {
    const std::string text = mediaPath("reader.txt");
    writeFileText(text, "not a video");
    for (const std::string& path : {text, mediaPath("missing.mp4"), mediaDir().path()}) {
        VideoFrameReader reader;
        EXPECT_FALSE(reader.open(path)) << path;
        EXPECT_FALSE(reader.hasVideo());
        EXPECT_EQ(reader.copyNextSample().frame, nullptr);
    }
}

// A track may give one size for all its samples and then declare any count
// of them in one field; FFmpeg's reader builds an index entry for each while
// the file opens (a minute and gigabytes for this file of kilobytes). Such a
// file is refused before FFmpeg reads it, also when its sample table box
// runs past its parent (FFmpeg cuts it to the parent and reads it all the
// same) or lies in a box other than the usual parent; the same file as
// written opens.
TEST(VideoFrameReader, RefusesTracksDeclaringMoreSamplesThanTheFileHolds) {
    TestVideoParams params;
    params.frames = 5;
    params.codec = "mpeg4";
    params.withAudio = true;
    const std::string good = cachedVideo("declared-samples.mp4", params);
    int patched = 0;
    const std::string bytes = declareManySamples(readFileBytes(good), &patched);
    ASSERT_EQ(patched, 2);
    // Every sample table box ("stbl") 64 KiB long, past its parent's end.
    std::string overlong = bytes;
    for (size_t at = overlong.find("stbl"); at != std::string::npos; at = overlong.find("stbl", at + 4)) {
        ASSERT_GE(at, 4u);
        overlong.replace(at - 4, 4, std::string("\0\x01\0\0", 4));
    }

    AVFormatContext* opened = VideoFrameReader::openInput(good);
    EXPECT_NE(opened, nullptr);
    avformat_close_input(&opened);
    EXPECT_NE(MediaAsset::open(good), nullptr);
    // The media information boxes ("minf") renamed edit lists ("edts"),
    // which FFmpeg reads as lists of boxes too, finding the sample tables
    // inside.
    std::string renamed = bytes;
    for (size_t at = renamed.find("minf"); at != std::string::npos; at = renamed.find("minf", at + 4)) {
        renamed.replace(at, 4, "edts");
    }
    for (const auto& variant : {std::make_pair("declared-samples-bad.mp4", bytes),
                                std::make_pair("declared-samples-overlong.mp4", overlong),
                                std::make_pair("declared-samples-in-edit-list.mp4", renamed)}) {
        SCOPED_TRACE(variant.first);
        const std::string declared = mediaPath(variant.first);
        writeFileBytes(declared, variant.second.data(), variant.second.size());
        EXPECT_EQ(VideoFrameReader::openInput(declared), nullptr);
        VideoFrameReader reader;
        EXPECT_FALSE(reader.open(declared));
        EXPECT_EQ(MediaAsset::open(declared), nullptr);
    }
}

// A reader closed before its first pass (a probe for size and length)
// leaves its opened file to the next reader of the same file, which then
// reads exactly what a reader opening the file afresh reads. A file
// written again in between, or a reader that has read, leaves nothing;
// with keeping off (the default) nothing is kept.
TEST(VideoFrameReader, ProbedFileIsHandedToTheNextReader) {
    ProbedInputs::clear();
    TestVideoParams params;
    params.frames = 24;
    params.withAudio = true;
    const std::string path = mediaPath("probed.mp4");
    ASSERT_TRUE(writeTestVideo(path, params));

    std::vector<std::pair<int64_t, uint64_t>> fresh;
    {
        VideoFrameReader reader;
        ASSERT_TRUE(reader.open(path));
        fresh = readPictures(reader);
    }
    ASSERT_EQ(fresh.size(), 24u);
    EXPECT_EQ(ProbedInputs::size(), 0u);
    {
        VideoFrameReader probe;
        ASSERT_TRUE(probe.open(path));
    }
    EXPECT_EQ(ProbedInputs::size(), 0u);

    VideoFrameReader::setKeepProbedFiles(true);
    {
        VideoFrameReader probe;
        ASSERT_TRUE(probe.open(path));
        EXPECT_TRUE(probe.hasAudio());
    }
    EXPECT_EQ(ProbedInputs::size(), 1u);
    {
        VideoFrameReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_EQ(ProbedInputs::size(), 0u);
        EXPECT_TRUE(reader.hasAudio());
        EXPECT_EQ(readPictures(reader), fresh);
    }
    EXPECT_EQ(ProbedInputs::size(), 0u);

    // Probed, then the file is replaced by one of another length.
    {
        VideoFrameReader probe;
        ASSERT_TRUE(probe.open(path));
    }
    EXPECT_EQ(ProbedInputs::size(), 1u);
    params.frames = 12;
    params.withAudio = false;
    const std::string shorter = mediaPath("probed-shorter.mp4");
    ASSERT_TRUE(writeTestVideo(shorter, params));
    const std::string bytes = readFileBytes(shorter);
    writeFileBytes(path, bytes.data(), bytes.size());
    {
        VideoFrameReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_FALSE(reader.hasAudio());
        EXPECT_EQ(readPictures(reader).size(), 12u);
    }
    EXPECT_EQ(ProbedInputs::size(), 0u);
    {
        VideoFrameReader probe;
        ASSERT_TRUE(probe.open(path));
    }
    EXPECT_EQ(ProbedInputs::size(), 1u);
    VideoFrameReader::setKeepProbedFiles(false);
    EXPECT_EQ(ProbedInputs::size(), 0u);
}

// However many threads a decoder is given, it hands out the same pictures.
TEST(VideoFrameReader, DecoderThreadsLeaveThePicturesAsTheyAre) {
    TestVideoParams params;
    params.width = 320;
    params.height = 240;
    params.frames = 30;
    params.textured = true;
    const std::string path = cachedVideo("threads.mp4", params);
    std::vector<std::pair<int64_t, uint64_t>> chosen;
    {
        VideoFrameReader reader;
        ASSERT_TRUE(reader.open(path));
        chosen = readPictures(reader);
    }
    ASSERT_EQ(chosen.size(), 30u);
    // One thread for the picture, then one per 10000 pixels (as many as
    // FFmpeg itself would use, up to 8).
    for (const long long pixels : {1LL << 30, 10000LL}) {
        SCOPED_TRACE(pixels);
        VideoFrameReader::setPixelsPerDecoderThread(pixels);
        VideoFrameReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_EQ(readPictures(reader), chosen);
    }
    VideoFrameReader::setPixelsPerDecoderThread(0);
}

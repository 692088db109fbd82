// The export's asset writer: the file it completes on its worker thread
// (read back by ffprobe), the range's end, audio-only files, cancel and the
// failures its test hooks force.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/ExportWriter.h"
#include "platform/Mp4Writer.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"

using Orvane::Platform::ExportWriter;
using Orvane::Platform::ExportWriterTestHooks;
using Orvane::Test::ScopedTempDir;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFps = 20;
// 44100 / 20 divides without a remainder, so block k starts exactly at the time of frame k and
// sound and picture never drift apart in these tests.
constexpr int kBlock = ExportWriter::kAudioSampleRate / kFps; // 2205

// ffprobe's "key=value" lines for one stream selection and entries; paths
// come from the test's temporary folder.
std::string probe(const std::string& path, const std::string& select, const std::string& entries) {
    // Stays empty when the command cannot be started, so a caller comparing text sees a mismatch
    // and probeNumber answers -1.
    std::string out;
    const std::string command = "ffprobe -v error " + select + " -count_frames -show_entries " + entries +
                                " -of default=noprint_wrappers=1 '" + path + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        // Reads until the pipe is at its end before pclose waits for ffprobe; fread answers 0 at
        // the end or on an error.
        while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            out.append(buffer, count);
        }
        pclose(pipe);
    }
    return out;
}

// Asks for one stream entry and parses what follows "key=" up to the first character that is not
// part of a number. A missing key gives -1, which no expected value here comes near.
double probeNumber(const std::string& path, const std::string& select, const std::string& key) {
    const std::string text = probe(path, select, "stream=" + key);
    const size_t at = text.find(key + "=");
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size() + 1);
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Appends a red frame at each index and a 1 kHz sine block of 1/fps at each
// frame's sample position.
void feed(ExportWriter& writer, int frames, bool withVideo = true) {
    // Four bytes per pixel, all zero at first; the loop then sets bytes 0 and 3 of each pixel,
    // which leaves an opaque red picture.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 255;
        pixels[i + 3] = 255;
    }
    std::vector<float> left(kBlock), right(kBlock);
    for (int k = 0; k < frames; ++k) {
        for (int i = 0; i < kBlock; ++i) {
            // The phase comes from the sample's place in the whole run, k * kBlock + i, not from
            // its place in the block. The sine therefore goes on smoothly from one block to the
            // next.
            left[i] = right[i] =
                0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * (k * kBlock + i) / 44100.0));
        }
        const float* planar[2] = {left.data(), right.data()};
        // ASSERT macros return from the function they are in, which is why this helper has to
        // return void.
        ASSERT_TRUE(writer.isReadyForMoreMediaData());
        if (withVideo) {
            ASSERT_TRUE(writer.appendVideoFrame(pixels.data(), kWidth * 4, true, k)) << k;
        }
        ASSERT_TRUE(writer.appendAudio(planar, kBlock, static_cast<int64_t>(k) * kBlock)) << k;
    }
}

// Runs finishWriting and waits for its call, which must come on another thread.
void finishAndWait(ExportWriter& writer) {
    std::mutex mutex;
    std::condition_variable called;
    bool done = false;
    std::thread::id caller;
    ASSERT_TRUE(writer.finishWriting([&] {
        // The result is written and notified under the lock, so the waiting thread cannot return
        // and destroy these locals while notify_all is still using the condition variable.
        std::lock_guard<std::mutex> lock(mutex);
        caller = std::this_thread::get_id();
        done = true;
        called.notify_all();
    }));
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a call that came before the wait began: done is then already true and
    // the wait ends at once. The 60 seconds turn a lost callback into a failure instead of a hang.
    ASSERT_TRUE(called.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
    EXPECT_NE(caller, std::this_thread::get_id());
}

// Keeps the order the writer needs: inputs first, then startWriting, then startSession. The &&
// chain stops at the first step that fails, so later steps never run on a writer that was not set
// up.
bool startVideoAndAudio(ExportWriter& writer) {
    return writer.addVideoInput(kWidth, kHeight, 384000, kFps) && writer.addAudioInput() &&
           writer.startWriting() && writer.startSession(0.0);
}

} // namespace

// Follows the status through a whole successful export, from Unknown through Writing to Completed,
// and then checks the file itself rather than the writer's own account of it.
TEST(ExportWriter, WritesVideoAndAudioAndCallsBackOnAWorkerThread) {
    ScopedTempDir dir("orvane-export-writer");
    const std::string path = dir.file("temp_video.mp4");
    ExportWriter writer(path);
    EXPECT_EQ(writer.status(), ExportWriter::StatusUnknown);
    EXPECT_FALSE(writer.isReadyForMoreMediaData());
    ASSERT_TRUE(startVideoAndAudio(writer));
    EXPECT_EQ(writer.status(), ExportWriter::StatusWriting);
    feed(writer, 20);
    writer.markVideoFinished();
    writer.markAudioFinished();
    // 20 frames at 20 fps end exactly at 1.0 s, so this end cuts nothing.
    writer.endSession(1.0);
    finishAndWait(writer);
    EXPECT_EQ(writer.status(), ExportWriter::StatusCompleted);
    EXPECT_EQ(writer.errorText(), "");

    // nb_read_frames is what ffprobe counted by reading the stream, so it shows that all 20 frames
    // can really be read back.
    EXPECT_EQ(probe(path, "-select_streams v", "stream=codec_name,width,height,nb_read_frames"),
              "codec_name=h264\nwidth=64\nheight=48\nnb_read_frames=20\n");
    EXPECT_EQ(probe(path, "-select_streams a", "stream=codec_name,sample_rate,channels"),
              "codec_name=aac\nsample_rate=44100\nchannels=2\n");
    // The tolerance of 0.05 s is the length of one frame at 20 fps.
    EXPECT_NEAR(probeNumber(path, "-select_streams v", "duration"), 1.0, 0.05);
    EXPECT_NEAR(probeNumber(path, "-select_streams a", "duration"), 1.0, 0.05);
    // Allows 20 percent either way, from 51200 to 76800, since an encoder only comes near its
    // target rate on a short file.
    EXPECT_NEAR(probeNumber(path, "-select_streams a", "bit_rate"), 64000, 64000 * 0.2);
}

TEST(ExportWriter, MediaPastTheRangesEndAreCut) {
    ScopedTempDir dir("orvane-export-writer");
    const std::string path = dir.file("cut.mp4");
    ExportWriter writer(path);
    ASSERT_TRUE(startVideoAndAudio(writer));
    // The end is set before any media is appended. feed asserts that each append succeeds, so
    // frames 20 to 29 and their audio blocks must be accepted and then left out of the file.
    writer.endSession(1.0);
    feed(writer, 30); // 1.5 s handed in
    finishAndWait(writer);
    EXPECT_EQ(writer.status(), ExportWriter::StatusCompleted);
    EXPECT_EQ(probeNumber(path, "-select_streams v", "nb_read_frames"), 20);
    EXPECT_NEAR(probeNumber(path, "-select_streams a", "duration"), 1.0, 0.03);
}

TEST(ExportWriter, AFrameFilledInPlaceIsWrittenUnlessPastTheEndAndAFailedFillFailsTheFile) {
    ScopedTempDir dir("orvane-export-writer");
    ExportWriter writer(dir.file("filled.mp4"));
    ASSERT_TRUE(startVideoAndAudio(writer));
    // 0.5 s at 20 fps holds frames 0 to 9, so index 10 is the first one past the end.
    writer.endSession(0.5);
    int fills = 0;
    auto red = [&fills](uint8_t* pixels) {
        ++fills;
        for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight * 4; i += 4) {
            pixels[i] = pixels[i + 3] = 255;
            pixels[i + 1] = pixels[i + 2] = 0;
        }
        return true;
    };
    EXPECT_TRUE(writer.appendVideoFrame(red, true, 0));
    EXPECT_EQ(fills, 1);
    // Past the range's end: accepted, never read.
    EXPECT_TRUE(writer.appendVideoFrame(red, true, 10));
    EXPECT_EQ(fills, 1);
    Orvane::Test::LogCapture log;
    // A fill that answers false is not just a skipped frame: it fails the whole writer, which then
    // takes no more media and names the frame in its error text.
    EXPECT_FALSE(writer.appendVideoFrame([](uint8_t*) { return false; }, true, 1));
    EXPECT_EQ(writer.status(), ExportWriter::StatusFailed);
    EXPECT_NE(writer.errorText().find("frame 1"), std::string::npos);
    EXPECT_FALSE(writer.isReadyForMoreMediaData());
}

// Lent pixels are read in place; each comes back once: a written frame once
// converted, a frame past the range's end at once. A refused frame is not
// kept, and with nothing out taking back does not wait.
TEST(ExportWriter, LentFramesComeBackOnceWhetherWrittenDroppedOrRefused) {
    ScopedTempDir dir("orvane-export-writer");
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 4;
    // Three buffers serve twelve frames, so the loop can go on only if the writer gives buffers
    // back for reuse.
    std::vector<std::vector<uint8_t>> buffers(3, std::vector<uint8_t>(bytes, 200));
    for (const bool refusing : {false, true}) {
        SCOPED_TRACE(refusing ? "frame 4 refused" : "written to the range's end");
        const std::string path = dir.file(refusing ? "refused.mp4" : "lent.mp4");
        ExportWriter writer(path);
        ExportWriterTestHooks hooks;
        // -1 matches no frame index and leaves the hook off.
        hooks.refuseVideoAppendAt = refusing ? 4 : -1;
        writer.setTestHooks(hooks);
        ASSERT_TRUE(startVideoAndAudio(writer));
        writer.endSession(0.5); // 10 frames
        Orvane::Test::LogCapture log;
        std::vector<const uint8_t*> free = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
        // Counts for each buffer how often it is out with the writer: 1 while lent, 0 once back.
        std::map<const uint8_t*, int> out;
        auto takeBack = [&](bool wait) {
            const std::vector<const uint8_t*> returned = writer.takeReturnedFrames(wait);
            for (const uint8_t* back : returned) {
                // The count before the decrement must be 1. A 0 would mean that the buffer came
                // back twice or was never lent.
                EXPECT_EQ(out[back]--, 1) << "given back once";
                free.push_back(back);
            }
            return returned.size();
        };
        int appended = 0;
        for (int k = 0; k < 12; ++k) {
            while (free.empty()) {
                // With all three buffers out, a waiting call has to bring back at least one. An
                // empty answer would leave this loop spinning forever, so it ends the test.
                ASSERT_GT(takeBack(true), 0u) << k;
            }
            const uint8_t* pixels = free.back();
            free.pop_back();
            // A refused frame is entered neither in out nor in free, because the writer did not
            // keep it and will not return it.
            if (!writer.appendLentVideoFrame(pixels, false, k)) {
                break;
            }
            ++out[pixels];
            ++appended;
            // Frames 10 and 11 lie past the 0.5 s end, so they must be ready for a call that does
            // not wait.
            if (k >= 10) {
                // Past the end: back without waiting for the encoder.
                takeBack(false);
                EXPECT_EQ(out[pixels], 0) << k;
            }
        }
        // Waits for the buffers still out. The loop ends because a waiting call answers with an
        // empty list once nothing is lent.
        while (takeBack(true) > 0) {
        }
        for (const auto& entry : out) {
            EXPECT_EQ(entry.second, 0) << "every frame taken is back";
        }
        // In the refusing run frames 0 to 3 were taken before frame 4 stopped the loop. In the
        // other run all 12 count, with the two dropped ones among them.
        EXPECT_EQ(appended, refusing ? 4 : 12);
        if (refusing) {
            EXPECT_EQ(writer.errorText(), "video frame 4 was refused");
            // The refusal was final: a later frame is turned down too and is not lent, so the
            // waiting call after it has nothing to wait for.
            EXPECT_FALSE(writer.appendLentVideoFrame(buffers[0].data(), false, 5));
            EXPECT_TRUE(writer.takeReturnedFrames(true).empty());
            continue;
        }
        log.stop();
        writer.markVideoFinished();
        writer.markAudioFinished();
        finishAndWait(writer);
        EXPECT_EQ(writer.status(), ExportWriter::StatusCompleted);
        // Of the 12 frames accepted only the 10 before the range's end are in the file.
        EXPECT_EQ(probeNumber(path, "-select_streams v", "nb_read_frames"), 10);
    }
}

TEST(ExportWriter, WithoutAVideoInputTheFileIsAudioOnly) {
    ScopedTempDir dir("orvane-export-writer");
    const std::string path = dir.file("sound.m4a");
    ExportWriter writer(path);
    ASSERT_TRUE(writer.addAudioInput());
    ASSERT_TRUE(writer.startWriting());
    ASSERT_TRUE(writer.startSession(0.0));
    feed(writer, 10, false);
    // A block after a gap starts at its own position; silence fills the gap.
    std::vector<float> zeros(kBlock, 0.0f);
    const float* planar[2] = {zeros.data(), zeros.data()};
    // feed ended at sample 10 * 2205 = 22050 and this block starts at 15 * 2205 = 33075, so 11025
    // samples, or 0.25 s, are filled with silence.
    EXPECT_TRUE(writer.appendAudio(planar, kBlock, 15 * kBlock));
    {
        Orvane::Test::LogCapture log;
        // Sample 6615 lies before the 35280 already covered. The block is refused without failing
        // the writer, which still completes below.
        EXPECT_FALSE(writer.appendAudio(planar, kBlock, 3 * kBlock)); // before what is written
        EXPECT_FALSE(writer.appendVideoFrame(nullptr, 0, true, 0));
    }
    finishAndWait(writer);
    EXPECT_EQ(writer.status(), ExportWriter::StatusCompleted);
    // With no stream selection ffprobe lists each stream, so the exact match also shows that there
    // is no video stream in the file.
    EXPECT_EQ(probe(path, "", "stream=codec_type,codec_name"), "codec_name=aac\ncodec_type=audio\n");
    // The brand is four characters long, so the space after M4A belongs to it.
    EXPECT_NE(probe(path, "", "format_tags=major_brand").find("major_brand=M4A "), std::string::npos);
    // The last block, number 15, ends after 16 blocks of 1/20 s, which makes 0.8 s with the gap
    // included.
    EXPECT_NEAR(probeNumber(path, "", "duration"), 16.0 / kFps, 0.03);
}

// Uses Mp4Writer directly, without ExportWriter's states in between.
TEST(ExportWriter, MpegWriterOpensAudioOnlyFilesAndRefusesPicturesInThem) {
    ScopedTempDir dir("orvane-export-writer");
    Orvane::Platform::Mp4Writer writer;
    Orvane::Platform::Mp4AudioSettings audio;
    Orvane::Test::LogCapture log;
    // The settings start with audio off, and a file with neither sound nor picture is refused
    // before anything is created on disk.
    EXPECT_FALSE(writer.openAudioOnly(dir.file("none.m4a"), audio)); // audio not enabled
    EXPECT_FALSE(exists(dir.file("none.m4a")));
    audio.enabled = true;
    ASSERT_TRUE(writer.openAudioOnly(dir.file("a.m4a"), audio));
    EXPECT_EQ(writer.encodedWidth(), 0);
    const uint8_t pixel[4] = {};
    // The refused picture does not spoil the file: finish still succeeds.
    EXPECT_FALSE(writer.appendVideoFrame(pixel, 4, true, 0));
    EXPECT_TRUE(writer.finish());
}

// Cancels after 8 frames and their audio are in, so there is unfinished output to remove.
// Afterwards the writer is closed for good, to new media and to finishWriting alike.
TEST(ExportWriter, CancelRemovesThePartialFile) {
    ScopedTempDir dir("orvane-export-writer");
    const std::string path = dir.file("temp_video.mp4");
    ExportWriter writer(path);
    ASSERT_TRUE(startVideoAndAudio(writer));
    feed(writer, 8);
    writer.cancelWriting();
    EXPECT_EQ(writer.status(), ExportWriter::StatusCancelled);
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(writer.isReadyForMoreMediaData());
    Orvane::Test::LogCapture log;
    EXPECT_FALSE(writer.finishWriting(nullptr));
}

TEST(ExportWriter, TestHooksRefuseInputsAndAppends) {
    ScopedTempDir dir("orvane-export-writer");
    Orvane::Test::LogCapture log;
    {
        ExportWriter writer(dir.file("a.mp4"));
        ExportWriterTestHooks hooks;
        hooks.refuseVideoInput = true;
        writer.setTestHooks(hooks);
        // Refusing one kind of input leaves the other usable on the same writer; the next block
        // shows it the other way round.
        EXPECT_FALSE(writer.addVideoInput(kWidth, kHeight, 384000, kFps));
        EXPECT_TRUE(writer.addAudioInput());
    }
    {
        ExportWriter writer(dir.file("b.mp4"));
        ExportWriterTestHooks hooks;
        hooks.refuseAudioInput = true;
        writer.setTestHooks(hooks);
        EXPECT_TRUE(writer.addVideoInput(kWidth, kHeight, 384000, kFps));
        EXPECT_FALSE(writer.addAudioInput());
    }
    // One refusal to force and the error it must leave; -1 turns that hook off.
    struct Case {
        int64_t videoAt;
        int64_t audioAt;
        const char* error;
    };
    for (const Case& c :
         {Case{3, -1, "video frame 3 was refused"}, Case{-1, 5, "audio block 5 was refused"}}) {
        const std::string path = dir.file("refused.mp4");
        ExportWriter writer(path);
        ExportWriterTestHooks hooks;
        hooks.refuseVideoAppendAt = c.videoAt;
        hooks.refuseAudioAppendAt = c.audioAt;
        writer.setTestHooks(hooks);
        ASSERT_TRUE(startVideoAndAudio(writer));
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 128);
        std::vector<float> zeros(kBlock, 0.0f);
        const float* planar[2] = {zeros.data(), zeros.data()};
        bool refused = false;
        for (int k = 0; k < 10 && !refused; ++k) {
            // The || skips the audio once the video is refused. In the second case video frame 5
            // is accepted first and then audio block 5 is refused, at sample 5 * 2205 = 11025: the
            // hook counts blocks, not samples.
            refused = !writer.appendVideoFrame(pixels.data(), kWidth * 4, false, k) ||
                      !writer.appendAudio(planar, kBlock, static_cast<int64_t>(k) * kBlock);
        }
        EXPECT_TRUE(refused) << c.error;
        EXPECT_EQ(writer.status(), ExportWriter::StatusFailed);
        EXPECT_EQ(writer.errorText(), c.error);
        EXPECT_FALSE(writer.isReadyForMoreMediaData());
        EXPECT_FALSE(writer.finishWriting(nullptr));
        // Cancelling also works on a failed writer: it replaces the Failed status and removes the
        // file. Both cases use the same path, so the second one starts without leftovers.
        writer.cancelWriting();
        EXPECT_EQ(writer.status(), ExportWriter::StatusCancelled);
        EXPECT_FALSE(exists(path));
    }
}

TEST(ExportWriter, BadSetUpFailsClearly) {
    ScopedTempDir dir("orvane-export-writer");
    Orvane::Test::LogCapture log;
    {
        ExportWriter writer(dir.file("missing/out.mp4"));
        // Adding an input does not touch the path, so the folder that does not exist is noticed
        // only by startWriting.
        ASSERT_TRUE(writer.addVideoInput(kWidth, kHeight, 384000, kFps));
        EXPECT_FALSE(writer.startWriting());
        EXPECT_EQ(writer.status(), ExportWriter::StatusFailed);
        EXPECT_EQ(writer.errorText(), "cannot write " + dir.file("missing/out.mp4"));
    }
    {
        ExportWriter writer(dir.file("none.mp4"));
        // Starting without an input fails the writer, and after that inputs can no longer be
        // added.
        EXPECT_FALSE(writer.startWriting()); // no input
        EXPECT_EQ(writer.status(), ExportWriter::StatusFailed);
        EXPECT_FALSE(writer.addAudioInput()); // too late
    }
    {
        ExportWriter writer(dir.file("c.mp4"));
        // A refused input leaves the writer as it was, so the valid call after these two still
        // succeeds.
        EXPECT_FALSE(writer.addVideoInput(0, kHeight, 384000, kFps));
        EXPECT_FALSE(writer.addVideoInput(kWidth, kHeight, 0, kFps));
        ASSERT_TRUE(writer.addVideoInput(kWidth, kHeight, 384000, kFps));
        ASSERT_TRUE(writer.startWriting());
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
        EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), kWidth * 4, true, 0)); // no session yet
        // A refused start does not use up the session: the start at 0.0 is still accepted.
        EXPECT_FALSE(writer.startSession(0.5));
        ASSERT_TRUE(writer.startSession(0.0));
        // A row of 64 pixels needs 256 bytes, and this stride gives only 128.
        EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), kWidth * 2, true, 0)); // short rows
        writer.markVideoFinished();
        EXPECT_FALSE(writer.appendVideoFrame(pixels.data(), kWidth * 4, true, 0));
        // Calls made at the wrong time or with bad arguments are turned down one by one and do not
        // fail the writer, unlike a forced refusal or a failed fill.
        EXPECT_EQ(writer.status(), ExportWriter::StatusWriting);
    } // destroyed unfinished: cancelled, no file left
    EXPECT_FALSE(exists(dir.file("c.mp4")));
}

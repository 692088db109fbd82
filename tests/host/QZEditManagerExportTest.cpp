// Exports of an edit manager read back as a user's player would: the file's
// streams and settings with ffprobe, the pictures and times with FFmpeg's
// decoders, the sound as samples; the delegate's messages in order; and the
// failures each step can meet.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ExportFixture.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/EditFrameSource.h"
#include "gpu/Driver.h"
#include "host/QZAudioTrack.h"
#include "host/QZCommon.h"
#include "host/QZTrackGroup.h"
#include "support/LogCapture.h"

namespace Orvane {
namespace Test {
namespace {

// ffprobe's value of one entry of the first stream of a kind ("v" or "a").
std::string probeEntry(const std::string& path, const std::string& kind, const std::string& entry) {
    std::string output;
    if (runProgram("ffprobe",
                   {"-v", "error", "-select_streams", kind + ":0", "-show_entries", "stream=" + entry, "-of",
                    "default=noprint_wrappers=1:nokey=1", path},
                   &output) != 0) {
        return {};
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string tempVideo() {
    return QZCommon::getTempPath() + "/temp_video.mp4";
}

// Forwards to the edit's mix and notes every block asked for.
class SpyAudioManager : public QZEdit::QZJWAudioManager {
public:
    explicit SpyAudioManager(QZEdit::QZJWAudioManager* real) : mReal(real) {}

    void setDuration(double seconds) override { mReal->setDuration(seconds); }
    double duration() override { return mReal->duration(); }
    double maxTrackOutPoint() override { return mReal->maxTrackOutPoint(); }
    void seek(double seconds) override { mReal->seek(seconds); }
    double currentTime() override { return mReal->currentTime(); }
    int64_t currentSamplePosition() override { return mReal->currentSamplePosition(); }
    int64_t remainSamples() override { return mReal->remainSamples(); }
    int outputSampleRate() override { return mReal->outputSampleRate(); }
    int outputChannelCount() override { return mReal->outputChannelCount(); }
    void start(int blockSize) override {
        std::lock_guard<std::mutex> lock(mMutex);
        starts.push_back(blockSize);
        mReal->start(blockSize);
    }
    bool isStreamFinished() override { return mReal->isStreamFinished(); }
    std::vector<float*> getNextBlock(size_t samples) override {
        std::lock_guard<std::mutex> lock(mMutex);
        blocks.push_back(samples);
        positions.push_back(mReal->currentSamplePosition());
        return mReal->getNextBlock(samples);
    }
    void stop() override { mReal->stop(); }
    std::vector<QZEdit::QZJWAudioTrack*> tracks() override { return mReal->tracks(); }

    std::mutex mMutex;
    std::vector<int> starts;
    std::vector<size_t> blocks;
    std::vector<int64_t> positions;

private:
    QZEdit::QZJWAudioManager* mReal;
};

// The edit's own frame source with one step of its GL set-up or reading
// forced to fail; counts the frames it read through the copy.
class ForcedFrameSource : public QZEdit::EditFrameSource {
public:
    enum Force { kNothing, kCopy, kNoCopyTexture, kGLError };

    ForcedFrameSource(QZEdit::QZEditManagerInternal& edit, Force force, std::shared_ptr<long long> copied)
        : EditFrameSource(edit, true), mForce(force), mCopied(std::move(copied)) {}
    ~ForcedFrameSource() override { *mCopied = copiedFrames(); }

    bool prepare(int width, int height, std::string& error) override {
        const bool made = EditFrameSource::prepare(width, height, error);
        if (mForce == kGLError) {
            Core::Driver::GL()->glActiveTexture(0); // GL_INVALID_ENUM, 1280
        }
        return made;
    }

    static QZEditManagerAccess::ExportSourceMaker maker(Force force, std::shared_ptr<long long> copied) {
        return [force, copied](QZEdit::QZEditManagerInternal& edit) {
            return std::unique_ptr<QZEdit::EditFrameSource>(new ForcedFrameSource(edit, force, copied));
        };
    }

protected:
    bool bindOutputForRead(unsigned int texture) override {
        return mForce != kCopy && EditFrameSource::bindOutputForRead(texture);
    }
    unsigned int makeCopyTexture(int width, int height) override {
        return mForce == kNoCopyTexture ? 0u : EditFrameSource::makeCopyTexture(width, height);
    }

private:
    const Force mForce;
    std::shared_ptr<long long> mCopied;
};

class QZEditManagerExportTest : public ExportFixture {
protected:
    // Runs an export to its end and gives what it logged.
    void exportCapturingLog(std::string& log) {
        LogCapture capture;
        ASSERT_TRUE(manager->startRender());
        ASSERT_TRUE(waitForEnd());
        settle();
        log = capture.stop();
    }
};

TEST_F(QZEditManagerExportTest, WritesTheEditAsH264AndAacWithFramesAtTheirTimes) {
    open(320, 240, 20, 3.0);
    ASSERT_TRUE(manager->startRender());
    // renderStarted came on this thread (nothing was drained), before the answer.
    ASSERT_FALSE(delegate->events().empty());
    EXPECT_EQ(delegate->events().front(), "started");
    ASSERT_TRUE(waitForEnd());
    settle();

    const std::vector<std::string> events = delegate->events();
    ASSERT_EQ(delegate->count("finished"), 1u) << "failed: " << delegate->count("failed");
    EXPECT_EQ(events.back(), "finished");
    EXPECT_EQ(delegate->count("failed") + delegate->count("cancelled"), 0u);
    const std::vector<float> progress = delegate->progress();
    ASSERT_EQ(progress.size(), 60u);
    for (size_t k = 0; k < progress.size(); ++k) {
        EXPECT_FLOAT_EQ(progress[k], static_cast<float>(k / 60.0)) << k;
    }
    const std::string path = delegate->paths().front();
    EXPECT_EQ(path, tempVideo());
    EXPECT_TRUE(delegate->finishedFileExisted());
    EXPECT_FALSE(manager->isRender());
    EXPECT_EQ(manager->renderDuration(), 0.0f);
    EXPECT_EQ(engine()->currentFrame(), 0);

    EXPECT_NEAR(std::stod(probeAudioEntry(path, "format", "duration")), 3.0, 0.05);
    EXPECT_EQ(probeEntry(path, "v", "codec_name"), "h264");
    EXPECT_EQ(probeEntry(path, "v", "width"), "320");
    EXPECT_EQ(probeEntry(path, "v", "height"), "240");
    EXPECT_EQ(probeEntry(path, "v", "r_frame_rate"), "20/1");
    EXPECT_EQ(probeEntry(path, "v", "pix_fmt"), "yuv420p");
    EXPECT_EQ(probeEntry(path, "v", "color_primaries"), "bt709");
    EXPECT_EQ(probeEntry(path, "v", "color_transfer"), "bt709");
    EXPECT_EQ(probeEntry(path, "v", "color_space"), "smpte170m");
    // The encoder's settings travel in the stream: 320 x 240 x 20 x 0.25.
    EXPECT_NE(fileBytes(path).find("bitrate=384 "), std::string::npos);
    EXPECT_EQ(probeEntry(path, "a", "codec_name"), "aac");
    EXPECT_EQ(probeEntry(path, "a", "sample_rate"), "44100");
    EXPECT_EQ(probeEntry(path, "a", "channels"), "2");
    EXPECT_NEAR(std::stod(probeEntry(path, "a", "bit_rate")), 64000.0, 64000.0 * 0.2);
    EXPECT_NEAR(std::stod(probeEntry(path, "a", "duration")), 3.0, 0.05);

    const DecodedVideo video = decodeVideo(path);
    ASSERT_EQ(video.pictures.size(), 60u);
    for (size_t k = 0; k < video.pictures.size(); ++k) {
        EXPECT_NEAR(video.pictures[k].seconds, k / 20.0, 1e-6) << k;
    }
    // Upright: red in the top quarter, blue in the bottom one.
    const DecodedPicture& first = video.pictures.front();
    for (int row : {10, 50}) {
        double rgb[3];
        first.rgb(160, row, rgb);
        EXPECT_GT(rgb[0], 200.0);
        EXPECT_LT(rgb[2], 60.0);
        first.rgb(160, 239 - row, rgb);
        EXPECT_LT(rgb[0], 60.0);
        EXPECT_GT(rgb[2], 200.0);
    }

    // The tone: 1000 Hz and the RMS of a 0.5 sine, away from the ends.
    const std::vector<float> sound = decodeWithFfmpeg(path);
    ASSERT_GE(sound.size(), static_cast<size_t>(2.8 * 44100) * 2);
    const size_t from = static_cast<size_t>(0.2 * 44100);
    const size_t to = static_cast<size_t>(2.8 * 44100);
    double squares = 0.0;
    int crossings = 0;
    for (size_t i = from; i < to; ++i) {
        squares += static_cast<double>(sound[i * 2]) * sound[i * 2];
        crossings += (sound[i * 2] < 0.0f) != (sound[(i + 1) * 2] < 0.0f) ? 1 : 0;
    }
    EXPECT_NEAR(std::sqrt(squares / static_cast<double>(to - from)), 0.3536, 0.3536 * 0.05);
    EXPECT_NEAR(crossings / 2.0 / 2.6, 1000.0, 20.0);
}

TEST_F(QZEditManagerExportTest, KeepsEveryFrameInItsPlaceAndMatchesThePreviewPicture) {
    open(320, 240, 20, 3.0, ExportPicture::Ramp);
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForEnd());
    settle();
    ASSERT_EQ(delegate->count("finished"), 1u);
    const DecodedVideo video = decodeVideo(delegate->paths().front());
    ASSERT_EQ(video.pictures.size(), 60u);
    for (size_t k = 0; k < video.pictures.size(); ++k) {
        EXPECT_NEAR(video.pictures[k].meanY(), 16.0 + 3.0 * k, 4.0) << "frame " << k;
    }
    // Frame 30 as the edit draws it, against the file.
    ASSERT_TRUE(manager->seek(30.5f / 20.0f));
    const Platform::CapturePresenter::Frame shown = capture->lastFrame();
    ASSERT_EQ(shown.width, 320);
    EXPECT_GT(psnr(video.pictures[30], shown.rgba), 35.0);
}

// The export leaves the preview alone while it draws; the release brings
// frame 0 back to it, not the frame shown before the export.
TEST_F(QZEditManagerExportTest, ThePreviewShowsFrameZeroAfterTheExport) {
    open(320, 240, 20, 3.0, ExportPicture::Ramp);
    ASSERT_TRUE(manager->seek(45.5f / 20.0f));
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForEnd());
    settle();
    ASSERT_EQ(delegate->count("finished"), 1u);
    const DecodedVideo video = decodeVideo(delegate->paths().front());
    ASSERT_EQ(video.pictures.size(), 60u);
    EXPECT_GT(psnr(video.pictures[0], capture->lastFrame().rgba), 35.0);
    // And the preview follows seeks again.
    ASSERT_TRUE(manager->seek(30.5f / 20.0f));
    EXPECT_GT(psnr(video.pictures[30], capture->lastFrame().rgba), 35.0);
}

TEST_F(QZEditManagerExportTest, ThePictureReadInPlaceOrThroughTheCopyIsUprightAndAsShown) {
    open(160, 120, 20, 1.0);
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "through the copy" : "in place");
        delegate = std::make_shared<ExportDelegate>();
        manager->setDelegate(delegate);
        auto copied = std::make_shared<long long>(-1);
        QZEditManagerAccess::setExportFrameSource(
            *manager,
            ForcedFrameSource::maker(copy ? ForcedFrameSource::kCopy : ForcedFrameSource::kNothing, copied));
        ASSERT_TRUE(manager->startRender());
        ASSERT_TRUE(waitForEnd());
        settle();
        ASSERT_EQ(delegate->count("finished"), 1u);
        // The output texture backs a frame buffer: only the forced export copies.
        EXPECT_EQ(*copied, copy ? 20 : 0);
        const DecodedVideo video = decodeVideo(delegate->paths().front());
        ASSERT_EQ(video.pictures.size(), 20u);
        double rgb[3];
        video.pictures[10].rgb(80, 15, rgb);
        EXPECT_GT(rgb[0], 200.0);
        EXPECT_LT(rgb[2], 60.0);
        video.pictures[10].rgb(80, 104, rgb);
        EXPECT_LT(rgb[0], 60.0);
        EXPECT_GT(rgb[2], 200.0);
        ASSERT_TRUE(manager->seek(10.5f / 20.0f));
        EXPECT_GT(psnr(video.pictures[10], capture->lastFrame().rgba), 35.0);
    }
}

TEST_F(QZEditManagerExportTest, PullsTheMixInBlocksOfOneFrame) {
    struct Case {
        int fps;
        size_t block;
        size_t progressCalls;
    };
    for (const Case& c : {Case{20, 2205, 60}, Case{24, 1837, 73}}) {
        SCOPED_TRACE(c.fps);
        delegate = std::make_shared<ExportDelegate>();
        open(160, 120, c.fps, 3.0);
        auto spy = std::make_shared<SpyAudioManager>(engine()->audioManager());
        QZEditManagerAccess::setExportAudioManager(*manager, spy);
        ASSERT_TRUE(manager->startRender());
        ASSERT_TRUE(waitForEnd());
        settle();
        ASSERT_EQ(delegate->count("finished"), 1u);
        std::lock_guard<std::mutex> lock(spy->mMutex);
        EXPECT_EQ(spy->starts, std::vector<int>{1024});
        ASSERT_FALSE(spy->blocks.empty());
        for (size_t i = 0; i < spy->blocks.size(); ++i) {
            EXPECT_EQ(spy->blocks[i], c.block);
            EXPECT_EQ(spy->positions[i], static_cast<int64_t>(i * c.block));
        }
        const std::vector<float> progress = delegate->progress();
        ASSERT_EQ(progress.size(), c.progressCalls);
        const float last = static_cast<float>((3.0 * c.fps - 1) / (3.0 * c.fps));
        EXPECT_FLOAT_EQ(progress.back(), last);
        // 24 fps: 72 blocks fall short of 3 s; one pass of sound alone follows.
        EXPECT_EQ(progress[progress.size() - 2] == last, c.fps == 24);
        manager.reset();
    }
}

TEST_F(QZEditManagerExportTest, SoundLongerThanTheEditIsCutAtItsEnd) {
    open(160, 120, 20, 2.0, ExportPicture::Halves, 3.0);
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForEnd());
    settle();
    ASSERT_EQ(delegate->count("finished"), 1u);
    const std::string path = delegate->paths().front();
    EXPECT_NEAR(std::stod(probeEntry(path, "a", "duration")), 2.0, 0.03);
    EXPECT_EQ(decodeVideo(path).pictures.size(), 40u);
}

// Two tracks share one sound file (the second reads the copy decoded once
// for both); the file is written over while the edit stays open. The next
// export plays the new content in both: a job looks at the file again.
TEST_F(QZEditManagerExportTest, AFileWrittenOverBetweenExportsIsHeardAnewByEveryTrackOfIt) {
    const std::string path = dir.file("shared.wav");
    // 1 s of a 1 kHz tone at `amplitude`.
    auto writeTone = [&path](double amplitude) {
        std::vector<int16_t> pcm(44100 * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            pcm[i * 2] = pcm[i * 2 + 1] =
                static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * i / 44.1)));
        }
        return writePcmWav(path, pcm, 2, 44100);
    };
    ASSERT_TRUE(writeTone(0.5));
    ASSERT_NO_FATAL_FAILURE(openDocument(
        32, 32, 20,
        "{\"options\": {\"width\": 32, \"height\": 32, \"fps\": 20, \"audio\": true}, \"composite\": [], "
        "\"base\": {\"dur_f\": 20, \"tracks\": [], \"groups\": []}}"));
    std::shared_ptr<QZTrackGroup> lane = manager->addNewGroup();
    ASSERT_NE(lane, nullptr);
    for (const double start : {0.0, 0.5}) {
        std::shared_ptr<QZAudioTrack> sound = manager->createAudioTrack(path);
        ASSERT_NE(sound, nullptr);
        sound->setDuration(0.5);
        ASSERT_TRUE(lane->addTrack(sound, start));
    }
    // Each track's RMS over the middle of its half second.
    auto levels = [this]() {
        std::vector<double> found;
        EXPECT_TRUE(manager->startRender());
        EXPECT_TRUE(waitForEnd());
        settle();
        const std::vector<std::string> paths = delegate->paths();
        if (paths.empty()) {
            return found;
        }
        const std::vector<float> sound = decodeWithFfmpeg(paths.back());
        for (const double start : {0.0, 0.5}) {
            const size_t from = static_cast<size_t>((start + 0.1) * 44100);
            const size_t to = static_cast<size_t>((start + 0.4) * 44100);
            double squares = 0.0;
            for (size_t i = from; i < to && i * 2 < sound.size(); ++i) {
                squares += static_cast<double>(sound[i * 2]) * sound[i * 2];
            }
            found.push_back(std::sqrt(squares / static_cast<double>(to - from)));
        }
        return found;
    };
    const std::vector<double> before = levels();
    ASSERT_EQ(before.size(), 2u);
    for (const double level : before) {
        EXPECT_NEAR(level, 0.5 / M_SQRT2, 0.05);
    }
    ASSERT_TRUE(writeTone(0.125));
    const std::vector<double> after = levels();
    ASSERT_EQ(after.size(), 2u);
    for (const double level : after) {
        EXPECT_NEAR(level, 0.125 / M_SQRT2, 0.02);
    }
}

// An audio track's pitch and speed far outside 1/16 to 16, from the
// document or set on the track afterwards: the export finishes without the
// mix growing, and the sound plays at the held factors (the 1 kHz tone at
// pitch 1/16 is 62.5 Hz; at speed 1/16 a pitch 16 gives way to 1). Before,
// such pitches grew the export to gigabytes and crashed or never ended.
TEST_F(QZEditManagerExportTest, PitchAndSpeedOutsideTheirRangeExportTheHeldSound) {
    struct Case {
        const char* members; // added to the tone track
        float pitchLater;    // set on the track after loading; 0: none
        double hertz;
    };
    const Case cases[] = {
        {R"(, "pitch": 1e-9)", 0, 62.5},
        {R"(, "pitch": 9.2e18, "speed": 1e-40)", 0, 1000},
        {"", 1e-30f, 62.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.members << " " << c.pitchLater);
        std::string document = exportDocument(dir, 32, 32, 10, 1.0, ExportPicture::Halves, 1.0);
        const std::string volume = "\"vol\": 1.0";
        ASSERT_NE(document.find(volume), std::string::npos);
        document.insert(document.find(volume) + volume.size(), c.members);
        std::shared_ptr<QZEditOptions> options = QZEditOptions::create();
        options->setWidth(32);
        options->setHeight(32);
        options->setFps(10);
        delegate = std::make_shared<ExportDelegate>();
        manager = QZEditManager::create(options);
        ASSERT_NE(manager, nullptr);
        manager->getPlayerView()->setPresenter(capture);
        manager->setDelegate(delegate);
        ASSERT_TRUE(QZEditManagerAccess::loadDocument(*manager, document));
        if (c.pitchLater != 0) {
            for (QZEdit::QZJWAudioTrack* track : engine()->audioManager()->tracks()) {
                track->setPitch(c.pitchLater);
            }
        }
        struct rusage before {};
        getrusage(RUSAGE_SELF, &before);
        ASSERT_TRUE(manager->startRender());
        ASSERT_TRUE(waitForEnd());
        settle();
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512L * 1024) << "KiB";
        ASSERT_EQ(delegate->count("finished"), 1u);
        const std::vector<float> sound = decodeWithFfmpeg(delegate->paths().front());
        const size_t from = static_cast<size_t>(0.1 * 44100);
        const size_t to = static_cast<size_t>(0.9 * 44100);
        ASSERT_GE(sound.size(), (to + 1) * 2);
        int crossings = 0;
        for (size_t i = from; i < to; ++i) {
            crossings += (sound[i * 2] < 0.0f) != (sound[(i + 1) * 2] < 0.0f) ? 1 : 0;
        }
        EXPECT_NEAR(crossings / 2.0 / 0.8, c.hertz, 0.05 * c.hertz);
        manager.reset();
    }
}

TEST_F(QZEditManagerExportTest, ASecondStartWhileExportingIsRefusedAndTheFirstCompletes) {
    open(160, 120, 20, 3.0);
    ASSERT_TRUE(manager->startRender());
    EXPECT_FALSE(manager->startRender());
    EXPECT_TRUE(manager->isRender());
    // The export makes no stills.
    EXPECT_TRUE(manager->getPreviewImages(3).empty());
    // renderDuration grows with the frames appended.
    float seen = 0.0f;
    // Watched until the export ends: under sanitizers on a busy machine the
    // first frames take seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (manager->isRender() && std::chrono::steady_clock::now() < deadline) {
        seen = std::max(seen, manager->renderDuration());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(seen, 0.0f);
    EXPECT_LE(seen, 3.0f);
    ASSERT_TRUE(waitForEnd());
    settle();
    EXPECT_EQ(delegate->count("started"), 1u);
    EXPECT_EQ(delegate->count("finished"), 1u);
    EXPECT_EQ(decodeVideo(delegate->paths().front()).pictures.size(), 60u);
    EXPECT_EQ(manager->renderDuration(), 0.0f);
    // The same file is written again by the next export.
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(
        queue->runUntil([this] { return delegate->count("finished") == 2; }, std::chrono::minutes(10)));
    settle();
}

TEST_F(QZEditManagerExportTest, StartIsRefusedAfterStopAndWhileAnotherManagerWritesTheFile) {
    open(160, 120, 20, 3.0);
    std::shared_ptr<QZEditOptions> options = QZEditOptions::create();
    options->setWidth(160);
    options->setHeight(120);
    options->setFps(20);
    std::shared_ptr<QZEditManager> empty = QZEditManager::create(options);
    ASSERT_NE(empty, nullptr);
    auto emptyDelegate = std::make_shared<ExportDelegate>();
    empty->setDelegate(emptyDelegate);
    ASSERT_TRUE(QZEditManagerAccess::loadDocument(
        *empty, exportDocument(dir, 160, 120, 20, 1.0, ExportPicture::Halves, 1.0)));

    ASSERT_TRUE(manager->startRender());
    {
        LogCapture log;
        EXPECT_FALSE(empty->startRender());
        EXPECT_NE(log.stop().find("temp_video.mp4"), std::string::npos);
    }
    ASSERT_TRUE(waitForEnd());
    settle();
    EXPECT_TRUE(emptyDelegate->events().empty());
    ASSERT_TRUE(empty->startRender());
    ASSERT_TRUE(queue->runUntil([&] { return emptyDelegate->ended(); }, std::chrono::minutes(10)));
    EXPECT_EQ(emptyDelegate->count("finished"), 1u);

    empty->stop();
    EXPECT_FALSE(empty->startRender());
}

TEST_F(QZEditManagerExportTest, EachFailureIsReportedOnceAndLeavesNoFile) {
    using Hooks = Platform::ExportWriterTestHooks;
    struct Case {
        const char* name;
        Hooks hooks;
        // The frame source's set-up step that fails, if any.
        ForcedFrameSource::Force force;
        int code;
        std::string message;
        std::string logLine;
        bool framesAppended;
    };
    auto hooks = [](auto set) {
        Hooks made;
        set(made);
        return made;
    };
    const std::vector<Case> cases = {
        {"video input", hooks([](Hooks& h) { h.refuseVideoInput = true; }), ForcedFrameSource::kNothing, 1300,
         "render error: fail to add asset writer input", "QZEditManager: fail to add asset writer input",
         false},
        {"audio input", hooks([](Hooks& h) { h.refuseAudioInput = true; }), ForcedFrameSource::kNothing, 1300,
         "render error: fail to add asset writer input", "QZEditManager: fail to add audio writer input",
         false},
        {"read-back set-up", Hooks(), ForcedFrameSource::kGLError, 1300,
         "render error: fail to create the read-back texture cache 1280",
         "QZEditManager: fail to create the read-back texture cache", false},
        {"texture", Hooks(), ForcedFrameSource::kNoCopyTexture, 1100,
         "render error: fail to create TextureFromImage", "QZEditManager: fail to create TextureFromImage",
         false},
        {"frame 10", hooks([](Hooks& h) { h.refuseVideoAppendAt = 10; }), ForcedFrameSource::kNothing, 1100,
         "compositor error : Error appending pixel mBuffer",
         "QZEditManager: Error appending pixel mBuffer at time: 10/20", true},
        {"audio block 5", hooks([](Hooks& h) { h.refuseAudioAppendAt = 5; }), ForcedFrameSource::kNothing,
         1100, "compositor error : Error appending SampleBuffer",
         "QZEditManager: Error append SampleBuffer at time: 11025/44100", true},
    };
    open(160, 120, 20, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<ExportDelegate>();
        manager->setDelegate(delegate);
        QZEditManagerAccess::setExportTestHooks(*manager, c.hooks);
        QZEditManagerAccess::setExportFrameSource(
            *manager, ForcedFrameSource::maker(c.force, std::make_shared<long long>(0)));
        std::string log;
        ASSERT_NO_FATAL_FAILURE(exportCapturingLog(log));
        EXPECT_EQ(delegate->count("failed"), 1u);
        EXPECT_EQ(delegate->count("finished") + delegate->count("cancelled"), 0u);
        ASSERT_EQ(delegate->errors().size(), 1u);
        const Core::JWError error = delegate->errors().front();
        EXPECT_EQ(error.domain(), "JWError");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.userInfo().size(), 1u);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        // The set-up failures append nothing; the refusals end at once.
        const size_t passes = delegate->progress().size();
        EXPECT_EQ(passes > 0, c.framesAppended);
        EXPECT_LE(passes, 10u);
        EXPECT_FALSE(manager->isRender());
        EXPECT_EQ(engine()->currentFrame(), 0);
        EXPECT_FALSE(exists(tempVideo()));
    }
    // Whole again once nothing is forced.
    delegate = std::make_shared<ExportDelegate>();
    manager->setDelegate(delegate);
    QZEditManagerAccess::setExportTestHooks(*manager, Hooks());
    QZEditManagerAccess::setExportFrameSource(*manager, nullptr);
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForEnd());
    settle();
    EXPECT_EQ(delegate->count("finished"), 1u);
}

TEST_F(QZEditManagerExportTest, AWriterThatCannotOpenItsFileEndsTheExportAtTheFirstFrame) {
    // A folder (with a file in it, so the export cannot clear it away) where
    // the file goes: the encoders' opening fails beside the first frame, and
    // the first append finds the writer stopped instead of waiting for it.
    const std::string blocked = tempVideo();
    std::remove(blocked.c_str()); // an earlier export's file
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    const std::string inside = blocked + "/keep";
    std::ofstream(inside) << "x";
    open(160, 120, 20, 1.0);
    std::string log;
    ASSERT_NO_FATAL_FAILURE(exportCapturingLog(log));
    std::remove(inside.c_str());
    rmdir(blocked.c_str());
    EXPECT_EQ(delegate->count("failed"), 1u);
    EXPECT_EQ(delegate->count("finished") + delegate->count("cancelled"), 0u);
    ASSERT_EQ(delegate->errors().size(), 1u);
    EXPECT_EQ(delegate->errors().front().code(), 1100);
    EXPECT_EQ(delegate->errors().front().message(), "compositor error : Error appending pixel mBuffer");
    EXPECT_NE(log.find("QZEditManager: Writer error cannot write " + blocked), std::string::npos) << log;
    EXPECT_TRUE(delegate->progress().empty());
    EXPECT_FALSE(manager->isRender());

    // The next export, with the way clear, is whole.
    delegate = std::make_shared<ExportDelegate>();
    manager->setDelegate(delegate);
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForEnd());
    settle();
    EXPECT_EQ(delegate->count("finished"), 1u);
}

TEST_F(QZEditManagerExportTest, TheFirstFramesAreDrawnWhileTheEncodersOpen) {
    // The opening is held back until the third frame is drawn (or for ten
    // seconds): an export that waited for the writer before handing it a
    // frame would draw no more than one frame meanwhile.
    open(160, 120, 20, 1.0);
    struct CountingSource : QZEdit::EditFrameSource {
        CountingSource(QZEdit::QZEditManagerInternal& edit, std::shared_ptr<std::atomic<int>> drawn)
            : EditFrameSource(edit, true), mDrawn(std::move(drawn)) {}
        void drawFrame() override {
            EditFrameSource::drawFrame();
            ++*mDrawn;
        }
        std::shared_ptr<std::atomic<int>> mDrawn;
    };
    auto drawn = std::make_shared<std::atomic<int>>(0);
    auto drawnWhileOpening = std::make_shared<std::atomic<int>>(-1);
    QZEditManagerAccess::setExportFrameSource(*manager, [drawn](QZEdit::QZEditManagerInternal& edit) {
        return std::unique_ptr<QZEdit::EditFrameSource>(new CountingSource(edit, drawn));
    });
    Platform::ExportWriterTestHooks hooks;
    hooks.beforeOpening = [drawn, drawnWhileOpening] {
        for (int i = 0; i < 10000 && drawn->load() < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        *drawnWhileOpening = drawn->load();
    };
    QZEditManagerAccess::setExportTestHooks(*manager, hooks);
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForEnd());
    settle();
    EXPECT_GE(drawnWhileOpening->load(), 3);
    ASSERT_EQ(delegate->count("finished"), 1u);
    EXPECT_EQ(drawn->load(), 20);
    const DecodedVideo video = decodeVideo(delegate->paths().front());
    ASSERT_EQ(video.pictures.size(), 20u);
    // Frame 10 of the edit in its place, as the preview shows it.
    ASSERT_TRUE(manager->seek(10.5f / 20.0f));
    EXPECT_GT(psnr(video.pictures[10], capture->lastFrame().rgba), 35.0);
}

TEST_F(QZEditManagerExportTest, WithoutADelegateAtTheEndNoFileIsWritten) {
    open(160, 120, 20, 1.0);
    ASSERT_TRUE(manager->startRender());
    manager->setDelegate(nullptr);
    for (int i = 0; i < 10000 && manager->isRender(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    settle();
    EXPECT_FALSE(manager->isRender());
    EXPECT_FALSE(exists(tempVideo()));
    EXPECT_EQ(delegate->count("finished"), 0u);
}

// The edit's own frame source that removes the export's temporary folder,
// file and all, before drawing frame 10: the writer has the file open by
// then and finishes it into a folder that is gone.
class FolderRemovingSource : public QZEdit::EditFrameSource {
public:
    explicit FolderRemovingSource(QZEdit::QZEditManagerInternal& edit) : EditFrameSource(edit, true) {}
    void drawFrame() override {
        if (++mDrawn == 10) {
            std::filesystem::remove_all(QZCommon::getTempPath());
        }
        EditFrameSource::drawFrame();
    }

private:
    int mDrawn = 0;
};

TEST_F(QZEditManagerExportTest, ATemporaryFolderRemovedDuringTheExportFailsItNamingTheFile) {
    const std::string file = tempVideo();
    open(160, 120, 20, 1.0);
    QZEditManagerAccess::setExportFrameSource(*manager, [](QZEdit::QZEditManagerInternal& edit) {
        return std::unique_ptr<QZEdit::EditFrameSource>(new FolderRemovingSource(edit));
    });
    std::string log;
    ASSERT_NO_FATAL_FAILURE(exportCapturingLog(log));
    EXPECT_EQ(delegate->count("finished"), 0u) << "handed over " << ::testing::PrintToString(delegate->paths());
    ASSERT_EQ(delegate->count("failed"), 1u);
    const Core::JWError error = delegate->errors().front();
    EXPECT_EQ(error.code(), 1100);
    EXPECT_EQ(error.message(), "cannot write " + file + ": No such file or directory");
    EXPECT_FALSE(manager->isRender());

    // The next export makes the folder anew and is whole.
    QZEditManagerAccess::setExportFrameSource(*manager, nullptr);
    delegate = std::make_shared<ExportDelegate>();
    manager->setDelegate(delegate);
    ASSERT_TRUE(manager->startRender());
    ASSERT_TRUE(waitForEnd());
    settle();
    EXPECT_EQ(delegate->count("finished"), 1u);
    EXPECT_TRUE(delegate->finishedFileExisted());
}

} // namespace
} // namespace Test
} // namespace Orvane

/*
 * Records through SDL's file-backed and dummy audio drivers, so the tests need no microphone and
 * can compare the recorded WAV byte for byte with a known input. The driver is picked through
 * environment variables, which have to be set before a recorder is built. Success is judged from
 * the file on disk: its size shows progress during a take, and its header and data are read after
 * the stop. Failures are judged from captured log text and the absence of a recorder. The
 * environment and the permission hook outlive a single test, so the fixture resets the driver and
 * the hook after each one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "audio/AudioRecord.h"
#include "audio/QZAudioRecorder.h"
#include "media/HostLog.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;
using Orvane::Core::AudioRecord;

namespace {

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A file that can't be examined counts as 0 bytes, so waiting on a size may begin before the
// recorder has created the file.
size_t fileSize(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

// Waits until the file holds at least `size` bytes; false after 20 s.
bool waitForSize(const std::string& path, size_t size) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fileSize(path) < size) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

uint32_t u32(const std::string& b, size_t at) {
    // Each char goes through uint8_t first, because a signed char would sign-extend and flood the
    // upper bits. 88200 is stored as 88 58 01 00 in hex, and its first byte would otherwise become
    // 0xFFFFFF88.
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t u16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Checks the 44-byte header of a recording in the default format and answers
// its data.
std::string defaultWavData(const std::string& path) {
    const std::string wav = readFileBytes(path);
    EXPECT_GE(wav.size(), 44u);
    // EXPECT_GE records a failure but carries on, so this return keeps the reads below inside the
    // string. ASSERT_GE can't be used in a function that returns a value.
    if (wav.size() < 44) {
        return {};
    }
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out the tag and the size field itself, 8 bytes. With 16384 data bytes
    // the file has 16428, this field holds 16420 and the data size at offset 40 holds 16384.
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1);     // integer PCM
    EXPECT_EQ(u16(wav, 22), 2);     // channels
    EXPECT_EQ(u32(wav, 24), 22050u);
    EXPECT_EQ(u32(wav, 28), 88200u); // bytes per second
    EXPECT_EQ(u16(wav, 32), 4);     // block align
    EXPECT_EQ(u16(wav, 34), 16);    // bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), wav.size() - 44);
    return wav.substr(44);
}

class QZAudioRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { Orvane::Core::HostLogSetLevel(1); }
    // One test's hook captures a local variable by reference, so the hook must not stay installed
    // for a later test.
    void TearDown() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        AudioRecord::setPermissionHook({});
    }
    ScopedTempDir dir{"orvane-recorder"};
};

TEST_F(QZAudioRecorderTest, DiskCaptureRecordsTheInputsFirstFramesAndNothingWhilePaused) {
    // Three seconds of 22050 Hz stereo S16 whose every byte pair differs.
    const std::string input = dir.file("in.raw");
    std::string raw(3 * 22050 * 4, '\0');
    for (size_t i = 0; i < raw.size() / 2; ++i) {
        // 7 is odd, so the values pass through all 65536 possibilities before repeating, which
        // takes 131072 bytes. They start 3, 10, 17 and wrap at i = 9362, where 65537 becomes 1.
        const uint16_t v = static_cast<uint16_t>(i * 7 + 3);
        raw[2 * i] = static_cast<char>(v & 0xff);
        raw[2 * i + 1] = static_cast<char>(v >> 8);
    }
    ASSERT_TRUE(writeFileBytes(input, raw.data(), raw.size()));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);

    const std::string out = dir.file("take.wav");
    QZAudioRecorder recorder(out);
    const QZAudioRecorderSetting setting = recorder.setting();
    EXPECT_EQ(setting.formatID, 0x6C70636Du);
    EXPECT_EQ(setting.sampleRate, 22050);
    EXPECT_EQ(setting.numberOfChannels, 2);
    EXPECT_EQ(setting.linearPCMBitDepth, 16);
    EXPECT_TRUE(setting.linearPCMIsFloat);
    EXPECT_EQ(setting.encoderAudioQuality, 96);

    recorder.startRecord();
    ASSERT_NE(recorder.audioRecorder(), nullptr);
    // 4096 stereo frames of 4 bytes after the 44-byte header, 16428 bytes in all.
    ASSERT_TRUE(waitForSize(out, 44 + 4 * 4096));
    recorder.stopRecord();
    std::string data = defaultWavData(out);
    ASSERT_GE(data.size(), 4u * 4096);
    ASSERT_LE(data.size(), raw.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary strings.
    EXPECT_TRUE(data == raw.substr(0, data.size()));

    // A new start records the file anew, from the input's beginning; nothing
    // arrives while paused, and after the resume the input continues (SDL
    // drops a buffer that was in flight when the pause came).
    recorder.startRecord();
    ASSERT_TRUE(waitForSize(out, 44 + 4 * 2048));
    recorder.pauseRecord();
    EXPECT_FALSE(recorder.audioRecorder()->isRecording());
    const size_t pausedBytes = fileSize(out) - 44;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(fileSize(out), pausedBytes + 44);
    recorder.resumeRecord();
    ASSERT_TRUE(waitForSize(out, 44 + pausedBytes + 4 * 4096));
    recorder.stopRecord();
    data = defaultWavData(out);
    ASSERT_GT(data.size(), pausedBytes);
    EXPECT_TRUE(data.compare(0, pausedBytes, raw, 0, pausedBytes) == 0);
    const std::string resumed = data.substr(pausedBytes);
    // The first 4096 resumed bytes serve as a key to find where the input went on. A match at
    // pausedBytes itself means nothing was dropped.
    const size_t from = raw.find(resumed.substr(0, 4096), pausedBytes);
    // Must be fatal, since substr with npos as its start would throw.
    ASSERT_NE(from, std::string::npos);
    // Allows a gap of at most 4096 bytes, or 1024 stereo frames.
    EXPECT_LE(from, pausedBytes + 4096);
    EXPECT_TRUE(resumed == raw.substr(from, resumed.size()));
}

TEST_F(QZAudioRecorderTest, UnwritablePathsAndUnsupportedSettingsLogAndRecordNothing) {
    struct Case {
        std::string path;
        int bitDepth;
        const char* reason;
    };
    const Case cases[] = {
        {dir.file("missing/take.wav"), 16, "No such file or directory"},
        {dir.path(), 16, "Is a directory"},
        {dir.file("deep.wav"), 24, "unsupported recording format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Capture starts before the recorder is built, so messages from its constructor are
        // included.
        LogCapture capture;
        QZAudioRecorder recorder(c.path);
        if (c.bitDepth != 16) {
            QZAudioRecorderSetting setting;
            setting.linearPCMBitDepth = c.bitDepth;
            recorder.setSetting(setting);
            recorder.setupRecorder();
        }
        EXPECT_EQ(recorder.audioRecorder(), nullptr);
        // With no recorder present, all four calls must pass harmlessly and must not create one.
        recorder.startRecord();
        recorder.pauseRecord();
        recorder.resumeRecord();
        recorder.stopRecord();
        EXPECT_EQ(recorder.audioRecorder(), nullptr);
        const std::string log = capture.stop();
        EXPECT_NE(log.find(std::string("[WARN] [QZJWSdk] 创建录音机对象时发生错误，错误信息：") + c.reason),
                  std::string::npos)
            << log;
    }
}

TEST_F(QZAudioRecorderTest, AnAudioSystemThatDoesNotStartIsASessionError) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    LogCapture capture;
    QZAudioRecorder recorder(dir.file("take.wav"));
    EXPECT_EQ(recorder.audioRecorder(), nullptr);
    recorder.startRecord();
    const std::string log = capture.stop();
    EXPECT_NE(log.find("[WARN] [QZJWSdk] Error creating session: "), std::string::npos) << log;
    EXPECT_NE(log.find("创建录音机对象时发生错误"), std::string::npos) << log;
}

TEST_F(QZAudioRecorderTest, ARefusedPermissionLogsOnceAndLeavesNoRecorder) {
    AudioRecord::setPermissionHook([](AudioRecord::PermissionAnswer answer) { answer(false); });
    const std::string path = dir.file("refused.wav");
    LogCapture capture;
    AudioRecord record(path);
    EXPECT_FALSE(record.hasRecorder());
    record.startRecord();
    record.stopRecord();
    const std::string log = capture.stop();
    const std::string line = "[WARN] [QZJWSdk] 麦克风权限获取失败";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // Searching from one past the first match finds any second copy, so the start and stop calls
    // above must not log the refusal again.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    EXPECT_FALSE(exists(path));
}

TEST_F(QZAudioRecorderTest, ALateAnswerMakesTheRecorderOrIsDroppedWhenTheOwnerIsGone) {
    AudioRecord::PermissionAnswer pending;
    AudioRecord::setPermissionHook([&pending](AudioRecord::PermissionAnswer answer) { pending = std::move(answer); });

    const std::string path = dir.file("late.wav");
    AudioRecord record(path);
    EXPECT_FALSE(record.hasRecorder());
    record.startRecord(); // before the answer: nothing
    EXPECT_FALSE(exists(path));
    // The answer comes from another thread, and join waits for it to return. The recorder and its
    // file must therefore exist once the answer call is over.
    std::thread([&pending] { pending(true); }).join();
    EXPECT_TRUE(record.hasRecorder());
    EXPECT_TRUE(exists(path)); // the dummy device's recorder made its file
    record.startRecord();
    record.stopRecord();

    const std::string orphan = dir.file("orphan.wav");
    {
        // Only the constructor and destructor run here, so the hook has to be called during
        // construction for pending to hold this object's answer. The answer then arrives after the
        // owner's destruction and must create no file.
        AudioRecord gone(orphan);
    }
    pending(true);
    EXPECT_FALSE(exists(orphan));
}

} // namespace

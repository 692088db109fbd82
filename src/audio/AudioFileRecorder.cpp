/*
 * Captures sound from a backend into a WAV file whose header is written when the file opens, with
 * a data size of zero, and again when it closes, with the final size. Starting the device makes
 * blocks arrive at captureCallback, which appends them and adds their bytes to mDataBytes.
 * mFileMutex guards the file pointer and that count, while the device and recording flags are
 * changed by the control methods outside it. Closing the file ends a take, and recording again
 * truncates the same path.
 */
#include "audio/AudioFileRecorder.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace Orvane {
namespace Audio {

namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr int kBytesPerSample = 2;

void putU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putU32(uint8_t* p, uint32_t v) {
    putU16(p, v & 0xffff);
    putU16(p + 2, v >> 16);
}

} // namespace

AudioFileRecorder::AudioFileRecorder(Platform::AudioCaptureBackend& backend, std::string path, int sampleRate,
                                     int channels)
    : mBackend(backend), mPath(std::move(path)), mSampleRate(sampleRate), mChannels(channels) {}

AudioFileRecorder::~AudioFileRecorder() {
    stop();
    if (mDeviceOpen) {
        mBackend.close();
    }
}

bool AudioFileRecorder::prepareToRecord(std::string& error) {
    if (mSampleRate <= 0 || mChannels <= 0) {
        error = "unsupported recording format";
        return false;
    }
    if (!openFile(error)) {
        return false;
    }
    // The file is opened first, so that a block finds somewhere to go as soon as the device runs.
    // If the device fails, the file is closed but stays on disk with a header and no samples.
    if (mBackend.open(mSampleRate, mChannels, &AudioFileRecorder::captureCallback, this) != 0) {
        error = mBackend.lastError();
        closeFile();
        return false;
    }
    mDeviceOpen = true;
    return true;
}

bool AudioFileRecorder::record() {
    if (!mDeviceOpen) {
        return false;
    }
    if (mRecording) {
        return true;
    }
    bool hasFile;
    {
        // The lock ends with this block because openFile takes the same non-recursive mutex;
        // holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(mFileMutex);
        hasFile = mFile != nullptr;
    }
    std::string error;
    if (!hasFile && !openFile(error)) {
        return false;
    }
    mRecording = mBackend.start() == 0;
    return mRecording;
}

void AudioFileRecorder::pause() {
    // When the backend fails to stop, mRecording stays true, so a later pause or stop tries again.
    if (mRecording && mBackend.stop() == 0) {
        mRecording = false;
    }
}

void AudioFileRecorder::stop() {
    if (mRecording) {
        // No lock is held here, so a callback waiting for mFileMutex can still finish while the
        // device stops.
        mBackend.stop();
        mRecording = false;
    }
    closeFile();
}

bool AudioFileRecorder::isRecording() const {
    return mRecording;
}

void AudioFileRecorder::captureCallback(void* context, const int16_t* interleaved, int frameCount) {
    auto* self = static_cast<AudioFileRecorder*>(context);
    if (frameCount <= 0) {
        return;
    }
    // For example, 480 stereo frames are 480 × 2 × 2 = 1920 bytes.
    const uint32_t bytes = static_cast<uint32_t>(frameCount) * static_cast<uint32_t>(self->mChannels) * kBytesPerSample;
    std::lock_guard<std::mutex> lock(self->mFileMutex);
    // A WAV's sizes are 32-bit: what does not fit is dropped.
    if (self->mFile == nullptr || bytes > std::numeric_limits<uint32_t>::max() - kHeaderBytes - self->mDataBytes) {
        return;
    }
    // The device delivers native order, and our targets are little-endian
    // like WAV.
    const size_t written = std::fwrite(interleaved, 1, bytes, self->mFile);
    self->mDataBytes += static_cast<uint32_t>(written);
    // Flushed per block so that the file shows how far the recording got.
    std::fflush(self->mFile);
}

bool AudioFileRecorder::openFile(std::string& error) {
    std::lock_guard<std::mutex> lock(mFileMutex);
    mFile = std::fopen(mPath.c_str(), "wb");
    if (mFile == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    mDataBytes = 0;
    if (!writeHeader()) {
        error = std::strerror(errno);
        std::fclose(mFile);
        mFile = nullptr;
        return false;
    }
    return true;
}

bool AudioFileRecorder::writeHeader() {
    uint8_t header[kHeaderBytes];
    const uint32_t blockAlign = static_cast<uint32_t>(mChannels) * kBytesPerSample;
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: with 192000 bytes of data it is 36 + 192000
    // = 192036.
    putU32(header + 4, kHeaderBytes - 8 + mDataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putU32(header + 16, 16);
    putU16(header + 20, 1); // integer PCM
    putU16(header + 22, static_cast<uint32_t>(mChannels));
    putU32(header + 24, static_cast<uint32_t>(mSampleRate));
    putU32(header + 28, static_cast<uint32_t>(mSampleRate) * blockAlign);
    putU16(header + 32, blockAlign);
    putU16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    putU32(header + 40, mDataBytes);
    // Seeking back to the end lets the samples follow the header instead of overwriting what is
    // already there.
    return std::fseek(mFile, 0, SEEK_SET) == 0 && std::fwrite(header, 1, kHeaderBytes, mFile) == kHeaderBytes &&
           std::fseek(mFile, 0, SEEK_END) == 0;
}

void AudioFileRecorder::closeFile() {
    std::lock_guard<std::mutex> lock(mFileMutex);
    if (mFile == nullptr) {
        return;
    }
    writeHeader();
    std::fclose(mFile);
    mFile = nullptr;
}

} // namespace Audio
} // namespace Orvane

/*
 * Wraps a file recorder and its capture backend behind one mutex, so that calls from different
 * threads take turns. Setting up discards the current recorder and makes a new one from the stored
 * path and settings; starting does this each time, while pausing, resuming and stopping act on the
 * recorder already there. A failed set-up leaves no recorder, and those calls then do nothing.
 */
#include "audio/QZAudioRecorder.h"

#include "media/HostLog.h"
#include "platform/Sdl2AudioCaptureBackend.h"

namespace Orvane {
namespace Audio {

namespace {

constexpr int kWarning = 4;

// What the file recorder can write: 16-bit integer linear PCM.
bool supported(const QZAudioRecorderSetting& setting) {
    // The float flag and the encoder quality are not looked at, so they cannot cause a refusal.
    return setting.formatID == QZAudioRecorderSetting::kFormatLinearPCM && setting.linearPCMBitDepth == 16 &&
           setting.sampleRate > 0 && setting.numberOfChannels > 0;
}

} // namespace

QZAudioRecorder::QZAudioRecorder(const std::string& path)
    : mRecordUrl(path), mBackend(std::make_unique<Platform::Sdl2AudioCaptureBackend>()) {
    setupRecorder();
}

QZAudioRecorder::~QZAudioRecorder() {
    std::lock_guard<std::mutex> lock(mMutex);
    mAudioRecorder.reset();
}

void QZAudioRecorder::setupRecorder() {
    std::lock_guard<std::mutex> lock(mMutex);
    // A failed startup is only logged; the set-up goes on, and preparing the recorder decides
    // whether there is one.
    if (mBackend->startup() != 0) {
        Core::HostPrintLogf(kWarning, "Error creating session: %s", mBackend->lastError().c_str());
    }
    // The old recorder lets go of the device and the file before the new one
    // opens them.
    mAudioRecorder.reset();
    // The defaults stand in for this set-up without being stored, unlike in setting().
    const QZAudioRecorderSetting setting = mSetting.value_or(QZAudioRecorderSetting());
    // This text is logged when the format check fails, because prepareToRecord() is then skipped
    // and cannot supply its own message.
    std::string error = "unsupported recording format";
    auto recorder = std::make_unique<AudioFileRecorder>(*mBackend, mRecordUrl, setting.sampleRate,
                                                        setting.numberOfChannels);
    if (!supported(setting) || !recorder->prepareToRecord(error)) {
        Core::HostPrintLogf(kWarning, "创建录音机对象时发生错误，错误信息：%s", error.c_str());
        return;
    }
    mAudioRecorder = std::move(recorder);
}

void QZAudioRecorder::startRecord() {
    // Called before the lock is taken, because setupRecorder() locks the same mutex and std::mutex
    // is not recursive.
    setupRecorder();
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAudioRecorder != nullptr && !mAudioRecorder->isRecording()) {
        mAudioRecorder->record();
    }
}

void QZAudioRecorder::pauseRecord() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAudioRecorder != nullptr && mAudioRecorder->isRecording()) {
        mAudioRecorder->pause();
    }
}

void QZAudioRecorder::resumeRecord() {
    std::lock_guard<std::mutex> lock(mMutex);
    // Uses the existing recorder without a new set-up, which would discard the paused recording.
    if (mAudioRecorder != nullptr && !mAudioRecorder->isRecording()) {
        mAudioRecorder->record();
    }
}

void QZAudioRecorder::stopRecord() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAudioRecorder != nullptr) {
        mAudioRecorder->stop();
    }
}

QZAudioRecorderSetting QZAudioRecorder::setting() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mSetting) {
        mSetting = QZAudioRecorderSetting();
    }
    return *mSetting;
}

void QZAudioRecorder::setSetting(const std::optional<QZAudioRecorderSetting>& setting) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Read only when a recorder is made, so a change takes effect at the next setupRecorder() or
    // startRecord().
    mSetting = setting;
}

AudioFileRecorder* QZAudioRecorder::audioRecorder() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // Ownership stays here: the pointer is valid only until the next setupRecorder() or
    // startRecord() replaces the recorder, or this object is destroyed.
    return mAudioRecorder.get();
}

std::string QZAudioRecorder::recordUrl() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRecordUrl;
}

void QZAudioRecorder::setRecordUrl(const std::string& path) {
    std::lock_guard<std::mutex> lock(mMutex);
    // The new path is used from the next set-up on.
    mRecordUrl = path;
}

} // namespace Audio
} // namespace Orvane

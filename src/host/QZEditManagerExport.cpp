// Export: the exporter draws the edit frame by frame on the task thread
// through the edit's frame source (which reads the edit's output texture, or
// its RGBA8 copy), reads each frame back and hands it to the MPEG-4 writer;
// after each frame the mix is appended in a block of one frame's length.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "composition/tree/Mp4Exporter.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/EditFrameSource.h"
#include "edit/model/QZJWEditManager.h"
#include "foundation/RenderThread.h"
#include "host/QZCommon.h"
#include "host/QZEditManager.h"
#include "media/JWError.h"
#include "platform/MainQueue.h"

using namespace Orvane::Core;
using Orvane::Platform::ExportWriter;

namespace {

const char kTempFileName[] = "temp_video.mp4";
constexpr int kAudioStartBlock = 1024;

constexpr int kSetupError = 1300;
constexpr int kWriteError = 1100;
const char kInputError[] = "render error: fail to add asset writer input";
const char kFrameError[] = "compositor error : Error appending pixel mBuffer";
const char kBlockError[] = "compositor error : Error appending SampleBuffer";

// Every manager exports to the one file name: one writer at a time.
std::mutex gTempFileMutex;
const QZEditManager* gTempFileOwner = nullptr;

bool claimTempFile(const QZEditManager* manager) {
    std::lock_guard<std::mutex> lock(gTempFileMutex);
    if (gTempFileOwner != nullptr && gTempFileOwner != manager) {
        return false;
    }
    gTempFileOwner = manager;
    return true;
}

void releaseTempFile(const QZEditManager* manager) {
    std::lock_guard<std::mutex> lock(gTempFileMutex);
    if (gTempFileOwner == manager) {
        gTempFileOwner = nullptr;
    }
}

// The mixer calls its stream finished only once a block has passed its end;
// a mix pulled exactly to its end is finished too, so the file gets no block
// past the edit.
bool soundFinished(QZEdit::QZJWAudioManager& audio) {
    return audio.isStreamFinished() || audio.remainSamples() <= 0;
}

std::string timeText(int64_t value, int timescale) {
    char text[64];
    std::snprintf(text, sizeof(text), "%lld/%d = %.3f s", static_cast<long long>(value), timescale,
                  timescale > 0 ? static_cast<double>(value) / timescale : 0.0);
    return text;
}

} // namespace

bool QZEditManager::startRender() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    if (engine == nullptr || mDisplayThread == nullptr) {
        return false;
    }
    bool idle = false;
    if (!mIsRenderView.compare_exchange_strong(idle, true)) {
        return false;
    }
    // The previous file is complete and its objects released.
    waitForWriter();
    if (engine->frames() <= 0) {
        QZCommon::printLog("QZEditManager: the edit has no frames; nothing to export", 4);
        mIsRenderView = false;
        return false;
    }
    if (!claimTempFile(this)) {
        QZCommon::printLog("QZEditManager: another edit is writing temp_video.mp4; export refused", 4);
        mIsRenderView = false;
        return false;
    }
    mStopRequested = false;
    mRenderIndex = 0;
    if (std::shared_ptr<QZEditManagerDelegate> receiver = delegate()) {
        receiver->renderStarted();
    }
    mDisplayThread->async([this] { renderInDisplayThread(); }, false);
    return true;
}

void QZEditManager::renderInDisplayThread() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    // Cancelled or torn down before it could start: the release has run.
    if (engine == nullptr || !mIsRenderView.load()) {
        return;
    }
    engine->setDrawToTextureFirst(true);
    // Nothing shows the preview while the export draws: frames go to the
    // output texture alone, which the export reads.
    engine->setDrawToTextureOnly(true);
    mRenderIndex = 0;
    if (!setRender()) {
        return;
    }
    pause();
    engine->setCurrentTime(0.0);
    if (QZEdit::QZJWAudioManager* audio = exportAudio()) {
        audio->seek(0.0);
        // The export pulls the mix itself; the output unit stays stopped.
        audio->start(kAudioStartBlock);
    }
    render();
}

bool QZEditManager::setRender() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    // The last export's release joined its opening; this is the safety net.
    waitForWriterStart();
    mWriterClosed = false;
    mWriterLent = false;
    const std::string folder = QZCommon::getTempPath();
    mTempUrl = folder.empty() ? std::string() : folder + "/" + kTempFileName;
    if (!mTempUrl.empty()) {
        std::remove(mTempUrl.c_str());
    }
    auto writer = std::make_shared<ExportWriter>(mTempUrl);
    writer->setTestHooks(mExportHooks);
    {
        std::lock_guard<std::mutex> lock(mWriterMutex);
        mAssetWriter = writer;
    }
    mExportWidth = engine->options().width(true);
    mExportHeight = engine->options().height(true);
    const int fps = engine->fps();
    const double bitRate = static_cast<double>(mExportWidth) * mExportHeight * fps * 0.25;
    // Without a temporary folder there is no file to add the input to.
    if (mTempUrl.empty() || !writer->addVideoInput(mExportWidth, mExportHeight,
                                                   static_cast<int64_t>(std::llround(bitRate)), fps)) {
        QZCommon::printLog("QZEditManager: fail to add asset writer input", 2);
        callDelegateFailed(JWError::withMessage(kSetupError, kInputError));
        return false;
    }
    if (!initAudioInput()) {
        return false;
    }
    // Opening the encoders costs tens of milliseconds (x264 starts its
    // threads and fills its frame pool), so it runs beside the read-back
    // set-up, the mix's start and the first frames, which are drawn and
    // read back before the writer is needed. A writer that cannot start
    // stops writing: the first append reports it.
    mWriterStart = std::thread([writer] {
        if (writer->startWriting()) {
            writer->startSession(0.0);
        }
    });

    // The frame source reads the edit's output texture, which the export
    // draws into alone; its GL objects are made by the exporter's set-up.
    QZEdit::QZEditManagerInternal& edit = *engine->internal();
    if (mExportSourceMaker) {
        mFrameSource = mExportSourceMaker(edit);
    } else {
        mFrameSource = std::make_unique<QZEdit::EditFrameSource>(edit, true);
    }
    return true;
}

bool QZEditManager::initAudioInput() {
    // An edit made without its audio manager exports silent video only.
    if (exportAudio() == nullptr) {
        return true;
    }
    if (!mAssetWriter->addAudioInput()) {
        QZCommon::printLog("QZEditManager: fail to add audio writer input", 2);
        callDelegateFailed(JWError::withMessage(kSetupError, kInputError));
        return false;
    }
    return true;
}

void QZEditManager::render() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    QZEdit::QZJWAudioManager* audio = exportAudio();
    const int64_t frames = engine->frames();
    int64_t handed = 0;
    // A failure met inside the exporter reaches the host once the exporter
    // has returned: the release redraws frame 0 on this thread.
    int failCode = 0;
    std::string failMessage;
    // One pass: the block of the mix that goes with the frame handed over
    // (or, past the last frame, the rest of the mix), then the progress.
    // False ends the export.
    auto pass = [&]() {
        if (audio != nullptr && !soundFinished(*audio) && !appendAudio()) {
            failCode = kWriteError;
            failMessage = kBlockError;
            return false;
        }
        const float progress =
            frames > 0 ? static_cast<float>(static_cast<double>(handed) / static_cast<double>(frames)) : 0.0f;
        deliver([progress](QZEditManagerDelegate& receiver) { receiver.renderProgress(progress); });
        return mIsRenderView.load() && !mStopRequested.load();
    };

    Mp4Exporter exporter(*mFrameSource);
    Mp4Exporter::FrameWriter writer;
    writer.write = [this](const uint8_t* pixels, long long frame) { return writeFrame(pixels, frame); };
    writer.takeReturned = [this](bool wait) { return takeWrittenFrames(wait); };
    exporter.setFrameWriter(std::move(writer));
    exporter.setAfterFrame([&](long long frame) {
        handed = frame;
        return pass();
    });
    Orvane::Platform::Mp4VideoSettings video;
    video.width = mExportWidth;
    video.height = mExportHeight;
    if (exporter.run(std::string(), video, 0, frames - 1)) {
        while (audio != nullptr && !soundFinished(*audio) && pass()) {
        }
    } else {
        switch (exporter.failure()) {
        case Mp4Exporter::Failure::Readback:
            QZCommon::printLog("QZEditManager: fail to create the read-back texture cache", 2);
            failCode = kSetupError;
            failMessage = "render error: fail to create the read-back texture cache " +
                          std::to_string(exporter.setupStatus());
            break;
        case Mp4Exporter::Failure::Source:
            QZCommon::printLog("QZEditManager: fail to create TextureFromImage", 2);
            failCode = kWriteError;
            failMessage = "render error: fail to create TextureFromImage";
            break;
        case Mp4Exporter::Failure::Stopped:
            // Stopped, cancelled, or a failure of the pass, noted above.
            break;
        case Mp4Exporter::Failure::Arguments:
            failCode = kSetupError;
            failMessage = kInputError;
            break;
        case Mp4Exporter::Failure::Memory:
            // Said as it is: the frame would have been written with parts
            // missing.
            QZCommon::printLog("QZEditManager: " + exporter.error(), 2);
            failCode = kWriteError;
            failMessage = exporter.error();
            break;
        default: {
            // A file that took no more (a full disk) is named with the reason.
            std::shared_ptr<ExportWriter> started = startedWriter();
            const std::string reason = started != nullptr ? started->writeError() : std::string();
            failCode = kWriteError;
            failMessage = reason.empty() ? std::string(kFrameError) : "cannot write " + mTempUrl + ": " + reason;
            break;
        }
        }
    }
    if (failCode != 0) {
        callDelegateFailed(JWError::withMessage(failCode, failMessage));
        return;
    }
    if (mIsRenderView.load()) {
        stopRender();
    }
}

void QZEditManager::waitForWriterStart() {
    if (mWriterStart.joinable()) {
        mWriterStart.join();
    }
}

std::shared_ptr<ExportWriter> QZEditManager::startedWriter() {
    waitForWriterStart();
    return mAssetWriter;
}

bool QZEditManager::stillWriting(ExportWriter& writer) {
    // Nothing is polled here: once its opening has ended the writer is ready
    // for as long as it writes, and room for a frame is waited for inside the
    // append, which wakes as soon as the encoder frees a buffer or fails.
    // Not real time: a busy encoder is waited for, never dropped.
    if (!writer.isReadyForMoreMediaData()) {
        QZCommon::printLog("QZEditManager: Writer error " + writer.errorText(), 5);
        return false;
    }
    return true;
}

bool QZEditManager::writeFrame(const uint8_t* pixels, int64_t frame) {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    ExportWriter& writer = *startedWriter();
    if (!stillWriting(writer)) {
        return false;
    }
    // Converted straight from the read-back's buffer. A frame the writer
    // drops (past the range's end) comes back at once, so it still leaves
    // the read-back ring.
    mWriterLent = true;
    if (!writer.appendLentVideoFrame(pixels, false, frame)) {
        QZCommon::printLog(
            "QZEditManager: Error appending pixel mBuffer at time: " + timeText(frame, engine->fps()), 5);
        return false;
    }
    ++mRenderIndex;
    return true;
}

std::vector<const uint8_t*> QZEditManager::takeWrittenFrames(bool wait) {
    // A writer never handed a frame holds none: the exporter asks before
    // each of its first frames, which draw and read back while the encoders
    // still open instead of waiting for them.
    if (!mWriterLent) {
        return {};
    }
    return startedWriter()->takeReturnedFrames(wait);
}

bool QZEditManager::appendAudio() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    QZEdit::QZJWAudioManager* audio = exportAudio();
    const int rate = audio->outputSampleRate();
    const int64_t position = audio->currentSamplePosition();
    const int fps = engine->fps();
    const int frames = fps > 0 ? rate / fps : 0;
    std::vector<float*> block = audio->getNextBlock(static_cast<size_t>(frames));
    // A mono mix goes out on both channels.
    const float* planar[2] = {block.empty() ? nullptr : block[0],
                              block.size() > 1 ? block[1] : (block.empty() ? nullptr : block[0])};
    ExportWriter& writer = *startedWriter();
    bool appended = false;
    if (stillWriting(writer)) {
        appended = planar[0] != nullptr && writer.appendAudio(planar, frames, position);
        if (!appended) {
            QZCommon::printLog(
                "QZEditManager: Error append SampleBuffer at time: " + timeText(position, rate), 5);
        }
    }
    for (float* channel : block) {
        std::free(channel);
    }
    return appended;
}

void QZEditManager::stopRender() {
    if (mDisplayThread == nullptr || mDisplayThread->getThreadID() != std::this_thread::get_id()) {
        // The loop ends the file after its current pass.
        mStopRequested = true;
        return;
    }
    if (mIsRenderView.exchange(false)) {
        writeEnd();
    }
}

void QZEditManager::writeEnd() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    std::shared_ptr<ExportWriter> writer = startedWriter();
    if (delegate() == nullptr || writer == nullptr) {
        // No one to hand the file to: the writer is cancelled.
        releaseObject();
        return;
    }
    mWriterClosed = true;
    writer->markVideoFinished();
    writer->markAudioFinished();
    writer->endSession(static_cast<double>(static_cast<int64_t>(engine->duration() * 1000.0)) / 1000.0);
    ExportWriter* finished = writer.get();
    const std::string url = mTempUrl;
    // The callback runs on the writer's worker thread; the tear-down and the
    // next export wait for it, so the manager, its task thread and the
    // writer are still there.
    const bool finishing = writer->finishWriting([this, finished, url] { exportFinished(*finished, url); });
    if (!finishing) {
        exportFinished(*writer, url);
    }
}

void QZEditManager::exportFinished(ExportWriter& writer, const std::string& url) {
    // Waits for the task thread, which never waits for this thread: a new
    // export and the tear-down wait for the writer from the host's thread.
    releaseObject();
    // The file is handed over by its name: one that is no longer there (the
    // temporary folder removed while the export ran) is a failed export.
    struct stat info {};
    errno = 0;
    const bool present = ::stat(url.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (writer.status() == ExportWriter::StatusCompleted && !present) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "not a regular file";
        QZCommon::printLog("QZEditManager: the exported file is gone: " + url + ": " + reason, 5);
        const JWError error = JWError::withMessage(kWriteError, "cannot write " + url + ": " + reason);
        deliver([error](QZEditManagerDelegate& receiver) { receiver.renderFailed(error); });
    } else if (writer.status() == ExportWriter::StatusCompleted) {
        deliver([url](QZEditManagerDelegate& receiver) { receiver.renderFinished(url); });
    } else {
        QZCommon::printLog("QZEditManager: Writer error " + writer.errorText(), 5);
        const std::string reason = writer.writeError();
        const JWError error =
            JWError::withMessage(kWriteError, reason.empty() ? kFrameError : "cannot write " + url + ": " + reason);
        deliver([error](QZEditManagerDelegate& receiver) { receiver.renderFailed(error); });
    }
}

void QZEditManager::releaseObjectAction() {
    waitForWriterStart();
    // The frame source's frame buffers and copy texture go with it.
    mFrameSource.reset();
    std::shared_ptr<ExportWriter> writer;
    {
        std::lock_guard<std::mutex> lock(mWriterMutex);
        writer = mAssetWriter;
    }
    if (!mWriterClosed && writer != nullptr) {
        writer->cancelWriting();
    }
    releaseTempFile(this);
}

void QZEditManager::callDelegateFailed(const JWError& error) {
    mIsRenderView = false;
    releaseObject();
    deliver([error](QZEditManagerDelegate& receiver) { receiver.renderFailed(error); });
}

void QZEditManager::cancelRender() {
    if (!mIsRenderView.exchange(false)) {
        return;
    }
    // The loop leaves after its current pass; then the release runs.
    performOnTaskThread([] {});
    releaseObject();
    deliver([](QZEditManagerDelegate& receiver) { receiver.renderCancelled(); });
}

float QZEditManager::renderDuration() const {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    if (!mIsRenderView.load() || engine == nullptr || engine->fps() <= 0) {
        return 0.0f;
    }
    return static_cast<float>(mRenderIndex.load()) / static_cast<float>(engine->fps());
}

std::vector<QZPreviewImage> QZEditManager::getPreviewImages(int) const {
    return {};
}

void QZEditManager::waitForWriter() {
    std::shared_ptr<ExportWriter> writer;
    {
        std::lock_guard<std::mutex> lock(mWriterMutex);
        writer = mAssetWriter;
    }
    if (writer != nullptr) {
        writer->waitForFinish();
    }
}

QZEdit::QZJWAudioManager* QZEditManager::exportAudio() const {
    if (mExportAudio != nullptr) {
        return mExportAudio.get();
    }
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    return engine != nullptr ? engine->audioManager() : nullptr;
}

void QZEditManager::deliver(std::function<void(QZEditManagerDelegate&)> message) {
    Orvane::Platform::MainQueue::dispatchAsync([reports = mReports, message = std::move(message)] {
        // Nothing reaches the host once the edit is stopped.
        if (!reports->open.load()) {
            return;
        }
        if (std::shared_ptr<QZEditManagerDelegate> receiver = reports->receiver()) {
            message(*receiver);
        }
    });
}

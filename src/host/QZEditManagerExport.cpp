// Export: the edit drawn frame by frame on the task thread, each frame copied
// into an RGBA8 texture, read back and appended to the MPEG-4 writer, and the
// mix appended in blocks of one frame's length after it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZJWEditManager.h"
#include "foundation/RenderThread.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"
#include "gpu/PixelReadback.h"
#include "host/QZCommon.h"
#include "host/QZEditManager.h"
#include "media/JWError.h"
#include "platform/MainQueue.h"

using namespace Orvane::Core;
using Orvane::Platform::ExportWriter;

namespace {

const char kVertexShader[] =
    "attribute vec2 position;\n attribute vec2 inCoords;\n varying vec2 textureCoords;\nvoid "
    "main(){gl_Position = vec4(position, 0.0, 1.0); textureCoords = inCoords;}";
const char kFragmentShader[] =
    "#ifdef GL_ES\nprecision highp float;\n#endif\nvarying vec2 textureCoords;\n uniform "
    "sampler2D texture;\nvoid main(){gl_FragColor = texture2D(texture, textureCoords);\n}";

const char kTempFileName[] = "temp_video.mp4";
constexpr int kAudioStartBlock = 1024;
// Frames whose read-back may be in flight: frame k is handed to the writer
// while k + 1 is drawn.
constexpr int kReadbackSlots = 2;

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
    if (mShader == nullptr) {
        // Built on the task thread at its first use.
        mShader.reset(new GLShader(kVertexShader, kFragmentShader));
        mShader->addAttributeBinding("position", 0);
        mShader->addAttributeBinding("inCoords", 1);
    }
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
    // set-up, the mix's start and the first frame. A writer that cannot
    // start stops writing: the first append reports it.
    mWriterStart = std::thread([writer] {
        if (writer->startWriting()) {
            writer->startSession(0.0);
        }
    });

    OpenGLSuite* gl = Driver::GL();
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    // The read-back ring, its buffers' names and storage.
    int status = mExportHooks.textureCacheStatus;
    if (status == 0) {
        mReadback.reset(new PixelReadback(mExportWidth, mExportHeight, kReadbackSlots));
        mReading.clear();
        status = static_cast<int>(gl->glGetError());
    }
    if (status != 0) {
        callDelegateFailed(
            JWError::withMessage(kSetupError, "render error: fail to create the read-back texture cache " +
                                                  std::to_string(status)));
        QZCommon::printLog("QZEditManager: fail to create the read-back texture cache", 2);
        return false;
    }
    // The ring's storage was made and checked with its names.
    status = mExportHooks.pixelBufferStatus;
    if (status != 0) {
        callDelegateFailed(JWError::withMessage(kSetupError, "render error: render target creation fail " +
                                                                 std::to_string(status)));
        QZCommon::printLog("QZEditManager: render target creation fail " + std::to_string(status), 2);
        return false;
    }
    bool textureMade = false;
    if (!mExportHooks.refuseRenderTexture) {
        gl->glGenTextures(1, &mTexId);
        gl->glBindTexture(GL_TEXTURE_2D, mTexId);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, mExportWidth, mExportHeight, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        textureMade = gl->glGetError() == GL_NO_ERROR;
    }
    if (!textureMade) {
        QZCommon::printLog("QZEditManager: fail to create TextureFromImage", 2);
        callDelegateFailed(
            JWError::withMessage(kWriteError, "render error: fail to create TextureFromImage"));
        return false;
    }
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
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
    bool videoDrawn = false;
    int64_t handed = 0;
    for (;;) {
        // Draws run ahead of the appends by the ring's depth; a pass hands
        // over the oldest frame, so the writer sees frame k with block k.
        while (!videoDrawn && mReadback->inFlight() < mReadback->slots()) {
            drawFrame();
            videoDrawn = engine->isComeToEnd() || !engine->stepForward();
        }
        if (!mReading.empty()) {
            handed = mReading.front().index;
            // The failure reaches the host after the draw's read has ended:
            // the release redraws frame 0 on this thread.
            if (!readFrameData()) {
                callDelegateFailed(JWError::withMessage(kWriteError, kFrameError));
                break;
            }
        }
        if (audio != nullptr && !soundFinished(*audio) && !appendAudio()) {
            callDelegateFailed(JWError::withMessage(kWriteError, kBlockError));
            break;
        }
        const int64_t frames = engine->frames();
        const float progress =
            frames > 0 ? static_cast<float>(static_cast<double>(handed) / static_cast<double>(frames)) : 0.0f;
        deliver([progress](QZEditManagerDelegate& receiver) { receiver.renderProgress(progress); });
        if (!mIsRenderView.load() || mStopRequested.load()) {
            break;
        }
        if (videoDrawn && mReading.empty() && (audio == nullptr || soundFinished(*audio))) {
            break;
        }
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

bool QZEditManager::waitUntilReady(ExportWriter& writer) {
    bool logged = false;
    // Not real time: a busy input is waited for, never dropped.
    while (writer.status() == ExportWriter::StatusWriting && !writer.isReadyForMoreMediaData()) {
        if (!logged) {
            QZCommon::printLog("QZEditManager: not ready for sample input", 4);
            logged = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (writer.status() != ExportWriter::StatusWriting) {
        QZCommon::printLog("QZEditManager: Writer error " + writer.errorText(), 5);
        return false;
    }
    return true;
}

void QZEditManager::drawFrame() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    engine->draw();
    engine->beginReadContent();
    ReadFrame read;
    read.index = engine->currentFrame();
    // The engine's output texture is read as it is, upright in GL terms
    // (bottom row first), which spares the software rasteriser a full-frame
    // pass. A texture that cannot back a frame buffer goes through the copy,
    // which lies upside down in GL terms: read bottom row first, it comes out
    // top row first.
    read.topRowFirst = !bindOutputForRead();
    if (read.topRowFirst) {
        drawTexture();
    }
    mReadback->start();
    mReading.push_back(read);
    engine->endReadContent();
}

bool QZEditManager::bindOutputForRead() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    OpenGLSuite* gl = Driver::GL();
    const unsigned int output = engine->outputTexture();
    if (output == 0 || mExportHooks.copyPicture) {
        return false;
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, mRenderFramebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        return true;
    }
    // The copy draws into the export texture instead.
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexId, 0);
    return false;
}

bool QZEditManager::readFrameData() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    const ReadFrame read = mReading.front();
    mReading.pop_front();
    const int64_t frame = read.index;
    ExportWriter& writer = *startedWriter();
    if (!waitUntilReady(writer)) {
        return false;
    }
    PixelReadback& readback = *mReadback;
    bool collected = false;
    const bool appended = writer.appendVideoFrame(
        [&readback, &collected](uint8_t* pixels) {
            collected = true;
            return readback.collect(pixels);
        },
        read.topRowFirst, frame);
    if (appended && !collected) {
        // A frame the writer dropped (past the range's end) still leaves the
        // ring, or the next one would be read in its place.
        std::vector<uint8_t> dropped(static_cast<size_t>(mExportWidth) * mExportHeight * 4);
        readback.collect(dropped.data());
    }
    if (!appended) {
        QZCommon::printLog(
            "QZEditManager: Error appending pixel mBuffer at time: " + timeText(frame, engine->fps()), 5);
        return false;
    }
    ++mRenderIndex;
    return true;
}

void QZEditManager::drawTexture() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    OpenGLSuite* gl = Driver::GL();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, mRenderFramebuffer);
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        QZCommon::printLog(
            "QZEditManager: drawTexture framebuffer incomplete:" + std::to_string(mRenderFramebuffer), 5);
    }
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexId, 0);
    gl->glViewport(0, 0, mExportWidth, mExportHeight);
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glDisable(GL_CULL_FACE);
    mShader->useProgram();
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, engine->outputTexture());
    mShader->setUniform1i("texture", 0);
    gl->glBindBuffer(GL_ARRAY_BUFFER, mBufferObject);
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    gl->glEnableVertexAttribArray(1);
    gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl->glDisableVertexAttribArray(0);
    gl->glDisableVertexAttribArray(1);
    mShader->unuseProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glDisable(GL_BLEND);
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
    if (waitUntilReady(writer)) {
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
    if (writer.status() == ExportWriter::StatusCompleted) {
        deliver([url](QZEditManagerDelegate& receiver) { receiver.renderFinished(url); });
    } else {
        QZCommon::printLog("QZEditManager: Writer error " + writer.errorText(), 5);
        const JWError error = JWError::withMessage(kWriteError, kFrameError);
        deliver([error](QZEditManagerDelegate& receiver) { receiver.renderFailed(error); });
    }
}

void QZEditManager::releaseObjectAction() {
    waitForWriterStart();
    OpenGLSuite* gl = Driver::GL();
    if (mTexId != 0) {
        gl->glDeleteTextures(1, &mTexId);
        mTexId = 0;
    }
    // Reads still in flight after a cancel or a failure are dropped.
    mReadback.reset();
    mReading.clear();
    if (mRenderFramebuffer != 0) {
        // The engine's texture is not kept attached past the export.
        GLint bound = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, mRenderFramebuffer);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      mRenderColorRenderBuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    }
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
    std::weak_ptr<QZEditManager> weakSelf = weak_from_this();
    Orvane::Platform::MainQueue::dispatchAsync([weakSelf, message = std::move(message)] {
        std::shared_ptr<QZEditManager> self = weakSelf.lock();
        // Nothing reaches the host once the edit is stopped.
        if (self == nullptr || self->mEditManager.load() == nullptr) {
            return;
        }
        if (std::shared_ptr<QZEditManagerDelegate> receiver = self->delegate()) {
            message(*receiver);
        }
    });
}

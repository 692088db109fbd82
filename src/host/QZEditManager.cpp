// Engine lifecycle: start-up on the task thread, tear-down, and the task
// thread itself. Preview and seek are in QZEditManagerPreview.cpp.

#include "host/QZEditManager.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "audio/QZJWAudioPlayer.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/EditFrameSource.h"
#include "edit/model/QZJWEditManager.h"
#include "foundation/RenderThread.h"
#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"
#include "host/QZCommon.h"
#include "host/QZPlayerView.h"
#include "host/internal/QZEditLink.h"
#include "host/internal/QZEditOptionsGet.h"
#include "platform/DisplayLink.h"
#include "template/TemplateJson.h"

using namespace Orvane::Core;

namespace {

constexpr int kMaxFps = 1000;

// Joins task threads that were released from themselves. Each is joined by a
// helper once its running task returns; the helpers are joined in turn, the
// finished ones at the next release and the rest when the process exits, so
// no task thread is still tearing down (its GL state included) while the
// libraries it uses run their exit handlers.
class TaskThreadReaper {
public:
    // Made on first release, after the GL and engine singletons the task
    // thread uses, so it is destroyed (and joins) before them.
    static TaskThreadReaper& shared() {
        static TaskThreadReaper reaper;
        return reaper;
    }

    void release(std::unique_ptr<RenderThread> thread) {
        std::lock_guard<std::mutex> lock(mMutex);
        joinFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        mHelpers.push_back({std::thread([doomed = std::move(thread), done]() mutable {
                                doomed.reset();
                                done->store(true);
                            }),
                            done});
    }

    ~TaskThreadReaper() {
        std::lock_guard<std::mutex> lock(mMutex);
        for (Helper& helper : mHelpers) {
            helper.thread.join();
        }
    }

private:
    struct Helper {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void joinFinished() {
        for (auto it = mHelpers.begin(); it != mHelpers.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = mHelpers.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mMutex;
    std::list<Helper> mHelpers;
};

} // namespace

std::shared_ptr<QZEditManager> QZEditManager::create(const std::shared_ptr<QZEditOptions>& options) {
    if (options == nullptr) {
        QZCommon::printLog("QZEditManager: no options; no edit made", 5);
        return nullptr;
    }
    if (options->fps() <= 0 || options->fps() > kMaxFps) {
        QZCommon::printLog("QZEditManager: the frame rate " + std::to_string(options->fps()) +
                               " lies outside 1 to 1000; no edit made",
                           5);
        return nullptr;
    }
    if (options->width() < 0 || options->height() < 0) {
        QZCommon::printLog("QZEditManager: a negative size (" + std::to_string(options->width()) + " x " +
                               std::to_string(options->height()) + "); no edit made",
                           5);
        return nullptr;
    }
    // Each side as a document's options are read, 1 to 16384, and so the
    // size drawn at the scale; 0 x 0 takes the first document's size.
    const int sides[] = {options->width(), options->height()};
    const int outputs[] = {options->outputWidth(), options->outputHeight()};
    const bool sized = sides[0] > 0 || sides[1] > 0;
    for (int i = 0; i < 2 && sized; ++i) {
        if (sides[i] < 1 || sides[i] > Orvane::Core::kMaxTemplateTextureSize || outputs[i] < 1 ||
            outputs[i] > Orvane::Core::kMaxTemplateTextureSize) {
            QZCommon::printLog("QZEditManager: the size " + std::to_string(sides[0]) + " x " +
                                   std::to_string(sides[1]) + " at " + std::to_string(options->scale()) +
                                   " % draws " + std::to_string(outputs[0]) + " x " + std::to_string(outputs[1]) +
                                   ", outside 1 to " + std::to_string(Orvane::Core::kMaxTemplateTextureSize) +
                                   " a side; no edit made",
                               5);
            return nullptr;
        }
    }
    std::shared_ptr<QZEditManager> manager(new QZEditManager(options));
    if (!manager->commit()) {
        QZCommon::printLog("QZEditManager: no GL context could be had; no edit made", 5);
        return nullptr;
    }
    return manager;
}

QZEditManager::QZEditManager(const std::shared_ptr<QZEditOptions>& options) : mOptions(options) {
    mPlayerView = QZPlayerView::create(
        QZRect::make(0, 0, static_cast<double>(options->width()), static_cast<double>(options->height())));
    // As many drawable pixels as the view has points.
    mPlayerView->setContentScale(1.0);
}

QZEditManager::~QZEditManager() {
    // The tear-down rewinds through a seek, which would resume playing.
    mIsPlay = false;
    cancelThread();
}

bool QZEditManager::commit() {
    if (mDisplayThread == nullptr) {
        auto thread = std::make_unique<RenderThread>();
        thread->setOSName(kTaskThreadName);
        std::lock_guard<std::mutex> lock(mTeardownMutex);
        mTaskThreadId = thread->getThreadID();
        mDisplayThread = std::move(thread);
    }
    bool started = false;
    performOnTaskThread([this, &started] { started = preplay(); });
    if (!started) {
        cancelThread();
    }
    return started;
}

bool QZEditManager::preplay() {
    if (!setupContext()) {
        return false;
    }
    setRenderBuffer();
    setFrameBuffer();
    return true;
}

bool QZEditManager::setupContext() {
    const QZEdit::QZJWOptions options = getOptions(*this->options());
    mContext = GLContextGet(options.width(true), options.height(true), nullptr);
    if (mContext == nullptr) {
        return false;
    }
    GLContextMakeCurrent(mContext);
    mFramebuffer = OwnedFrameBuffer::generate();
    auto* engine = new QZEdit::QZJWEditManager(options, false, 0, static_cast<int>(mFramebuffer.get()));
    engine->setGLContext(mContext);
    mEditManager.store(engine);
    mEditLink = std::make_shared<QZEditLink>(engine);
    // The preview's sound device is opened by the first start(): an edit
    // that is only exported never asks for one.
    return true;
}

void QZEditManager::setRenderBuffer() {
    OpenGLSuite* gl = Driver::GL();
    mColorRenderBuffer = OwnedRenderBuffer::generate();
    gl->glBindRenderbuffer(GL_RENDERBUFFER, mColorRenderBuffer.get());
    mPlayerView->renderbufferStorage();
}

void QZEditManager::setFrameBuffer() {
    OpenGLSuite* gl = Driver::GL();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer.get());
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  mColorRenderBuffer.get());
}

void QZEditManager::cancelThread() {
    const bool onTaskThread = std::this_thread::get_id() == mTaskThreadId;
    {
        std::unique_lock<std::mutex> lock(mTeardownMutex);
        if (mTearingDown) {
            // Another caller tears down; it waits for the task thread, which
            // must not wait for it in turn.
            if (!onTaskThread) {
                mTeardownEnded.wait(lock, [this] { return !mTearingDown; });
            }
            return;
        }
        if (mDisplayThread == nullptr) {
            return;
        }
        mTearingDown = true;
    }
    // A running export ends after its pass, unfinished: its writer is
    // cancelled. A finishing one completes first; its completion releases
    // on the task thread, which is still there.
    mIsRenderView = false;
    performOnTaskThread([] {});
    waitForWriter();
    releaseObject();
    stopDisplayLink();
    performOnTaskThread([this] { clearContext(); });
    // Taken out once, under the lock: no other caller reaches it after.
    std::unique_ptr<RenderThread> thread;
    {
        std::lock_guard<std::mutex> lock(mTeardownMutex);
        thread = std::move(mDisplayThread);
    }
    if (onTaskThread) {
        // A thread cannot join itself: a helper joins it once the task
        // running now has returned.
        TaskThreadReaper::shared().release(std::move(thread));
    }
    thread.reset();
    {
        std::lock_guard<std::mutex> lock(mTeardownMutex);
        mTearingDown = false;
    }
    mTeardownEnded.notify_all();
}

void QZEditManager::releaseObject() {
    if (QZEdit::QZJWEditManager* shown = mEditManager.load()) {
        // Frame 0 reaches the preview again.
        performOnTaskThread([shown] { shown->setDrawToTextureOnly(false); });
        seek(0.0f);
        if (QZEdit::QZJWEditManager* engine = mEditManager.load()) {
            engine->setDrawToTextureFirst(false);
        }
    }
    performOnTaskThread([this] { releaseObjectAction(); });
}

void QZEditManager::clearContext() {
    OpenGLSuite* gl = Driver::GL();
    // An export's frame source holds the engine and GL objects of its own.
    mFrameSource.reset();
    mColorRenderBuffer.reset();
    mFramebuffer.reset();
    // The player pulls from the engine's audio manager: it goes first.
    {
        std::lock_guard<std::mutex> lock(mAudioMutex);
        if (mAudioPlayer != nullptr) {
            mAudioPlayer->stop();
            mAudioPlayer.reset();
        }
    }
    if (std::unique_ptr<QZEdit::QZJWEditManager> engine{mEditManager.exchange(nullptr)}) {
        mReports->open = false;
        // Wrappers still held by the host answer neutral values from now on.
        mEditLink->invalidate();
        // The engine's GL objects go before the finish that waits for them.
        engine.reset();
        gl->glFinish();
    }
    if (mContext != nullptr) {
        GLContextDoneUse(mContext);
        mContext = nullptr;
    }
}

void QZEditManager::performOnTaskThread(const std::function<void()>& task) {
    if (mDisplayThread != nullptr) {
        mDisplayThread->sync(task);
    }
}

void QZEditManager::setDelegate(const std::shared_ptr<QZEditManagerDelegate>& delegate) {
    std::lock_guard<std::mutex> lock(mReports->mutex);
    mReports->delegate = delegate;
}

std::shared_ptr<QZEditManagerDelegate> QZEditManager::delegate() const {
    return mReports->receiver();
}

std::shared_ptr<QZEditManagerDelegate> QZEditManager::Reports::receiver() const {
    std::lock_guard<std::mutex> lock(mutex);
    return delegate.lock();
}

std::shared_ptr<QZEditOptions> QZEditManager::options() const {
    std::lock_guard<std::mutex> lock(mOptionsMutex);
    return mOptions;
}

void QZEditManager::setOptions(const std::shared_ptr<QZEditOptions>& options) {
    std::lock_guard<std::mutex> lock(mOptionsMutex);
    mOptions = options;
}

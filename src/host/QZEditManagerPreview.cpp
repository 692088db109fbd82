// Preview: display-link ticks on the task thread, play, pause, stop, and
// seeks that coalesce while one is carried out.

#include <cmath>
#include <string>
#include <utility>

#include "audio/QZJWAudioPlayer.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZJWEditManager.h"
#include "foundation/RenderThread.h"
#include "gpu/Driver.h"
#include "gpu/GLAllocationFailure.h"
#include "host/QZEditManager.h"
#include "host/QZPlayerView.h"
#include "platform/DisplayLink.h"
#include "platform/MainQueue.h"

using namespace Orvane::Core;

bool QZEditManager::start() {
    if (mEditManager.load() == nullptr) {
        return false;
    }
    mIsStop = false;
    setupDisplayLink();
    // Without the edit's audio manager the preview is silent: audio steps
    // are skipped wherever there is no player.
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    // Looked up before the player's lock is taken (the engine's calls take
    // the draw lock): the two are never held together.
    QZEdit::QZAudioManagerImpl* sound = engine != nullptr ? engine->audioManager() : nullptr;
    std::lock_guard<std::mutex> lock(mAudioMutex);
    if (mAudioPlayer == nullptr && sound != nullptr) {
        mAudioPlayer.reset(new Orvane::Audio::QZJWAudioPlayer(sound));
    }
    if (mAudioPlayer != nullptr) {
        mAudioPlayer->start();
    }
    return true;
}

void QZEditManager::setupDisplayLink() {
    if (mIsPlay.load() || mEditManager.load() == nullptr) {
        return;
    }
    // Where the edit stands is the task thread's to read: it draws there.
    performOnTaskThread([this] {
        QZEdit::QZJWEditManager* engine = mEditManager.load();
        if (engine != nullptr && engine->isComeToEnd()) {
            engine->setCurrentTime(0.0);
            if (engine->audioManager() != nullptr) {
                engine->audioManager()->seek(0.0);
            }
        }
    });
    std::lock_guard<std::mutex> lock(mLinkMutex);
    if (mIsPlay.load() || mEditManager.load() == nullptr) {
        return;
    }
    if (mDisplayLink != nullptr) {
        mDisplayLink->setPaused(false);
    } else {
        RenderThread* thread = mDisplayThread.get();
        mDisplayLink.reset(new Orvane::Platform::DisplayLink(
            [this] { playFrame(); },
            [thread](std::function<void()> tick) { thread->async(tick, false); }, previewRate(), mClock));
    }
    mIsPlay = true;
}

bool QZEditManager::pause() {
    mIsPlay = false;
    {
        std::lock_guard<std::mutex> lock(mAudioMutex);
        if (mAudioPlayer != nullptr) {
            mAudioPlayer->pause();
        }
    }
    std::lock_guard<std::mutex> lock(mLinkMutex);
    if (mDisplayLink != nullptr) {
        mDisplayLink->setPaused(true);
    }
    return true;
}

bool QZEditManager::stop() {
    mIsStop = true;
    mIsPlay = false;
    {
        std::lock_guard<std::mutex> lock(mAudioMutex);
        if (mAudioPlayer != nullptr) {
            mAudioPlayer->stop();
        }
    }
    cancelThread();
    return true;
}

void QZEditManager::stopDisplayLink() {
    std::lock_guard<std::mutex> lock(mLinkMutex);
    if (mDisplayLink != nullptr) {
        mDisplayLink->invalidate();
        mDisplayLink.reset();
    }
}

void QZEditManager::playFrame() {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    if (engine == nullptr) {
        return;
    }
    engine->draw();
    // Kept, not taken: a picture drawn now may be shown again by an export.
    const std::string missing = GLAllocationFailure::peek();
    if (!missing.empty()) {
        // Shown, the frame would miss what could not be made.
        pause();
        const std::string reason = GLAllocationFailure::message(missing);
        deliver([reason](QZEditManagerDelegate& receiver) { receiver.previewFailed(reason); });
        return;
    }
    engine->beginReadContent();
    mPlayerView->presentRenderbuffer(engine->options().width(true), engine->options().height(true));
    if (mIsPlay.load()) {
        const int64_t frame = engine->currentFrame();
        deliver([frame](QZEditManagerDelegate& receiver) { receiver.playFrameIndex(frame); });
    }
    Driver::GL()->glFinish();
    engine->endReadContent();
    // The last frame stays on the view when there is no next one.
    if (mIsPlay.load() && !engine->stepForward()) {
        pause();
    }
}

bool QZEditManager::seek(float seconds) {
    if (!std::isfinite(seconds) || mEditManager.load() == nullptr) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mSeekMutex);
        if (mIsSeek) {
            mSeekTime = seconds;
            mNeedSeek = true;
            return true;
        }
        mIsSeek = true;
    }
    const bool accepted = seekOnce(seconds);
    // Seeks kept meanwhile: only the last one is carried out.
    for (;;) {
        float next = 0.0f;
        {
            std::lock_guard<std::mutex> lock(mSeekMutex);
            if (!mNeedSeek) {
                mIsSeek = false;
                break;
            }
            mNeedSeek = false;
            next = mSeekTime;
        }
        seekOnce(next);
    }
    return accepted;
}

bool QZEditManager::seekOnce(float seconds) {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    if (engine == nullptr) {
        return false;
    }
    const bool wasPlaying = mIsPlay.load();
    pause();
    const bool accepted = engine->setCurrentTime(static_cast<double>(seconds));
    if (engine->audioManager() != nullptr) {
        engine->audioManager()->seek(static_cast<double>(seconds));
    }
    if (wasPlaying) {
        start();
    } else {
        performOnTaskThread([this] { playFrame(); });
    }
    return accepted;
}

int QZEditManager::previewRate() const {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    return engine != nullptr ? engine->fps() : 1;
}

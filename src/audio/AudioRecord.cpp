/*
 * Holds a microphone recorder back until the permission hook answers, and forwards start and stop
 * to it once it exists. The constructor asks; the answer builds the recorder and puts it into the
 * shared Private state, whose mutex also covers the calls from the owner. A start that comes
 * before the answer is dropped, not remembered.
 */
#include "audio/AudioRecord.h"

#include <mutex>

#include "audio/QZAudioRecorder.h"
#include "media/HostLog.h"

namespace Orvane {
namespace Core {

namespace {

std::mutex gHookMutex;
AudioRecord::PermissionHook gPermissionHook;

} // namespace

// Shared with the permission answer, which may arrive on another thread while
// the owner calls start or stop, or after the owner is gone.
struct AudioRecord::Private {
    std::mutex mutex;
    std::string path;
    std::unique_ptr<Audio::QZAudioRecorder> recorder;
};

void AudioRecord::setPermissionHook(PermissionHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gPermissionHook = std::move(hook);
}

AudioRecord::AudioRecord(const std::string& path) : d(std::make_shared<Private>()) {
    d->path = path;
    PermissionHook hook;
    {
        // Copied out so that the hook runs without gHookMutex held and may itself set a new hook.
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gPermissionHook;
    }
    // Weak, so a pending answer does not keep the state alive after the owner is gone.
    std::weak_ptr<Private> shared = d;
    PermissionAnswer answer = [shared, path](bool granted) {
        if (!granted) {
            HostPrintLog("麦克风权限获取失败", 4);
            return;
        }
        const std::shared_ptr<Private> state = shared.lock();
        if (state == nullptr) {
            return; // nobody left to record for
        }
        // Built before the lock is taken, so start and stop do not wait for the construction.
        auto recorder = std::make_unique<Audio::QZAudioRecorder>(path);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->recorder = std::move(recorder);
    };
    if (hook) {
        hook(std::move(answer));
    } else {
        answer(true);
    }
}

AudioRecord::~AudioRecord() = default;

void AudioRecord::startRecord() {
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->recorder != nullptr) {
        d->recorder->startRecord();
    }
}

void AudioRecord::stopRecord() {
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->recorder != nullptr) {
        d->recorder->stopRecord();
    }
}

bool AudioRecord::hasRecorder() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->recorder != nullptr;
}

} // namespace Core
} // namespace Orvane

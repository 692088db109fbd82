#include "platform/DisplayLink.h"

#include <utility>

namespace Orvane {
namespace Platform {

// Shared with the clock and with queued ticks, which may outlive the link.
struct DisplayLink::State {
    std::function<void()> target;
    Dispatch dispatch;
    std::atomic<bool> valid{true};
    std::atomic<bool> paused{false};
    // A tick is queued and has not started yet.
    std::atomic<bool> waiting{false};
    std::atomic<uint64_t> queued{0};
    // Bumped on every start of the clock: a tick queued before a pause is
    // stale afterwards, and a tick the dispatching thread dropped cannot
    // hold the link up for good.
    std::atomic<uint64_t> generation{0};
};

namespace {

int normalisedRate(int framesPerSecond) {
    return framesPerSecond > 0 ? framesPerSecond : 60;
}

} // namespace

DisplayLink::DisplayLink(std::function<void()> target, Dispatch dispatch, int framesPerSecond,
                         std::shared_ptr<DisplayLinkClock> clock)
    : mState(std::make_shared<State>()),
      mClock(clock != nullptr ? std::move(clock) : std::make_shared<SteadyDisplayLinkClock>()),
      mFramesPerSecond(normalisedRate(framesPerSecond)) {
    mState->target = std::move(target);
    mState->dispatch = std::move(dispatch);
    if (!mState->target || !mState->dispatch) {
        mState->valid = false;
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    startClock();
}

DisplayLink::~DisplayLink() {
    invalidate();
}

void DisplayLink::startClock() {
    // Stopped first, so no fire of the old clock run marks a tick waiting
    // after the reset below.
    mClock->stop();
    std::shared_ptr<State> state = mState;
    const uint64_t generation = ++state->generation;
    state->waiting = false;
    auto fire = [state, generation] {
        if (!state->valid || state->paused || state->waiting.exchange(true)) {
            return;
        }
        state->queued.fetch_add(1);
        state->dispatch([state, generation] {
            if (state->generation != generation) {
                return;
            }
            // Cleared first: a period that ends while the target draws
            // queues the next tick.
            state->waiting = false;
            if (state->valid && !state->paused) {
                state->target();
            }
        });
    };
    mClock->start(std::chrono::nanoseconds(1000000000LL / mFramesPerSecond), std::move(fire));
}

void DisplayLink::setPreferredFramesPerSecond(int framesPerSecond) {
    std::lock_guard<std::mutex> lock(mMutex);
    const int rate = normalisedRate(framesPerSecond);
    if (rate == mFramesPerSecond) {
        return;
    }
    mFramesPerSecond = rate;
    if (mState->valid && !mState->paused) {
        startClock();
    }
}

int DisplayLink::preferredFramesPerSecond() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFramesPerSecond;
}

void DisplayLink::setPaused(bool paused) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mState->valid || mState->paused == paused) {
        return;
    }
    mState->paused = paused;
    if (paused) {
        // No timer runs while paused.
        mClock->stop();
    } else {
        startClock();
    }
}

bool DisplayLink::isPaused() const {
    return mState->paused;
}

void DisplayLink::invalidate() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mState->valid.exchange(false)) {
        return;
    }
    mClock->stop();
}

bool DisplayLink::isValid() const {
    return mState->valid;
}

uint64_t DisplayLink::queuedTicks() const {
    return mState->queued;
}

} // namespace Platform
} // namespace Orvane

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/DisplayLinkClock.h"

namespace Orvane {
namespace Platform {

// Paces playback where there is no screen refresh to follow: a timer at the
// edit's frame rate that queues one tick on the thread that draws. A period
// that passes while a queued tick still waits queues nothing, so a busy
// thread never builds a backlog; it just gets the next tick when it is free.
//
// Runs from construction until paused or invalidated. The target only runs
// through `dispatch` (the edit's task thread), and never after the link was
// paused or invalidated, even when its tick was queued before.
class DisplayLink {
public:
    // Hands a tick to the thread that runs the target.
    using Dispatch = std::function<void(std::function<void()>)>;

    // A null clock is real time.
    DisplayLink(std::function<void()> target, Dispatch dispatch, int framesPerSecond,
                std::shared_ptr<DisplayLinkClock> clock = nullptr);
    // Invalidates.
    ~DisplayLink();

    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Rates of 0 or less count as 60.
    void setPreferredFramesPerSecond(int framesPerSecond);
    int preferredFramesPerSecond() const;

    void setPaused(bool paused);
    bool isPaused() const;

    // Stops for good; a queued tick then does nothing.
    void invalidate();
    bool isValid() const;

    // Ticks queued so far (each ran or will run, unless paused first).
    uint64_t queuedTicks() const;

private:
    struct State;

    void startClock();

    std::shared_ptr<State> mState;
    std::shared_ptr<DisplayLinkClock> mClock;
    // Serialises pausing, re-pacing and invalidation; never held inside a tick.
    mutable std::mutex mMutex;
    int mFramesPerSecond = 60;
};

} // namespace Platform
} // namespace Orvane

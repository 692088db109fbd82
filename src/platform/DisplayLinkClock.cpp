/*
 * Calls a function once per period, from a timer thread in one clock and from the caller of
 * advance in the other. Both release the state mutex while the function runs. Stopping waits for a
 * running call, by joining the thread or by taking the fire mutex, so the function must not stop
 * its own clock.
 */
#include "platform/DisplayLinkClock.h"

#include <utility>

namespace Orvane {
namespace Platform {

SteadyDisplayLinkClock::~SteadyDisplayLinkClock() {
    stop();
}

void SteadyDisplayLinkClock::start(std::chrono::nanoseconds period, std::function<void()> fire) {
    // Joins the earlier run first: assigning to a joinable std::thread ends the process.
    stop();
    if (period.count() <= 0 || !fire) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = false;
    }
    mThread = std::thread(&SteadyDisplayLinkClock::run, this, period, std::move(fire));
}

void SteadyDisplayLinkClock::stop() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    if (mThread.joinable()) {
        mThread.join();
    }
}

void SteadyDisplayLinkClock::run(std::chrono::nanoseconds period, std::function<void()> fire) {
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStopping) {
        if (mWake.wait_until(lock, next, [this] { return mStopping; })) {
            break;
        }
        lock.unlock();
        fire();
        lock.lock();
        // Small delays do not shift the beat. With a period of 16 ms and a call due at 16, one
        // that ends at 20 is followed at 32; one that ends at 40 has missed 32, so the next is at
        // 56.
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next <= now) {
            next = now + period;
        }
    }
}

void ManualDisplayLinkClock::start(std::chrono::nanoseconds period, std::function<void()> fire) {
    std::lock_guard<std::mutex> fireLock(mFireMutex);
    std::lock_guard<std::mutex> lock(mMutex);
    mPeriod = period;
    mFire = std::move(fire);
    mRunning = static_cast<bool>(mFire);
}

void ManualDisplayLinkClock::stop() {
    std::lock_guard<std::mutex> fireLock(mFireMutex);
    std::lock_guard<std::mutex> lock(mMutex);
    mRunning = false;
    mFire = nullptr;
}

void ManualDisplayLinkClock::advance(int periods) {
    for (int i = 0; i < periods; ++i) {
        // Taken anew for each period, so a stop from another thread can come between two calls and
        // end the loop.
        std::lock_guard<std::mutex> fireLock(mFireMutex);
        std::function<void()> fire;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mRunning) {
                return;
            }
            fire = mFire;
        }
        fire();
    }
}

bool ManualDisplayLinkClock::isRunning() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

std::chrono::nanoseconds ManualDisplayLinkClock::period() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPeriod;
}

} // namespace Platform
} // namespace Orvane

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Orvane {
namespace Platform {

// What paces a display link: while started, it calls `fire` once per period
// from a thread of its own (or, for the manual clock, from whoever advances
// it). stop() returns only when no call of `fire` is running.
class DisplayLinkClock {
public:
    virtual ~DisplayLinkClock() = default;
    virtual void start(std::chrono::nanoseconds period, std::function<void()> fire) = 0;
    virtual void stop() = 0;
};

// Real time. A late period is not made up for: the next one is a full
// period after the late one fired.
class SteadyDisplayLinkClock : public DisplayLinkClock {
public:
    ~SteadyDisplayLinkClock() override;
    void start(std::chrono::nanoseconds period, std::function<void()> fire) override;
    void stop() override;

private:
    void run(std::chrono::nanoseconds period, std::function<void()> fire);

    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    std::thread mThread;
};

// Time that passes only when a test says so.
class ManualDisplayLinkClock : public DisplayLinkClock {
public:
    void start(std::chrono::nanoseconds period, std::function<void()> fire) override;
    void stop() override;

    // Lets `periods` periods pass: `fire` runs that many times on the calling
    // thread while the clock is started.
    void advance(int periods = 1);
    bool isRunning() const;
    std::chrono::nanoseconds period() const;

private:
    mutable std::mutex mMutex;
    std::function<void()> mFire;
    std::chrono::nanoseconds mPeriod{0};
    bool mRunning = false;
    // Serialises advance() with stop(), so stop() never returns mid-fire.
    std::mutex mFireMutex;
};

} // namespace Platform
} // namespace Orvane

// The shared background thread and its clients, on a real thread.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/Time.h"
#include "audio/TimeSliceThread.h"
#include "audio/WaitableEvent.h"

using namespace Orvane::Audio;

namespace {

// Records when it is called and answers a fixed interval.
class RecordingClient : public TimeSliceClient {
public:
    // order and orderLock go together: useTimeSlice checks only order for null and then locks
    // *orderLock. Passing null for both switches the shared record off.
    RecordingClient(int answer, int id, std::vector<int>* order, std::mutex* orderLock)
        : mAnswer(answer), mId(id), mOrder(order), mOrderLock(orderLock) {}
    int useTimeSlice() override {
        {
            // Appended on the slice thread while the test thread may be reading through times().
            // The inner scope releases mTimesLock before orderLock is taken, so the two are not
            // held together.
            const std::lock_guard<std::mutex> lock(mTimesLock);
            mTimes.push_back(Time::currentTimeMillis());
        }
        if (mOrder != nullptr) {
            const std::lock_guard<std::mutex> lock(*mOrderLock);
            mOrder->push_back(mId);
        }
        // Signalled after both records are written, so a test that wakes from called finds this
        // call's id already in order.
        called.signal();
        return mAnswer;
    }
    // Hands out a copy made under the lock, so the caller can walk it while the thread goes on
    // appending.
    std::vector<int64_t> times() {
        const std::lock_guard<std::mutex> lock(mTimesLock);
        return mTimes;
    }
    WaitableEvent called{true};

private:
    const int mAnswer;
    const int mId;
    std::vector<int>* mOrder;
    std::mutex* mOrderLock;
    std::mutex mTimesLock;
    std::vector<int64_t> mTimes;
};

TEST(TimeSliceThreadConcurrencyTest, ANegativeAnswerRunsOnceAnIntervalRunsAgainOnTime) {
    TimeSliceThread thread("slices");
    RecordingClient once(-1, 0, nullptr, nullptr);
    RecordingClient every200(200, 1, nullptr, nullptr);
    thread.addTimeSliceClient(&once);
    thread.addTimeSliceClient(&every200);
    thread.addTimeSliceClient(&every200); // already there: not added twice
    thread.addTimeSliceClient(nullptr);
    EXPECT_EQ(thread.getNumClients(), 2);
    thread.startThread();
    // With an interval of 200 ms, calls fall due at about 0, 200, 400 and 600 ms. Four are
    // expected, and asking for three leaves room for a slow machine.
    Thread::sleep(750);
    EXPECT_EQ(once.times().size(), 1u);
    const std::vector<int64_t> times = every200.times();
    ASSERT_GE(times.size(), 3u);
    for (size_t i = 1; i < times.size(); ++i) {
        // Gaps are measured from the start of one call to the start of the next; 140 to 260 ms
        // passes.
        EXPECT_NEAR(static_cast<double>(times[i] - times[i - 1]), 200.0, 60.0) << "call " << i;
    }
    // The answer of -1 has taken once off the list, so every200 has moved up to index 0. Indexes
    // outside the list give null.
    EXPECT_EQ(thread.getNumClients(), 1);
    EXPECT_EQ(thread.getClient(0), &every200);
    EXPECT_EQ(thread.getClient(1), nullptr);
    EXPECT_EQ(thread.getClient(-1), nullptr);
    // The clients are declared after the thread and so are destroyed before it; emptying the list
    // first keeps the running thread from calling a dead client.
    thread.removeAllClients();
    EXPECT_EQ(thread.getNumClients(), 0);
}

TEST(TimeSliceThreadConcurrencyTest, TheEarliestDueClientGoesFirst) {
    std::vector<int> order;
    std::mutex orderLock;
    RecordingClient late(-1, 1, &order, &orderLock);
    RecordingClient soon(-1, 2, &order, &orderLock);
    RecordingClient moved(-1, 3, &order, &orderLock);
    TimeSliceThread thread("slices");
    thread.addTimeSliceClient(&late, 300);
    thread.addTimeSliceClient(&moved, 5000);
    thread.addTimeSliceClient(&soon, 100);
    // By delay alone the order would be soon (100 ms), late (300 ms), moved (5000 ms), which is 2,
    // 1, 3. Moving the last one to the front must give 3, 2, 1.
    thread.moveToFrontOfQueue(&moved);
    thread.startThread();
    // soon needs no wait of its own: it is due 200 ms before late, so its id should be recorded by
    // the time late signals.
    ASSERT_TRUE(late.called.wait(5000));
    ASSERT_TRUE(moved.called.wait(5000));
    const std::lock_guard<std::mutex> lock(orderLock);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

// Blocks inside its call until released.
class LatchedClient : public TimeSliceClient {
public:
    int useTimeSlice() override {
        entered.signal();
        // Holds the slice thread inside the call. returned is set only after this wait, so it
        // tells whether the call got past the block.
        release.wait(-1);
        returned = true;
        // Zero is not negative, so the answer itself does not end the client; only the removal
        // takes it off the list.
        return 0;
    }
    WaitableEvent entered{true};
    WaitableEvent release{true};
    std::atomic<bool> returned{false};
};

TEST(TimeSliceThreadConcurrencyTest, RemovingARunningClientWaitsForItsCall) {
    TimeSliceThread thread("slices");
    LatchedClient client;
    thread.addTimeSliceClient(&client);
    thread.startThread();
    // The removal must start while the call is in progress; before that, the client could simply
    // be dropped without any waiting.
    ASSERT_TRUE(client.entered.wait(5000));
    std::atomic<bool> removed{false};
    std::atomic<bool> callHadReturned{false};
    // Removal blocks until the call ends, and the call ends only when this test signals release,
    // so removing on the test's own thread would deadlock. The flag is copied as soon as the
    // removal returns, to catch a return that came too early.
    std::thread remover([&] {
        thread.removeTimeSliceClient(&client);
        callHadReturned = client.returned.load();
        removed = true;
    });
    Thread::sleep(100);
    EXPECT_FALSE(removed);
    // Others may use the list meanwhile.
    EXPECT_EQ(thread.getNumClients(), 1);
    // Must come before the join, as the remover cannot finish until the client is released.
    client.release.signal();
    remover.join();
    EXPECT_TRUE(removed);
    EXPECT_TRUE(callHadReturned);
    EXPECT_EQ(thread.getNumClients(), 0);
}

// Takes itself off its thread from inside its own call.
class SelfRemovingClient : public TimeSliceClient {
public:
    explicit SelfRemovingClient(TimeSliceThread& owner) : mOwner(owner) {}
    int useTimeSlice() override {
        ++calls;
        // Runs on the slice thread itself, so a removal that waited here for the current call to
        // end would wait for itself and done would never be signalled.
        mOwner.removeTimeSliceClient(this);
        done.signal();
        return 0;
    }
    std::atomic<int> calls{0};
    WaitableEvent done{true};

private:
    TimeSliceThread& mOwner;
};

TEST(TimeSliceThreadConcurrencyTest, AClientCanRemoveItselfDuringItsCall) {
    TimeSliceThread thread("slices");
    SelfRemovingClient client(thread);
    thread.addTimeSliceClient(&client);
    thread.startThread();
    ASSERT_TRUE(client.done.wait(5000));
    // The call answered 0, so a client still on the list would be called again at once; the pause
    // gives such a call time to show up in the count.
    Thread::sleep(50);
    EXPECT_EQ(client.calls, 1);
    EXPECT_EQ(thread.getNumClients(), 0);
}

// Is woken (moved to the front) by another thread in the middle of its
// first call, which then answers a long interval.
class WokenDuringItsCallClient : public TimeSliceClient {
public:
    explicit WokenDuringItsCallClient(TimeSliceThread& owner) : mOwner(owner) {}
    int useTimeSlice() override {
        if (++calls == 1) {
            // The join completes the wake-up before 5000 is answered, so the long interval arrives
            // second and must not overwrite it. It would hang if moveToFrontOfQueue waited for the
            // running call.
            std::thread waker([this] { mOwner.moveToFrontOfQueue(this); });
            waker.join();
            return 5000;
        }
        again.signal();
        return -1;
    }
    std::atomic<int> calls{0};
    WaitableEvent again{true};

private:
    TimeSliceThread& mOwner;
};

TEST(TimeSliceThreadConcurrencyTest, AWakeUpDuringACallIsNotLostToItsAnswer) {
    TimeSliceThread thread("slices");
    WokenDuringItsCallClient client(thread);
    thread.addTimeSliceClient(&client);
    thread.startThread();
    const int64_t began = Time::currentTimeMillis();
    // Both limits, 4000 ms here and 1000 ms below, are shorter than the 5000 ms answer, so a
    // second call that merely waited out the interval fails the test.
    ASSERT_TRUE(client.again.wait(4000));
    EXPECT_LT(Time::currentTimeMillis() - began, 1000);
    EXPECT_EQ(client.calls, 2);
}

} // namespace

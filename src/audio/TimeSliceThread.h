#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/CriticalSection.h"
#include "audio/Thread.h"

namespace Orvane {
namespace Audio {

class TimeSliceThread;

// A job that shares a TimeSliceThread with others: each call does a little
// work and says when it wants the next one.
class TimeSliceClient {
public:
    virtual ~TimeSliceClient() = default;
    // Milliseconds before the next call, 0 for at once, or a negative number
    // to be taken off the thread.
    virtual int useTimeSlice() = 0;

private:
    friend class TimeSliceThread;
    // In Time::currentTimeMillis() units.
    int64_t mNextCallTime = 0;
};

// One background thread that calls its clients in turn, the earliest due
// first, and sleeps (up to 500 ms) while none is due.
class TimeSliceThread : public Thread {
public:
    explicit TimeSliceThread(const std::string& threadName);
    // Stops the thread, waiting up to 2000 ms.
    ~TimeSliceThread() override;

    void addTimeSliceClient(TimeSliceClient* client, int msBeforeFirstCall = 0);
    // Returns only after a running call of this client has returned, so the
    // caller must not hold a lock that the client's useTimeSlice waits for.
    void removeTimeSliceClient(TimeSliceClient* client);
    void removeAllClients();
    // Makes the client due now; during its own call, it runs again at once
    // whatever the call answers (unless it asks to be taken off).
    void moveToFrontOfQueue(TimeSliceClient* client);
    // The same without waking the thread: the client is called at the
    // thread's next wake-up, whoever causes it, so clients that fall due
    // together share one.
    void makeDueWithoutWaking(TimeSliceClient* client);
    int getNumClients() const;
    TimeSliceClient* getClient(int index) const;

    void run() override;

private:
    TimeSliceClient* getNextClient(int index) const;
    // Makes a listed client due now; false when it is not listed.
    bool makeDue(TimeSliceClient* client);
    // Removes the first occurrence; the list lock is held.
    void eraseClient(TimeSliceClient* client);

    // Order: callback lock, then list lock.
    CriticalSection mCallbackLock;
    CriticalSection mListLock;
    std::vector<TimeSliceClient*> mClients;
    TimeSliceClient* mClientBeingCalled = nullptr;
    // The running client was moved to the front during its call.
    bool mCallAgain = false;
};

} // namespace Audio
} // namespace Orvane

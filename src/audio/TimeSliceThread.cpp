/*
 * Runs many small periodic jobs on one thread. The loop picks the client due earliest, calls it
 * while holding the callback lock but not the list lock, then reschedules or drops it by its
 * answer. Other threads add, remove or wake clients under the list lock, and a removal also takes
 * the callback lock when it must wait out a call in progress. The list holds plain pointers and
 * deletes no client, so a client must be removed before it is destroyed.
 */
#include "audio/TimeSliceThread.h"

#include <algorithm>

#include "audio/ScopedLock.h"
#include "audio/Time.h"

namespace Orvane {
namespace Audio {

using ScopedLock = GenericScopedLock<CriticalSection>;
using ScopedUnlock = GenericScopedUnlock<CriticalSection>;

TimeSliceThread::TimeSliceThread(const std::string& threadName) : Thread(threadName, 0) {}

TimeSliceThread::~TimeSliceThread() {
    // The locks and the list are destroyed before the base class is, so the loop has to end here
    // rather than in the base destructor.
    stopThread(2000);
    // A cancelled loop unwinds through the locks below.
    waitForEntryToLeave();
}

void TimeSliceThread::addTimeSliceClient(TimeSliceClient* client, int msBeforeFirstCall) {
    if (client == nullptr) {
        return;
    }
    const ScopedLock lock(mListLock);
    client->mNextCallTime = Time::currentTimeMillis() + msBeforeFirstCall;
    // Adding a listed client again only reschedules it, so the list holds no duplicates.
    if (std::find(mClients.begin(), mClients.end(), client) == mClients.end()) {
        mClients.push_back(client);
    }
    notify();
}

void TimeSliceThread::removeTimeSliceClient(TimeSliceClient* client) {
    const ScopedLock listLock(mListLock);
    if (client == mClientBeingCalled) {
        // Wait for the running call: callback lock before list lock.
        const ScopedUnlock unlock(mListLock);
        const ScopedLock callbackLock(mCallbackLock);
        const ScopedLock relock(mListLock);
        // The call just waited for may have answered with a negative number and erased the client
        // already; eraseClient accepts that.
        eraseClient(client);
        return;
    }
    eraseClient(client);
}

void TimeSliceThread::eraseClient(TimeSliceClient* client) {
    const auto found = std::find(mClients.begin(), mClients.end(), client);
    if (found != mClients.end()) {
        mClients.erase(found);
    }
}

void TimeSliceThread::removeAllClients() {
    for (;;) {
        // The list lock is free between the steps, so each removal can wait for a running call.
        // Clients added meanwhile are removed too.
        TimeSliceClient* client = getClient(0);
        if (client == nullptr) {
            return;
        }
        removeTimeSliceClient(client);
    }
}

bool TimeSliceThread::makeDue(TimeSliceClient* client) {
    const ScopedLock lock(mListLock);
    if (std::find(mClients.begin(), mClients.end(), client) == mClients.end()) {
        return false;
    }
    client->mNextCallTime = Time::currentTimeMillis();
    if (client == mClientBeingCalled) {
        // The running call's answer must not push this wake-up back.
        mCallAgain = true;
    }
    return true;
}

void TimeSliceThread::moveToFrontOfQueue(TimeSliceClient* client) {
    // Woken outside the list lock, which the thread takes first thing: on a
    // shared core it would otherwise run at once only to block on it.
    if (makeDue(client)) {
        notify();
    }
}

void TimeSliceThread::makeDueWithoutWaking(TimeSliceClient* client) {
    makeDue(client);
}

int TimeSliceThread::getNumClients() const {
    const ScopedLock lock(mListLock);
    return static_cast<int>(mClients.size());
}

TimeSliceClient* TimeSliceThread::getClient(int index) const {
    const ScopedLock lock(mListLock);
    if (index < 0 || index >= static_cast<int>(mClients.size())) {
        return nullptr;
    }
    return mClients[static_cast<size_t>(index)];
}

// The caller holds the list lock. The scan runs backwards from the slot before `index` and only a
// strictly earlier time wins, so that slot wins ties. With three clients due together, index 1
// scans 0, 2, 1 and picks 0, and index 2 picks 1, so ties rotate. An empty list gives null.
TimeSliceClient* TimeSliceThread::getNextClient(int index) const {
    const int count = static_cast<int>(mClients.size());
    TimeSliceClient* best = nullptr;
    for (int i = count - 1; i >= 0; --i) {
        TimeSliceClient* candidate = mClients[static_cast<size_t>((i + index) % count)];
        if (best == nullptr || candidate->mNextCallTime < best->mNextCallTime) {
            best = candidate;
        }
    }
    return best;
}

void TimeSliceThread::run() {
    int index = 0;
    while (!threadShouldExit()) {
        int timeToWait = 500;
        {
            int64_t nextClientTime = Time::currentTimeMillis();
            int count = 0;
            {
                const ScopedLock lock(mListLock);
                count = static_cast<int>(mClients.size());
                index = count > 0 ? (index + 1) % count : 0;
                if (TimeSliceClient* next = getNextClient(index)) {
                    nextClientTime = next->mNextCallTime;
                }
            }
            if (count > 0) {
                const int64_t now = Time::currentTimeMillis();
                if (nextClientTime > now) {
                    // Capped while still 64 bits wide, so a far-off due time cannot overflow the
                    // int.
                    timeToWait = static_cast<int>(std::min<int64_t>(500, nextClientTime - now));
                } else {
                    // A pause each time the rotation passes the first client,
                    // so clients asking for 0 ms cannot spin the processor.
                    timeToWait = index == 0 ? 1 : 0;
                    const ScopedLock callbackLock(mCallbackLock);
                    TimeSliceClient* client = nullptr;
                    {
                        const ScopedLock lock(mListLock);
                        // Chosen afresh, because the list may have changed since the first look.
                        // Recording the choice under the same lock lets a removal see that this
                        // client is in use.
                        client = getNextClient(index);
                        mClientBeingCalled = client;
                    }
                    if (client != nullptr) {
                        const int msUntilNextCall = client->useTimeSlice();
                        const ScopedLock lock(mListLock);
                        if (msUntilNextCall < 0) {
                            eraseClient(client);
                        } else {
                            // Counted from before the call: one that starts at 1000, takes 4 ms
                            // and answers 10 is due at 1010, not 1014.
                            client->mNextCallTime = mCallAgain ? now : now + msUntilNextCall;
                        }
                        // Cleared after a removal as well, so that a wake-up meant for this client
                        // is not applied to the next one.
                        mCallAgain = false;
                        mClientBeingCalled = nullptr;
                    }
                }
            }
        }
        if (timeToWait > 0) {
            wait(timeToWait);
        }
    }
}

} // namespace Audio
} // namespace Orvane

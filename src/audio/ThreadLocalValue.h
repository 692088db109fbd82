#pragma once

#include <atomic>

#include <pthread.h>

namespace Orvane {
namespace Audio {

// One value per system thread, found without a lock: a singly linked list of
// holders that only grows. A thread that is done frees its holder with
// releaseCurrentThreadStorage() so that another thread can claim it.
template <typename Type>
class ThreadLocalValue {
public:
    ThreadLocalValue() = default;
    ThreadLocalValue(const ThreadLocalValue&) = delete;
    ThreadLocalValue& operator=(const ThreadLocalValue&) = delete;

    ~ThreadLocalValue() {
        for (Holder* holder = mFirst.load(); holder != nullptr;) {
            Holder* next = holder->next;
            delete holder;
            holder = next;
        }
    }

    Type& get() const noexcept;
    operator Type() const noexcept { return get(); }
    ThreadLocalValue& operator=(const Type& value) {
        get() = value;
        return *this;
    }

    void releaseCurrentThreadStorage() noexcept {
        const ThreadId self = currentId();
        for (Holder* holder = mFirst.load(); holder != nullptr; holder = holder->next) {
            ThreadId expected = self;
            if (holder->threadId.compare_exchange_strong(expected, ThreadId())) {
                return;
            }
        }
    }

private:
    // pthread_t of the owner; 0 marks a free holder.
    using ThreadId = pthread_t;

    struct Holder {
        Holder(ThreadId id, Holder* nextHolder) : threadId(id), next(nextHolder) {}
        std::atomic<ThreadId> threadId;
        Holder* next;
        Type value{};
    };

    static ThreadId currentId() noexcept { return pthread_self(); }

    mutable std::atomic<Holder*> mFirst{nullptr};
};

template <typename Type>
Type& ThreadLocalValue<Type>::get() const noexcept {
    const ThreadId self = currentId();
    for (Holder* holder = mFirst.load(); holder != nullptr; holder = holder->next) {
        if (holder->threadId.load() == self) {
            return holder->value;
        }
    }
    for (Holder* holder = mFirst.load(); holder != nullptr; holder = holder->next) {
        ThreadId expected = ThreadId();
        if (holder->threadId.compare_exchange_strong(expected, self)) {
            holder->value = Type();
            return holder->value;
        }
    }
    auto* created = new Holder(self, mFirst.load());
    while (!mFirst.compare_exchange_weak(created->next, created)) {
    }
    return created->value;
}

} // namespace Audio
} // namespace Orvane

// Owns one object that is made on first use under a mutex of its holder
// and read by other threads without that mutex: the pointer they read is
// published atomically once the object is whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace QZEdit {

template <class T> class QZPublishedOwner {
public:
    QZPublishedOwner() = default;
    QZPublishedOwner(const QZPublishedOwner&) = delete;
    QZPublishedOwner& operator=(const QZPublishedOwner&) = delete;

    T* load() const { return mPublished.load(); }
    // Under the holder's mutex.
    void reset(std::unique_ptr<T> object) {
        mPublished.store(object.get());
        mOwned = std::move(object);
    }
    // Unpublishes, then deletes.
    void reset() { reset(nullptr); }

    friend bool operator==(const QZPublishedOwner& owner, std::nullptr_t) { return owner.load() == nullptr; }
    friend bool operator!=(const QZPublishedOwner& owner, std::nullptr_t) { return owner.load() != nullptr; }

private:
    std::unique_ptr<T> mOwned;
    std::atomic<T*> mPublished{nullptr};
};

} // namespace QZEdit

#pragma once

#include <atomic>

namespace Orvane {
namespace Audio {

// An object that counts its references; ReferenceCountedObjectPtr deletes it
// when the last one goes.
class ReferenceCountedObject {
public:
    void incReferenceCount() noexcept { ++mRefCount; }
    // True when the count reached 0; the caller then deletes the object.
    bool decReferenceCountWithoutDeleting() noexcept { return --mRefCount == 0; }
    int getReferenceCount() const noexcept { return mRefCount.load(); }

protected:
    ReferenceCountedObject() = default;
    ReferenceCountedObject(const ReferenceCountedObject&) noexcept {}
    ReferenceCountedObject& operator=(const ReferenceCountedObject&) noexcept { return *this; }
    virtual ~ReferenceCountedObject() = default;

private:
    std::atomic<int> mRefCount{0};
};

template <typename ObjectType>
class ReferenceCountedObjectPtr {
public:
    ReferenceCountedObjectPtr() noexcept = default;
    ReferenceCountedObjectPtr(ObjectType* object) noexcept : mObject(object) { increment(mObject); }
    ReferenceCountedObjectPtr(const ReferenceCountedObjectPtr& other) noexcept : mObject(other.mObject) {
        increment(mObject);
    }
    ReferenceCountedObjectPtr(ReferenceCountedObjectPtr&& other) noexcept : mObject(other.mObject) {
        other.mObject = nullptr;
    }
    ~ReferenceCountedObjectPtr() { release(mObject); }

    ReferenceCountedObjectPtr& operator=(ObjectType* object) {
        if (object != mObject) {
            // The new object first, so that assigning an object that only
            // the old one keeps alive cannot delete it on the way.
            increment(object);
            ObjectType* old = mObject;
            mObject = object;
            release(old);
        }
        return *this;
    }
    ReferenceCountedObjectPtr& operator=(const ReferenceCountedObjectPtr& other) { return operator=(other.mObject); }
    ReferenceCountedObjectPtr& operator=(ReferenceCountedObjectPtr&& other) noexcept {
        std::swap(mObject, other.mObject);
        return *this;
    }

    void reset() {
        ObjectType* old = mObject;
        mObject = nullptr;
        release(old);
    }
    ObjectType* get() const noexcept { return mObject; }
    ObjectType* operator->() const noexcept { return mObject; }
    ObjectType& operator*() const noexcept { return *mObject; }
    explicit operator bool() const noexcept { return mObject != nullptr; }

private:
    static void increment(ObjectType* object) noexcept {
        if (object != nullptr) {
            object->incReferenceCount();
        }
    }
    static void release(ObjectType* object) {
        if (object != nullptr && object->decReferenceCountWithoutDeleting()) {
            delete object;
        }
    }

    ObjectType* mObject = nullptr;
};

} // namespace Audio
} // namespace Orvane

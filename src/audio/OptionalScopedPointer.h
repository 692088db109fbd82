/*
 * Holds a raw pointer together with a flag that says whether to delete it. Replacing the object,
 * resetting and destruction all go through reset(), which clears both fields, so a repeated reset
 * does nothing.
 */
#pragma once

namespace Orvane {
namespace Audio {

// A pointer that deletes its object only when it owns it.
template <typename ObjectType>
class OptionalScopedPointer {
public:
    OptionalScopedPointer() = default;
    OptionalScopedPointer(ObjectType* object, bool takeOwnership) : mObject(object), mOwned(takeOwnership) {}
    ~OptionalScopedPointer() { reset(); }
    OptionalScopedPointer(const OptionalScopedPointer&) = delete;
    OptionalScopedPointer& operator=(const OptionalScopedPointer&) = delete;

    void reset() {
        if (mOwned) {
            delete mObject;
        }
        mObject = nullptr;
        mOwned = false;
    }
    void set(ObjectType* object, bool takeOwnership) {
        // Setting the object already held changes only the ownership; a reset here would delete an
        // owned object and then store its dangling pointer. Passing false for it hands the
        // deletion back to the caller.
        if (object != mObject) {
            reset();
            mObject = object;
        }
        mOwned = takeOwnership;
    }
    ObjectType* get() const noexcept { return mObject; }
    ObjectType* operator->() const noexcept { return mObject; }
    bool willDeleteObject() const noexcept { return mOwned; }

private:
    ObjectType* mObject = nullptr;
    bool mOwned = false;
};

} // namespace Audio
} // namespace Orvane

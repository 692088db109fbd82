#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace Orvane {
namespace Audio {

// Owns one allocation of the system allocator. With throwOnFailure a failed
// allocation raises std::bad_alloc; without it the pointer is left null and
// the caller must check it.
template <typename ElementType, bool throwOnFailure = false>
class HeapBlock {
public:
    HeapBlock() noexcept = default;
    explicit HeapBlock(size_t numElements) : mData(static_cast<ElementType*>(std::malloc(numElements * sizeof(ElementType)))) {
        checkAllocation();
    }
    HeapBlock(size_t numElements, bool initialiseToZero)
        : mData(static_cast<ElementType*>(initialiseToZero ? std::calloc(numElements, sizeof(ElementType))
                                                           : std::malloc(numElements * sizeof(ElementType)))) {
        checkAllocation();
    }
    ~HeapBlock() { std::free(mData); }

    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    HeapBlock(HeapBlock&& other) noexcept : mData(other.mData) { other.mData = nullptr; }
    HeapBlock& operator=(HeapBlock&& other) noexcept {
        std::swap(mData, other.mData);
        return *this;
    }

    ElementType* get() const noexcept { return mData; }
    ElementType* getData() const noexcept { return mData; }
    operator ElementType*() const noexcept { return mData; }
    ElementType& operator[](size_t index) const noexcept { return mData[index]; }

    void malloc(size_t numElements, size_t elementSize = sizeof(ElementType)) {
        std::free(mData);
        mData = static_cast<ElementType*>(std::malloc(numElements * elementSize));
        checkAllocation();
    }
    void calloc(size_t numElements, size_t elementSize = sizeof(ElementType)) {
        std::free(mData);
        mData = static_cast<ElementType*>(std::calloc(numElements, elementSize));
        checkAllocation();
    }
    void allocate(size_t numElements, bool initialiseToZero) {
        if (initialiseToZero) {
            calloc(numElements);
        } else {
            malloc(numElements);
        }
    }
    // Keeps the old contents up to the smaller size. A failed reallocation
    // keeps nothing: the old block is freed and the pointer is null.
    void realloc(size_t numElements, size_t elementSize = sizeof(ElementType)) {
        void* grown = mData == nullptr ? std::malloc(numElements * elementSize)
                                       : std::realloc(mData, numElements * elementSize);
        if (grown == nullptr && numElements * elementSize != 0) {
            std::free(mData);
        }
        mData = static_cast<ElementType*>(grown);
        checkAllocation();
    }
    void free() noexcept {
        std::free(mData);
        mData = nullptr;
    }
    void swapWith(HeapBlock& other) noexcept { std::swap(mData, other.mData); }

private:
    void checkAllocation() const {
        if (throwOnFailure && mData == nullptr) {
            throw std::bad_alloc();
        }
    }

    ElementType* mData = nullptr;
};

} // namespace Audio
} // namespace Orvane

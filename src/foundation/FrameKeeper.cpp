#include "foundation/FrameKeeper.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Orvane {
namespace Core {

FrameKeeper::FrameKeeper(int64_t budgetBytes) : mBudget(std::max<int64_t>(budgetBytes, 0)) {}

FrameKeeper::~FrameKeeper() = default;

void FrameKeeper::setBudget(int64_t bytes) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mBudget = std::max<int64_t>(bytes, 0);
    trimLocked(nullptr);
}

void FrameKeeper::setMaxCostlyItems(size_t count) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mMaxCostly = count;
    trimLocked(nullptr);
}

int64_t FrameKeeper::budget() const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mBudget;
}

int64_t FrameKeeper::heldBytes() const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mHeldBytes;
}

size_t FrameKeeper::heldCount() const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mIndex.size();
}

uint64_t FrameKeeper::letGoCount() const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mLetGoCount;
}

bool FrameKeeper::holds(const Item* item) const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mIndex.count(item) != 0;
}

void FrameKeeper::use(Item* item, int64_t bytes) {
    if (item == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    Entry* entry = record(item, bytes);
    if (entry == nullptr) {
        return;
    }
    const size_t depth = mScopes.size();
    if (depth > 0 && (entry->pinDepth == 0 || entry->pinDepth > depth)) {
        entry->pinDepth = depth;
        mScopes.back().push_back(item);
    }
    trimLocked(item);
}

void FrameKeeper::hold(Item* item, int64_t bytes) {
    if (item == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFrameDepth > 0 && std::this_thread::get_id() == mFrameThread) {
        use(item, bytes);
        return;
    }
    record(item, bytes);
}

FrameKeeper::Entry* FrameKeeper::record(Item* item, int64_t bytes) {
    if (bytes <= 0) {
        forget(item);
        return nullptr;
    }
    auto found = mIndex.find(item);
    if (found == mIndex.end()) {
        mEntries.push_back(Entry{item, bytes, mFrame, 0, 0});
        found = mIndex.emplace(item, std::prev(mEntries.end())).first;
    } else {
        mHeldBytes -= found->second->bytes;
        found->second->bytes = bytes;
        // The entries stay in the order of their last use.
        mEntries.splice(mEntries.end(), mEntries, found->second);
    }
    mHeldBytes += bytes;
    Entry& entry = *found->second;
    entry.frame = mFrame;
    entry.stamp = ++mStamp;
    return &entry;
}

void FrameKeeper::resize(Item* item, int64_t bytes) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto found = mIndex.find(item);
    if (found == mIndex.end()) {
        return;
    }
    if (bytes <= 0) {
        forget(item);
        return;
    }
    mHeldBytes += bytes - found->second->bytes;
    found->second->bytes = bytes;
}

bool FrameKeeper::hasRoomForCostly(const Item* item, int64_t bytes) const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mIndex.count(item) != 0 || costlyBytesLocked() + std::max<int64_t>(bytes, 0) <= mBudget;
}

int64_t FrameKeeper::costlyBytes() const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return costlyBytesLocked();
}

int64_t FrameKeeper::costlyBytesLocked() const {
    int64_t bytes = 0;
    for (const Entry& entry : mEntries) {
        bytes += entry.item->costlyToRemake() ? entry.bytes : 0;
    }
    return bytes;
}

void FrameKeeper::forgetPending(const Item* item) {
    mPendingLetGo.erase(std::remove(mPendingLetGo.begin(), mPendingLetGo.end(), item), mPendingLetGo.end());
}

void FrameKeeper::forget(Item* item) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto found = mIndex.find(item);
    if (found == mIndex.end()) {
        // An item about to be let go that goes away first (its owner was
        // let go before it) is not called.
        forgetPending(item);
        return;
    }
    mHeldBytes -= found->second->bytes;
    mEntries.erase(found->second);
    mIndex.erase(found);
    forgetPending(item);
    // A pin of the item in an open scope names it no more.
    for (std::vector<Item*>& scope : mScopes) {
        scope.erase(std::remove(scope.begin(), scope.end(), item), scope.end());
    }
}

void FrameKeeper::beginFrame() {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFrameDepth++ == 0) {
        mFrameThread = std::this_thread::get_id();
    }
}

void FrameKeeper::endFrame() {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFrameDepth == 0) {
        return;
    }
    if (--mFrameDepth > 0) {
        return;
    }
    trimLocked(nullptr);
    ++mFrame;
}

void FrameKeeper::trim() {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    trimLocked(nullptr);
}

int FrameKeeper::rank(const Entry& entry) const {
    if (entry.frame == mFrame) {
        return 1;
    }
    // Inside a frame, what the last frame used is likely wanted later in
    // this one; between frames it is what the frame just drawn did not use.
    if (mFrameDepth > 0 && entry.frame + 1 == mFrame) {
        return 2;
    }
    return 0;
}

size_t FrameKeeper::costlyCount() const {
    size_t count = 0;
    for (const Entry& entry : mEntries) {
        count += entry.item->costlyToRemake() ? 1 : 0;
    }
    return count;
}

size_t FrameKeeper::unusedCostlyCount() const {
    size_t count = 0;
    for (const Entry& entry : mEntries) {
        count += rank(entry) == 0 && entry.item->costlyToRemake() ? 1 : 0;
    }
    return count;
}

void FrameKeeper::trimLocked(const Item* keep) {
    if (mTrimming) {
        return;
    }
    // The costly items frames show count against the budget (the rest goes
    // first to make room for them) though they are never let go.
    const bool overBudget = mHeldBytes > mBudget;
    // A cheap item's use within the budget adds no costly item: nothing to do.
    // Past their count, only the costly items no frame uses are counted.
    size_t costly = keep != nullptr && !keep->costlyToRemake() && !overBudget ? 0 : costlyCount();
    if (costly > mMaxCostly) {
        costly = unusedCostlyCount();
    }
    if (!overBudget && costly <= mMaxCostly) {
        return;
    }
    mTrimming = true;
    std::vector<Item*>& victims = mPendingLetGo;
    const auto take = [this, &victims, &costly](std::list<Entry>::iterator it) {
        if (it->item->costlyToRemake()) {
            --costly;
        }
        mHeldBytes -= it->bytes;
        mReleasedSinceTrim += it->bytes;
        victims.push_back(it->item);
        mIndex.erase(it->item);
        return mEntries.erase(it);
    };
    // Lets go, as the policy orders them, of the entries `wanted` accepts
    // while `more` holds. The entries lie in the order of their last use, so
    // the ranks lie in runs: unused ones first (rank 0, the least recently
    // used first), then those of the last frame (rank 2), then this frame's
    // (rank 1). Each run is walked from the end it lets go from, so a pass
    // costs what it lets go of and the entries it passes, not a sort.
    const auto letGoOf = [&](const auto& wanted, const auto& more, bool shownToo) {
        const auto eligible = [&](const Entry& entry) {
            return entry.item != keep && entry.pinDepth == 0 && wanted(entry) && entry.item->canLetGoNow();
        };
        for (auto it = mEntries.begin(); it != mEntries.end() && more() && rank(*it) == 0;) {
            it = eligible(*it) ? take(it) : std::next(it);
        }
        if (!shownToo) {
            return;
        }
        for (const int rankWanted : {1, 2}) {
            auto it = mEntries.end();
            while (it != mEntries.begin() && more()) {
                auto previous = std::prev(it);
                const int r = rank(*previous);
                if (r != rankWanted) {
                    if (rankWanted == 1 || r == 0) {
                        break;
                    }
                    // Rank 1 entries (pinned ones kept) lie after those of rank 2.
                    it = previous;
                    continue;
                }
                it = eligible(*previous) ? take(previous) : previous;
            }
        }
    };
    const auto isCostly = [](const Entry& entry) { return entry.item->costlyToRemake(); };
    const auto isCheap = [](const Entry& entry) { return !entry.item->costlyToRemake(); };
    const auto overBytes = [this] { return mHeldBytes > mBudget; };
    // The budget: every cheap item by the policy, then the costly ones no
    // frame now shows. A costly item this frame or the last used is part of
    // their own need (a clip's decoder closed while the clip is shown would
    // seek from a key frame at every frame): never let go, whatever the
    // count or the budget.
    if (overBudget) {
        letGoOf(isCheap, overBytes, true);
        letGoOf(isCostly, overBytes, false);
    }
    // Past their count, the costly items no frame uses go, the least
    // recently used first.
    letGoOf(
        isCostly, [&] { return costly > mMaxCostly; }, false);
    // One item's letGo may destroy another still waiting here (a reader
    // owning the frames it decoded): forget() takes that one off the list.
    while (!victims.empty()) {
        Item* item = victims.front();
        victims.erase(victims.begin());
        ++mLetGoCount;
        item->letGo();
    }
    if (mReleasedSinceTrim >= mBudget / 4 && mReleasedSinceTrim > 0) {
        // The allocator keeps freed picture memory (decodes and uploads of
        // several threads interleave in its heaps): without giving it back
        // the process would grow by about an item per item let go.
        mReleasedSinceTrim = 0;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
    mTrimming = false;
}

FrameKeeper::Scope::Scope(FrameKeeper* keeper) : mKeeper(keeper) {
    if (mKeeper != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(mKeeper->mMutex);
        mKeeper->mScopes.emplace_back();
    }
}

FrameKeeper::Scope::~Scope() {
    if (mKeeper != nullptr) {
        mKeeper->closeScope();
    }
}

void FrameKeeper::closeScope() {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const size_t depth = mScopes.size();
    for (Item* item : mScopes.back()) {
        auto found = mIndex.find(item);
        if (found != mIndex.end() && found->second->pinDepth == depth) {
            found->second->pinDepth = 0;
        }
    }
    mScopes.pop_back();
}

} // namespace Core
} // namespace Orvane

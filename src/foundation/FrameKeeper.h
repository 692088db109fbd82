#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Orvane {
namespace Core {

// What one job (a render manager's template, or an edit with every manager
// it draws through) keeps between frames to save work: picture and solid
// textures, mask pictures, effect outputs, composition pictures, text atlases
// and pictures, decoded GIF frames, the decoders of video clips. One
// budget and one policy for all of them:
// - An item in use by a draw still running (pinned by a Scope, or saying so
//   through canLetGoNow()) is never let go, whatever the budget: a frame's
//   own need is bounded only by the size limits of what it draws.
// - Past the budget, what the frame being drawn has not used and the last
//   frame did not use goes first, the least recently used first. Then the
//   items this frame is done with, most recently used first: when frames use
//   their items in the same order every frame, that keeps the earliest of
//   them and lets go of the ones needed last, so a frame re-makes only what
//   did not fit rather than every item just before it is needed again. Last,
//   items the last frame used that this one has not reached yet, again most
//   recently used first. Items costly to make again (clips' decoders) that
//   this frame or the last one uses are their own need, like anything else
//   the frame draws: closing the decoder of a clip shown would make every
//   frame seek from a key frame again, so they are never let go while shown,
//   whatever their count or the budget. They count against the budget at the
//   memory their holders say they really take (picture size, frame threads,
//   reference pictures): everything else goes first to make room for them. Those no frame uses go for the
//   budget after every cheap item, and past their count (kMaxCostlyItems).
// - An item let go is made again by its holder when next needed; a holder
//   never refuses to draw because of what others hold.
// Holders look their items up by what they show (a file and its decode
// size, a text's content and style) or by a serial never reused, not by an
// object's address, which a later object may take.
// Every call takes the lock; letting go happens on the thread that calls
// use(), trim() or endFrame() (the drawing thread, where GL objects may be
// deleted), and an item's letGo() may call forget() on itself.
class FrameKeeper {
public:
    // The memory a job may keep between frames.
    static constexpr int64_t kDefaultBudgetBytes = int64_t{1} << 30;
    // Items costly to make again (clips' decoders) that no frame shows a job
    // may hold at once; those frames show are never let go for a count.
    static constexpr size_t kMaxCostlyItems = 16;

    // Something kept: its holder lets go of what it keeps when asked.
    class Item {
    public:
        virtual ~Item() = default;
        // Frees what the item keeps; the holder makes it again when next
        // needed. The keeper has forgotten the item when this is called.
        virtual void letGo() = 0;
        // False while the item may not go even unpinned (what it keeps is
        // being drawn, or read by a draw no scope covers): a trim passes it.
        virtual bool canLetGoNow() const { return true; }
        // Making it again costs far more than its memory suggests (a decoder
        // that must seek from a key frame and decode up to where it was):
        // past the budget such items go only when no frame now uses them, and
        // after every cheap item; those frames use stay.
        virtual bool costlyToRemake() const { return false; }
    };

    explicit FrameKeeper(int64_t budgetBytes = kDefaultBudgetBytes);
    ~FrameKeeper();
    FrameKeeper(const FrameKeeper&) = delete;
    FrameKeeper& operator=(const FrameKeeper&) = delete;

    void setBudget(int64_t bytes);
    // The count of costly items no frame uses held at once (kMaxCostlyItems
    // unless set).
    void setMaxCostlyItems(size_t count);
    int64_t budget() const;
    int64_t heldBytes() const;
    size_t heldCount() const;
    // How many items were let go for the budget since the keeper was made.
    uint64_t letGoCount() const;

    // `item` keeps `bytes` now (0: nothing, and it is forgotten) and is used
    // by the frame being drawn; inside a Scope it is pinned until the
    // outermost scope that used it closes. Past the budget, other items are
    // let go as the policy says. Call again whenever the item is used.
    void use(Item* item, int64_t bytes);
    // For a holder that may run on another thread than the drawing one (a
    // preloader's decoder): use() on the thread drawing the frame; on any
    // other, the use is only recorded (nothing is pinned or let go there,
    // the frame's end trims).
    void hold(Item* item, int64_t bytes);
    // The item keeps `bytes` now, without being used (what it keeps shrank
    // or grew by itself); 0 forgets it. Nothing if the keeper does not hold it.
    void resize(Item* item, int64_t bytes);
    // Whether `item`, costly to make again, may be made now ahead of its use
    // (read-ahead): the keeper holds it already, or the costly items held
    // and its `bytes` fit in the budget.
    bool hasRoomForCostly(const Item* item, int64_t bytes = 0) const;
    // The bytes of the costly items held (introspection).
    int64_t costlyBytes() const;
    // The item let go of what it kept by itself, or goes away: its holder
    // must call this before the item is destroyed.
    void forget(Item* item);
    bool holds(const Item* item) const;

    // Frames: the outermost begin/end pair of any holder is the job's frame
    // (an edit's managers draw inside the edit's frame). Ending a frame
    // trims to the budget.
    void beginFrame();
    void endFrame();
    // Lets go as the policy says until the held bytes fit (pinned items
    // stay).
    void trim();

    // A draw in progress: what is used while it runs stays until it ends.
    class Scope {
    public:
        explicit Scope(FrameKeeper* keeper);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        FrameKeeper* mKeeper;
    };

    // Frames and scopes of a keeper for a stretch of code: null-safe.
    class FrameScope {
    public:
        explicit FrameScope(FrameKeeper* keeper) : mKeeper(keeper) {
            if (mKeeper != nullptr) {
                mKeeper->beginFrame();
            }
        }
        ~FrameScope() {
            if (mKeeper != nullptr) {
                mKeeper->endFrame();
            }
        }
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;

    private:
        FrameKeeper* mKeeper;
    };

private:
    struct Entry {
        Item* item;
        int64_t bytes;
        uint64_t frame;  // frame serial of the last use
        uint64_t stamp;  // order of the last use
        size_t pinDepth; // depth of the outermost scope that used it; 0 none
    };
    void closeScope();
    // Records the use; the entry, or null when forgotten.
    Entry* record(Item* item, int64_t bytes);
    void trimLocked(const Item* keep);
    // Held items that say they are costly to make again, and those of them
    // no frame now uses.
    size_t costlyCount() const;
    size_t unusedCostlyCount() const;
    int64_t costlyBytesLocked() const;
    void forgetPending(const Item* item);
    // Rank for letting go: lower goes first.
    int rank(const Entry& entry) const;

    mutable std::recursive_mutex mMutex;
    int64_t mBudget;
    size_t mMaxCostly = kMaxCostlyItems;
    int64_t mHeldBytes = 0;
    int64_t mReleasedSinceTrim = 0;
    uint64_t mLetGoCount = 0;
    uint64_t mFrame = 1;
    uint64_t mStamp = 0;
    int mFrameDepth = 0;
    // The thread of the outermost frame open.
    std::thread::id mFrameThread;
    bool mTrimming = false;
    std::list<Entry> mEntries;
    std::unordered_map<const Item*, std::list<Entry>::iterator> mIndex;
    std::vector<std::vector<Item*>> mScopes;
    // Items a trim took and has not let go yet.
    std::vector<Item*> mPendingLetGo;
};

// An item that lets go by calling a member of its owner; the owner tells
// its keeper (use, forget) itself.
template <typename Owner, void (Owner::*Release)()> class MemberItem : public FrameKeeper::Item {
public:
    explicit MemberItem(Owner* owner) : mOwner(owner) {}
    void letGo() override { (mOwner->*Release)(); }

private:
    Owner* mOwner;
};

// An item of a holder that shares ownership of the keeper it is kept by, so
// that the keeper outlives it whatever order the holder's owners go in. It
// forgets itself when destroyed; a holder whose letGo reaches members of its
// own must call forget() in its own destructor first.
class KeptItem : public FrameKeeper::Item {
public:
    KeptItem() = default;
    ~KeptItem() override { forget(); }
    KeptItem(const KeptItem&) = delete;
    KeptItem& operator=(const KeptItem&) = delete;

    // Kept by `keeper` with `bytes` now (0: forgotten); moves to another
    // keeper when given one.
    void keep(const std::shared_ptr<FrameKeeper>& keeper, int64_t bytes) {
        if (keeper != mKeeper) {
            forget();
            mKeeper = keeper;
        }
        if (mKeeper != nullptr) {
            mKeeper->use(this, bytes);
        }
    }
    void forget() {
        if (mKeeper != nullptr) {
            mKeeper->forget(this);
        }
    }
    bool kept() const { return mKeeper != nullptr && mKeeper->holds(this); }

private:
    std::shared_ptr<FrameKeeper> mKeeper;
};

// A kept item of an owner that lets go by calling one of its members.
template <typename Owner, void (Owner::*Release)()> class KeptMember : public KeptItem {
public:
    explicit KeptMember(Owner* owner) : mOwner(owner) {}
    ~KeptMember() override { forget(); }
    void letGo() override { (mOwner->*Release)(); }

private:
    Owner* mOwner;
};

} // namespace Core
} // namespace Orvane

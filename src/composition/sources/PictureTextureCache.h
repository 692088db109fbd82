#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Orvane {
namespace Core {

class AVSource;

// The textures of one render manager's file sources (pictures, image
// sequences, video and GIF frames), held to a byte budget over the whole
// job. Each distinct picture drawn keeps a texture of its full size, and a
// template may show hundreds: past the budget the textures least recently
// drawn are let go, and their sources decode and upload again when next
// drawn. A texture stays while a layer draw that used it is running (an
// effect may read it after other layers drew), so the budget may be passed
// by the pictures one layer draws with at once. Drawing is on the render
// thread, but a source may go away on another: every call takes the lock
// (recursive, as letting a texture go forgets its source).
class PictureTextureCache {
public:
    // Bytes per pixel of the declared-size budget the cache may hold: one
    // such picture's worth (64 MiB for outputs up to 1024 x 1024, sixteen
    // output frames above that).
    static constexpr int64_t kBytesPerBudgetPixel = 4;
    static int64_t budgetFor(int outputWidth, int outputHeight);

    void setBudget(int64_t bytes) {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        mBudget = bytes;
    }
    int64_t budget() const {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        return mBudget;
    }
    int64_t heldBytes() const {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        return mHeldBytes;
    }
    size_t heldCount() const {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        return mIndex.size();
    }

    // `source` drew from its texture of `bytes` (0: it holds none): it
    // becomes the most recently drawn, and textures drawn less recently are
    // let go (AVSource::dropCachedTexture) until the held bytes fit.
    void drawn(AVSource* source, int64_t bytes);
    // The source let go of its texture (or goes away).
    void forget(AVSource* source);

    // A layer draw: the textures drawn while it runs stay until it ends.
    class Scope {
    public:
        explicit Scope(PictureTextureCache* cache);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PictureTextureCache* mCache;
    };

private:
    struct Entry {
        AVSource* source;
        int64_t bytes;
        // Depth of the outermost running scope that drew it; 0 none.
        size_t pinDepth;
    };
    void closeScope();
    void trim(AVSource* keep);

    mutable std::recursive_mutex mMutex;
    int64_t mBudget = 0;
    int64_t mHeldBytes = 0;
    // Bytes let go since the allocator last gave free memory back.
    int64_t mDroppedBytes = 0;
    // Least recently drawn first.
    std::list<Entry> mOrder;
    std::unordered_map<AVSource*, std::list<Entry>::iterator> mIndex;
    // For each running scope, the sources drawn in it.
    std::vector<std::vector<AVSource*>> mScopes;
};

} // namespace Core
} // namespace Orvane

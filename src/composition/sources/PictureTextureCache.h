#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "foundation/FrameKeeper.h"
#include "gpu/GLObject.h"
#include "gpu/GLTexture.h"

namespace Orvane {
namespace Core {

class AVSource;

// The textures of the still pictures one render manager's sources show,
// looked up by what they show (the file with its size and time of change on
// disk and its decoded size; encoded bytes by a serial of their source that
// is never reused), so that one file shown by many sources is decoded and
// uploaded once. Each texture is an item of the job's frame keeper: it stays
// between frames within the job's budget, and when the keeper lets it go
// every source showing it drops it and makes it again when next drawn.
// Drawing is on the render thread, but a source may go away on another:
// every call takes the lock.
class PictureTextureCache {
public:
    class Picture : public KeptItem {
    public:
        ~Picture() override;
        GLTexture texture() const { return mTexture; }
        int width() const { return mWidth; }
        int height() const { return mHeight; }
        int64_t bytes() const { return static_cast<int64_t>(mWidth) * mHeight * 4; }
        // Every source showing it drops it; the texture is deleted.
        void letGo() override;

    private:
        friend class PictureTextureCache;
        PictureTextureCache* mCache = nullptr;
        std::string mKey;
        GLTexture mTexture;
        OwnedTexture mOwned;
        int mWidth = 0;
        int mHeight = 0;
        // The sources that show it (guarded by the cache's lock).
        std::set<AVSource*> mHolders;
    };

    PictureTextureCache() = default;
    // Deletes every texture (with the GL context current).
    ~PictureTextureCache();
    PictureTextureCache(const PictureTextureCache&) = delete;
    PictureTextureCache& operator=(const PictureTextureCache&) = delete;

    // The picture held for `key`, now shown by `holder` too; null when none.
    std::shared_ptr<Picture> take(const std::string& key, AVSource* holder);
    // Adopts the texture (owned) as the picture of `key`, shown by `holder`.
    std::shared_ptr<Picture> add(const std::string& key, GLTexture texture, int width, int height,
                                 AVSource* holder);
    // `holder` shows the picture no more (the picture stays held).
    void release(Picture* picture, AVSource* holder);

    size_t heldCount() const;
    // The bytes of the textures held (4 a pixel).
    int64_t heldBytes() const;
    // Textures made (uploads) since the cache was made.
    uint64_t uploadCount() const;

private:
    mutable std::recursive_mutex mMutex;
    std::unordered_map<std::string, std::shared_ptr<Picture>> mPictures;
    uint64_t mUploads = 0;
};

} // namespace Core
} // namespace Orvane

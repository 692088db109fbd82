/*
 * Shares one texture per still picture between the sources that show it, so that a picture is
 * uploaded once. The take call answers with a held picture or null; on null the caller uploads the
 * picture and hands the texture to add, and release ends a source's use. The map and each
 * picture's holder set are guarded by one recursive mutex. When the frame keeper wants memory
 * back, letGo makes every holder drop the picture before the texture is deleted.
 */
#include "composition/sources/PictureTextureCache.h"

#include <vector>

#include "composition/sources/AVSource.h"

namespace Orvane {
namespace Core {

PictureTextureCache::Picture::~Picture() {
    forget();
}

void PictureTextureCache::Picture::letGo() {
    // The cache's reference goes; this one keeps the picture until done.
    std::shared_ptr<Picture> self;
    std::vector<AVSource*> holders;
    PictureTextureCache* cache = mCache;
    if (cache != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(cache->mMutex);
        auto found = cache->mPictures.find(mKey);
        if (found != cache->mPictures.end() && found->second.get() == this) {
            self = found->second;
            cache->mPictures.erase(found);
        }
        // The loop walks a copy, because each holder leaves mHolders while it runs. Leaving
        // through release locks again on the same thread, which the recursive mutex allows.
        holders.assign(mHolders.begin(), mHolders.end());
        // Each holder drops the picture (and leaves the holders).
        for (AVSource* holder : holders) {
            holder->dropCachedTexture();
        }
        mHolders.clear();
    }
    mOwned.reset();
    mTexture = GLTexture();
    mCache = nullptr;
}

PictureTextureCache::~PictureTextureCache() {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    for (auto& entry : mPictures) {
        // Sources may still hold pictures after this. Those are left with no texture and no cache,
        // so a later letGo does not reach for the cache that is gone.
        entry.second->forget();
        entry.second->mCache = nullptr;
        entry.second->mOwned.reset();
        entry.second->mTexture = GLTexture();
    }
    mPictures.clear();
}

std::shared_ptr<PictureTextureCache::Picture> PictureTextureCache::take(const std::string& key, AVSource* holder) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto found = mPictures.find(key);
    // A picture whose texture is gone counts as not held, so the caller makes a new one.
    if (found == mPictures.end() || found->second->mTexture.id == 0) {
        return nullptr;
    }
    found->second->mHolders.insert(holder);
    return found->second;
}

std::shared_ptr<PictureTextureCache::Picture> PictureTextureCache::add(const std::string& key, GLTexture texture,
                                                                       int width, int height, AVSource* holder) {
    auto picture = std::make_shared<Picture>();
    picture->mCache = this;
    picture->mKey = key;
    picture->mTexture = texture;
    picture->mOwned.reset(texture.id);
    picture->mWidth = width;
    picture->mHeight = height;
    picture->mHolders.insert(holder);
    // Declared outside the lock's scope, so an old picture is destroyed only after the mutex is
    // free.
    std::shared_ptr<Picture> replaced;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        ++mUploads;
        std::shared_ptr<Picture>& slot = mPictures[key];
        replaced = std::move(slot);
        slot = picture;
        if (replaced != nullptr) {
            // A picture of the key that lost its texture: its holders (if
            // any) take the new one when they next draw.
            replaced->mCache = nullptr;
        }
    }
    return picture;
}

void PictureTextureCache::release(Picture* picture, AVSource* holder) {
    if (picture == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    picture->mHolders.erase(holder);
}

size_t PictureTextureCache::heldCount() const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mPictures.size();
}

int64_t PictureTextureCache::heldBytes() const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    int64_t bytes = 0;
    for (const auto& entry : mPictures) {
        bytes += entry.second->bytes();
    }
    return bytes;
}

uint64_t PictureTextureCache::uploadCount() const {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mUploads;
}

} // namespace Core
} // namespace Orvane

/*
 * Holds the media behind layers (file, texture, solid, composition, text or custom provider) and
 * hands out its size, duration, rate and current GL texture. Constructors set the type first,
 * since most methods branch on it, then register the source with the manager and, where something
 * must be read, load its description. Pictures come in through a provider or an upload, and
 * notePictureDrawn reports their memory to the manager's frame keeper. forceUnload drops the
 * pictures but keeps path, size and settings, so the source can be filled again. Layers sign in
 * and out, and the last one to unload triggers the release.
 */
#include "composition/sources/AVSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/SourceManager.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/RotateRenderPass.h"
#include "media/BaseVideoSourceProvider.h"
#include "media/GifSourceProvider.h"
#include "media/ImageLoader.h"
#include "media/QZPixelData.h"
#include "media/VideoSequenceProvider.h"
#include "media/VideoSourceProvider.h"

#include "template/Config.h"
#include "template/TemplateJson.h"
#include "template/VersionManager.h"
#include "text/TextProviderFactory.h"
#include "text/TextSourceProvider.h"
#include "text/UserTextData.h"

namespace Orvane {
namespace Core {

// ---------------------------------------------------------------------------
// Construction

void AVSource::initDefaults(RenderManager* manager, AVSourceType sourceType, AVFileType fileType) {
    // Goes first: the loop default below and registerWithManager both read the manager.
    mManager = manager;
    mExtraAttribute = JwReplaceableAssetInfo(0.0f);
    if (mManager != nullptr) {
        // The default loop flag follows the render settings. Composition sources put it back to 0
        // afterwards.
        mExtraAttribute.loop = mManager->getRenderSettings().isLoopAsset() ? 1 : 0;
    }
    mSourceType = sourceType;
    mFileType = fileType;
}

void AVSource::copyImageData(const void* data, uint64_t size) {
    if (data != nullptr && size > 0) {
        // A failed allocation gives null instead of throwing, and the size is set after a
        // successful copy, so a source built this way without its bytes keeps its initial size.
        mImageData.reset(new (std::nothrow) unsigned char[size]);
        if (mImageData != nullptr) {
            std::memcpy(mImageData.get(), data, size);
            mImageSize = size;
        }
    }
}

// mOwnedProvider holds the object and mProvider is a plain pointer to it, the one the rest of the
// code reads. A provider handed in from outside sets mProvider alone.
void AVSource::setOwnedProvider(std::unique_ptr<BaseVideoSourceProvider> provider) {
    mOwnedProvider = std::move(provider);
    mProvider = mOwnedProvider.get();
    mOwnsProvider = true;
}

void AVSource::registerWithManager() {
    if (mManager != nullptr) {
        mManager->addSource(this);
        // Adding does not have to mean that the key leads here, as another source may hold it; the
        // lookup settles it.
        mRegistered = mManager->source(mKey) == this;
    }
}

AVSource::AVSource(std::string key, RenderManager* manager, const char* data, unsigned long size)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeFile, kAVFileTypeImage);
    // The bytes are copied before loading, so the caller's buffer can go once the constructor
    // returns.
    copyImageData(data, size);
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, const std::string& path, double frameRate)
    : mKey(std::move(key)) {
    // An image until loading tells the file's kind.
    initDefaults(manager, kAVSourceTypeFile, kAVFileTypeImage);
    mMainFile = path;
    mFrameRate = frameRate;
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, const std::string& path, int width, int height)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeFile, kAVFileTypeImage);
    mMainFile = path;
    registerWithManager();
    // A caller that knows the size saves a read of the file. With a source manager, or a side of 0
    // or less, the normal loading runs instead.
    if (hasSourceManager() || width <= 0 || height <= 0) {
        loadSourceInfo();
        return;
    }
    // What loadSourceInfo finds for a still image, without reading it again.
    mValid = true;
    mWidth = width;
    mHeight = height;
    mColorFormat = ColorFormatRGBA;
}

AVSource::AVSource(std::string key, RenderManager* manager, const std::vector<std::string>& files,
                   double frameRate)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeFile, kAVFileTypeImageSequence);
    if (!files.empty()) {
        // The first picture doubles as the main file; an empty list leaves the path empty.
        mMainFile = files.front();
    }
    mImageSequenceFiles = files;
    mFrameRate = frameRate;
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, VideoSequenceData data,
                   VideoSequenceDelegate* delegate)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeFile, kAVFileTypeVideoSequence);
    mVideoSequenceData = std::make_unique<VideoSequenceData>(std::move(data));
    mVideoSequenceDelegate = delegate;
    // Read through the member, because the parameter was moved from on the line above it.
    mValid = mVideoSequenceData->isVideoValid();
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, GLTexture texture, ColorFormat format, int width,
                   int height)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeTexture, kAVFileTypeNone);
    // The texture stays the caller's property. Size and format come with it, so nothing is loaded,
    // and forceUnload leaves this type alone.
    mTexture.borrow(texture);
    mColorFormat = format;
    mWidth = width;
    mHeight = height;
    registerWithManager();
}

AVSource::AVSource(std::string key, RenderManager* manager, RenderComp* comp) : mKey(std::move(key)) {
    // The type must be set before setSourceComp, which ignores any source that is not a
    // composition.
    initDefaults(manager, kAVSourceTypeComposition, kAVFileTypeNone);
    // A composition source does not loop by the render settings.
    mExtraAttribute.loop = 0;
    // Set before registering: once registered, another thread removing a
    // composition reads every source's composition under the sources lock.
    setSourceComp(comp);
    registerWithManager();
}

AVSource::AVSource(std::string key, RenderManager* manager, const Color& color, int width, int height)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeSolid, kAVFileTypeNone);
    mSourceColor = color;
    mWidth = width;
    mHeight = height;
    registerWithManager();
}

AVSource::AVSource(std::string key, RenderManager* manager, BaseVideoSourceProvider* provider,
                   double frameRate)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeCustom, kAVFileTypeNone);
    mProvider = provider;
    mFrameRate = frameRate;
    // Without a provider the source counts as the owner of whichever one is made later. A given
    // provider stays outside and survives forceUnload.
    mOwnsProvider = provider == nullptr;
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, const std::string& path, bool animationEnabled)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeText, kAVFileTypeNone);
    mMainFile = path;
    // Read when updateText makes the provider; getTextProvider asks for animated text regardless.
    mTextAnimationEnabled = animationEnabled;
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, TextSourceProvider* provider)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeText, kAVFileTypeNone);
    mProvider = provider;
    mOwnsProvider = provider == nullptr;
    registerWithManager();
}

// The copy gets a key of its own, since both register with the same manager. Users, textures and
// the last shown frame are not taken over, so it starts with no layers and nothing uploaded.
AVSource::AVSource(const AVSource& other)
    : GLBase(), mOffsetTime(other.mOffsetTime), mPlayback(other.mPlayback), mValid(other.mValid),
      mExtraAttribute(other.mExtraAttribute), mWidth(other.mWidth), mHeight(other.mHeight),
      mFrameRate(other.mFrameRate), mKey(Unique::GenerateID()), mMainFile(other.mMainFile),
      mConfigJson(other.mConfigJson), mImageSequenceFiles(other.mImageSequenceFiles),
      mOwnsProvider(other.mOwnsProvider), mTextAnimationEnabled(other.mTextAnimationEnabled),
      mColorFormat(other.mColorFormat), mFileType(other.mFileType), mSourceType(other.mSourceType),
      mSourceColor(other.mSourceColor), mManager(other.mManager) {
    if (other.mUserTextData != nullptr) {
        mUserTextData = std::make_unique<UserTextData>(*other.mUserTextData);
    }
    if (other.mVideoSequenceData != nullptr) {
        mVideoSequenceData = std::make_unique<VideoSequenceData>(*other.mVideoSequenceData);
    }
    // A copy of an image made from bytes gets the bytes too, so that it loads.
    copyImageData(other.mImageData.get(), other.mImageSize);
    registerWithManager();
    // A composition is duplicated, so that original and copy do not share one. Loading already
    // happens inside setSourceComp, hence the early return; if the original has no composition,
    // the copy has none either.
    if (mSourceType == kAVSourceTypeComposition) {
        if (other.mSourceComp != nullptr && mManager != nullptr) {
            std::map<std::string, std::string> keyMap;
            const std::string name = mManager->duplicateCompWithReusedSource(other.mSourceComp, keyMap);
            setSourceComp(mManager->comp(name));
        }
        return;
    }
    // A provider from outside is shared by both sources. One that the original made itself is not,
    // and the copy's pointer stays null until it has its own.
    if (!other.mOwnsProvider) {
        mProvider = other.mProvider;
    }
    loadSourceInfo();
}

AVSource::~AVSource() {
    // The false leaves the source's composition prepared; just what this source holds is released.
    forceUnload(false);
    // Needed although forceUnload does it as well, because that returns early for texture sources.
    deleteRotatePass();
    if (hasSourceManager()) {
        mManager->sourceManager()->deleteSource(mKey);
    }
}

// ---------------------------------------------------------------------------
// Setters

void AVSource::setPlayback(bool reverse) {
    // Setting the same direction again must not reset the frame memory below, or the current frame
    // would count as not yet shown.
    if (reverse == mPlayback) {
        return;
    }
    mPlayback = reverse;
    // The same two values that forceUnload sets; they stand for no frame shown yet, so the picture
    // of the old direction is not taken for the new one.
    mLastFrame = -1;
    mLastTime = -1000.0;
}

void AVSource::setMainTexture(GLTexture texture, bool opaque) {
    if (mSourceType == kAVSourceTypeTexture) {
        mTexture.borrow(texture);
        // Texture 0 has no picture, so it is not marked opaque even if the caller says so.
        mMainTextureOpaque = opaque && texture.id != 0;
    }
}

void AVSource::setMainMediaFile(const std::string& path) {
    if (mSourceType != kAVSourceTypeFile) {
        return;
    }
    mMainFile = path;
    // The clip window and loop flag belonged to the old file, so they go back to their defaults
    // before the new one is loaded.
    mExtraAttribute = JwReplaceableAssetInfo(0.0f);
    forceUnload(true);
    loadSourceInfo();
}

void AVSource::setImageSequenceFiles(const std::vector<std::string>& files) {
    if (files.empty() || mFileType != kAVFileTypeImageSequence) {
        return;
    }
    // The list is replaced before setMainMediaFile, because that call loads the source again.
    mImageSequenceFiles = files;
    setMainMediaFile(files.front());
}

void AVSource::setSourceComp(RenderComp* comp) {
    // A null composition is ignored, so this cannot detach one; forgetSourceComp does that.
    if (mSourceType != kAVSourceTypeComposition || comp == nullptr) {
        return;
    }
    mSourceComp = comp;
    loadSourceInfo();
}

void AVSource::forgetSourceComp(const RenderComp* comp) {
    // Acts just when the given composition is the one held, so it can be called on any source
    // while a composition is being removed.
    if (mSourceType != kAVSourceTypeComposition || comp == nullptr || mSourceComp != comp) {
        return;
    }
    forceUnload(false);
    mSourceComp = nullptr;
}

void AVSource::setSourceExtraAttribute(const JwReplaceableAssetInfo& attribute) {
    mExtraAttribute = attribute;
    // The attribute is stored in each case; the rest applies to a valid file with a clip window,
    // whose ends can be held against the real length.
    if (!mValid || !mExtraAttribute.clipEnabled() || mSourceType != kAVSourceTypeFile ||
        mManager == nullptr) {
        return;
    }
    if (mFileType == kAVFileTypeVideo) {
        // The length is looked up by path in the render settings, so this works before a provider
        // exists.
        clampClipWindow(mManager->getRenderSettings().findVideoMetaData(mMainFile).getDurationInSeconds());
    } else if (mFileType == kAVFileTypeGif) {
        clampClipWindow(mManager->getRenderSettings().findGifMetaData(mMainFile).getDurationInSeconds());
    }
}

void AVSource::clearCompTextureCache() {
    for (const auto& entry : mCompTextureCache) {
        // The main texture may name one of the cached copies. It is let go first, so that it does
        // not keep the id of a deleted texture.
        if (entry.second.id() != 0 && entry.second.id() == mTexture.id()) {
            mTexture.reset();
        }
    }
    mCompTextureCache.clear();
}

void AVSource::setCacheCompTextureForOIT(bool on) {
    mCacheCompTexture = on;
    if (!on) {
        clearCompTextureCache();
        mTexture.reset();
    }
}

// ---------------------------------------------------------------------------
// Use counting and unloading

void AVSource::useThisSource(RenderAVLayer* layer) {
    // A set, so a layer that signs in twice counts once.
    mUsingLayers.insert(layer);
}

void AVSource::unuseThisSource(RenderAVLayer* layer) {
    mUsingLayers.erase(layer);
    // A detached layer must not keep counting as unloaded.
    mUnloadedLayers.erase(layer);
    // Nor stay the layer the composition is drawn for (it may be deleted).
    if (mSourceType == kAVSourceTypeComposition && mSourceComp != nullptr) {
        mSourceComp->forgetOwner(layer);
    }
}

// Each using layer votes once. With A and B signed in, unload(A) makes one of two and frees
// nothing, a second unload(A) is ignored, and unload(B) frees the source. Without users, the first
// call frees it.
void AVSource::unload(RenderAVLayer* layer) {
    if (mUsingLayers.empty()) {
        forceUnload(true);
        return;
    }
    // The size test also stops repeated releases once all users have voted, and a layer that never
    // signed in has no vote.
    if (mUnloadedLayers.size() < mUsingLayers.size() && mUsingLayers.count(layer) != 0 &&
        mUnloadedLayers.count(layer) == 0) {
        mUnloadedLayers.insert(layer);
        if (mUnloadedLayers.size() >= mUsingLayers.size()) {
            forceUnload(true);
        }
    }
}

uint64_t AVSource::nextSerial() {
    static std::atomic<uint64_t> serial{0};
    // The first number is 1, which leaves 0 free. The counter is atomic, so calls from several
    // threads get different numbers.
    return ++serial;
}

// Reports how much memory the current picture takes. A shared picture, a video reader of the
// source's own and a texture it owns are measured differently; without a manager or a texture
// there is nothing to report.
void AVSource::notePictureDrawn() {
    if (mManager == nullptr || mTexture.id() == 0) {
        return;
    }
    const std::shared_ptr<FrameKeeper>& keeper = mManager->sharedFrameKeeper();
    if (mPicture != nullptr) {
        // A picture from the shared cache reports itself with its own size, so the source adds no
        // entry of its own for it.
        mPicture->keep(keeper, mPicture->bytes());
        return;
    }
    const bool ownReader = mOwnedProvider != nullptr && mSourceType == kAVSourceTypeFile &&
                           (mFileType == kAVFileTypeVideo || mFileType == kAVFileTypeVideoSequence);
    if (!mTexture.owns() && !ownReader) {
        // A provider's own texture, or a composition's: kept by its owner.
        return;
    }
    if (mKeptTexture == nullptr) {
        mKeptTexture = std::make_unique<KeptTexture>(this);
    }
    mKeptTexture->mReader.store(ownReader, std::memory_order_relaxed);
    if (ownReader) {
        // mProvider is not null here: ownReader requires an owned provider, and setOwnedProvider
        // points mProvider at it.
        const VideoSourceMetadata& metadata = mProvider->getMetadata();
        const int64_t pixels = int64_t{std::max(metadata.mWidth, 0)} * std::max(metadata.mHeight, 0);
        // What the reader holds plus one frame at 4 bytes a pixel: 1920 x 1080 adds 8,294,400
        // bytes. The least value is 1, so a source of unknown size still registers.
        mKeptTexture->keep(keeper, std::max<int64_t>(VideoSourceProvider::heldBytesOf(
                                                         mProvider, metadata.mWidth, metadata.mHeight) +
                                                         pixels * 4,
                                                     1));
        return;
    }
    // The size of what was uploaded (a solid's storage is smaller than it
    // shows), else the declared one.
    const bool uploaded = mUploadedWidth > 0 && mUploadedHeight > 0;
    // 64-bit sides keep the product below from overflowing an int with large pictures, and
    // negative sizes count as 0.
    const int64_t width = std::max(uploaded ? mUploadedWidth : mWidth, 0);
    const int64_t height = std::max(uploaded ? mUploadedHeight : mHeight, 0);
    mKeptTexture->keep(keeper, std::max<int64_t>(width * height * 4, 1));
}

void AVSource::forgetCachedPicture() {
    if (mKeptTexture != nullptr) {
        mKeptTexture->forget();
    }
    if (mPicture != nullptr) {
        // Moved into a local first: the member is empty before the cache is told, and the picture
        // stays alive until the call is over.
        std::shared_ptr<PictureTextureCache::Picture> picture = std::move(mPicture);
        if (PictureTextureCache* held = mManager != nullptr ? mManager->heldPictureTextures() : nullptr) {
            held->release(picture.get(), this);
        }
    }
    if (mManager == nullptr) {
        return;
    }
    if (mStillUploaded) {
        // Cleared before the report, so one upload is reported as dropped once, however often this
        // runs.
        mStillUploaded = false;
        if (hasSourceManager()) {
            mManager->sourceManager()->pictureDropped(mKey);
        }
    }
}

void AVSource::releaseMainTexture() {
    mTexture.reset();
    // The uploaded size goes with the texture; otherwise notePictureDrawn would measure the next
    // picture by the old one's size.
    mUploadedWidth = 0;
    mUploadedHeight = 0;
}

void AVSource::forceUnload(bool alsoComp) {
    // A borrowed texture cannot be loaded again by this source, so it is kept until setMainTexture
    // replaces it.
    if (mSourceType == kAVSourceTypeTexture) {
        return;
    }
    forgetCachedPicture();
    // Cached composition copies go first; the main texture may be one of them.
    clearCompTextureCache();
    // The main texture goes first: a provider's own dies with the provider.
    mTexture.reset();
    if ((mSourceType == kAVSourceTypeFile || mSourceType == kAVSourceTypeText ||
         mSourceType == kAVSourceTypeCustom) &&
        mOwnedProvider) {
        // The plain pointer is cleared before the object behind it is destroyed. A provider from
        // outside leaves mOwnedProvider empty, so it skips this block and stays usable.
        mProvider = nullptr;
        mOwnedProvider.reset();
    }
    mUploadedWidth = 0;
    mUploadedHeight = 0;
    // Other sources may show the same composition, so callers choose whether it is released too:
    // the destructor and forgetSourceComp pass false, the unload paths true.
    if (alsoComp && mSourceType == kAVSourceTypeComposition && mSourceComp != nullptr) {
        mSourceComp->unprepare();
    }
    // Every source turns its own frames (the medium record's pass only tells
    // the size), so the pass is GPU state of the source and goes too; the
    // next update makes it again.
    deleteRotatePass();
    // With no picture left, the next update must not take its frame for the one already shown.
    mLastFrame = -1;
    mLastTime = -1000.0;
    mCompRedrawPending = false;
}

// ---------------------------------------------------------------------------
// Queries

GLTexture AVSource::glTexture() const {
    // Stands in wherever there is no picture, so callers can draw the result without a special
    // case. Without a manager it is a default GLTexture.
    const GLTexture transparent = mManager != nullptr ? mManager->transparentTexture() : GLTexture();
    if (mSourceType == kAVSourceTypeComposition && mSourceComp != nullptr) {
        // The composition's live output is used unless copies are being cached and at least one
        // exists; then the main texture is the one to show.
        if (!mCacheCompTexture || mCompTextureCache.empty()) {
            return mSourceComp->getOutputTexture();
        }
        return mTexture.id() != 0 ? mTexture.get() : transparent;
    }
    if (mRotatePass != nullptr) {
        // Nothing turned yet, or the frame was dropped: nothing to show.
        const GLTexture rotated = mRotatePass->getRotatedTexture();
        return (rotated.id != 0 && mTexture.id() != 0) ? rotated : transparent;
    }
    return mTexture.id() != 0 ? mTexture.get() : transparent;
}

int AVSource::width(bool scaled) const {
    if (scaled && mManager != nullptr) {
        return mManager->getRenderSettings().convertByResolutionRatio(static_cast<int>(mWidth));
    }
    return mWidth;
}

int AVSource::height(bool scaled) const {
    if (scaled && mManager != nullptr) {
        return mManager->getRenderSettings().convertByResolutionRatio(static_cast<int>(mHeight));
    }
    return mHeight;
}

bool AVSource::hasAnimatedSource() const {
    switch (mSourceType) {
    case kAVSourceTypeFile:
        switch (mFileType) {
        case kAVFileTypeImageSequence:
            // A sequence of one picture counts as a still.
            return mImageSequenceFiles.size() > 1;
        case kAVFileTypeVideo:
        case kAVFileTypeGif:
        case kAVFileTypeVideoSequence:
            return true;
        default:
            return false;
        }
    case kAVSourceTypeComposition:
        return mSourceComp != nullptr && mSourceComp->hasAnimation();
    case kAVSourceTypeCustom:
    case kAVSourceTypeText:
        return true;
    default:
        return false;
    }
}

VideoSourceMetadata AVSource::videoMetadata() const {
    VideoSourceMetadata metadata;
    // A video sequence describes itself and needs no manager. Other kinds are looked up by path,
    // and without a manager the result is a default record.
    if (mFileType == kAVFileTypeVideoSequence) {
        if (mVideoSequenceData != nullptr) {
            metadata.mWidth = mVideoSequenceData->mWidth;
            metadata.mHeight = mVideoSequenceData->mHeight;
            metadata.mRotation = static_cast<double>(mVideoSequenceData->mRotate);
            metadata.mDuration = mVideoSequenceData->duration();
            metadata.mFrameRate = mVideoSequenceData->mFps;
            metadata.mHasVideo = true;
        }
        return metadata;
    }
    if (mManager != nullptr) {
        return mManager->getRenderSettings().findVideoMetaData(mMainFile);
    }
    return metadata;
}

TimeUnit AVSource::sourceDuration() const {
    if (!mValid) {
        return TimeUnit();
    }
    // A frame rate set on the source wins over that of the media; one within 1e-6 of 0 counts as
    // not set.
    auto rate = [this](double fallback) { return std::fabs(mFrameRate) > 1e-6 ? mFrameRate : fallback; };
    switch (mSourceType) {
    case kAVSourceTypeFile:
        switch (mFileType) {
        case kAVFileTypeVideoSequence: {
            double seconds = 0.0;
            if (mExtraAttribute.clipEnabled()) {
                // The clip window replaces the full length: a clip from 2 s to 5 s lasts 3 s,
                // however long the video is.
                seconds = mExtraAttribute.clipEnd - mExtraAttribute.clipStart;
            } else if (mVideoSequenceData != nullptr) {
                seconds = mVideoSequenceData->duration();
            }
            return TimeUnit(
                seconds, rate(mVideoSequenceData != nullptr ? mVideoSequenceData->mFps : managerFrameRate()));
        }
        case kAVFileTypeImageSequence:
            // An integer argument counts frames where a double counts seconds, so the cast
            // matters: 60 pictures at 30 fps last 2 s.
            return TimeUnit(static_cast<long long>(mImageSequenceFiles.size()), rate(managerFrameRate()));
        case kAVFileTypeGif:
        case kAVFileTypeVideo: {
            VideoSourceMetadata metadata;
            // The provider knows its media best. Before it is made, or after an unload, the render
            // settings still answer by path, so timing works without it.
            if (mProvider != nullptr) {
                metadata = mProvider->getMetadata();
            } else if (mManager != nullptr) {
                metadata = mFileType == kAVFileTypeGif
                               ? mManager->getRenderSettings().findGifMetaData(mMainFile)
                               : mManager->getRenderSettings().findVideoMetaData(mMainFile);
            }
            const double seconds = mExtraAttribute.clipEnabled()
                                       ? mExtraAttribute.clipEnd - mExtraAttribute.clipStart
                                       : metadata.getDurationInSeconds();
            return TimeUnit(seconds, rate(metadata.getFrameRate()));
        }
        default:
            return TimeUnit(1LL, managerFrameRate());
        }
    case kAVSourceTypeComposition:
        if (mSourceComp != nullptr) {
            return TimeUnit(mSourceComp->duration(), rate(mSourceComp->frameRate()));
        }
        break;
    case kAVSourceTypeCustom:
        if (mProvider != nullptr) {
            VideoSourceMetadata metadata = mProvider->getMetadata();
            return TimeUnit(metadata.getDurationInSeconds(), rate(metadata.getFrameRate()));
        }
        break;
    default:
        break;
    }
    // Text, solids and textures end up here, as do compositions and custom sources with nothing
    // behind them: one frame long.
    return TimeUnit(1LL, rate(managerFrameRate()));
}

// Unlike sourceDuration, this ignores a frame rate set on the source and gives that of the media,
// or the manager's where the media has none. An invalid source gives 0.
double AVSource::originalFrameRate() const {
    if (!mValid) {
        return 0.0;
    }
    switch (mSourceType) {
    case kAVSourceTypeFile:
        switch (mFileType) {
        case kAVFileTypeVideoSequence:
            return mVideoSequenceData != nullptr ? mVideoSequenceData->mFps : managerFrameRate();
        case kAVFileTypeGif:
        case kAVFileTypeVideo: {
            VideoSourceMetadata metadata;
            if (mProvider != nullptr) {
                metadata = mProvider->getMetadata();
            } else if (mManager != nullptr) {
                metadata = mFileType == kAVFileTypeGif
                               ? mManager->getRenderSettings().findGifMetaData(mMainFile)
                               : mManager->getRenderSettings().findVideoMetaData(mMainFile);
            }
            return metadata.getFrameRate();
        }
        default:
            return managerFrameRate();
        }
    case kAVSourceTypeComposition:
        if (mSourceComp != nullptr) {
            return mSourceComp->frameRate();
        }
        break;
    case kAVSourceTypeCustom:
        if (mProvider != nullptr) {
            return mProvider->getMetadata().getFrameRate();
        }
        break;
    default:
        break;
    }
    return managerFrameRate();
}

std::string AVSource::getFullFilePath(long long index) const {
    if (mFileType == kAVFileTypeImageSequence && !mImageSequenceFiles.empty()) {
        // Negative values are caught before the cast, which would turn them into huge numbers and
        // pick the last file. With 3 files, -1 gives the first and 7 the third.
        if (index < 0) {
            index = 0;
        }
        const size_t i = std::min(static_cast<size_t>(index), mImageSequenceFiles.size() - 1);
        return mImageSequenceFiles[i];
    }
    return mMainFile;
}

// ---------------------------------------------------------------------------
// Text sources

TextSourceProvider* AVSource::getTextProvider() {
    if (mSourceType != kAVSourceTypeText) {
        return nullptr;
    }
    if (mProvider == nullptr) {
        // Whoever asks for the provider (replacement, the edit model) gets
        // the animated text, whatever the template's switch.
        setOwnedProvider(std::unique_ptr<BaseVideoSourceProvider>(
            TextProviderFactory::createTextProvider(mMainFile, mManager, true)));
    }
    // Null when the provider is not a text one, so callers have to check even for a text source.
    return dynamic_cast<TextSourceProvider*>(mProvider);
}

UserTextData* AVSource::getUserTextData() {
    if (mSourceType != kAVSourceTypeText) {
        return nullptr;
    }
    // Made on first request, so an edit can be stored before any provider exists; updateText hands
    // it over later.
    if (mUserTextData == nullptr) {
        mUserTextData = std::make_unique<UserTextData>();
    }
    return mUserTextData.get();
}

Vec2 AVSource::getTextAnchorOffset(bool scaled) {
    // Does not make a provider, unlike getTextProvider; until there is one the offset is 0.
    TextSourceProvider* provider =
        mSourceType == kAVSourceTypeText ? dynamic_cast<TextSourceProvider*>(mProvider) : nullptr;
    if (provider == nullptr) {
        return Vec2(0.0f, 0.0f);
    }
    const Rect rect = provider->getTextRect();
    if (!scaled || mManager == nullptr) {
        return Vec2(rect.x, rect.y);
    }
    const RenderSettings& settings = mManager->getRenderSettings();
    return Vec2(settings.convertByResolutionRatio(rect.x), settings.convertByResolutionRatio(rect.y));
}

bool AVSource::textChangePending() const {
    // An edit can wait in two places: here until updateText hands it over, or in the provider
    // until it is drawn.
    if (mUserTextData != nullptr && mUserTextData->changeMask() != 0) {
        return true;
    }
    const TextSourceProvider* provider = dynamic_cast<const TextSourceProvider*>(mProvider);
    return provider != nullptr && provider->changed();
}

void AVSource::updateText(RenderAVLayer* layer, const TimeUnit& time) {
    // Made on the first update, and again after forceUnload dropped it. Unlike getTextProvider,
    // this respects the source's animation switch.
    if (mProvider == nullptr) {
        setOwnedProvider(std::unique_ptr<BaseVideoSourceProvider>(
            TextProviderFactory::createTextProvider(mMainFile, mManager, mTextAnimationEnabled)));
        // Templates up to 2.2.7 play their text animation over the whole layer.
        Config* config = mManager != nullptr ? mManager->config() : nullptr;
        TextSourceProvider* created = static_cast<TextSourceProvider*>(mProvider);
        if (!mMainFile.empty() && config != nullptr && layer != nullptr &&
            VersionManager::compareVersion(config->version(), "2.2.7", true) != 1) {
            const TimeUnit duration = layer->layerDuration();
            created->setAnimationGroupTime(duration.fps(), duration.seconds());
        }
    }
    TextSourceProvider* provider = dynamic_cast<TextSourceProvider*>(mProvider);
    if (provider == nullptr) {
        return;
    }
    if (mUserTextData != nullptr) {
        provider->setUserTextData(mUserTextData.get());
        // Cleared after the hand-over, so the same edit is not applied on each frame and
        // textChangePending stops reporting it from here.
        mUserTextData->reset();
    }
    // Reading comes before the rectangle is asked for, because size and texture must belong to the
    // same frame.
    provider->readFrame(mManager, time);
    takeProviderFrame();
    const Rect rect = provider->getTextRect();
    // Animated offsets and scales can spread the glyphs over a rectangle no
    // texture holds (or one of infinite or NaN size); the provider draws
    // nothing of such a text, so it has no size either, as an empty text.
    const auto side = [](float length) {
        // NaN fails both comparisons and infinity the second, so neither reaches the cast, where
        // the result would be undefined. A length of 812.7 becomes 812.
        return length >= 0.0f && length <= static_cast<float>(kMaxTemplateTextureSize)
                   ? static_cast<int>(length)
                   : 0;
    };
    mWidth = side(rect.z);
    mHeight = side(rect.w);
}

} // namespace Core
} // namespace Orvane

#include "composition/sources/AVSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "composition/sources/SourceManager.h"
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

#if __has_include("text/TextSourceProvider.h")
#include "text/TextSourceProvider.h"
#define ORVANE_AVSOURCE_HAS_TEXT_PROVIDER 1
#endif
#if __has_include("text/UserTextData.h")
#include "text/UserTextData.h"
#define ORVANE_AVSOURCE_HAS_USER_TEXT 1
#endif

// BGRA pixels (GL_EXT_texture_format_BGRA8888).
#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

namespace Orvane {
namespace Core {

namespace {

// Whether the GL accepts BGRA pixels (GL_EXT_texture_format_BGRA8888). Asked
// once, from the first thread that uploads with a current context.
bool bgraUploadSupported() {
    static std::atomic<int> known{-1};
    int value = known.load();
    if (value < 0) {
        const GLubyte* extensions = Driver::GL()->glGetString(GL_EXTENSIONS);
        value = (extensions != nullptr &&
                 std::strstr(reinterpret_cast<const char*>(extensions), "GL_EXT_texture_format_BGRA8888") != nullptr)
                    ? 1
                    : 0;
        known.store(value);
    }
    return value == 1;
}

// Rotation type of an angle: a ((int part) mod 360) up to 45 or above 315 needs
// none, up to 135 a quarter turn, up to 225 a half turn, else three quarters.
int quarterTurns(double rotation) {
    const int a = ((static_cast<int>(rotation) % 360) + 360) % 360;
    if (a <= 45 || a > 315) {
        return RotationTypeNone;
    }
    if (a <= 135) {
        return RotationType90;
    }
    if (a <= 225) {
        return RotationType180;
    }
    return RotationType270;
}

void deleteTexture(unsigned int& name) {
    if (name != 0) {
        GLuint texture = name;
        Driver::GL()->glDeleteTextures(1, &texture);
        name = 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

void AVSource::initDefaults(RenderManager* manager, AVSourceType sourceType, AVFileType fileType) {
    mManager = manager;
    mExtraAttribute = JwReplaceableAssetInfo(0.0f);
    if (mManager != nullptr) {
        mExtraAttribute.loop = mManager->getRenderSettings().isLoopAsset() ? 1 : 0;
    }
    mSourceType = sourceType;
    mFileType = fileType;
}

void AVSource::copyImageData(const void* data, uint64_t size) {
    if (data != nullptr && size > 0) {
        mImageData = static_cast<unsigned char*>(std::malloc(size));
        if (mImageData != nullptr) {
            std::memcpy(mImageData, data, size);
            mImageSize = size;
        }
    }
}

void AVSource::registerWithManager() {
    if (mManager != nullptr) {
        mManager->addSource(this);
    }
}

AVSource::AVSource(std::string key, RenderManager* manager, const char* data, unsigned long size)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeFile, kAVFileTypeImage);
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

AVSource::AVSource(std::string key, RenderManager* manager, const std::vector<std::string>& files,
                   double frameRate)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeFile, kAVFileTypeImageSequence);
    if (!files.empty()) {
        mMainFile = files.front();
    }
    mImageSequenceFiles = files;
    mFrameRate = frameRate;
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, VideoSequenceData data, VideoSequenceDelegate* delegate)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeFile, kAVFileTypeVideoSequence);
    mVideoSequenceData = new VideoSequenceData(std::move(data));
    mVideoSequenceDelegate = delegate;
    mValid = mVideoSequenceData->isVideoValid();
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, GLTexture texture, ColorFormat format, int width,
                   int height)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeTexture, kAVFileTypeNone);
    mTexture = texture;
    mColorFormat = format;
    mWidth = width;
    mHeight = height;
    registerWithManager();
}

AVSource::AVSource(std::string key, RenderManager* manager, RenderComp* comp) : mKey(std::move(key)) {
    mManager = manager;
    mExtraAttribute = JwReplaceableAssetInfo(0.0f);
    mSourceType = kAVSourceTypeComposition;
    mFileType = kAVFileTypeNone;
    registerWithManager();
    setSourceComp(comp);
}

AVSource::AVSource(std::string key, RenderManager* manager, const Color& color, int width, int height)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeSolid, kAVFileTypeNone);
    mSourceColor = color;
    mWidth = width;
    mHeight = height;
    registerWithManager();
}

AVSource::AVSource(std::string key, RenderManager* manager, BaseVideoSourceProvider* provider, double frameRate)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeCustom, kAVFileTypeNone);
    mProvider = provider;
    mFrameRate = frameRate;
    mOwnsProvider = provider == nullptr;
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, const std::string& path, bool animationEnabled)
    : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeText, kAVFileTypeNone);
    mMainFile = path;
    mTextAnimationEnabled = animationEnabled;
    registerWithManager();
    loadSourceInfo();
}

AVSource::AVSource(std::string key, RenderManager* manager, TextSourceProvider* provider) : mKey(std::move(key)) {
    initDefaults(manager, kAVSourceTypeText, kAVFileTypeNone);
#ifdef ORVANE_AVSOURCE_HAS_TEXT_PROVIDER
    mProvider = provider;
#else
    // Without the text subsystem no text provider can exist.
    (void)provider;
#endif
    mOwnsProvider = provider == nullptr;
    registerWithManager();
}

AVSource::AVSource(const AVSource& other)
    : GLBase(), mOffsetTime(other.mOffsetTime), mPlayback(other.mPlayback), mValid(other.mValid),
      mExtraAttribute(other.mExtraAttribute), mWidth(other.mWidth), mHeight(other.mHeight),
      mFrameRate(other.mFrameRate), mKey(Unique::GenerateID()), mMainFile(other.mMainFile),
      mConfigJson(other.mConfigJson), mImageSequenceFiles(other.mImageSequenceFiles),
      mOwnsProvider(other.mOwnsProvider), mTextAnimationEnabled(other.mTextAnimationEnabled),
      mColorFormat(other.mColorFormat), mFileType(other.mFileType), mSourceType(other.mSourceType),
      mSourceColor(other.mSourceColor), mManager(other.mManager) {
#ifdef ORVANE_AVSOURCE_HAS_USER_TEXT
    if (other.mUserTextData != nullptr) {
        mUserTextData = new UserTextData(*other.mUserTextData);
    }
#endif
    if (other.mVideoSequenceData != nullptr) {
        mVideoSequenceData = new VideoSequenceData(*other.mVideoSequenceData);
    }
    // A copy of an image made from bytes gets the bytes too, so that it loads.
    copyImageData(other.mImageData, other.mImageSize);
    registerWithManager();
    if (mSourceType == kAVSourceTypeComposition) {
        if (other.mSourceComp != nullptr && mManager != nullptr) {
            std::map<std::string, std::string> keyMap;
            const std::string name = mManager->duplicateCompWithReusedSource(other.mSourceComp, keyMap);
            setSourceComp(mManager->comp(name));
        }
        return;
    }
    if (!other.mOwnsProvider) {
        mProvider = other.mProvider;
    }
    loadSourceInfo();
}

AVSource::~AVSource() {
    forceUnload(false);
    deleteRotatePass();
    if (mManager != nullptr && mManager->sourceManager() != nullptr) {
        mManager->sourceManager()->deleteSource(mKey);
    }
    std::free(mImageData);
    mImageData = nullptr;
#ifdef ORVANE_AVSOURCE_HAS_USER_TEXT
    delete mUserTextData;
#endif
    mUserTextData = nullptr;
    delete mVideoSequenceData;
    mVideoSequenceData = nullptr;
}

// ---------------------------------------------------------------------------
// Loading

bool AVSource::hasSourceManager() const {
    return mManager != nullptr && mManager->sourceManager() != nullptr;
}

double AVSource::managerFrameRate() const {
    return mManager != nullptr ? mManager->frameRate() : 0.0;
}

void AVSource::clampClipWindow(double duration) {
    if (!mExtraAttribute.clipEnabled()) {
        return;
    }
    mExtraAttribute.clipStart = JwSecondsClamp(mExtraAttribute.clipStart, 0.0, duration);
    mExtraAttribute.clipEnd =
        mExtraAttribute.clipEnd >= 0.0 ? JwSecondsClamp(mExtraAttribute.clipEnd, 0.0, duration) : duration;
}

void AVSource::deleteRotatePass() {
    if (mRotatePass != nullptr && !mRotatePassBorrowed) {
        delete mRotatePass;
    }
    mRotatePass = nullptr;
    mRotatePassBorrowed = false;
}

bool AVSource::prepareRotatePass(VideoSourceMetadata& metadata) {
    if (mRotatePass != nullptr || metadata.mRotation == 0.0) {
        return false;
    }
    const int type = quarterTurns(metadata.mRotation);
    if (type == RotationTypeNone) {
        return false;
    }
    mRotatePass = new RotateRenderPass(metadata.mWidth, metadata.mHeight, static_cast<RotationType>(type));
    mRotatePassBorrowed = false;
    return true;
}

namespace {

// Width and height of rotated media: exchanged for a quarter or
// three-quarter turn.
void sizeAfterRotation(const VideoSourceMetadata& metadata, const RotateRenderPass* pass, int32_t& width,
                       int32_t& height) {
    width = metadata.mWidth;
    height = metadata.mHeight;
    if (pass != nullptr &&
        (pass->rotationType() == RotationType90 || pass->rotationType() == RotationType270)) {
        std::swap(width, height);
    }
}

} // namespace

void AVSource::loadSourceInfo() {
    switch (mSourceType) {
    case kAVSourceTypeFile:
        break;
    case kAVSourceTypeComposition:
        if (mSourceComp != nullptr) {
            mWidth = mSourceComp->width(false);
            mHeight = mSourceComp->height(false);
            mColorFormat = ColorFormatRGBA;
        }
        return;
    case kAVSourceTypeCustom: {
        deleteRotatePass();
        if (mProvider == nullptr) {
            mValid = false;
            return;
        }
        VideoSourceMetadata metadata = mProvider->getMetadata();
        if (!metadata.mHasVideo) {
            mValid = false;
            return;
        }
        mValid = true;
        prepareRotatePass(metadata);
        sizeAfterRotation(metadata, mRotatePass, mWidth, mHeight);
        mColorFormat = ColorFormatRGBA;
        mPixelAspectRatio = metadata.mPixelAspectRatio;
        return;
    }
    case kAVSourceTypeText:
        if (mOwnsProvider) {
            if (mMainFile.empty()) {
                mValid = false;
                JWLogError("File not found: %s", mMainFile.c_str());
            } else {
                mValid = true;
            }
        }
        return;
    default:
        return;
    }

    // File sources.
    if (hasSourceManager()) {
        SourceData* record = mManager->sourceManager()->addSource(this);
        if (record == nullptr) {
            mValid = false;
            return;
        }
        mFileType = record->mFileType;
        if (mFileType == kAVFileTypeImage || mFileType == kAVFileTypeImageSequence) {
            mFileType = mImageSequenceFiles.empty() ? kAVFileTypeImage : kAVFileTypeImageSequence;
        }
        if (record->mColorFormat != ColorFormatNone) {
            mColorFormat = record->mColorFormat;
        }
        mPixelAspectRatio = record->mPixelAspectRatio;
        // The record's pass only tells the size: each source turns its own
        // frames, so two sources of one medium never share a rotated picture.
        deleteRotatePass();
        if (record->mRotatePass != nullptr) {
            mWidth = record->mRotatePass->width(false);
            mHeight = record->mRotatePass->height(false);
        } else {
            mWidth = record->mWidth;
            mHeight = record->mHeight;
        }
        mValid = record->mValid.load();
        clampClipWindow(record->mDuration);
        return;
    }

    if (mFileType == kAVFileTypeVideoSequence) {
        deleteRotatePass();
        mValid = mVideoSequenceData != nullptr && mVideoSequenceData->isVideoValid();
        if (!mValid) {
            const char* first = (mVideoSequenceData != nullptr && !mVideoSequenceData->mVideos.empty())
                                    ? mVideoSequenceData->mVideos.front().mPath.c_str()
                                    : "";
            JWLogError("Video sequence invalid :%s", first);
            return;
        }
        VideoSourceMetadata metadata = videoMetadata();
        prepareRotatePass(metadata);
        sizeAfterRotation(metadata, mRotatePass, mWidth, mHeight);
        mColorFormat = ColorFormatRGBA;
        mPixelAspectRatio = 1.0f;
        clampClipWindow(mVideoSequenceData->duration());
        return;
    }

    if (mMainFile.empty() && mImageData != nullptr) {
        // Encoded bytes in memory.
        mFileType = kAVFileTypeImage;
        int width = 0;
        int height = 0;
        if (!ImageLoader::instance()->getImageInfo(reinterpret_cast<const char*>(mImageData),
                                                   static_cast<unsigned long>(mImageSize), width, height)) {
            mValid = false;
            JWLogError("Could not open file: %s", "<image data>");
            return;
        }
        mValid = true;
        mWidth = width;
        mHeight = height;
        mColorFormat = ColorFormatRGBA;
        return;
    }

    if (mFileType == kAVFileTypeImageSequence && mImageSequenceFiles.empty()) {
        // An image sequence needs at least one file.
        mValid = false;
        JWLogError("File not found: %s", mMainFile.c_str());
        return;
    }

    if (!FileManager::exist(mMainFile)) {
        mValid = false;
        JWLogError("File not found: %s", mMainFile.c_str());
        return;
    }
    mValid = true;
    const int imageType = ImageLoader::instance()->getImageType(mMainFile);
    if (imageType == ImageLoader::ImageTypeNone) {
        mFileType = kAVFileTypeVideo;
        VideoSourceMetadata metadata;
        if (mManager != nullptr) {
            metadata = mManager->getRenderSettings().findVideoMetaData(mMainFile);
        } else {
            VideoSourceProvider probe(mMainFile, nullptr);
            metadata = probe.getMetadata();
        }
        deleteRotatePass();
        if (!metadata.mHasVideo) {
            mValid = false;
            JWLogError("Unsupported file:%s", mMainFile.c_str());
            return;
        }
        prepareRotatePass(metadata);
        sizeAfterRotation(metadata, mRotatePass, mWidth, mHeight);
        mColorFormat = ColorFormatRGBA;
        mPixelAspectRatio = metadata.mPixelAspectRatio;
        clampClipWindow(metadata.getDurationInSeconds());
    } else if (imageType == ImageLoader::ImageTypeGIF) {
        mFileType = kAVFileTypeGif;
        GifSourceProvider probe(mMainFile, false);
        VideoSourceMetadata metadata = probe.getMetadata();
        if (!metadata.hasMedia()) {
            mValid = false;
            JWLogError("Gif(%s) not valid", mMainFile.c_str());
            return;
        }
        mWidth = metadata.mWidth;
        mHeight = metadata.mHeight;
        mColorFormat = probe.outputColorFormat();
        if (mManager != nullptr) {
            clampClipWindow(mManager->getRenderSettings().findGifMetaData(mMainFile).getDurationInSeconds());
        }
    } else {
        mFileType = mImageSequenceFiles.empty() ? kAVFileTypeImage : kAVFileTypeImageSequence;
        int width = 0;
        int height = 0;
        if (!ImageLoader::instance()->getImageInfo(mMainFile, width, height)) {
            mValid = false;
            JWLogError("Could not open file: %s", mMainFile.c_str());
            return;
        }
        mWidth = width;
        mHeight = height;
        mColorFormat = ColorFormatRGBA;
    }
}

// ---------------------------------------------------------------------------
// Setters

void AVSource::setPlayback(bool reverse) {
    if (reverse == mPlayback) {
        return;
    }
    mPlayback = reverse;
    mLastFrame = -1;
    mLastTime = -1000.0;
}

void AVSource::setMainTexture(GLTexture texture) {
    if (mSourceType == kAVSourceTypeTexture) {
        mTexture = texture;
    }
}

void AVSource::setMainMediaFile(const std::string& path) {
    if (mSourceType != kAVSourceTypeFile) {
        return;
    }
    mMainFile = path;
    mExtraAttribute = JwReplaceableAssetInfo(0.0f);
    forceUnload(true);
    loadSourceInfo();
}

void AVSource::setImageSequenceFiles(const std::vector<std::string>& files) {
    if (files.empty() || mFileType != kAVFileTypeImageSequence) {
        return;
    }
    mImageSequenceFiles = files;
    setMainMediaFile(files.front());
}

void AVSource::setSourceComp(RenderComp* comp) {
    if (mSourceType != kAVSourceTypeComposition || comp == nullptr) {
        return;
    }
    mSourceComp = comp;
    loadSourceInfo();
}

void AVSource::forgetSourceComp(const RenderComp* comp) {
    if (mSourceType != kAVSourceTypeComposition || comp == nullptr || mSourceComp != comp) {
        return;
    }
    forceUnload(false);
    mSourceComp = nullptr;
}

void AVSource::setSourceExtraAttribute(const JwReplaceableAssetInfo& attribute) {
    mExtraAttribute = attribute;
    if (!mValid || !mExtraAttribute.clipEnabled() || mSourceType != kAVSourceTypeFile || mManager == nullptr) {
        return;
    }
    if (mFileType == kAVFileTypeVideo) {
        clampClipWindow(mManager->getRenderSettings().findVideoMetaData(mMainFile).getDurationInSeconds());
    } else if (mFileType == kAVFileTypeGif) {
        clampClipWindow(mManager->getRenderSettings().findGifMetaData(mMainFile).getDurationInSeconds());
    }
}

void AVSource::clearCompTextureCache() {
    bool mainCached = false;
    for (auto& entry : mCompTextureCache) {
        if (entry.second.id != 0 && entry.second.id == mTexture.id) {
            mainCached = true;
        }
        deleteTexture(entry.second.id);
    }
    mCompTextureCache.clear();
    if (mainCached) {
        mTexture = GLTexture();
    }
}

void AVSource::setCacheCompTextureForOIT(bool on) {
    mCacheCompTexture = on;
    if (!on) {
        clearCompTextureCache();
        // The main texture was one of the copies (or none): never deleted twice.
        mTexture = GLTexture();
    }
}

// ---------------------------------------------------------------------------
// Use counting and unloading

void AVSource::useThisSource(RenderAVLayer* layer) {
    mUsingLayers.insert(layer);
}

void AVSource::unuseThisSource(RenderAVLayer* layer) {
    mUsingLayers.erase(layer);
    // A detached layer must not keep counting as unloaded.
    mUnloadedLayers.erase(layer);
    // Nor stay the layer the composition is drawn for (it may be deleted).
    if (mSourceType == kAVSourceTypeComposition && mSourceComp != nullptr && mSourceComp->currentOwner() == layer) {
        mSourceComp->setCurrentOwner(nullptr);
    }
}

void AVSource::unload(RenderAVLayer* layer) {
    if (mUsingLayers.empty()) {
        forceUnload(true);
        return;
    }
    if (mUnloadedLayers.size() < mUsingLayers.size() && mUsingLayers.count(layer) != 0 &&
        mUnloadedLayers.count(layer) == 0) {
        mUnloadedLayers.insert(layer);
        if (mUnloadedLayers.size() >= mUsingLayers.size()) {
            forceUnload(true);
        }
    }
}

void AVSource::releaseMainTexture() {
    deleteTexture(mTexture.id);
    mTexture = GLTexture();
    mUploadedWidth = 0;
    mUploadedHeight = 0;
}

void AVSource::forceUnload(bool alsoComp) {
    if (mSourceType == kAVSourceTypeTexture) {
        return;
    }
    // Cached composition copies go first; the main texture may be one of them.
    clearCompTextureCache();
    if ((mSourceType == kAVSourceTypeFile || mSourceType == kAVSourceTypeText || mSourceType == kAVSourceTypeCustom) &&
        mProvider != nullptr) {
        if (!mProvider->ownTexture()) {
            deleteTexture(mTexture.id);
        }
        if (mOwnsProvider) {
            delete mProvider;
            mProvider = nullptr;
        }
    } else {
        deleteTexture(mTexture.id);
    }
    mTexture.id = 0;
    mUploadedWidth = 0;
    mUploadedHeight = 0;
    if (alsoComp && mSourceType == kAVSourceTypeComposition && mSourceComp != nullptr) {
        mSourceComp->unprepare();
    }
    // Every source turns its own frames (the medium record's pass only tells
    // the size), so the pass is GPU state of the source and goes too; the
    // next update makes it again.
    deleteRotatePass();
    mLastFrame = -1;
    mLastTime = -1000.0;
    mDrawnCompFrame = -1;
    mCompRedrawPending = false;
}

// ---------------------------------------------------------------------------
// Queries

GLTexture AVSource::glTexture() const {
    const GLTexture transparent = mManager != nullptr ? mManager->transparentTexture() : GLTexture();
    if (mSourceType == kAVSourceTypeComposition && mSourceComp != nullptr) {
        if (!mCacheCompTexture || mCompTextureCache.empty()) {
            return mSourceComp->getOutputTexture();
        }
        return mTexture.id != 0 ? mTexture : transparent;
    }
    if (mRotatePass != nullptr) {
        // Nothing turned yet, or the frame was dropped: nothing to show.
        const GLTexture rotated = mRotatePass->getRotatedTexture();
        return (rotated.id != 0 && mTexture.id != 0) ? rotated : transparent;
    }
    return mTexture.id != 0 ? mTexture : transparent;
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
    auto rate = [this](double fallback) { return std::fabs(mFrameRate) > 1e-6 ? mFrameRate : fallback; };
    switch (mSourceType) {
    case kAVSourceTypeFile:
        switch (mFileType) {
        case kAVFileTypeVideoSequence: {
            double seconds = 0.0;
            if (mExtraAttribute.clipEnabled()) {
                seconds = mExtraAttribute.clipEnd - mExtraAttribute.clipStart;
            } else if (mVideoSequenceData != nullptr) {
                seconds = mVideoSequenceData->duration();
            }
            return TimeUnit(seconds, rate(mVideoSequenceData != nullptr ? mVideoSequenceData->mFps
                                                                        : managerFrameRate()));
        }
        case kAVFileTypeImageSequence:
            return TimeUnit(static_cast<long long>(mImageSequenceFiles.size()), rate(managerFrameRate()));
        case kAVFileTypeGif:
        case kAVFileTypeVideo: {
            VideoSourceMetadata metadata;
            if (mProvider != nullptr) {
                metadata = mProvider->getMetadata();
            } else if (mManager != nullptr) {
                metadata = mFileType == kAVFileTypeGif ? mManager->getRenderSettings().findGifMetaData(mMainFile)
                                                       : mManager->getRenderSettings().findVideoMetaData(mMainFile);
            }
            const double seconds = mExtraAttribute.clipEnabled() ? mExtraAttribute.clipEnd - mExtraAttribute.clipStart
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
    return TimeUnit(1LL, rate(managerFrameRate()));
}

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
                metadata = mFileType == kAVFileTypeGif ? mManager->getRenderSettings().findGifMetaData(mMainFile)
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
#ifdef ORVANE_AVSOURCE_HAS_TEXT_PROVIDER
    return dynamic_cast<TextSourceProvider*>(mProvider);
#else
    return nullptr;
#endif
}

UserTextData* AVSource::getUserTextData() {
    if (mSourceType != kAVSourceTypeText) {
        return nullptr;
    }
#ifdef ORVANE_AVSOURCE_HAS_USER_TEXT
    if (mUserTextData == nullptr) {
        mUserTextData = new UserTextData();
    }
#endif
    return mUserTextData;
}

Vec2 AVSource::getTextAnchorOffset(bool scaled) {
    (void)scaled;
    return Vec2(0.0f, 0.0f);
}

void AVSource::updateText(RenderAVLayer* layer, const TimeUnit& time) {
    (void)layer;
    if (mProvider == nullptr) {
        return;
    }
    mProvider->readFrame(mManager, time);
    mProvider->updateTextureWithCurrentFrameData(mManager, &mTexture);
}

// ---------------------------------------------------------------------------
// Update

void AVSource::update(RenderAVLayer* layer, const TimeUnit& time, bool drawComp) {
    if (mUsingLayers.empty() || !mValid) {
        return;
    }
    mUnloadedLayers.erase(layer);
    const TimeUnit t = offsetTime(time);
    const int64_t frame = t.frame();
    switch (mSourceType) {
    case kAVSourceTypeFile:
        if (mLastFrame != frame) {
            updateAVFile(layer, t);
            mLastFrame = frame;
        }
        break;
    case kAVSourceTypeText:
        if (mLastFrame != frame) {
            updateText(layer, t);
            mLastFrame = frame;
        }
        break;
    case kAVSourceTypeComposition:
        if (mSourceComp == nullptr) {
            break;
        }
        if (!drawComp) {
            // Only the composition's time moves (its layers draw flattened
            // elsewhere). Nothing is drawn, so nothing is recorded as drawn;
            // a content change seen here still asks the next draw to redraw.
            mCompRedrawPending = mCompRedrawPending || mSourceComp->isContentDirty();
            updateComp(layer, t, false, false);
            break;
        }
        if (mSourceComp->isContentDirty() || mCompRedrawPending) {
            updateComp(layer, t, true, true);
        } else if (mLastFrame != frame) {
            updateComp(layer, t, false, true);
        }
        mCompRedrawPending = false;
        mLastFrame = frame;
        break;
    case kAVSourceTypeSolid:
        if (mLastFrame != frame) {
            updateSolidColor(layer, t);
        }
        break;
    case kAVSourceTypeCustom:
        updateCustomProvider(layer, t);
        break;
    default:
        break;
    }
}

void AVSource::updateAVFile(RenderAVLayer* layer, const TimeUnit& time) {
    switch (mFileType) {
    case kAVFileTypeVideo:
    case kAVFileTypeVideoSequence:
        updateVideo(layer, time);
        break;
    case kAVFileTypeImage:
        updateImage(layer, time);
        break;
    case kAVFileTypeImageSequence:
        updateImageSequence(layer, time);
        break;
    case kAVFileTypeGif:
        updateGif(layer, time);
        break;
    default:
        break;
    }
}

void AVSource::drawRotatePass(RenderAVLayer* layer) {
    if (mRotatePass == nullptr || mTexture.id == 0) {
        return;
    }
    GLFrameBufferManager* frameBuffers = nullptr;
    if (layer != nullptr) {
        frameBuffers = layer->frameBufferManager();
    }
    if (frameBuffers == nullptr && mManager != nullptr) {
        frameBuffers = mManager->frameBufferManager();
    }
    GLRenderDestination* current = frameBuffers != nullptr ? frameBuffers->currentDestination() : nullptr;
    mRotatePass->draw(mTexture, TimeUnit());
    if (current != nullptr) {
        current->bindDestination();
    }
}

void AVSource::uploadFrame(QZPixelData* frame, unsigned int format, unsigned int internalFormat) {
    if (frame == nullptr || frame->mData == nullptr) {
        JWLogError("invalid pixelData");
        return;
    }
    if (mTexture.id != 0 && (frame->mWidth != mUploadedWidth || frame->mHeight != mUploadedHeight)) {
        // A frame of another size cannot go into the texture in place.
        deleteTexture(mTexture.id);
    }
    updateImageTexture(frame, &mTexture, &mUploadedWidth, &mUploadedHeight, format, internalFormat);
}

void AVSource::updateVideo(RenderAVLayer* layer, const TimeUnit& time) {
    if (hasSourceManager()) {
        VideoSourceMetadata metadata = videoMetadata();
        prepareRotatePass(metadata);
        const TimeUnit media = mediaTimeOf(time.seconds(), mediaTimeParams(layer, metadata));
        QZPixelDataPtr frame = mManager->sourceManager()->getDataFromManager(mKey, media.seconds());
        if (!frame) {
            releaseMainTexture();
            // The next frame, whatever its time, is uploaded again.
            mLastTime = -1000.0;
            return;
        }
        if (std::fabs(frame->mTime.seconds() - mLastTime) >= 1e-6) {
            mLastTime = frame->mTime.seconds();
            uploadFrame(frame.get(), GL_BGRA_EXT, GL_RGBA);
            drawRotatePass(layer);
        }
        return;
    }
    void* context = mManager != nullptr ? mManager->glContext() : nullptr;
    if (mProvider == nullptr) {
        if (mFileType == kAVFileTypeVideoSequence) {
            if (mVideoSequenceData == nullptr) {
                return;
            }
            mProvider = new VideoSequenceProvider(*mVideoSequenceData, context, mVideoSequenceDelegate);
        } else {
            mProvider = new VideoSourceProvider(mMainFile, context);
        }
        mOwnsProvider = true;
    }
    if (!mProvider->isValid()) {
        JWLogError("Video not find or unsupport video format : %s", mMainFile.c_str());
        return;
    }
    VideoSourceMetadata& metadata = mProvider->getMetadata();
    prepareRotatePass(metadata);
    const TimeUnit media = mediaTimeOf(time.seconds(), mediaTimeParams(layer, metadata));
    if (mProvider->readFrame(mManager, media)) {
        mProvider->updateTextureWithCurrentFrameData(mManager, &mTexture);
        drawRotatePass(layer);
    }
}

void AVSource::updateImage(RenderAVLayer* layer, const TimeUnit& time) {
    (void)layer;
    if (mTexture.id != 0) {
        return;
    }
    if (hasSourceManager()) {
        QZPixelDataPtr frame = mManager->sourceManager()->getDataFromManager(mKey, 0.0);
        if (frame) {
            uploadFrame(frame.get(), GL_BGRA_EXT, GL_RGBA);
        }
        return;
    }
    if (!mMainFile.empty() || mImageData == nullptr) {
        updateImageTexture(getFullFilePath(time.frame()), &mTexture, &mUploadedWidth, &mUploadedHeight);
    } else {
        updateImageTexture(mImageData, static_cast<unsigned long>(mImageSize), &mTexture, &mUploadedWidth,
                           &mUploadedHeight);
    }
}

void AVSource::updateImageSequence(RenderAVLayer* layer, const TimeUnit& time) {
    double rate = mFrameRate;
    if (rateUnset(rate)) {
        rate = (layer != nullptr && layer->parentComp() != nullptr) ? layer->parentComp()->frameRate()
                                                                     : managerFrameRate();
    }
    const long long count = static_cast<long long>(mImageSequenceFiles.size());
    const long long index = imageSequenceIndex(time.seconds(), rate, count, mExtraAttribute.loopEnabled(),
                                               mPlayback, layer != nullptr && layer->isTimeInverseLayer());
    if (index == static_cast<long long>(mLastTime)) {
        return;
    }
    if (hasSourceManager()) {
        QZPixelDataPtr frame =
            mManager->sourceManager()->getDataFromManager(mKey, static_cast<double>(index));
        if (frame) {
            uploadFrame(frame.get(), GL_BGRA_EXT, GL_RGBA);
        }
    } else {
        int width = 0;
        int height = 0;
        ColorFormat format = ColorFormatNone;
        bool upright = false;
        const std::string path = getFullFilePath(index);
        QZPixelData decoded;
        decoded.mData = ImageLoader::instance()->load(path, width, height, format, upright);
        if (decoded.mData == nullptr) {
            JWLogError("Could not open file: %s", path.c_str());
        } else {
            decoded.mWidth = width;
            decoded.mHeight = height;
            decoded.mColorFormat = format;
            decoded.mUpright = upright;
            uploadFrame(&decoded, GL_BGRA_EXT, GL_RGBA);
        }
    }
    mLastTime = static_cast<double>(index);
}

void AVSource::updateGif(RenderAVLayer* layer, const TimeUnit& time) {
    if (hasSourceManager()) {
        VideoSourceMetadata metadata = mManager->getRenderSettings().findGifMetaData(mMainFile);
        const TimeUnit media = mediaTimeOf(time.seconds(), mediaTimeParams(layer, metadata));
        QZPixelDataPtr frame = mManager->sourceManager()->getDataFromManager(mKey, media.seconds());
        if (frame && std::fabs(frame->mTime.seconds() - mLastTime) >= 1e-6) {
            mLastTime = frame->mTime.seconds();
            uploadFrame(frame.get(), GL_RGBA, GL_RGBA);
        }
        return;
    }
    if (mProvider == nullptr) {
        mProvider = new GifSourceProvider(mMainFile, true);
        mOwnsProvider = true;
    }
    if (!mProvider->isValid()) {
        JWLogError("Gif(%s) not valid", mMainFile.c_str());
        return;
    }
    const TimeUnit media = mediaTimeOf(time.seconds(), mediaTimeParams(layer, mProvider->getMetadata()));
    if (mProvider->readFrame(mManager, media)) {
        mProvider->updateTextureWithCurrentFrameData(mManager, &mTexture);
    }
}

void AVSource::copyCompOutput(GLTexture& texture) {
    RenderComp* comp = mSourceComp;
    GLRenderDestination* destination = comp->getDestination();
    GLFrameBufferManager* frameBuffers = comp->frameBufferManager();
    if (destination == nullptr || frameBuffers == nullptr) {
        return;
    }
    const int width = comp->width(true);
    const int height = comp->height(true);
    frameBuffers->pushDestination(destination);
    if (texture.id == 0) {
        texture.id = createEmptyTexture(width, height, true);
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, texture.id);
    gl->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    frameBuffers->popDestination(false);
    texture.flipped = comp->readTexture().flipped;
}

void AVSource::updateComp(RenderAVLayer* layer, const TimeUnit& time, bool contentDirty, bool drawComp) {
    RenderComp* comp = mSourceComp;
    const TimeUnit previous = comp->currentLocalTime();
    comp->setCurrentCompTime(compTimeAt(time));
    comp->setCurrentOwner(layer);
    if (drawComp) {
        const TimeUnit current = comp->currentLocalTime();
        if (!mCacheCompTexture) {
            // The composition's time may have been moved without a draw (the
            // flattening path), so the frame last drawn here counts as well.
            if (contentDirty || comp->getDestination() == nullptr || current.frame() != previous.frame() ||
                current.frame() != mDrawnCompFrame) {
                comp->draw(GLTexture(), current);
                mDrawnCompFrame = current.frame();
            }
        } else {
            const int64_t frame = current.frame();
            auto cached = mCompTextureCache.find(frame);
            if (!contentDirty && cached != mCompTextureCache.end()) {
                mTexture = cached->second;
            } else {
                GLTexture texture = cached != mCompTextureCache.end() ? cached->second : GLTexture();
                comp->draw(GLTexture(), current);
                copyCompOutput(texture);
                if (texture.id != 0) {
                    mTexture = texture;
                    mCompTextureCache[frame] = texture;
                }
            }
        }
    }
    comp->markContentDirty(false);
}

void AVSource::updateSolidColor(RenderAVLayer* layer, const TimeUnit& time) {
    (void)layer;
    (void)time;
    if (mTexture.id != 0 || mManager == nullptr) {
        return;
    }
    const int w = width(true);
    const int h = height(true);
    GLFrameBufferManager* frameBuffers = mManager->frameBufferManager();
    if (w <= 0 || h <= 0 || frameBuffers == nullptr) {
        return;
    }
    const unsigned int texture = createEmptyTexture(w, h, true);
    GLRenderDestination* destination = new GLRenderDestination(w, h, static_cast<int>(texture), false, -1);
    frameBuffers->pushDestination(destination);
    OpenGLSuite* gl = Driver::GL();
    gl->glClearColor(mSourceColor.r(), mSourceColor.g(), mSourceColor.b(), mSourceColor.a());
    gl->glClear(GL_COLOR_BUFFER_BIT);
    frameBuffers->popDestination(false);
    mTexture = destination->grabTextureForRead(false);
    delete destination;
}

void AVSource::updateCustomProvider(RenderAVLayer* layer, const TimeUnit& time) {
    if (mProvider == nullptr) {
        return;
    }
    VideoSourceMetadata& metadata = mProvider->getMetadata();
    if (metadata.getFrameCount() == 0) {
        // An endless source such as a live feed.
        bool read = mProvider->readFrame(mManager, time);
        if (!read) {
            read = mProvider->readFrame(mManager, TimeUnit(0LL, metadata.mFrameRate));
            mLastFrame = 0;
        }
        if (read) {
            mLastFrame += 1;
            mProvider->updateTextureWithCurrentFrameData(mManager, &mTexture);
        }
        return;
    }
    if (!mProvider->isValid()) {
        JWLogError("Video not find or unsupported video format");
        return;
    }
    prepareRotatePass(metadata);
    const double mediaRate = metadata.getFrameRate();
    const double ratio = (rateUnset(mFrameRate) || !(mediaRate > 0.0)) ? 1.0 : mFrameRate / mediaRate;
    TimeUnit c(time.seconds() * ratio, mediaRate);
    const double duration = metadata.getDurationInSeconds();
    if (mExtraAttribute.loopEnabled() && duration > 0.0) {
        c = TimeUnit(JwSecondsMod(c.seconds(), duration, true), mediaRate);
    }
    if (mProvider->readFrame(mManager, c)) {
        mProvider->updateTextureWithCurrentFrameData(mManager, &mTexture);
        drawRotatePass(layer);
    }
}

// ---------------------------------------------------------------------------
// Uploads

unsigned int AVSource::createEmptyTexture(int width, int height, bool alpha) {
    OpenGLSuite* gl = Driver::GL();
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GLuint texture = 0;
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    const GLenum format = alpha ? GL_RGBA : GL_RGB;
    gl->glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                     nullptr);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void AVSource::updateImageTexture(QZPixelData* frame, GLTexture* texture, int* width, int* height,
                                  unsigned int format, unsigned int internalFormat) {
    if (frame == nullptr || frame->mData == nullptr || frame->mWidth <= 0 || frame->mHeight <= 0 ||
        texture == nullptr) {
        JWLogError("invalid pixelData");
        return;
    }
    if (frame->mColorFormat == ColorFormatRGB) {
        format = GL_RGB;
        internalFormat = GL_RGB;
    }
    if (width != nullptr) {
        *width = frame->mWidth;
    }
    if (height != nullptr) {
        *height = frame->mHeight;
    }
    const unsigned char* pixels = frame->mData;
    std::vector<unsigned char> swizzled;
    if (format == GL_BGRA_EXT) {
        if (bgraUploadSupported()) {
            // GLES takes BGRA pixels only into BGRA textures.
            internalFormat = GL_BGRA_EXT;
        } else {
            const size_t count = static_cast<size_t>(frame->mWidth) * static_cast<size_t>(frame->mHeight);
            swizzled.resize(count * 4);
            for (size_t i = 0; i < count; ++i) {
                swizzled[i * 4 + 0] = pixels[i * 4 + 2];
                swizzled[i * 4 + 1] = pixels[i * 4 + 1];
                swizzled[i * 4 + 2] = pixels[i * 4 + 0];
                swizzled[i * 4 + 3] = pixels[i * 4 + 3];
            }
            pixels = swizzled.data();
            format = GL_RGBA;
            internalFormat = GL_RGBA;
        }
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    if (texture->id == 0) {
        GLuint name = 0;
        gl->glGenTextures(1, &name);
        gl->glBindTexture(GL_TEXTURE_2D, name);
        gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), frame->mWidth, frame->mHeight, 0,
                         format, GL_UNSIGNED_BYTE, pixels);
        texture->id = name;
    } else {
        gl->glBindTexture(GL_TEXTURE_2D, texture->id);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame->mWidth, frame->mHeight, format, GL_UNSIGNED_BYTE,
                            pixels);
    }
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    texture->flipped = !frame->mUpright;
}

void AVSource::updateImageTexture(std::string path, GLTexture* texture, int* width, int* height) {
    QZPixelData decoded;
    int w = 0;
    int h = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    decoded.mData = ImageLoader::instance()->load(path, w, h, format, upright);
    if (decoded.mData == nullptr) {
        // Nothing decoded: the texture stays as it is.
        JWLogError("Could not open file: %s", path.c_str());
        return;
    }
    decoded.mWidth = w;
    decoded.mHeight = h;
    decoded.mColorFormat = format;
    decoded.mUpright = upright;
    updateImageTexture(&decoded, texture, width, height, GL_BGRA_EXT, GL_RGBA);
}

void AVSource::updateImageTexture(unsigned char* bytes, unsigned long size, GLTexture* texture, int* width,
                                  int* height) {
    if (bytes == nullptr || size == 0 || size > std::numeric_limits<unsigned int>::max()) {
        JWLogError("invalid pixelData");
        return;
    }
    QZPixelData decoded;
    int w = 0;
    int h = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    decoded.mData = ImageLoader::instance()->load(bytes, static_cast<unsigned int>(size), w, h, format, upright);
    if (decoded.mData == nullptr) {
        JWLogError("invalid pixelData");
        return;
    }
    decoded.mWidth = w;
    decoded.mHeight = h;
    decoded.mColorFormat = format;
    decoded.mUpright = upright;
    updateImageTexture(&decoded, texture, width, height, GL_BGRA_EXT, GL_RGBA);
}

} // namespace Core
} // namespace Orvane

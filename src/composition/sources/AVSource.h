#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "composition/sources/PictureTextureCache.h"
#include "foundation/Color.h"
#include "foundation/FrameKeeper.h"
#include "foundation/TimeUnit.h"
#include "foundation/Vec2.h"
#include "gpu/GLBase.h"
#include "gpu/GLTexture.h"
#include "gpu/TextureRef.h"
#include "media/VideoSequenceData.h"
#include "media/VideoSourceMetadata.h"
#include "template/JwReplaceableAssetInfo.h"

namespace Orvane {
namespace Core {

class BaseVideoSourceProvider;
class QZPixelData;
class RenderAVLayer;
class RenderComp;
class RenderManager;
class RotateRenderPass;
class TextSourceProvider;
class UserTextData;

// Kinds of source (AVSource::sourceType()).
enum AVSourceType : int32_t {
    kAVSourceTypeFile = 1,        // a media file or in-memory image; see AVFileType
    kAVSourceTypeTexture = 2,     // a GL texture supplied and owned by the caller
    kAVSourceTypeComposition = 3, // the output of a RenderComp
    kAVSourceTypeSolid = 4,       // a plain colour rectangle
    kAVSourceTypeCustom = 5,      // frames from a caller-supplied provider
    kAVSourceTypeText = 6,        // a text template drawn by a text provider
};

// Kinds of file of a file source (AVSource::fileType()); 0 for other kinds.
enum AVFileType : int32_t {
    kAVFileTypeNone = 0,
    kAVFileTypeVideo = 1,
    kAVFileTypeImage = 2,         // a still image, from a file or encoded bytes
    kAVFileTypeImageSequence = 3, // one still image per frame
    kAVFileTypeGif = 4,
    kAVFileTypeVideoSequence = 5, // clip files played end to end
};

// What the media-time mapping of a source needs (see AVSource::mediaTimeOf).
struct MediaTimeParams {
    // The source's declared (conform) rate; 0 = the media's own rate.
    double declaredFrameRate = 0.0;
    // The medium's own rate and duration (seconds).
    double mediaFrameRate = 0.0;
    double mediaDuration = 0.0;
    // Clip window and loop mode.
    JwReplaceableAssetInfo attribute{0.0f};
    // The source plays its medium backwards.
    bool reverse = false;
    // The layer plays its source backwards (time stretch below 0).
    bool backwardLayer = false;
};

// One asset of a template or an edit: what a footage layer shows. It knows
// its kind, pixel size, duration and rate, brings its texture up to date for
// a layer's time (update) and tells the source manager which media times it
// will need (generateSourceTime). Every source belongs to one render manager
// and registers with it under its key in its constructor; the manager owns
// and deletes it. Everything runs on the render thread with the GL context
// current.
class AVSource : public GLBase {
public:
    // Encoded image bytes (copied).
    AVSource(std::string key, RenderManager* manager, const char* data, unsigned long size);
    // A media file; frameRate 0 = the file's own rate.
    AVSource(std::string key, RenderManager* manager, const std::string& path, double frameRate);
    // A still image file whose displayed size the caller has just read from
    // it: the file is not opened again until the source draws.
    AVSource(std::string key, RenderManager* manager, const std::string& path, int width, int height);
    // An image sequence (one file per frame, in display order).
    AVSource(std::string key, RenderManager* manager, const std::vector<std::string>& files,
             double frameRate);
    // A clip sequence; the delegate is borrowed.
    AVSource(std::string key, RenderManager* manager, VideoSequenceData data,
             VideoSequenceDelegate* delegate);
    // A GL texture owned by the caller.
    AVSource(std::string key, RenderManager* manager, GLTexture texture, ColorFormat format, int width,
             int height);
    // The output of a composition (not owned).
    AVSource(std::string key, RenderManager* manager, RenderComp* comp);
    // A colour rectangle.
    AVSource(std::string key, RenderManager* manager, const Color& color, int width, int height);
    // A caller's provider (borrowed); a null provider makes an invalid source.
    AVSource(std::string key, RenderManager* manager, BaseVideoSourceProvider* provider, double frameRate);
    // A text template file.
    AVSource(std::string key, RenderManager* manager, const std::string& path, bool animationEnabled);
    // Around an existing text provider (borrowed).
    AVSource(std::string key, RenderManager* manager, TextSourceProvider* provider);
    // A copy under a new generated key (see the render manager's duplicateSource).
    AVSource(const AVSource& other);
    AVSource& operator=(const AVSource&) = delete;
    ~AVSource() override;

    // Accessors.
    std::string key() const { return mKey; }
    RenderManager* manager() const { return mManager; }
    bool isValid() const { return mValid; }
    int sourceType() const { return mSourceType; }
    int fileType() const { return mFileType; }
    std::string mainFile() const { return mMainFile; }
    unsigned char* imageData() const { return mImageData.get(); }
    uint64_t imageSize() const { return mImageSize; }
    std::vector<std::string> imageSequenceFiles() const { return mImageSequenceFiles; }
    VideoSequenceData* videoSequenceData() const { return mVideoSequenceData.get(); }
    VideoSequenceDelegate* videoSequenceDelegate() const { return mVideoSequenceDelegate; }
    RenderComp* sourceComp() const { return mSourceComp; }
    const Color& sourceColor() const { return mSourceColor; }
    float pixelAspectRatio() const { return mPixelAspectRatio; }
    double frameRate() const { return mFrameRate; }
    ColorFormat colorFormat() const { return mColorFormat; }
    double offsetTime() const { return mOffsetTime; }
    bool playback() const { return mPlayback; }
    std::string getConfigJson() const { return mConfigJson; }
    // May be read and changed by the caller.
    JwReplaceableAssetInfo* sourceExtraAttribute() { return &mExtraAttribute; }
    bool noneUseThisSource() const { return mUsingLayers.empty(); }
    std::set<RenderAVLayer*> passesUseThisSource() const { return mUsingLayers; }
    // Frame index of the last update (-1 none) and media time (or image
    // index) of the frame on show (-1000 none).
    long long lastFrame() const { return mLastFrame; }
    double lastTime() const { return mLastTime; }
    // The frame provider (null when none is open).
    BaseVideoSourceProvider* provider() const { return mProvider; }
    RotateRenderPass* rotatePass() const { return mRotatePass.get(); }
    bool cacheCompTexture() const { return mCacheCompTexture; }
    size_t compTextureCacheSize() const { return mCompTextureCache.size(); }

    // Setters; nothing is reloaded unless said.
    // The render manager swaps keys when it replaces a source.
    void setKey(const std::string& key) { mKey = key; }
    void setConfigJson(const std::string& json) { mConfigJson = json; }
    void setOffsetTime(double seconds) { mOffsetTime = seconds; }
    void setFrameRate(double fps) { mFrameRate = fps; }
    // The render manager sets the size of a source that reports none.
    void setWidth(int width) { mWidth = width; }
    void setHeight(int height) { mHeight = height; }
    // A change makes the next update read again.
    void setPlayback(bool reverse);
    // Texture sources only; the old texture stays the caller's. `opaque`
    // tells that every pixel of the texture is opaque (an opaque layer over
    // it hides what lies below).
    void setMainTexture(GLTexture texture, bool opaque = false);
    bool mainTextureOpaque() const { return mMainTextureOpaque; }
    // File sources only: a new file, with a fresh attribute; unloads and reloads.
    void setMainMediaFile(const std::string& path);
    // Image sequences only, with a non-empty list.
    void setImageSequenceFiles(const std::vector<std::string>& files);
    // Composition sources only, with a composition.
    void setSourceComp(RenderComp* comp);
    // The manager deletes `comp`: a source that renders it drops what it
    // drew from it and renders no composition from then on.
    void forgetSourceComp(const RenderComp* comp);
    // Copies the record; on a valid video or GIF the clip window is clamped
    // to the medium's duration.
    void setSourceExtraAttribute(const JwReplaceableAssetInfo& attribute);
    // Off deletes every cached composition texture.
    void setCacheCompTextureForOIT(bool on);

    // Use counting by layers.
    void useThisSource(RenderAVLayer* layer);
    void unuseThisSource(RenderAVLayer* layer);
    // A layer is done with the source for now; the GPU state is freed once
    // every using layer has unloaded since its last update.
    void unload(RenderAVLayer* layer);
    // Frees the GPU state now; the flag unprepares a source composition too.
    void forceUnload(bool alsoComp);
    // The job's frame keeper lets go of this source's texture (or of the
    // picture it shows): the next update makes it again.
    void dropCachedTexture() { forceUnload(false); }

    // The texture to draw; the manager's transparent texture when there is none.
    GLTexture glTexture() const;
    int width(bool scaled) const;
    int height(bool scaled) const;
    bool hasAnimatedSource() const;
    TimeUnit sourceDuration() const;
    double originalFrameRate() const;

    // Text sources.
    TextSourceProvider* getTextProvider();
    UserTextData* getUserTextData();
    Vec2 getTextAnchorOffset(bool scaled);

    // Brings the texture up to date for a layer's source time. drawComp is
    // used by composition sources only: false only moves the composition's time.
    void update(RenderAVLayer* layer, const TimeUnit& time, bool drawComp);
    // Adds under the key the media times update would ask for at `time`.
    void generateSourceTime(RenderAVLayer* layer, const TimeUnit& time,
                            std::map<std::string, std::vector<double>>& times);

    // Per-kind update steps.
    void updateAVFile(RenderAVLayer* layer, const TimeUnit& time);
    void updateVideo(RenderAVLayer* layer, const TimeUnit& time);
    void updateImage(RenderAVLayer* layer, const TimeUnit& time);
    void updateImageSequence(RenderAVLayer* layer, const TimeUnit& time);
    void updateGif(RenderAVLayer* layer, const TimeUnit& time);
    void updateComp(RenderAVLayer* layer, const TimeUnit& time, bool contentDirty, bool drawComp);
    void updateSolidColor(RenderAVLayer* layer, const TimeUnit& time);
    void updateCustomProvider(RenderAVLayer* layer, const TimeUnit& time);
    void updateText(RenderAVLayer* layer, const TimeUnit& time);
    // Host edits not yet handed over, or changes the provider has not drawn.
    bool textChangePending() const;

    // The media time of a layer time (seconds) for videos, clip sequences and
    // GIFs: declared-rate scaling and loop, or clamping, inside the clip
    // window, mirrored when reversed. Pure; update and generateSourceTime
    // both use it.
    static TimeUnit mediaTimeOf(double layerSeconds, const MediaTimeParams& params);
    // The image index an image sequence of fileCount files at `rate` shows at
    // a layer time (seconds).
    static long long imageSequenceIndex(double layerSeconds, double rate, long long fileCount, bool loop,
                                        bool reverse, bool backwardLayer);

    // Uploads (also used by the render manager for its default textures).
    // A texture of the size with no data, RGBA (alpha) or RGB.
    static unsigned int createEmptyTexture(int width, int height, bool alpha);
    // A decoded frame; format/internalFormat are GL formats (GL_BGRA_EXT for
    // BGRA frames); RGB frames use RGB.
    static void updateImageTexture(QZPixelData* frame, GLTexture* texture, int* width, int* height,
                                   unsigned int format, unsigned int internalFormat);
    // An image file, decoded with the image loader (at a level: see
    // ImageLoader).
    static void updateImageTexture(std::string path, GLTexture* texture, int* width, int* height);
    static void updateImageTexture(std::string path, int level, GLTexture* texture, int* width, int* height);
    // Encoded image bytes, decoded with the image loader.
    static void updateImageTexture(unsigned char* bytes, unsigned long size, GLTexture* texture, int* width,
                                   int* height);
    static void updateImageTexture(unsigned char* bytes, unsigned long size, int level, GLTexture* texture,
                                   int* width, int* height);

    // For an image sequence the file at the index (the last one past the end);
    // otherwise the main file.
    std::string getFullFilePath(long long index) const;
    // Video / clip-sequence metadata as the media-time mapping sees it.
    VideoSourceMetadata videoMetadata() const;

private:
    // Defaults shared by the constructors, with the source's kinds.
    void initDefaults(RenderManager* manager, AVSourceType sourceType, AVFileType fileType);
    // Keeps a copy of encoded image bytes (nothing for none).
    void copyImageData(const void* data, uint64_t size);
    // Registers under the key; a source refused there (the key is taken)
    // leaves the frame cache to the one registered.
    void registerWithManager();
    // Decides kind, size, colour format and validity; clamps the clip window.
    void loadSourceInfo();
    // Makes a rotation pass for rotated media; true when it made one.
    bool prepareRotatePass(VideoSourceMetadata& metadata);
    void deleteRotatePass();
    void clampClipWindow(double duration);
    bool hasSourceManager() const;
    // Whether a GIF's canvas fits the declared-size budget of the manager's
    // output; logs one line naming the sizes when it does not.
    bool gifCanvasWithinBudget() const;
    MediaTimeParams mediaTimeParams(RenderAVLayer* layer, VideoSourceMetadata& metadata) const;
    double managerFrameRate() const;
    // The layer time with the offset added.
    TimeUnit offsetTime(const TimeUnit& time) const;
    // The time of the source's composition for a layer time: declared rate,
    // loop and reverse applied.
    TimeUnit compTimeAt(const TimeUnit& time) const;
    // A declared rate counts as unset when it is 0 in single precision.
    static bool rateUnset(double rate);
    // Deletes the main texture when the source owns it, then forgets it.
    void releaseMainTexture();
    // Deletes every cached composition texture once and forgets the main
    // texture when it is one of them.
    void clearCompTextureCache();
    // Draws the rotation pass over the main texture, keeping the layer's
    // destination bound.
    void drawRotatePass(RenderAVLayer* layer);
    // A file or solid source drew from its texture: the job's frame keeper
    // counts it (or the picture it shows) as used by this frame.
    void notePictureDrawn();
    // Drops the picture shown and the keeper's item of the texture, and
    // tells the preloader a still's texture went.
    void forgetCachedPicture();
    // What a still shows, as the picture cache looks it up: the file with
    // its size and time of change, the decoded size and the level (see
    // ImageLoader), or for encoded bytes this source's serial and the level.
    std::string stillPictureKey(int level) const;
    // The level (ImageLoader) a still is to be kept at for a layer: the
    // smallest not smaller than the layer draws it on the output, through
    // its transform and those of the compositions it is drawn through; 0
    // (whole) without a layer or when the layer's effects or styles read
    // the picture at its own size.
    int stillLevelFor(RenderAVLayer* layer) const;
    // Shows the cached picture of the still at `level` or a larger one,
    // else decodes and uploads it at `level` into a new cached picture.
    void takeStillPicture(int level);
    // Makes `provider` the one in use, owned by this source.
    void setOwnedProvider(std::unique_ptr<BaseVideoSourceProvider> provider);
    // Uploads a decoded frame into the main texture, making a new one when
    // the frame's size differs from what the texture holds.
    void uploadFrame(QZPixelData* frame, unsigned int format, unsigned int internalFormat);
    // The provider's current frame as the main texture: the provider's own
    // texture (borrowed), or one the source owns for a provider that leaves
    // its textures to the caller.
    void takeProviderFrame();
    // Copies the composition's bound output into `texture` (made when 0).
    void copyCompOutput(GLTexture& texture);

    std::set<RenderAVLayer*> mUnloadedLayers;
    std::set<RenderAVLayer*> mUsingLayers;
    bool mCacheCompTexture = false;
    // Composition frames copied out by frame; the main texture borrows one.
    std::map<int64_t, TextureRef> mCompTextureCache;
    double mOffsetTime = 0.0;
    bool mPlayback = false;
    bool mValid = true;
    JwReplaceableAssetInfo mExtraAttribute{0.0f};
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    double mFrameRate = 0.0;
    std::string mKey;
    std::string mMainFile;
    std::unique_ptr<unsigned char[]> mImageData;
    uint64_t mImageSize = 0;
    std::unique_ptr<UserTextData> mUserTextData;
    std::string mConfigJson;
    std::vector<std::string> mImageSequenceFiles;
    std::unique_ptr<VideoSequenceData> mVideoSequenceData;
    // Owned when uploaded here; borrowed from the caller (texture sources),
    // from a provider that keeps its textures, or from the composition cache.
    TextureRef mTexture;
    bool mMainTextureOpaque = false;
    int64_t mLastFrame = -1;
    double mLastTime = -1000.0;
    // Composition sources: a content change seen by an update that only
    // moved the time.
    bool mCompRedrawPending = false;
    // Providers are made here (and owned) unless the caller gave one.
    bool mOwnsProvider = true;
    // The manager took this source in under its key.
    bool mRegistered = false;
    bool mTextAnimationEnabled = false;
    // The provider in use: mOwnedProvider's, or the caller's (borrowed).
    BaseVideoSourceProvider* mProvider = nullptr;
    std::unique_ptr<BaseVideoSourceProvider> mOwnedProvider;
    std::unique_ptr<RotateRenderPass> mRotatePass;
    ColorFormat mColorFormat = ColorFormatRGBA;
    int32_t mFileType = kAVFileTypeImage;
    int32_t mSourceType = kAVSourceTypeFile;
    Color mSourceColor;
    RenderComp* mSourceComp = nullptr;
    float mPixelAspectRatio = 1.0f;
    RenderManager* mManager = nullptr;
    VideoSequenceDelegate* mVideoSequenceDelegate = nullptr;
    // The texture the source uploads into itself (videos, GIF frames, image
    // sequences, solids) as an item of the job's frame keeper: letting it go
    // drops the texture, the next update makes it again.
    // A clip this source reads with a reader of its own, which owns the
    // texture too: both are one item, costly to make again (the reader
    // seeks from a key frame when opened again).
    // The keeper asks costlyToRemake under its lock on any thread (a
    // preloader's worker trimming), while the drawing thread sets it.
    class KeptTexture : public KeptMember<AVSource, &AVSource::dropCachedTexture> {
    public:
        using KeptMember::KeptMember;
        bool costlyToRemake() const override { return mReader.load(std::memory_order_relaxed); }
        std::atomic<bool> mReader{false};
    };
    std::unique_ptr<KeptTexture> mKeptTexture;
    // A still's picture, shared with every source showing the same one
    // (mTexture borrows its texture).
    std::shared_ptr<PictureTextureCache::Picture> mPicture;
    // Never reused by another source: the key of a picture decoded from
    // encoded bytes.
    uint64_t mSerial = nextSerial();
    static uint64_t nextSerial();
    // The preloader was told the still image is in mTexture (pictureUploaded).
    bool mStillUploaded = false;
    // Size of the frame last uploaded into mTexture.
    int mUploadedWidth = 0;
    int mUploadedHeight = 0;
    // The pixel format of the last frame uploaded into mTexture.
    unsigned int mUploadedFormat = 0;
    // The level of the still shown (ImageLoader): one drawn larger than it
    // holds is made again at the larger level.
    int mStillLevel = 0;
};

} // namespace Core
} // namespace Orvane

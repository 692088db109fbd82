// The per-frame update of each source kind and the texture uploads.
#include "composition/sources/AVSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "composition/sources/SourceManager.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "gpu/Driver.h"
#include "gpu/GLAllocationFailure.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/RotateRenderPass.h"
#include "media/BaseVideoSourceProvider.h"
#include "media/GifSourceProvider.h"
#include "media/ImageLoader.h"
#include "media/QZPixelData.h"
#include "media/VideoSequenceProvider.h"
#include "media/VideoSourceProvider.h"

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
    // -1 means not asked yet, 0 no and 1 yes. The first answer stays for the life of the process,
    // and a null extension string counts as no, so a GL context must be current at the first call.
    // Threads arriving together may each ask and store their answer.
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

// The side a solid's texture may have whatever the composition it lies in.
constexpr int kSolidTextureSide = 16;

} // namespace

// ---------------------------------------------------------------------------
// Update

void AVSource::update(RenderAVLayer* layer, const TimeUnit& time, bool drawComp) {
    // A source no layer uses, or one that failed to load, does no work and keeps its current
    // texture.
    if (mUsingLayers.empty() || !mValid) {
        return;
    }
    mUnloadedLayers.erase(layer);
    const TimeUnit t = offsetTime(time);
    const int64_t frame = t.frame();
    switch (mSourceType) {
    case kAVSourceTypeFile:
        // A still is asked by every layer showing it: one may draw it larger
        // than what is kept.
        if (mLastFrame != frame || mFileType == kAVFileTypeImage) {
            // For a still this is cheap when nothing has to change: updateImage returns once it
            // sees that the kept level is large enough.
            updateAVFile(layer, t);
            mLastFrame = frame;
        }
        notePictureDrawn();
        break;
    case kAVSourceTypeText:
        // Within a frame, only pending host edits or provider changes redraw.
        if (mLastFrame != frame || textChangePending()) {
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
            // Passing false for the dirty state is enough because the change was just noted in
            // mCompRedrawPending; updateComp clears the composition's own flag before it returns,
            // so without that note the change would be lost.
            updateComp(layer, t, false, false);
            break;
        }
        // Asked at every use, not only when this source's frame moves: another
        // source of the same composition may have drawn it at another time
        // since. The composition knows whether its picture is of this time.
        updateComp(layer, t, mSourceComp->isContentDirty() || mCompRedrawPending, true);
        // Cleared after the draw that took it into account.
        mCompRedrawPending = false;
        mLastFrame = frame;
        break;
    case kAVSourceTypeSolid:
        // The frame is not recorded for a solid. What stops a second drawing is the texture
        // itself, which updateSolidColor tests first.
        if (mLastFrame != frame) {
            updateSolidColor(layer, t);
        }
        notePictureDrawn();
        break;
    case kAVSourceTypeCustom:
        // Called at every update, without comparing frames. For an endless provider mLastFrame is
        // a counter kept by updateCustomProvider and not the frame of the layer's time.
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

// Draws mTexture through the rotation pass. It has to follow the upload of the frame, and does
// nothing when the medium needs no turn or no texture exists yet.
void AVSource::drawRotatePass(RenderAVLayer* layer) {
    if (mRotatePass == nullptr || mTexture.id() == 0) {
        return;
    }
    GLFrameBufferManager* frameBuffers = nullptr;
    // The layer's own frame buffer manager is asked first and the manager's is the fallback; it
    // serves to find out which destination is in use.
    if (layer != nullptr) {
        frameBuffers = layer->frameBufferManager();
    }
    if (frameBuffers == nullptr && mManager != nullptr) {
        frameBuffers = mManager->frameBufferManager();
    }
    GLRenderDestination* current = frameBuffers != nullptr ? frameBuffers->currentDestination() : nullptr;
    mRotatePass->draw(mTexture.get(), TimeUnit());
    // The destination in use before the pass is bound again, so that the caller's drawing goes on
    // where it was and not in the pass's target.
    if (current != nullptr) {
        current->bindDestination();
    }
}

// Puts one decoded frame into mTexture. A frame with the size and pixel order of the previous one
// is written into the existing storage; otherwise a new texture is made. An invalid frame leaves
// the texture as it is.
void AVSource::uploadFrame(QZPixelData* frame, unsigned int format, unsigned int internalFormat) {
    if (frame == nullptr || frame->mData == nullptr) {
        JWLogError("invalid pixelData");
        return;
    }
    if (mTexture.id() != 0 &&
        (frame->mWidth != mUploadedWidth || frame->mHeight != mUploadedHeight || format != mUploadedFormat)) {
        // A frame of another size or pixel order cannot go into the texture
        // in place (GLES keeps BGRA and RGBA textures apart).
        mTexture.reset();
    }
    // After a reset the id is 0, which tells updateImageTexture to allocate; any other id makes it
    // write in place.
    GLTexture texture = mTexture.get();
    updateImageTexture(frame, &texture, &mUploadedWidth, &mUploadedHeight, format, internalFormat);
    mTexture.own(texture);
    // This is the order that was asked for, even where updateImageTexture changes BGRA into RGBA
    // itself, so the next call compares like with like.
    mUploadedFormat = format;
}

// Call after readFrame returned true. The texture may belong to the provider, and the second
// argument of set then says that this source does not own it.
void AVSource::takeProviderFrame() {
    GLTexture texture = mTexture.get();
    mProvider->updateTextureWithCurrentFrameData(mManager, &texture);
    mTexture.set(texture, !mProvider->ownTexture());
}

// With a source manager, frames come decoded from the shared store and are uploaded here. Without
// one, the source opens its own provider at first use and reads from it. Both ways map the time
// with mediaTimeOf and turn the picture after it is in mTexture.
void AVSource::updateVideo(RenderAVLayer* layer, const TimeUnit& time) {
    if (hasSourceManager()) {
        // The pass is made here if loading did not leave one; later frames find it and return at
        // once.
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
        // The frame's own time is compared, not the time asked for. A medium of 30 frames per
        // second shown at 60 gives the same frame twice, and the second time neither upload nor
        // rotation is repeated.
        if (std::fabs(frame->mTime.seconds() - mLastTime) >= 1e-6) {
            mLastTime = frame->mTime.seconds();
            uploadFrame(frame.get(), frame->mRgbaOrder ? GL_RGBA : GL_BGRA_EXT, GL_RGBA);
            drawRotatePass(layer);
        }
        return;
    }
    // Without a manager the provider is created with a null context.
    void* context = mManager != nullptr ? mManager->glContext() : nullptr;
    if (mProvider == nullptr) {
        // The sequence needs its data to build a provider; a plain video needs just the file name.
        if (mFileType == kAVFileTypeVideoSequence) {
            if (mVideoSequenceData == nullptr) {
                return;
            }
            setOwnedProvider(std::make_unique<VideoSequenceProvider>(*mVideoSequenceData, context,
                                                                     mVideoSequenceDelegate));
        } else {
            setOwnedProvider(std::make_unique<VideoSourceProvider>(mMainFile, context));
        }
    }
    if (!mProvider->isValid()) {
        JWLogError("Video not find or unsupport video format : %s", mMainFile.c_str());
        return;
    }
    VideoSourceMetadata& metadata = mProvider->getMetadata();
    prepareRotatePass(metadata);
    const TimeUnit media = mediaTimeOf(time.seconds(), mediaTimeParams(layer, metadata));
    // The texture is touched just when a frame was read; otherwise the last picture stays.
    if (mProvider->readFrame(mManager, media)) {
        takeProviderFrame();
        drawRotatePass(layer);
    }
}

void AVSource::updateImage(RenderAVLayer* layer, const TimeUnit& time) {
    (void)time;
    const int level = stillLevelFor(layer);
    if (mTexture.id() != 0) {
        // A lower level is a larger picture, and 0 is the full one. With level 1 kept, a layer
        // needing 2 is served by it, while one needing 0 has the picture made again. So layers of
        // different sizes sharing a still settle on the largest need instead of remaking it in
        // turn.
        if (mStillLevel <= level) {
            return;
        }
        // Drawn larger than what is kept (a zoom): made again at the level
        // it needs now. A picture let go here stays with the keeper until
        // it lets it go, as any item no frame uses.
        forgetCachedPicture();
        releaseMainTexture();
    }
    // The texture id is 0 here, either from the start or through the release above.
    takeStillPicture(level);
}

namespace {

// The lengths of a layer's sides as it lies on its composition, in the
// composition's pixels at the render resolution; false when they cannot be
// told (a layer behind its camera).
bool drawnSides(RenderAVLayer* layer, double& width, double& height) {
    Vec2 topLeft;
    Vec2 topRight;
    Vec2 bottomRight;
    Vec2 bottomLeft;
    // The corners come in order around the shape, so neighbours are joined by the sides measured
    // below.
    layer->getLayerTightBoundingBox(topLeft, topRight, bottomRight, bottomLeft, true);
    const auto length = [](const Vec2& a, const Vec2& b) {
        return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
    };
    // Under perspective two opposite sides can differ in length; the longer one is taken so that
    // the nearer side does not get too few pixels.
    width = std::max(length(topLeft, topRight), length(bottomLeft, bottomRight));
    height = std::max(length(topLeft, bottomLeft), length(topRight, bottomRight));
    // A corner that could not be projected shows up as an infinite or undefined length and is
    // reported as failure instead of being used as a size.
    return std::isfinite(width) && std::isfinite(height);
}

// Effects and styles read a layer's content at its own size, whatever the
// size it is drawn at.
bool readsContentWhole(RenderAVLayer* layer) {
    return layer->numValidEffects() > 0 || layer->numberLayerStyle() > 0;
}

} // namespace

// Finds how small a version of the still will do for this layer. Wherever the drawn size cannot be
// told, the answer is 0, the full picture, so doubt costs memory and not sharpness.
int AVSource::stillLevelFor(RenderAVLayer* layer) const {
    if (layer == nullptr || readsContentWhole(layer) || mWidth <= 0 || mHeight <= 0) {
        return 0;
    }
    double width = 0.0;
    double height = 0.0;
    if (!drawnSides(layer, width, height)) {
        return 0;
    }
    // Up through the compositions it is drawn in: a composition's picture
    // holds its own pixels, so one drawn smaller needs fewer of the still's,
    // one drawn larger no more (unless its layers are drawn straight into
    // the composition above it, collapsed).
    RenderComp* comp = layer->parentComp();
    // The walk follows currentOwner, which updateComp sets to the layer showing the composition.
    // The depth limit ends it if owners should form a ring.
    for (int depth = 0; comp != nullptr && depth < RenderComp::kMaxNesting; ++depth) {
        RenderAVLayer* owner = comp->currentOwner();
        // Stopping here keeps the size reached so far. An owner with effects or styles needs its
        // composition's picture whole, so being drawn smaller further up must not reduce the
        // still.
        if (owner == nullptr || owner->parentComp() == nullptr || owner->parentComp() == comp ||
            readsContentWhole(owner)) {
            break;
        }
        double ownerWidth = 0.0;
        double ownerHeight = 0.0;
        // The owner's own size, against which its drawn size gives the scale of this step.
        const double sideW = owner->width(true);
        const double sideH = owner->height(true);
        if (!drawnSides(owner, ownerWidth, ownerHeight) || sideW <= 0.0 || sideH <= 0.0) {
            return 0;
        }
        // Either of its sides may lie along either of the still's.
        double factor = std::max(ownerWidth / sideW, ownerHeight / sideH);
        // An owner 1000 wide drawn 500 wide gives 0.5, so a still drawn 800 wide needs 400 pixels.
        // Drawn 2000 wide the factor would be 2, which is cut to 1 unless the owner is collapsed.
        if (!owner->isCollapse()) {
            factor = std::min(factor, 1.0);
        }
        width *= factor;
        height *= factor;
        comp = owner->parentComp();
    }
    // The lengths were finite at each step, but their product with the factors may not be.
    if (!std::isfinite(width) || !std::isfinite(height)) {
        return 0;
    }
    // Rounded up, so that a drawn width of 400.2 asks for 401 pixels and is not served by a
    // picture of 400.
    return ImageLoader::levelFor(mWidth, mHeight, std::ceil(width), std::ceil(height));
}

// Builds the name under which the picture cache shares a still. Whatever changes the pixels must
// be part of it, or two different pictures would be taken for one.
std::string AVSource::stillPictureKey(int level) const {
    const std::string levelPart = "|L" + std::to_string(level);
    if (mMainFile.empty() && mImageData != nullptr) {
        // Bytes have no path to tell them apart, so the source's serial stands in for their
        // content.
        return "bytes:" + std::to_string(mSerial) + levelPart;
    }
    // A file changed on disk under the same name is another picture.
    struct stat info {};
    const std::string path = getFullFilePath(0);
    std::string key = "file:" + path + "|";
    // If the file cannot be examined, the part for size and modification time stays empty and the
    // key rests on path, dimensions and level. The nanoseconds tell apart two writes within one
    // second.
    if (::stat(path.c_str(), &info) == 0) {
        key += std::to_string(static_cast<long long>(info.st_size)) + ":" +
               std::to_string(static_cast<long long>(info.st_mtim.tv_sec)) + "." +
               std::to_string(static_cast<long long>(info.st_mtim.tv_nsec));
    }
    // The declared size and the level close the key: a 640 by 480 still at level 1 ends in
    // |640x480|L1.
    return key + "|" + std::to_string(mWidth) + "x" + std::to_string(mHeight) + levelPart;
}

// Fills mTexture with the still, from the shared cache if it can and else by decoding. mTexture
// must be empty on entry. If decoding fails, no member for level or size changes and, as the
// texture is still missing, the next update tries again.
void AVSource::takeStillPicture(int level) {
    PictureTextureCache* cache = mManager != nullptr ? mManager->pictureTextures() : nullptr;
    std::string key;
    if (cache != nullptr) {
        // The level asked for, or a larger picture another source keeps.
        for (int kept = level; kept >= 0 && mPicture == nullptr; --kept) {
            // Asked for level 2, the cache is tried for 2, then 1, then 0, and the first hit ends
            // the search. Smaller pictures are not tried, since they would look blurred.
            mPicture = cache->take(stillPictureKey(kept), this);
            if (mPicture != nullptr) {
                level = kept;
            }
        }
        // Built from the final level; it is needed when a newly decoded picture is added below.
        key = stillPictureKey(level);
    }
    GLTexture texture;
    int width = 0;
    int height = 0;
    if (mPicture != nullptr) {
        texture = mPicture->texture();
        width = mPicture->width();
        // The same choice as in loadSourceInfo: bytes are used when there is no file name.
        height = mPicture->height();
    } else if (!mMainFile.empty() || mImageData == nullptr) {
        updateImageTexture(getFullFilePath(0), level, &texture, &width, &height);
    } else {
        updateImageTexture(mImageData.get(), static_cast<unsigned long>(mImageSize), level, &texture, &width,
                           &height);
    }
    if (texture.id == 0) {
        return;
    }
    // The cache may return nothing, and the picture then stays with this source alone.
    if (mPicture == nullptr && cache != nullptr) {
        mPicture = cache->add(key, texture, width, height, this);
    }
    // The texture has one owner: the cached picture, from which mTexture borrows, or mTexture
    // itself. Owning it in both places would delete it twice.
    if (mPicture != nullptr) {
        mTexture.borrow(texture);
    } else {
        mTexture.own(texture);
    }
    // Records what was really obtained, which may be a larger picture than the one asked for, so
    // that updateImage compares with the true level.
    mStillLevel = level;
    mUploadedWidth = width;
    mUploadedHeight = height;
    mUploadedFormat = GL_BGRA_EXT;
    // The source manager is told once for each source; a later remake at another level does not
    // report again.
    if (hasSourceManager() && !mStillUploaded) {
        mStillUploaded = true;
        mManager->sourceManager()->pictureUploaded(mKey);
    }
}

// Works out the file index for the time and uploads that file when the index changes, from the
// shared store or by decoding it here.
void AVSource::updateImageSequence(RenderAVLayer* layer, const TimeUnit& time) {
    double rate = mFrameRate;
    // The same choice of rate as in generateSourceTime, so that the index asked for here is one
    // that was listed for preloading.
    if (rateUnset(rate)) {
        rate = (layer != nullptr && layer->parentComp() != nullptr) ? layer->parentComp()->frameRate()
                                                                     : managerFrameRate();
    }
    const long long count = static_cast<long long>(mImageSequenceFiles.size());
    const long long index = imageSequenceIndex(time.seconds(), rate, count, mExtraAttribute.loopEnabled(),
                                               mPlayback, layer != nullptr && layer->isTimeInverseLayer());
    // For a sequence mLastTime holds the last index and not seconds, so several output frames that
    // fall on one file cost one upload.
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
            // The texture keeps its previous picture. The index is still recorded below, so a file
            // that cannot be read is not opened and logged again until the index changes.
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
        // Unlike updateVideo, a missing frame leaves the last picture in place. As there, the
        // frame's own time decides whether an upload is needed.
        if (frame && std::fabs(frame->mTime.seconds() - mLastTime) >= 1e-6) {
            mLastTime = frame->mTime.seconds();
            uploadFrame(frame.get(), GL_RGBA, GL_RGBA);
        }
        return;
    }
    if (mProvider == nullptr) {
        auto provider = std::make_unique<GifSourceProvider>(mMainFile, true);
        // The keeper is set before the provider is handed over, while its concrete type is still
        // known here.
        provider->setFrameKeeper(mManager != nullptr ? mManager->frameKeeper() : nullptr);
        setOwnedProvider(std::move(provider));
    }
    if (!mProvider->isValid()) {
        JWLogError("Gif(%s) not valid", mMainFile.c_str());
        return;
    }
    const TimeUnit media = mediaTimeOf(time.seconds(), mediaTimeParams(layer, mProvider->getMetadata()));
    if (mProvider->readFrame(mManager, media)) {
        takeProviderFrame();
    }
}

// Copies the composition's drawn picture into a texture that the per-frame cache keeps. The
// composition must have been drawn first. When it has no destination, nothing happens and a
// texture id of 0 stays 0, which the caller tests.
void AVSource::copyCompOutput(GLTexture& texture) {
    RenderComp* comp = mSourceComp;
    GLRenderDestination* destination = comp->getDestination();
    GLFrameBufferManager* frameBuffers = comp->frameBufferManager();
    if (destination == nullptr || frameBuffers == nullptr) {
        return;
    }
    const int width = comp->width(true);
    const int height = comp->height(true);
    // glCopyTexSubImage2D reads from the framebuffer that is bound, so the composition's
    // destination has to be current until the copy is done; the pop below puts back the one before
    // it.
    frameBuffers->pushDestination(destination);
    if (texture.id == 0) {
        // The copy needs storage to write into. createEmptyTexture leaves no texture bound, so the
        // binding follows it.
        texture.id = createEmptyTexture(width, height, true);
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, texture.id);
    gl->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    frameBuffers->popDestination(false);
    // The copy has the rows in the same order as the composition's texture, so it takes over its
    // flipped flag.
    texture.flipped = comp->readTexture().flipped;
}

// Moves the composition to the time of this source and, if asked, sees that its picture is there.
// Time and owner are set before any drawing, because the layers inside depend on them:
// stillLevelFor climbs through the owner set here.
void AVSource::updateComp(RenderAVLayer* layer, const TimeUnit& time, bool contentDirty, bool drawComp) {
    RenderComp* comp = mSourceComp;
    comp->setCurrentCompTime(compTimeAt(time));
    comp->setCurrentOwner(layer);
    if (drawComp) {
        // Read back after being set, since the composition may have normalised the time it was
        // given.
        const TimeUnit current = comp->currentLocalTime();
        if (!mCacheCompTexture) {
            // The picture is drawn once for each time it is shown at in a
            // frame, whichever layer or source shows it.
            if (contentDirty) {
                // A change makes the pictures of every kept time out of date, not just the one
                // drawn now.
                comp->forgetPictures();
            }
            // showPicture comes last, so it is asked just when the content is unchanged and a
            // destination exists; if it has no picture for this time, the composition is drawn.
            if (contentDirty || comp->getDestination() == nullptr || !comp->showPicture(current, layer)) {
                comp->draw(GLTexture(), current);
            }
        } else {
            // The cache is keyed by the composition's frame number, so source times that fall in
            // the same frame share one texture.
            const int64_t frame = current.frame();
            auto cached = mCompTextureCache.find(frame);
            if (!contentDirty && cached != mCompTextureCache.end()) {
                mTexture.borrow(cached->second.get());
            } else {
                // A cached texture whose content is out of date is written over instead of being
                // replaced by a new one.
                GLTexture texture = cached != mCompTextureCache.end() ? cached->second.get() : GLTexture();
                comp->draw(GLTexture(), current);
                copyCompOutput(texture);
                // The map owns the texture and mTexture borrows it, as it does on a cache hit
                // above. If the copy made no texture, nothing is entered.
                if (texture.id != 0) {
                    mCompTextureCache[frame].own(texture);
                    mTexture.borrow(texture);
                }
            }
        }
    }
    // Cleared even when just the time was moved; update has by then kept the change in
    // mCompRedrawPending for the next draw.
    comp->markContentDirty(false);
}

void AVSource::updateSolidColor(RenderAVLayer* layer, const TimeUnit& time) {
    (void)time;
    // Drawn once: as long as the texture exists, later updates end here.
    if (mTexture.id() != 0 || mManager == nullptr) {
        return;
    }
    // A solid is one colour: a smaller texture sampled over the declared
    // rectangle draws exactly the pixels a texture of the full size would,
    // and the layer, its masks and effects still see the declared size. So
    // the storage is no larger than the composition the layer lies in (a
    // solid of the composition's size can still be copied to it whole).
    int sideW = kSolidTextureSide;
    int sideH = kSolidTextureSide;
    if (layer != nullptr && layer->parentComp() != nullptr) {
        // The floor of 16 applies to a smaller composition: in one of 8 by 8, a solid of 100 by
        // 100 gets a texture of 16 by 16.
        sideW = std::max(sideW, layer->parentComp()->width(true));
        sideH = std::max(sideH, layer->parentComp()->height(true));
    }
    // A solid of 4000 by 4000 in a composition of 1920 by 1080 is stored at 1920 by 1080, while
    // one of 100 by 50 keeps its size.
    const int w = std::min(width(true), sideW);
    const int h = std::min(height(true), sideH);
    GLFrameBufferManager* frameBuffers = mManager->frameBufferManager();
    if (w <= 0 || h <= 0 || frameBuffers == nullptr) {
        return;
    }
    const unsigned int texture = createEmptyTexture(w, h, true);
    auto destination = std::make_unique<GLRenderDestination>(w, h, static_cast<int>(texture), false, -1);
    // glClear fills the destination that is bound, so the new one is pushed for the clear and
    // popped right after, giving back the one in use before.
    frameBuffers->pushDestination(destination.get());
    OpenGLSuite* gl = Driver::GL();
    gl->glClearColor(mSourceColor.r(), mSourceColor.g(), mSourceColor.b(), mSourceColor.a());
    gl->glClear(GL_COLOR_BUFFER_BIT);
    frameBuffers->popDestination(false);
    // The texture is taken out of the destination, which is destroyed when the function ends, and
    // goes over to mTexture.
    mTexture.own(destination->grabTextureForRead(false));
    mUploadedWidth = w;
    mUploadedHeight = h;
}

// The provider is supplied from outside, so unlike for videos and GIFs none is created here;
// without one there is nothing to do.
void AVSource::updateCustomProvider(RenderAVLayer* layer, const TimeUnit& time) {
    if (mProvider == nullptr) {
        return;
    }
    VideoSourceMetadata& metadata = mProvider->getMetadata();
    // A frame count of 0 means there is no duration to loop or scale by, so the layer's time goes
    // to the provider as it is.
    if (metadata.getFrameCount() == 0) {
        // An endless source such as a live feed.
        bool read = mProvider->readFrame(mManager, time);
        // A failed read is tried once more at frame 0, and the counter starts anew; if that
        // succeeds, mLastFrame becomes 1.
        if (!read) {
            read = mProvider->readFrame(mManager, TimeUnit(0LL, metadata.mFrameRate));
            mLastFrame = 0;
        }
        if (read) {
            mLastFrame += 1;
            takeProviderFrame();
        }
        return;
    }
    if (!mProvider->isValid()) {
        JWLogError("Video not find or unsupported video format");
        return;
    }
    prepareRotatePass(metadata);
    const double mediaRate = metadata.getFrameRate();
    // The same scaling as compTimeAt uses. Declared 50 over 25 in the medium gives 2, so 3 seconds
    // become 6, and looping over 4 seconds they become 2. A missing rate on either side leaves the
    // time unscaled.
    const double ratio = (rateUnset(mFrameRate) || !(mediaRate > 0.0)) ? 1.0 : mFrameRate / mediaRate;
    TimeUnit c(time.seconds() * ratio, mediaRate);
    const double duration = metadata.getDurationInSeconds();
    if (mExtraAttribute.loopEnabled() && duration > 0.0) {
        c = TimeUnit(JwSecondsMod(c.seconds(), duration, true), mediaRate);
    }
    if (mProvider->readFrame(mManager, c)) {
        takeProviderFrame();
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
    // GLES requires the internal format and the pixel format to agree for unsized formats, so one
    // value serves for both.
    const GLenum format = alpha ? GL_RGBA : GL_RGB;
    gl->glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                     nullptr);
    GLAllocationFailure::checkTexture("picture texture", width, height);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Linear filtering without mipmaps and clamped edges let textures whose sides are not powers
    // of two be sampled on GLES 2 as well.
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void AVSource::updateImageTexture(QZPixelData* frame, GLTexture* texture, int* width, int* height,
                                  unsigned int format, unsigned int internalFormat) {
    // All the overloads end here, so this check covers the decoded results of each. On failure
    // neither the texture nor the sizes are written.
    if (frame == nullptr || frame->mData == nullptr || frame->mWidth <= 0 || frame->mHeight <= 0 ||
        texture == nullptr) {
        JWLogError("invalid pixelData");
        return;
    }
    // Pixels of three bytes override the order the caller asked for; this also keeps them out of
    // the BGRA branch below, which steps by four bytes.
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
    // Declared outside the branch because pixels may point into it until the upload below is done.
    std::vector<unsigned char> swizzled;
    if (format == GL_BGRA_EXT) {
        if (bgraUploadSupported()) {
            // GLES takes BGRA pixels only into BGRA textures.
            internalFormat = GL_BGRA_EXT;
        } else {
            // Widened before multiplying, so that the pixel count of a large picture does not
            // overflow an int.
            const size_t count = static_cast<size_t>(frame->mWidth) * static_cast<size_t>(frame->mHeight);
            swizzled.resize(count * 4);
            for (size_t i = 0; i < count; ++i) {
                // Exchanges the first and third bytes and keeps green and alpha: 10, 20, 30, 255
                // becomes 30, 20, 10, 255. The loop runs over the pixels without regard to rows,
                // so rows must follow each other without padding.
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
    // Rows are tightly packed. An RGB row of 5 pixels has 15 bytes, and with GL's default
    // alignment of 4 each row would be read as 16 and the picture would slant. The row length is
    // reset because other uploads may have changed it.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    // An id of 0 means there is no texture yet: name, sampling state and storage are made together
    // with the first upload.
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
        GLAllocationFailure::checkTexture("picture texture", frame->mWidth, frame->mHeight);
        texture->id = name;
    } else {
        gl->glBindTexture(GL_TEXTURE_2D, texture->id);
        // Writes into existing storage, which must be large enough and of a matching format;
        // uploadFrame drops the texture beforehand when the size or order differs.
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame->mWidth, frame->mHeight, format, GL_UNSIGNED_BYTE,
                            pixels);
    }
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    // Set at every upload, since frames written into the same texture may differ in row order.
    texture->flipped = !frame->mUpright;
}

void AVSource::updateImageTexture(std::string path, GLTexture* texture, int* width, int* height) {
    // Level 0 is the full picture.
    updateImageTexture(std::move(path), 0, texture, width, height);
}

void AVSource::updateImageTexture(std::string path, int level, GLTexture* texture, int* width, int* height) {
    QZPixelData decoded;
    int w = 0;
    int h = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    // Decoded into locals, so the caller's width and height are written just when an upload takes
    // place.
    decoded.mData = ImageLoader::instance()->load(path, level, w, h, format, upright);
    if (decoded.mData == nullptr) {
        // Nothing decoded: the texture stays as it is.
        JWLogError("Could not open file: %s", path.c_str());
        return;
    }
    decoded.mWidth = w;
    decoded.mHeight = h;
    decoded.mColorFormat = format;
    decoded.mUpright = upright;
    // BGRA is the order asked for here; where the GL does not take it, or the picture is RGB, the
    // called overload changes the format.
    updateImageTexture(&decoded, texture, width, height, GL_BGRA_EXT, GL_RGBA);
}

void AVSource::updateImageTexture(unsigned char* bytes, unsigned long size, GLTexture* texture, int* width,
                                  int* height) {
    updateImageTexture(bytes, size, 0, texture, width, height);
}

void AVSource::updateImageTexture(unsigned char* bytes, unsigned long size, int level, GLTexture* texture,
                                  int* width, int* height) {
    // The loader takes the size as an unsigned int. Where unsigned long has 64 bits, a size of
    // 4294967297 would be cut to 1 by the cast below, so such sizes are refused.
    if (bytes == nullptr || size == 0 || size > std::numeric_limits<unsigned int>::max()) {
        JWLogError("invalid pixelData");
        return;
    }
    QZPixelData decoded;
    int w = 0;
    int h = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    decoded.mData =
        ImageLoader::instance()->load(bytes, static_cast<unsigned int>(size), level, w, h, format, upright);
    // As with a file, a failed decode leaves the texture and the sizes untouched, and
    // takeStillPicture recognises it by the id that is still 0.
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

// Loading a source: probing its medium, sizes, rotation and the preloader registration.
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
#include "foundation/DeclaredSizeBudget.h"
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

namespace Orvane {
namespace Core {

namespace {

// Rotation type of an angle: a ((int part) mod 360) up to 45 or above 315 needs
// none, up to 135 a quarter turn, up to 225 a half turn, else three quarters.
int quarterTurns(double rotation) {
    // The second addition and modulo bring a negative angle into 0 to 359, since % keeps the sign
    // of its left side: -90 becomes 270 and gives RotationType270. The cast drops the fraction
    // first, so 45.9 counts as 45 and needs no turn.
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

} // namespace

// ---------------------------------------------------------------------------
// Loading

bool AVSource::hasSourceManager() const {
    // mManager is read without a null test of its own, so whatever sets mRegistered must have set
    // the manager first. When this is true, the file branches here and in the update code go
    // through the shared record instead of opening the file themselves.
    return mRegistered && mManager->sourceManager() != nullptr;
}

// Reads mWidth and mHeight, so loadSourceInfo must have stored the declared canvas size before it
// calls this. Without a manager the output size is passed on as 0 by 0.
bool AVSource::gifCanvasWithinBudget() const {
    // A GIF is drawn on a canvas of its declared screen size whatever its
    // frames cover, and its texture is as large: a file of a few hundred
    // bytes can ask for 16384 x 16384. It is held to what the output shows.
    const int outputWidth = mManager != nullptr ? mManager->width(true) : 0;
    const int outputHeight = mManager != nullptr ? mManager->height(true) : 0;
    return declaredSizeAllowed(("Gif " + mMainFile).c_str(), "canvas", mWidth, mHeight, outputWidth,
                               outputHeight);
}

double AVSource::managerFrameRate() const {
    return mManager != nullptr ? mManager->frameRate() : 0.0;
}

// Fits the clip window to the medium once its duration is known. A negative clipEnd stands for the
// end of the medium. With a duration of 10, a window of 12 to 15 becomes 10 to 10, and one of 3 to
// -1 becomes 3 to 10. Start and end are clamped apart, so mediaTimeOf still has to cope with a
// length of zero or less.
void AVSource::clampClipWindow(double duration) {
    if (!mExtraAttribute.clipEnabled()) {
        return;
    }
    mExtraAttribute.clipStart = JwSecondsClamp(mExtraAttribute.clipStart, 0.0, duration);
    mExtraAttribute.clipEnd =
        mExtraAttribute.clipEnd >= 0.0 ? JwSecondsClamp(mExtraAttribute.clipEnd, 0.0, duration) : duration;
}

void AVSource::deleteRotatePass() {
    mRotatePass.reset();
}

// Returns true when a pass was made by this call. An existing pass is kept whatever the metadata
// says, which lets the update code call this for every frame; a caller whose medium may have
// changed has to call deleteRotatePass first.
bool AVSource::prepareRotatePass(VideoSourceMetadata& metadata) {
    if (mRotatePass != nullptr || metadata.mRotation == 0.0) {
        return false;
    }
    // A rotation that is not zero can still come out as no turn, such as 30 degrees, and then no
    // pass is made and frames are drawn from the plain texture.
    const int type = quarterTurns(metadata.mRotation);
    if (type == RotationTypeNone) {
        return false;
    }
    // The pass is given the size before rotation; sizeAfterRotation works out the exchanged size
    // for the source itself.
    mRotatePass = std::make_unique<RotateRenderPass>(metadata.mWidth, metadata.mHeight,
                                                     static_cast<RotationType>(type));
    return true;
}

namespace {

// Width and height of rotated media: exchanged for a quarter or
// three-quarter turn.
void sizeAfterRotation(const VideoSourceMetadata& metadata, const RotateRenderPass* pass, int32_t& width,
                       int32_t& height) {
    // A 1920 by 1080 medium with a quarter turn comes out as 1080 by 1920; a half turn, or no
    // pass, keeps 1920 by 1080.
    width = metadata.mWidth;
    height = metadata.mHeight;
    if (pass != nullptr &&
        (pass->rotationType() == RotationType90 || pass->rotationType() == RotationType270)) {
        std::swap(width, height);
    }
}

} // namespace

// Sets validity, size, colour format and pixel aspect ratio as far as each kind of source has
// them. Every kind but a file returns from within the switch. A file then takes the first case
// that fits: the shared record, a video sequence, encoded bytes in memory, and last a probe of the
// file on disk.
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
        // Dropped before the metadata is read, because prepareRotatePass keeps any pass it finds
        // and would go on using the turn and size of an earlier provider.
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
        sizeAfterRotation(metadata, mRotatePass.get(), mWidth, mHeight);
        mColorFormat = ColorFormatRGBA;
        mPixelAspectRatio = metadata.mPixelAspectRatio;
        return;
    }
    case kAVSourceTypeText:
        // A text source whose provider belongs to someone else keeps the validity it has; the file
        // name matters just for a provider this source owns.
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
        // The manager's record holds what was found out about the medium, so nothing is probed in
        // this branch; the values are copied into this source.
        SourceData* record = mManager->sourceManager()->addSource(this);
        if (record == nullptr) {
            mValid = false;
            return;
        }
        mFileType = record->mFileType;
        // Whether it is a still or a sequence is decided by this source's own file list, not by
        // the type in the record.
        if (mFileType == kAVFileTypeImage || mFileType == kAVFileTypeImageSequence) {
            mFileType = mImageSequenceFiles.empty() ? kAVFileTypeImage : kAVFileTypeImageSequence;
        }
        // A record without a colour format leaves the one this source already has.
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
        // The canvas check comes after the size was copied because it reads mWidth and mHeight. It
        // is made for GIFs alone, and an invalid record skips it.
        mValid = record->mValid.load() && (mFileType != kAVFileTypeGif || gifCanvasWithinBudget());
        clampClipWindow(record->mDuration);
        return;
    }

    if (mFileType == kAVFileTypeVideoSequence) {
        deleteRotatePass();
        // The sequence must be present as well as valid; the lines below use mVideoSequenceData
        // without testing it again.
        mValid = mVideoSequenceData != nullptr && mVideoSequenceData->isVideoValid();
        if (!mValid) {
            const char* first = (mVideoSequenceData != nullptr && !mVideoSequenceData->mVideos.empty())
                                    ? mVideoSequenceData->mVideos.front().mPath.c_str()
                                    : "";
            JWLogError("Video sequence invalid :%s", first);
            return;
        }
        // The pass was deleted above, so this builds one from the current metadata, and the size
        // that follows takes its turn into account.
        VideoSourceMetadata metadata = videoMetadata();
        prepareRotatePass(metadata);
        sizeAfterRotation(metadata, mRotatePass.get(), mWidth, mHeight);
        mColorFormat = ColorFormatRGBA;
        mPixelAspectRatio = 1.0f;
        clampClipWindow(mVideoSequenceData->duration());
        return;
    }

    // Bytes are used just when there is no file name; a source that has both is loaded from the
    // file. stillPictureKey and takeStillPicture choose by the same rule, and the three have to
    // stay in step.
    if (mMainFile.empty() && mImageData != nullptr) {
        // Encoded bytes in memory.
        mFileType = kAVFileTypeImage;
        int width = 0;
        int height = 0;
        // Asks the loader for the dimensions; the texture is made later, in takeStillPicture.
        if (!ImageLoader::instance()->getImageInfo(reinterpret_cast<const char*>(mImageData.get()),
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

    // Tested before the type is asked for, because a file the image loader does not recognise is
    // taken for a video below, and a missing one would be reported as unsupported instead of not
    // found.
    if (!FileManager::exist(mMainFile)) {
        mValid = false;
        JWLogError("File not found: %s", mMainFile.c_str());
        return;
    }
    mValid = true;
    const int imageType = ImageLoader::instance()->getImageType(mMainFile);
    // There is no test for video as such: whatever is not an image is tried as one, and the
    // metadata decides through mHasVideo whether the source is valid.
    if (imageType == ImageLoader::ImageTypeNone) {
        mFileType = kAVFileTypeVideo;
        VideoSourceMetadata metadata;
        // With a manager the metadata comes from its render settings; otherwise a short-lived
        // provider, made without a GL context, reads it and is gone at the end of the block.
        if (mManager != nullptr) {
            metadata = mManager->getRenderSettings().findVideoMetaData(mMainFile);
        } else {
            VideoSourceProvider probe(mMainFile, nullptr);
            metadata = probe.getMetadata();
        }
        // Done before the check for video, so that a source found invalid does not keep the pass
        // of an earlier medium.
        deleteRotatePass();
        if (!metadata.mHasVideo) {
            mValid = false;
            JWLogError("Unsupported file:%s", mMainFile.c_str());
            return;
        }
        prepareRotatePass(metadata);
        sizeAfterRotation(metadata, mRotatePass.get(), mWidth, mHeight);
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
        // The size has to be stored before gifCanvasWithinBudget is called, since that reads it
        // from the members. A canvas over the budget leaves the size set but the source invalid.
        mWidth = metadata.mWidth;
        mHeight = metadata.mHeight;
        mColorFormat = probe.outputColorFormat();
        if (!gifCanvasWithinBudget()) {
            mValid = false;
            return;
        }
        if (mManager != nullptr) {
            clampClipWindow(mManager->getRenderSettings().findGifMetaData(mMainFile).getDurationInSeconds());
        }
    } else {
        // The first file stands for the whole sequence: its size becomes the size of the source.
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

} // namespace Core
} // namespace Orvane

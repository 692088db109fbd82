// The media track's speed, freeze, crop and mask, and its preparation of
// each frame. The host's setters only store settings; the layer's time
// mapping changes through tasks the render thread runs at the start of the
// next draw, and crop and mask are applied while the frame is prepared.

#include <algorithm>
#include <cmath>

#include "audio/PlaybackFactors.h"
#include "composition/animation/TimeRemapper.h"
#include "composition/layers/MaskRender.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZTransitionEffectImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZPackage.h"
#include "edit/tracks/QZMediaAudio.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "edit/values/QZUtilTools.h"
#include "foundation/DeclaredSizeBudget.h"
#include "foundation/Log.h"
#include "foundation/PathPointLimits.h"
#include "foundation/Unique.h"
#include "gpu/AEBlendPass.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "shape/Path.h"
#include "shape/Shape.h"
#include "template/TemplateJson.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

constexpr double kTolerance = 1e-6;
// A slower curve speed would make the clip last without end.
constexpr float kMinCurveSpeed = 0.01f;

// The value has to survive the narrowing to float as well: 1e300 is finite as a double but not as
// a float, so it is refused.
bool finite(double v) {
    return std::isfinite(v) && std::isfinite(static_cast<float>(v));
}

bool finiteAffine(const QZJWAffine& t) {
    return finite(t.a) && finite(t.b) && finite(t.c) && finite(t.d) && finite(t.tx) && finite(t.ty);
}

// The curve with every point and control point held at or above the
// slowest usable speed; a Bézier segment stays inside its controls.
QZJWSegmentPath clampedCurve(const QZJWSegmentPath& curve) {
    QZJWSegmentPath out;
    const auto& v = curve.vertices();
    if (v.empty()) {
        return out;
    }
    auto y = [](float value) { return std::max(value, kMinCurveSpeed); };
    out.moveTo(v[0].x, y(v[0].y));
    for (size_t i = 1; i < v.size(); ++i) {
        const QZJWVec2 outTangent = curve.outTangents()[i - 1];
        const QZJWVec2 inTangent = curve.inTangents()[i];
        if (QZIsZeroTangent(outTangent) && QZIsZeroTangent(inTangent)) {
            out.lineTo(v[i].x, y(v[i].y));
        } else {
            // The sum is clamped, not the tangent: a vertex at y 0.2 with an out tangent of -0.5
            // puts the control at -0.3, which is raised to 0.01.
            out.bezierTo(v[i - 1].x + outTangent.x, y(v[i - 1].y + outTangent.y), v[i].x + inTangent.x,
                         y(v[i].y + inTangent.y), v[i].x, y(v[i].y));
        }
    }
    out.closePath(curve.isClosed());
    return out;
}

} // namespace

// ---- Speed ----

double QZMediaTrackImpl::speed() {
    return mSpeed.load();
}

double QZMediaTrackImpl::averageSpeed() const {
    // Under a speed curve mSpeed holds the average that setSpeedByCurve passed on, so one atomic
    // read serves both kinds of speed without mMediaMutex.
    return mSpeed.load();
}

bool QZMediaTrackImpl::hasSpeedCurve() {
    std::lock_guard<std::mutex> lock(mMediaMutex);
    return mSpeedCurve != nullptr;
}

double QZMediaTrackImpl::speedCurveRatio() {
    std::lock_guard<std::mutex> lock(mMediaMutex);
    return mCurveRatio;
}

QZJWSegmentPath QZMediaTrackImpl::speedCurvePath() {
    std::lock_guard<std::mutex> lock(mMediaMutex);
    return mSpeedCurve != nullptr ? QZUtilTools::ConvertJwPathToQZPath(*mSpeedCurve) : QZJWSegmentPath();
}

void QZMediaTrackImpl::setSpeed(double value) {
    // The media's sound plays at this speed: it is held to the range the
    // sound can play.
    if (!Orvane::Audio::holdPlaybackFactor(value, "Track " + trackId(), "speed")) {
        return;
    }
    bool dropRemapper = false;
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        mSpeedCurve.reset();
        // Equality rather than a bit test: with a freeze set as well, the layer's remapper is the
        // freeze's and has to stay. A curve alone leaves a remapper that would go on bending time
        // under the constant speed.
        if (mSpeedMode == kSpeedCurve) {
            mCurveRatio = 1.0;
            dropRemapper = true;
        }
        // Only the curve bit is swapped for the constant one, so a freeze outlives the change of
        // speed.
        mSpeedMode = (mSpeedMode & ~kSpeedCurve) | kSpeedConstant;
    }
    if (dropRemapper) {
        if (QZEditManagerInternal* edit = editManager()) {
            edit->addContextSafeTask([this]() { setTimeReMapper(nullptr); });
        }
    }
    setSpeedInternal(value, true);
}

// The shared end of setSpeed and setSpeedByCurve. The value is used as a divisor, so it must not
// be 0; both callers hold it to the playback range first.
void QZMediaTrackImpl::setSpeedInternal(double value, bool place) {
    mSpeed.store(value);
    Timing pending = timing();
    // Stretch is the inverse of speed: speed 2 gives 0.5, speed 0.5 gives 2.
    pending.stretch = 1.0 / value;
    setTiming(pending);
    if (place) {
        // The visible start stays; the same stretch of media fills the track.
        const double length = localDuration();
        moveToTime(trackDisplayTime());
        // With a local duration of 10 and a speed of 2 the track gets a length of 5, while the
        // content length passed stays 10.
        setDurationKeepingContent(length / value, length);
    }
    if (mMediaAudio != nullptr &&
        std::fabs(mMediaAudio->audioTrack()->speed() - static_cast<float>(value)) > kTolerance) {
        updateAudio();
    }
}

void QZMediaTrackImpl::setSpeedByCurve(const QZJWSegmentPath& curve, double ratio) {
    if (curve.empty() || mPackage == nullptr || !pointsWithinLimit("speed curve", curve.vertices().size())) {
        return;
    }
    // The ratio scales how far speeds pass 1: below 0 it would turn them
    // into standing still or running backwards.
    if (!finite(ratio) || ratio < 0.0) {
        JWLogWarn("Track %s: speed curve ratio %g refused, not a number from 0 up", trackId().c_str(), ratio);
        return;
    }
    std::unique_ptr<Path> path(QZUtilTools::ConvertQZPathToJwPath(clampedCurve(curve)));
    if (path == nullptr) {
        return;
    }
    const double local = localDuration();
    const double mapped = TimeRemapper::MapDurationWithStretchCurve(path.get(), ratio, local, parentFps());
    if (!(mapped > 0.0) || !finite(mapped)) {
        JWLogWarn("Track %s: the speed curve gives the clip no length; refused", trackId().c_str());
        return;
    }
    // Curves reach down to kMinCurveSpeed at a point (their sound is held
    // to the slowest speed it plays); on average slower or faster than a
    // constant speed may be, refused.
    const double average = local / mapped;
    // A local duration of 10 that maps to 4 averages 2.5. The first test is negated so that NaN is
    // refused too.
    if (!(average >= Orvane::Audio::kMinPlaybackFactor) || average > Orvane::Audio::kMaxPlaybackFactor) {
        JWLogWarn("Track %s: the speed curve's average speed %g lies outside %g to %g; refused", trackId().c_str(),
                  average, Orvane::Audio::kMinPlaybackFactor, Orvane::Audio::kMaxPlaybackFactor);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        mCurveRatio = ratio;
        mSpeedCurve = std::move(path);
        mSpeedMode = (mSpeedMode & kSpeedFreeze) | kSpeedCurve;
    }
    setSpeedInternal(local / mapped, true);
    // Raised last: updateSpeedCurveData clears the flag and then reads the curve and the timing,
    // so an earlier flag could be used up on the old timing.
    mCurveChanged = true;
}

void QZMediaTrackImpl::updateSpeedCurveData() {
    // The exchange reads and clears in one step, so a change that arrives during the work below
    // raises the flag again for the next frame.
    if (!mCurveChanged.exchange(false)) {
        return;
    }
    std::unique_ptr<Path> curve;
    double ratio = 1.0;
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        // A freeze holds while it is set, curve or not.
        if (mSpeedCurve == nullptr || mFreezeTime >= -kTolerance) {
            // Returning here uses up the flag, which is why cancelFreeze raises it again.
            return;
        }
        // A copy of the curve lets the remapper be built without the lock, while the host is free
        // to replace the original.
        curve.reset(mSpeedCurve->duplicate());
        ratio = mCurveRatio;
    }
    const double mediaDuration = mPackage != nullptr ? mPackage->resourceData().duration : 0.0;
    TimeRemapper remapper(parentFps());
    // When the package records no duration, the media is taken to end where the track's own
    // stretch does, at the local duration plus the source offset.
    remapper.updateTimeStretchCurve(*curve, ratio, localDuration(), sourceOffset(),
                                    mediaDuration > 0.0 ? mediaDuration : localDuration() + sourceOffset());
    setTimeReMapper(&remapper);
}

// ---- Freeze ----

void QZMediaTrackImpl::setFreezeTime(double seconds) {
    if (mPackage == nullptr || !finite(seconds) || seconds < 0.0) {
        return;
    }
    const double resourceLength = mPackage->resourceData().duration;
    // The argument counts track time, mFreezeTime media time: 2 seconds at an average speed of 1.5
    // freezes the media at 3, or at its end if that comes sooner.
    double frozen = std::max(0.0, seconds) * averageSpeed();
    if (resourceLength > 0.0) {
        frozen = std::min(frozen, resourceLength);
    }
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        mSpeedMode |= kSpeedFreeze;
        mFreezeTime = frozen;
    }
    mCurveChanged = true;
    if (QZEditManagerInternal* edit = editManager()) {
        const double fps = parentFps();
        edit->addContextSafeTask([this, frozen, fps]() {
            TimeRemapper remapper(fps);
            remapper.freezeFrame(frozen);
            setTimeReMapper(&remapper);
        });
    }
    if (mMediaAudio != nullptr) {
        updateAudio();
    }
}

bool QZMediaTrackImpl::hasFreeze() {
    return freezeSet();
}

void QZMediaTrackImpl::cancelFreeze() {
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        mSpeedMode &= ~kSpeedFreeze;
        mFreezeTime = -1.0;
    }
    // The queued task takes the frozen remapper off the layer; the flag makes updateSpeedCurveData
    // put the curve's remapper back if there is a curve.
    mCurveChanged = true;
    if (QZEditManagerInternal* edit = editManager()) {
        edit->addContextSafeTask([this]() { setTimeReMapper(nullptr); });
    }
    if (mMediaAudio != nullptr) {
        updateAudio();
    }
}

double QZMediaTrackImpl::freezeTime() {
    double frozen = -1.0;
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        frozen = mFreezeTime;
    }
    // A media time of 3 at an average speed of 1.5 reads back as 2. After a change of speed the
    // same frozen frame therefore reads as another time.
    return frozen >= -kTolerance ? frozen / averageSpeed() : -1.0;
}

// ---- Crop ----

void QZMediaTrackImpl::setCropData(int width, int height, QZJWAffine transform) {
    if (!finiteAffine(transform)) {
        JWLogWarn("Track %s: crop transform refused, not finite numbers", trackId().c_str());
        return;
    }
    if (width > kMaxTemplateTextureSize || height > kMaxTemplateTextureSize) {
        JWLogWarn("Track %s: crop %dx%d refused, larger than a texture can be", trackId().c_str(), width,
                  height);
        return;
    }
    if (!sizeWithinBudget("crop", width, height)) {
        return;
    }
    const Affine engine(transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
    std::lock_guard<std::mutex> lock(mMediaMutex);
    if (width == mCropWidth && height == mCropHeight && engine == mCropTransform) {
        return;
    }
    // Sends a still image through the crop step of preparePropertyForFrame, which it would
    // otherwise skip.
    mCropRequested = true;
    mCropWidth = width;
    mCropHeight = height;
    mCropTransform = engine;
}

bool QZMediaTrackImpl::sizeWithinBudget(const char* what, int width, int height) {
    // The crop's or texture's picture and every later stage of the track are
    // as large as declared, so it is held to what the edit can show.
    int outputWidth = 0;
    int outputHeight = 0;
    // The edit's own size comes first; a track without an edit is measured against its parent
    // composition, and with neither the output size passed on is 0 by 0.
    if (QZEditManagerInternal* edit = editManager()) {
        outputWidth = edit->options().width(false);
        outputHeight = edit->options().height(false);
    } else if (mParentComp != nullptr) {
        outputWidth = mParentComp->width(false);
        outputHeight = mParentComp->height(false);
    }
    const std::string who = "Track " + trackId();
    return declaredSizeAllowed(who.c_str(), what, width, height, outputWidth, outputHeight);
}

QZJWAffine QZMediaTrackImpl::cropTransform() {
    std::lock_guard<std::mutex> lock(mMediaMutex);
    QZJWAffine t;
    t.a = mCropTransform.a;
    t.b = mCropTransform.c;
    t.c = mCropTransform.b;
    t.d = mCropTransform.d;
    t.tx = mCropTransform.tx;
    t.ty = mCropTransform.ty;
    return t;
}

bool QZMediaTrackImpl::hasCrop() {
    std::lock_guard<std::mutex> lock(mMediaMutex);
    return mCropWidth != 0 && mCropHeight != 0;
}

bool QZMediaTrackImpl::cropIsNoOp() {
    int width = 0;
    int height = 0;
    Affine transform;
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        width = mCropWidth;
        height = mCropHeight;
        transform = mCropTransform;
    }
    // deleteCrop sets both sizes to 0 and so ends here. A crop of the media's full size with a
    // default transform would change nothing either, and is spared the extra pass.
    if (width <= 0 || height <= 0) {
        return true;
    }
    return mMediaSource != nullptr && width == mMediaSource->width(false) &&
           height == mMediaSource->height(false) && transform == Affine();
}

void QZMediaTrackImpl::releaseCropObjects() {
    mCropPass.reset();
    mCropTarget.reset();
    if (mCropSource != nullptr) {
        const std::string key = mCropSource->key();
        // The key is copied and the pointer cleared before the source is removed, so the member
        // never refers to a source that is gone.
        mCropSource = nullptr;
        if (RenderManager* owner = manager()) {
            owner->removeSource(key, true);
        }
    }
}

void QZMediaTrackImpl::deleteCrop() {
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        mCropWidth = 0;
        mCropHeight = 0;
    }
    // The GL objects belong to the render thread, which may be drawing them:
    // they go at its next draw, pass, target, then the source, in order.
    const std::string key = mCropSource != nullptr ? mCropSource->key() : std::string();
    mCropSource = nullptr;
    RenderManager* owner = manager();
    QZEditManagerInternal* edit = editManager();
    releaseOnRenderThread(edit, std::move(mCropPass));
    releaseOnRenderThread(edit, std::move(mCropTarget));
    // Captures the key and the manager but not the track, so the task does not need the track to
    // be alive.
    runOnRenderThread(edit, [key, owner]() {
        if (!key.empty() && owner != nullptr) {
            owner->removeSource(key, true);
        }
    });
}

// Draws the media through the crop pass into mCropTarget and wraps that texture as mCropSource,
// which layerOriginSource then prefers. The media source must have been prepared for t already, as
// its texture is read here.
void QZMediaTrackImpl::crop(const TimeUnit& t) {
    if (mPackage == nullptr || mMediaSource == nullptr) {
        return;
    }
    if (cropIsNoOp()) {
        const bool hadPass = mCropPass != nullptr;
        releaseCropObjects();
        // Marked only when a crop was really taken away; otherwise each uncropped frame would
        // count as changed content and have the mask rebuilt.
        if (hadPass) {
            markTrackContentChanged();
        }
        if (mSource != mMediaSource) {
            setAVSource(mMediaSource);
        }
        return;
    }
    RenderManager* owner = manager();
    GLFrameBufferManager* buffers = frameBufferManager();
    if (owner == nullptr || buffers == nullptr) {
        return;
    }
    int cropWidth = 0;
    int cropHeight = 0;
    Affine transform;
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        cropWidth = mCropWidth;
        cropHeight = mCropHeight;
        transform = mCropTransform;
    }
    if (!sizeWithinBudget("crop", cropWidth, cropHeight)) {
        // The edit has shrunk since the crop was set: the crop is dropped.
        {
            std::lock_guard<std::mutex> lock(mMediaMutex);
            mCropWidth = 0;
            mCropHeight = 0;
        }
        releaseCropObjects();
        markTrackContentChanged();
        setAVSource(mMediaSource);
        return;
    }
    const RenderSettings& settings = owner->getRenderSettings();
    // The target follows the render resolution, while the source made below is declared at the
    // unscaled size. Scaling may bring a small crop to 0, so at least 1 pixel is kept.
    const int w = std::max(settings.convertByResolutionRatio(cropWidth), 1);
    const int h = std::max(settings.convertByResolutionRatio(cropHeight), 1);
    if (mCropPass == nullptr) {
        mCropPass = std::make_unique<AEBlendPass>(this);
    }
    if (mCropTarget == nullptr || mCropTarget->width() != w || mCropTarget->height() != h) {
        mCropTarget.reset();
        mCropTarget = std::make_unique<GLRenderDestination>(w, h, -1, true, -1);
        markTrackContentChanged();
    }
    mCropPass->setViewSize(w, h);
    mCropPass->setSourceTextureSize(mMediaSource->width(true), mMediaSource->height(true));
    mCropPass->setTransForm(settings.convertByResolutionRatio(transform));
    // Paired with popDestination below; without that, later drawing would still land in the crop
    // target.
    buffers->pushDestination(mCropTarget.get());
    // The target is reused from frame to frame, so it is cleared to transparent first, or old
    // pixels would show where the media does not reach.
    Driver::GL()->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
    mCropPass->draw(mMediaSource->glTexture(), TimeUnit(0LL, t.fps()));
    buffers->popDestination(false);
    if (mCropSource != nullptr && mCropSource->width(false) == cropWidth &&
        mCropSource->height(false) == cropHeight) {
        return;
    }
    if (mCropSource != nullptr) {
        owner->removeSource(mCropSource->key(), true);
        mCropSource = nullptr;
    }
    const std::string key = owner->createTextureSource(
        mCropTarget->grabTextureForRead(false), ColorFormatRGBA, cropWidth, cropHeight, Unique::GenerateID());
    // An empty key leaves no crop source, and the layer falls back to the uncropped media.
    mCropSource = key.empty() ? nullptr : owner->source(key);
}

// ---- Mask ----

bool QZMediaTrackImpl::pointsWithinLimit(const char* what, size_t points) {
    if (points <= kMaxShapePoints) {
        return true;
    }
    JWLogWarn("Track %s: %s of %zu points refused, past the limit of %zu", trackId().c_str(), what, points,
              kMaxShapePoints);
    return false;
}

void QZMediaTrackImpl::setMaskShape(const QZJWShape& shape) {
    if (!pointsWithinLimit("mask", QZUtilTools::ShapePoints(shape))) {
        return;
    }
    std::lock_guard<std::mutex> lock(mMaskMutex);
    // Only a copy and a flag are stored here; preparePropertyForFrame converts the shape for the
    // layer on the render thread.
    mMaskShape.reset(new QZJWShape(shape));
    mMaskShapeChanged = true;
}

const QZJWShape* QZMediaTrackImpl::maskShape() {
    std::lock_guard<std::mutex> lock(mMaskMutex);
    return mMaskShape.get();
}

void QZMediaTrackImpl::setMaskShapeInverse(bool inverse) {
    // Handed to the layer by the render thread with the shape.
    std::lock_guard<std::mutex> lock(mMaskMutex);
    mMaskInverse = inverse;
    mMaskShapeChanged = true;
}

bool QZMediaTrackImpl::hasMask() {
    std::lock_guard<std::mutex> lock(mMaskMutex);
    return mMaskShape != nullptr;
}

bool QZMediaTrackImpl::isMaskShapeInverse() {
    std::lock_guard<std::mutex> lock(mMaskMutex);
    return mMaskInverse;
}

void QZMediaTrackImpl::removeMaskShape() {
    std::lock_guard<std::mutex> lock(mMaskMutex);
    if (mMaskShape != nullptr) {
        // The transform goes back to its default so that the next mask does not inherit it; the
        // inverse setting is kept.
        mMaskTransform = QZJWAffine();
        mMaskShape.reset();
        mMaskShapeChanged = true;
    }
}

void QZMediaTrackImpl::setMaskTransform(QZJWAffine transform) {
    if (!finiteAffine(transform)) {
        JWLogWarn("Track %s: mask transform refused, not finite numbers", trackId().c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mMaskMutex);
    mMaskTransform = transform;
    // Without a mask shape the flag simply stays up, and the transform is applied once a shape is
    // there.
    mMaskTransformChanged = true;
}

QZJWAffine QZMediaTrackImpl::maskTransform() {
    std::lock_guard<std::mutex> lock(mMaskMutex);
    return mMaskTransform;
}

// ---- Frames ----

void QZMediaTrackImpl::markTrackContentChanged() {
    QZRenderTrackImpl::markTrackContentChanged();
    // The lock is not recursive, so this must not be called with mMaskMutex held. The mask's
    // renderer is dropped and the flag raised, which makes preparePropertyForFrame set the mask up
    // anew from the kept shape.
    std::lock_guard<std::mutex> lock(mMaskMutex);
    if (mMaskShape != nullptr) {
        removeMaskRender();
        mMaskShapeChanged = true;
    }
}

AVSource* QZMediaTrackImpl::layerOriginSource() {
    return mCropSource != nullptr ? mCropSource : mMediaSource;
}

// Settings are brought in before pictures are made: timing and speed curve first, then media, crop
// and mask, and last the layer itself. crop() has to run before the mask section, as it may call
// markTrackContentChanged, which takes mMaskMutex and raises mMaskShapeChanged.
void QZMediaTrackImpl::preparePropertyForFrame(const TimeUnit& t) {
    syncLayerTiming();
    updateSpeedCurveData();
    if (QZCompositeImpl* nested = nestedComposite()) {
        if (nested->renderComp() != nullptr) {
            nested->renderComp()->markContentDirty(true);
        }
    }
    bool cropRequested = false;
    {
        std::lock_guard<std::mutex> lock(mMediaMutex);
        cropRequested = mCropRequested;
    }
    // A still image needs no fresh picture for each frame, so it goes through this step only once
    // a crop has been asked for.
    if (mMediaSource != nullptr && (!isStaticImage() || cropRequested)) {
        // The last frame may have left the crop's source on the layer; the media itself has to be
        // there while it is prepared.
        if (mSource != mMediaSource) {
            setAVSource(mMediaSource);
        }
        RenderAVLayer::prepareForFrame(t);
        crop(t);
    }
    bool masked = false;
    {
        // The try_to_lock keeps the render thread from waiting on a host call. When the lock is
        // missed, the change flags stay raised and are dealt with at a later frame.
        std::unique_lock<std::mutex> lock(mMaskMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            if (mMaskShapeChanged) {
                if (mMaskShape != nullptr) {
                    Shape* shape = QZUtilTools::ConvertQZShapeToJwShape(*mMaskShape);
                    std::vector<Shape*> shapes;
                    if (shape != nullptr) {
                        shapes.push_back(shape);
                    }
                    setMaskShapeData(shapes, true);
                    RenderAVLayer::setMaskShapeInverse(mMaskInverse);
                    // A new shape needs the transform applied again, even if the transform itself
                    // has not changed.
                    mMaskTransformChanged = true;
                } else {
                    setMaskShapeData(std::vector<Shape*>(), false);
                }
                mMaskShapeChanged = false;
            }
            if (mMaskShape != nullptr && mMaskTransformChanged) {
                const QZJWAffine& m = mMaskTransform;
                setMaskShapeTransform(Affine(m.a, m.b, m.c, m.d, m.tx, m.ty));
                mMaskTransformChanged = false;
            }
            masked = mMaskShape != nullptr;
        } else {
            masked = getMaskRender() != nullptr && getMaskRender()->isEnable();
        }
    }
    AVSource* origin = layerOriginSource();
    if (origin == nullptr) {
        // Nothing to show.
        if (mSource != nullptr) {
            setAVSource(nullptr);
        }
        return;
    }
    if (mSource != origin) {
        setAVSource(origin);
    }
    MaskRender* mask = getMaskRender();
    if (mask != nullptr && masked) {
        // The previous frame switched the mask off at its end, so it is switched on again for the
        // masked pass.
        mask->setEnable(true);
    }
    prepareForFrameWithMask(t, true);
    QZRenderTrackImpl::preparePropertyForFrame(t);
    // The mask is applied once, here, and not again when the layer is drawn.
    if (mask != nullptr && masked) {
        mask->setEnable(false);
    }
}

void QZMediaTrackImpl::unprepare() {
    QZRenderTrackImpl::unprepare();
}

void QZMediaTrackImpl::generateSourceTime(const TimeUnit& t,
                                          std::map<std::string, std::vector<double>>& times) {
    if (mMediaSource == nullptr) {
        return;
    }
    // The media is asked in its own source time, while the base class and the transition below
    // take the parent's t unchanged.
    mMediaSource->generateSourceTime(this, parentTimeToSourceTime(t), times);
    QZRenderTrackImpl::generateSourceTime(t, times);
    if (mTransition != nullptr) {
        mTransition->generateSourceTime(t, times);
    }
}

} // namespace QZEdit

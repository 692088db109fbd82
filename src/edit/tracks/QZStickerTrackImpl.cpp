/*
 * Turns a sticker resource into a built template render and feeds its main source to the track's
 * layer. setResource builds the render and parks it in mPendingRender; at the next frame
 * preparePropertyForFrame moves it to mCurrentRender, gives it the loop flag, applies a waiting
 * replace description and points the layer at its main source. Both sides meet under mRenderMutex,
 * which is not recursive, so prepareRender, applyLoop and applyReplacement lock nothing and rely
 * on their caller holding it. Loading and copying go back through setResource, so a track read or
 * copied builds a render of its own.
 */
#include "edit/tracks/QZStickerTrackImpl.h"

#include <cmath>

#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZTemplateRender.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZPackage.h"
#include "edit/values/QZErrorCode.h"
#include "foundation/Log.h"
#include "replace/ReplaceSourceManager2.h"
#include "template/Config.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

constexpr double kStickerTolerance = 1e-6;
constexpr double kDefaultLength = 3.0;

} // namespace

QZStickerTrackImpl::QZStickerTrackImpl(QZCompositeImpl* composite, const QZJWResource& resource, double duration)
    : QZRenderTrackImpl(composite, QZJWTrackTypeSticker) {
    // Set before the sticker is built: setResource ends by passing the track's loop flag on to the
    // new render.
    setLoop(true);
    setResource(resource, duration, nullptr);
}

QZStickerTrackImpl::QZStickerTrackImpl(QZCompositeImpl* composite, QZStickerTrackImpl* other)
    : QZRenderTrackImpl(composite, other) {
    // The sticker is built again from the other track's resource, so the two tracks share no
    // render. A replace description waiting on the other track is not taken along.
    setResource(other->resource(), other->trackDuration(), nullptr);
    setLoop(true);
}

QZStickerTrackImpl::QZStickerTrackImpl(QZCompositeImpl* composite, const rapidjson::Value& value)
    : QZRenderTrackImpl(composite, QZJWTrackTypeSticker) {
    loadTrackFromJson(value);
}

QZStickerTrackImpl::~QZStickerTrackImpl() {
    // The layer lets go of the sticker's source before the source goes.
    if (mSource != nullptr || !mSourceID.empty()) {
        removeSource();
    }
    mPendingRender.reset();
    mCurrentRender.reset();
    mPackage.reset();
}

// ---- Sticker ----

bool QZStickerTrackImpl::setResource(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error) {
    if (!resource.isValid()) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    if (resource.resourceType() != QZJWResourceTypeSticker) {
        setErrorCode(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
        return false;
    }
    // Has to be refused here: a NaN compares false with the tolerance further down and would be
    // passed on as the track's length.
    if (!std::isfinite(duration)) {
        JWLogWarn("Track %s: sticker length refused, not a finite number", trackId().c_str());
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    std::unique_ptr<QZPackage> made(QZPackage::createPackageFromResource(resource, nullptr));
    // For a moment two owners hold the same package. If the cast succeeds, `made` gives it up; if
    // it fails, `package` is null and `made` deletes the object.
    std::unique_ptr<QZStickerPackage> package(dynamic_cast<QZStickerPackage*>(made.get()));
    if (package != nullptr) {
        made.release();
    }
    // Built before anything changes: a sticker that cannot be shown leaves
    // the one shown now (and its package) in place.
    std::unique_ptr<QZTemplateRender> render = package != nullptr ? createRender(package.get()) : nullptr;
    if (render == nullptr) {
        JWLogWarn("Track %s: the sticker cannot be built; the track is kept", trackId().c_str());
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    // Declared outside the locked block so that the replaced package and the render that was never
    // shown are destroyed after the mutex is released.
    std::unique_ptr<QZTemplateRender> unused;
    std::unique_ptr<QZStickerPackage> oldPackage;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        oldPackage = std::move(mPackage);
        mPackage = std::move(package);
        unused = std::move(mPendingRender);
        mPendingRender = std::move(render);
        // Raised under the same lock as the render it announces, so prepareRender finds the two
        // together.
        mNewRenderPending = true;
        // Until the render thread draws the track, the layer already has
        // this sticker's size, so that the track has it at once; the render
        // thread points the layer at the sticker (attaching it here would
        // mark the composite's composition while it may be drawn).
        if (mCurrentRender == nullptr && !mLayerTakenOver) {
            if (AVSource* shown = mPendingRender->mainSource()) {
                setWidth(shown->width(false));
                setHeight(shown->height(false));
            }
        }
    }
    // Never shown: nothing draws it any more.
    unused.reset();
    // A length of 0, -1 or 1e-7 becomes 3.0 seconds; 2.5 stays 2.5.
    setDuration(duration <= kStickerTolerance ? kDefaultLength : duration);
    // The new render still has the loop mode its template gave it; this hands it the track's flag.
    // If a frame has swapped it in meanwhile, that frame applies the flag itself.
    setLoop(loop());
    setErrorCode(error, QZJW_ERROR_NONE);
    return true;
}

// Works on the package passed in, since mPackage still holds the old one at this point, and runs
// without the mutex, so frames go on while the template is built. A null result makes setResource
// keep the old sticker.
std::unique_ptr<QZTemplateRender> QZStickerTrackImpl::createRender(QZStickerPackage* package) {
    // The edit's render manager, reached without the layer, whose parent the
    // render thread sets while it draws.
    QZEditManagerInternal* edit = editManager();
    QZTemplateRender::Recipe recipe;
    recipe.errorText = "sticker template error";
    return QZTemplateRender::build(edit != nullptr ? edit->render() : nullptr, package->configObject(), recipe);
}

QZJWResource QZStickerTrackImpl::resource() {
    // setResource may swap the package on another thread, so the result is made while the lock
    // keeps it alive.
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage != nullptr ? QZJWResource(mPackage->resource()) : QZJWResource();
}

bool QZStickerTrackImpl::isValid() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage != nullptr;
}

double QZStickerTrackImpl::trackSourceDuration() const {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage != nullptr ? mPackage->resourceData().duration : 0.0;
}

void QZStickerTrackImpl::setLoop(bool loop) {
    QZRenderTrackImpl::setLoop(loop);
    // The sticker shown takes the flag on the render thread, which reads it
    // while drawing; one still pending is read only under the mutex.
    std::lock_guard<std::mutex> lock(mRenderMutex);
    applyLoop(mPendingRender.get(), loop);
}

// Needs mRenderMutex held by the caller. It runs at each drawn frame, so it leaves early when the
// source already has the wanted mode.
void QZStickerTrackImpl::applyLoop(QZTemplateRender* render, bool loop) {
    AVSource* source = render != nullptr ? render->mainSource() : nullptr;
    if (source == nullptr || source->sourceExtraAttribute()->loop == (loop ? 1 : 0)) {
        return;
    }
    // The whole attribute is copied and written back with one field changed, which keeps its other
    // settings as they were.
    JwReplaceableAssetInfo attribute = *source->sourceExtraAttribute();
    attribute.loop = loop ? 1 : 0;
    source->setSourceExtraAttribute(attribute);
}

std::vector<std::string> QZStickerTrackImpl::getReplaceableAssets() {
    std::vector<std::string> assets;
    // Held over the whole loop: the asset entries belong to the package's config, which a
    // setResource call could otherwise destroy halfway through.
    std::lock_guard<std::mutex> lock(mRenderMutex);
    Config* config = mPackage != nullptr ? mPackage->configObject() : nullptr;
    if (config == nullptr) {
        return assets;
    }
    for (const AssetConfig* asset : config->getReplaceableAssets()) {
        assets.push_back(asset->mJson);
    }
    return assets;
}

void QZStickerTrackImpl::replaceWithJson(const std::string& json, TextImageCallback callback) {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    // An empty text counts as nothing to apply, so passing one also withdraws a description that
    // is still waiting.
    mReplaceJson = json;
    mTextImageCallback = std::move(callback);
}

RenderComp* QZStickerTrackImpl::getCurrentRender() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (mPendingRender != nullptr) {
        return mPendingRender->mainComp();
    }
    return mCurrentRender != nullptr ? mCurrentRender->mainComp() : nullptr;
}

// ---- Frames (render thread) ----

void QZStickerTrackImpl::prepareRender() {
    // Costs one flag test on frames without a new sticker. The caller holds mRenderMutex.
    if (!mNewRenderPending) {
        return;
    }
    if (mPendingRender != nullptr) {
        // The layer may still show the old sticker: it is pointed at the new
        // one before the old one's sources go.
        setSourceID(mPendingRender->mainSourceKey(), true);
        // The move destroys the render shown until now, which is why the layer must already point
        // elsewhere.
        mCurrentRender = std::move(mPendingRender);
    }
    mNewRenderPending = false;
}

void QZStickerTrackImpl::applyReplacement() {
    if (mReplaceJson.empty()) {
        return;
    }
    if (mCurrentRender == nullptr || mPackage == nullptr) {
        JWLogWarn("Track %s: no sticker to apply a replace description to; it is dropped", trackId().c_str());
        mReplaceJson.clear();
        return;
    }
    // Runs after prepareRender in the same frame, so a description given together with a new
    // sticker reaches the new one, and the render and mPackage belong to the same sticker.
    ReplaceSourceManager2 applier(mCurrentRender->mainComp(), mCurrentRender->sourceKeys(),
                                  mPackage->configObject(), mTextImageCallback);
    applier.replace(mReplaceJson);
    mCurrentRender->adopt(applier.getNewSources(), applier.getNewComps());
    // Cleared so that the next frame does not apply the description a second time.
    mReplaceJson.clear();
}

bool QZStickerTrackImpl::visibleAtCurrentTime() {
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        // From here on the layer is the render thread's.
        mLayerTakenOver = true;
        // A track whose sticker never built shows nothing.
        if (mCurrentRender == nullptr && mPendingRender == nullptr) {
            return false;
        }
    }
    return QZRenderTrackImpl::visibleAtCurrentTime();
}

// Asks the same as visibleAtCurrentTime but leaves mLayerTakenOver alone, so a mere query does not
// stop setResource from giving the layer its first size.
bool QZStickerTrackImpl::showsAtCurrentTime() const {
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        if (mCurrentRender == nullptr && mPendingRender == nullptr) {
            return false;
        }
    }
    return QZRenderTrackImpl::showsAtCurrentTime();
}

void QZStickerTrackImpl::preparePropertyForFrame(const TimeUnit& t) {
    syncLayerTiming();
    AVSource* origin = nullptr;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        // The order matters: the swap comes first, so that the loop flag, the replacement and the
        // source lookup work on the new sticker and not on the one just dropped.
        prepareRender();
        applyLoop(mCurrentRender.get(), loop());
        applyReplacement();
        origin = layerOriginSource();
    }
    if (origin == nullptr) {
        return;
    }
    setSourceID(origin->key(), true);
    // A new sticker may be of another size; its picture is followed here,
    // where the layer is drawn.
    markTrackContentChanged();
    RenderAVLayer::prepareForFrame(t);
    QZRenderTrackImpl::preparePropertyForFrame(t);
}

// Takes no lock, because preparePropertyForFrame calls it while holding mRenderMutex and locking
// that again would hang.
AVSource* QZStickerTrackImpl::layerOriginSource() {
    return mCurrentRender != nullptr ? mCurrentRender->mainSource() : nullptr;
}

void QZStickerTrackImpl::generateSourceTime(const TimeUnit& t, std::map<std::string, std::vector<double>>& times) {
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        // The pending sticker goes first, as it is the one the next frame will show. Without a
        // source nothing is added to `times`, not even by the base.
        QZTemplateRender* render = mPendingRender != nullptr ? mPendingRender.get() : mCurrentRender.get();
        AVSource* source = render != nullptr ? render->mainSource() : nullptr;
        if (source == nullptr) {
            return;
        }
        source->generateSourceTime(this, parentTimeToSourceTime(t), times);
    }
    QZRenderTrackImpl::generateSourceTime(t, times);
}

// ---- Document ----

void QZStickerTrackImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    writeBase(writer);
    writer.Key("sticker");
    writer.StartObject();
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        // Without a package "sticker" is still written, as an empty object.
        if (mPackage != nullptr) {
            writer.Key("pack");
            mPackage->toJson(writer);
        }
    }
    writer.EndObject();
    writer.EndObject();
}

void QZStickerTrackImpl::loadTrackFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    auto sticker = value.FindMember("sticker");
    if (sticker != value.MemberEnd() && sticker->value.IsObject()) {
        auto pack = sticker->value.FindMember("pack");
        if (pack != sticker->value.MemberEnd() && pack->value.IsObject()) {
            // The warnings take the id from the document, because the base part is not read until
            // the end. A resource that setResource refuses leaves the track without a sticker, yet
            // loading goes on.
            setResource(
                QZPackage::createResourceFromJson(pack->value, editManager(), "Track " + documentTrackId(value)),
                trackDuration(), nullptr);
        } else {
            JWLogWarn("Sticker track %s: \"sticker\" has no \"pack\" object", documentTrackId(value).c_str());
        }
    } else {
        JWLogWarn("Sticker track %s: no \"sticker\" object; only the base is read", documentTrackId(value).c_str());
    }
    // Read last, so that what the base takes from the document comes on top of what setResource
    // set, such as the 3-second length it falls back to.
    QZRenderTrackImpl::loadTrackFromJson(value);
}

// ---- Copies ----

QZRenderTrackImpl* QZStickerTrackImpl::clone() {
    return new QZStickerTrackImpl(mComposite, this);
}

QZJWTrack* QZStickerTrackImpl::copyInto(QZCompositeImpl* target) {
    return new QZStickerTrackImpl(target, this);
}

} // namespace QZEdit

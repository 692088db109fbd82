/*
 * Plays one video effect template over a track's picture, splitting the work between the caller's
 * thread and the render thread. Loading a resource builds a Render without holding the mutex, then
 * parks it as pending beside its package. The next prepare swaps it in, lays it out at the track's
 * current size and hands it the picture to read. While the template is drawn, its main composition
 * asks the effect to translate each time it is given. mRenderMutex guards the package and both
 * renders, and replaced renders leave through retire once the mutex is released.
 */
#include "edit/effects/QZVideoEffectImpl.h"

#include <algorithm>
#include <cmath>

#include <rapidjson/pointer.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "foundation/Vec3.h"
#include "template/Config.h"
#include "template/TemplateJson.h"

namespace QZEdit {

using Orvane::Core::AVSource;
using Orvane::Core::GLTexture;
using Orvane::Core::RenderAVLayer;
using Orvane::Core::RenderComp;
using Orvane::Core::RenderManager;
using Orvane::Core::TimeUnit;
using Orvane::Core::Unique;
using Orvane::Core::Vec3;

// One loaded template and what the effect laid out around it.
struct QZVideoEffectImpl::Render {
    // Not null in a Render that createRender returns, so the other methods use it without a check.
    std::unique_ptr<QZTemplateRender> tmpl;
    // The placeholder's source key; empty when the template names none.
    std::string placeholderKey;
    // The size-adapt mode in force when the template was loaded.
    int sizeAdapt = 0;
    // Tells a template that sets time_extend to 0 from one that has no usable setting; timeExtend
    // counts only when this is true.
    bool hasTimeExtend = false;
    int timeExtend = 0;
    // The resource's size, which the effect layer centres and scales.
    int width = 0;
    int height = 0;
    // Bit 0 of the config's attribute settings, passed on to the fit composition in fitPicture.
    bool oit = false;
    // Whether the placeholder was replaced and the layer made (render thread).
    bool laidOut = false;
    // Not owned here. Null until layOut has run, and afterwards too if no placeholder was
    // replaced, in which case prepare feeds no picture.
    AVSource* textureSource = nullptr;
};

// Keeps a plain pointer to the effect and calls it whenever the time is set, so the effect must be
// alive while this composition is drawn.
QZVideoEffectComp::QZVideoEffectComp(QZVideoEffectImpl* effect, RenderComp* parent, const std::string& name)
    : RenderComp(parent, name), mEffect(effect) {}

// Passes the given seconds and the template's duration to the effect's templateTime, then hands
// the result to the base class at this composition's own frame rate. When templateTime refuses,
// the base is not called and the composition keeps the time it had.
bool QZVideoEffectComp::setCurrentCompTime(const TimeUnit& time) {
    double t = 0.0;
    if (!mEffect->templateTime(time.seconds(), duration(), t)) {
        return false;
    }
    return RenderComp::setCurrentCompTime(TimeUnit(t, frameRate()));
}

QZVideoEffectImpl::QZVideoEffectImpl(QZRenderTrackImpl* track) : QZBaseEffectImpl(track, QZJWEffectTypeVideoEffect) {}

QZVideoEffectImpl::QZVideoEffectImpl(QZRenderTrackImpl* track, const QZVideoEffectImpl& other)
    : QZBaseEffectImpl(track, other) {
    // The mutex is not mutable in this class, so locking it needs a non-const reference. The
    // resource is copied out under the lock, and the slow template build below runs after the
    // other effect's mutex is free again.
    auto& source = const_cast<QZVideoEffectImpl&>(other);
    QZJWResource copy;
    {
        std::lock_guard<std::mutex> lock(source.mRenderMutex);
        if (source.mPackage != nullptr) {
            copy = source.mPackage->resource();
        }
    }
    if (copy.isValid()) {
        setResource(copy, nullptr);
    }
    // Comes after setResource, which writes the template's own size_adapt into mSizeAdapt and
    // would overwrite a value copied earlier.
    mSizeAdapt = source.sizeAdapt();
}

QZVideoEffectImpl::QZVideoEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value)
    : QZBaseEffectImpl(track, QZJWEffectTypeVideoEffect) {
    QZVideoEffectImpl::loadFromJson(value);
}

// Members are destroyed in reverse order of declaration, which would delete the package before the
// renders. The explicit resets turn that round: renders first, then the package whose config they
// were built from.
QZVideoEffectImpl::~QZVideoEffectImpl() {
    mCurrentRender.reset();
    mPendingRender.reset();
    mPackage.reset();
}

// The caller owns the returned effect.
QZBaseEffectImpl* QZVideoEffectImpl::copyFor(QZRenderTrackImpl* track) const {
    return new QZVideoEffectImpl(track, *this);
}

QZPackage* QZVideoEffectImpl::package() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage.get();
}

// The pointer refers into the package, so it is valid only until a later setResource replaces that
// package. A caller that needs the resource for longer should copy it, as the copying constructor
// does.
QZJWResource* QZVideoEffectImpl::resource() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage != nullptr ? &mPackage->resource() : nullptr;
}

bool QZVideoEffectImpl::setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    auto fail = [error](QZJW_ERROR_CODE code) {
        if (error != nullptr) {
            *error = code;
        }
        return false;
    };
    // The effect keeps what it showed rather than take a template that
    // cannot draw.
    std::unique_ptr<QZVideoEffectPackage> package =
        QZPackage::createTemplatePackage<QZVideoEffectPackage>(
            resource, QZJWResourceTypeVideoEffect, "video effect template error", error);
    if (package == nullptr) {
        return false;
    }
    // Built without the mutex: the render thread keeps drawing meanwhile.
    // Without a render the effect would show nothing: the previous template
    // stays.
    std::unique_ptr<Render> render = createRender(package.get());
    if (render == nullptr) {
        return fail(QZJW_ERROR_INVALID_RESOURCE);
    }
    // Settings are touched only from here on, after the last point of failure, so a rejected
    // template leaves the extend type and size-adapt mode unchanged.
    if (render->hasTimeExtend) {
        setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(render->timeExtend));
    }
    // createRender starts from the current mode, so a template without size_adapt simply writes
    // the same value back.
    mSizeAdapt = render->sizeAdapt;
    // Takes a pending render that no prepare has picked up. With two setResource calls between two
    // draws, the first call's render ends here without ever being shown.
    std::unique_ptr<Render> dropped;
    {
        // Package, pending render and flag change under one lock, so prepare cannot meet a new
        // package together with an older pending render.
        std::lock_guard<std::mutex> lock(mRenderMutex);
        mPackage = std::move(package);
        dropped = std::move(mPendingRender);
        mPendingRender = std::move(render);
        mNeedSwap = true;
    }
    retire(std::move(dropped));
    dropUnusablePack();
    updateTimeLine();
    if (error != nullptr) {
        *error = QZJW_ERROR_NONE;
    }
    return true;
}

std::unique_ptr<QZVideoEffectImpl::Render> QZVideoEffectImpl::createRender(QZVideoEffectPackage* package) {
    QZTemplateRender::Recipe recipe;
    recipe.errorText = "video effect template error";
    // Makes the template's main composition a QZVideoEffectComp instead of a plain RenderComp;
    // this is what brings the effect's extend type and speed into playback.
    recipe.makeMainComp = [this](RenderManager* manager,
                                 const std::string& name) -> std::unique_ptr<RenderComp> {
        return std::make_unique<QZVideoEffectComp>(this, manager, name);
    };
    Orvane::Core::Config* config = package->configObject();
    std::unique_ptr<QZTemplateRender> tmpl =
        QZTemplateRender::build(mTrack != nullptr ? mTrack->renderManager() : nullptr, config, recipe);
    if (tmpl == nullptr) {
        return nullptr;
    }
    std::unique_ptr<Render> render(new Render());
    render->tmpl = std::move(tmpl);
    render->sizeAdapt = mSizeAdapt.load();
    render->width = package->resourceData().width;
    render->height = package->resourceData().height;
    render->oit = (config->attrSettings() & 1) != 0;
    // A setting that is missing or of another type changes nothing.
    const std::string& text = config->configContent();
    rapidjson::Document document;
    if (Orvane::Core::TemplateJson::parse(document, text.data(), text.size()) ==
            Orvane::Core::TemplateJson::kParsed &&
        document.IsObject()) {
        const rapidjson::Value* asset = rapidjson::Pointer("/videoeff/asset").Get(document);
        if (asset != nullptr && asset->IsString()) {
            // The asset name gets the config's prefix so that it can match the template's source
            // keys in layOut. With prefix "p_" and asset "img" the key is "p_img".
            render->placeholderKey = config->prefix() + std::string(asset->GetString(), asset->GetStringLength());
        }
        const rapidjson::Value* extend = rapidjson::Pointer("/videoeff/time_extend").Get(document);
        if (extend != nullptr && Orvane::Core::Json::whole(*extend, render->timeExtend)) {
            render->hasTimeExtend = true;
        }
        const rapidjson::Value* adapt = rapidjson::Pointer("/videoeff/size_adapt").Get(document);
        if (adapt != nullptr && !Orvane::Core::Json::whole(*adapt, render->sizeAdapt)) {
            Orvane::Core::JWLogWarn("Video effect template: \"size_adapt\" is not an integer and is ignored");
        }
    }
    return render;
}

// Called by prepare with the mutex held. It reads the track's size now rather than at load time,
// replaces the placeholder and then makes the layer, which is created even when there is no
// placeholder to replace.
void QZVideoEffectImpl::layOut(Render& render) {
    RenderComp* parent = mTrack != nullptr ? mTrack->getEffectComp() : nullptr;
    RenderManager* manager = mTrack != nullptr ? mTrack->renderManager() : nullptr;
    // Leaves laidOut false, so prepare tries again at the next draw.
    if (parent == nullptr || manager == nullptr) {
        return;
    }
    const int trackWidth = mTrack->trackWidth();
    const int trackHeight = mTrack->trackHeight();
    const std::vector<std::string>& keys = render.tmpl->sourceKeys();
    AVSource* placeholder = nullptr;
    // The render manager is shared by the whole edit. Checking this template's own keys first
    // keeps the effect from replacing a source that belongs to something else.
    if (!render.placeholderKey.empty() &&
        std::find(keys.begin(), keys.end(), render.placeholderKey) != keys.end()) {
        placeholder = manager->source(render.placeholderKey);
    }
    if (placeholder == nullptr && !render.placeholderKey.empty()) {
        Orvane::Core::JWLogWarn("Video effect %s: placeholder %s names no asset; the template plays without the picture",
                                uuid().c_str(), render.placeholderKey.c_str());
    }
    // The track's picture is drawn at the placeholder's declared size, and
    // fitted into it through a composition of that size.
    if (placeholder != nullptr &&
        !render.tmpl->withinEditBudget(("Video effect " + uuid()).c_str(), "placeholder",
                                       placeholder->width(false), placeholder->height(false))) {
        placeholder = nullptr;
    }
    if (placeholder != nullptr) {
        const float trackAspect = static_cast<float>(trackWidth) / static_cast<float>(std::max(trackHeight, 1));
        const float ownAspect = static_cast<float>(render.width) / static_cast<float>(std::max(render.height, 1));
        // A 1920x1080 track (1.778) with a 1080x1080 template (1.0) takes the fit path. With a
        // 1280x720 template both ratios are 1.778, so stretching does not distort the picture and
        // the extra composition is saved.
        if (render.sizeAdapt == 1 && std::fabs(trackAspect - ownAspect) > 1e-6f) {
            fitPicture(render, placeholder, trackWidth, trackHeight);
        } else {
            // Created with an empty texture; prepare sets the real one before each draw.
            const std::string key =
                manager->createTextureSource(GLTexture(), Orvane::Core::ColorFormatRGBA, placeholder->width(false),
                                             placeholder->height(false), Unique::GenerateID());
            AVSource* texture = key.empty() ? nullptr : manager->source(key);
            if (texture != nullptr) {
                // The texture source takes over the placeholder's key, and so
                // its place in the template's layers and in the record.
                manager->replaceAVSource(placeholder, texture, nullptr);
                render.textureSource = texture;
            }
        }
    }
    RenderAVLayer* layer = render.tmpl->createLayer(parent, trackWidth, trackHeight, render.width, render.height);
    if (render.sizeAdapt == 1 && layer != nullptr && render.width > 0 && render.height > 0) {
        // Undoes the fit composition's shrinking: the picture fills the track
        // again, the template's margins fall outside it.
        const float s = std::max(static_cast<float>(trackWidth) / static_cast<float>(render.width),
                                 static_cast<float>(trackHeight) / static_cast<float>(render.height));
        layer->setScaleAtTime(Vec3(s, s, 1.0f), 0);
    }
    // Set even if the placeholder or the layer could not be made, so the layout and its warnings
    // are not repeated at each draw.
    render.laidOut = true;
}

// Puts the track's texture into a composition of the placeholder's size, and that composition, not
// the texture, takes the placeholder's place.
void QZVideoEffectImpl::fitPicture(Render& render, AVSource* placeholder, int trackWidth, int trackHeight) {
    RenderManager* manager = mTrack->renderManager();
    const int w = placeholder->width(false);
    const int h = placeholder->height(false);
    const std::string textureKey = manager->createTextureSource(GLTexture(), Orvane::Core::ColorFormatRGBA,
                                                                trackWidth, trackHeight, Unique::GenerateID());
    AVSource* texture = textureKey.empty() ? nullptr : manager->source(textureKey);
    if (texture == nullptr || trackWidth <= 0 || trackHeight <= 0) {
        return;
    }
    // One frame at 1 fps: the fitted picture does not move in time.
    auto* fit = new RenderComp(manager, w, h, 1, Unique::GenerateID());
    fit->setFrameRate(1.0);
    const std::string fitKey = manager->createCompSource(fit, Unique::GenerateID(), std::string());
    auto* inner = new RenderAVLayer(fit);
    inner->transformManager().createDataAtTime(0);
    const TimeUnit zero(0LL, 1.0);
    inner->setLayerStartTime(zero);
    inner->setLayerInPoint(zero);
    inner->setLayerDuration(TimeUnit(1LL, 1.0));
    // The smaller ratio keeps the whole picture visible. A 1920x1080 track in a 1080x1080
    // placeholder gives min(0.5625, 1) = 0.5625, a picture of 1080x607.5 with empty bands above
    // and below.
    const float s = std::min(static_cast<float>(w) / static_cast<float>(trackWidth),
                             static_cast<float>(h) / static_cast<float>(trackHeight));
    // Anchor and position are the two centres, (960, 540) and (540, 540) in that example, so the
    // scaling leaves the picture centred.
    inner->setAnchorAtTime(Vec3(trackWidth * 0.5f, trackHeight * 0.5f, 0.0f), 0);
    inner->setPositionAtTime(Vec3(w * 0.5f, h * 0.5f, 0.0f), 0);
    inner->setScaleAtTime(Vec3(s, s, 1.0f), 0);
    inner->setSourceID(textureKey, true);
    fit->addLayer(inner, false, Orvane::Core::kLayerGroupContent);
    // The template sees the fitted picture under the placeholder's key.
    if (AVSource* fitSource = fitKey.empty() ? nullptr : manager->source(fitKey)) {
        manager->replaceAVSource(placeholder, fitSource, nullptr);
    }
    // The texture source and the fit composition were made here and not by the template's build,
    // so the template render has to be told of them.
    render.tmpl->adopt({textureKey}, {fit->name()});
    fit->setOITBlend(render.oit);
    fit->contentLoaded();
    // The inner texture source, not the fit composition's source: prepare can then feed the
    // picture the same way in both layouts.
    render.textureSource = texture;
}

void QZVideoEffectImpl::retire(std::unique_ptr<Render> render) {
    releaseOnRenderThread(mTrack != nullptr ? mTrack->editManager() : nullptr, std::move(render));
}

// The order matters: swap first, then lay out a render that is new, then honour a track change,
// and feed the picture last, because layOut is what creates the texture source.
void QZVideoEffectImpl::prepare() {
    std::unique_ptr<Render> dropped;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        if (mNeedSwap.exchange(false)) {
            // No package means the effect was emptied, so the render in use goes as well. With a
            // package but no pending render, the current one stays.
            if (mPackage == nullptr) {
                dropped = std::move(mCurrentRender);
            } else if (mPendingRender != nullptr) {
                dropped = std::move(mCurrentRender);
                mCurrentRender = std::move(mPendingRender);
            }
            mPendingRender.reset();
        }
        Render* render = mCurrentRender.get();
        if (render != nullptr && !render->laidOut) {
            layOut(*render);
        }
        // The flag is cleared even when there is no laid-out render to fit. Nothing is lost, since
        // layOut reads the track's size itself when it runs later.
        if (mTrackChanged.exchange(false) && render != nullptr && render->laidOut) {
            render->tmpl->fitLayer(mTrack->getEffectComp(), mTrack->trackWidth(), mTrack->trackHeight());
        }
        if (render != nullptr && render->textureSource != nullptr) {
            render->textureSource->setMainTexture(mSourceTexture);
            // The picture can change while the template's time stands still, so the composition is
            // marked as changed with each new feed.
            render->tmpl->mainComp()->markContentDirty(true);
        }
    }
    // Outside the mutex, and often with a null render, when nothing was replaced.
    retire(std::move(dropped));
}

void QZVideoEffectImpl::unprepare() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (mCurrentRender != nullptr && mCurrentRender->tmpl->layer() != nullptr) {
        mCurrentRender->tmpl->layer()->unprepare();
    }
}

RenderAVLayer* QZVideoEffectImpl::getRenderLayer() {
    // Only the render thread replaces the render in use, so it may read it
    // without the mutex.
    return mCurrentRender != nullptr ? mCurrentRender->tmpl->layer() : nullptr;
}

// Prefers the pending render, so a caller sees a newly set template before any draw has swapped it
// in.
RenderComp* QZVideoEffectImpl::getCurrentRender() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    Render* render = mPendingRender != nullptr ? mPendingRender.get() : mCurrentRender.get();
    return render != nullptr ? render->tmpl->mainComp() : nullptr;
}

AVSource* QZVideoEffectImpl::getTextureSource() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mCurrentRender != nullptr ? mCurrentRender->textureSource : nullptr;
}

// Only raises a flag, because the layer tree must be changed on the render thread.
void QZVideoEffectImpl::markTrackContentChanged() {
    mTrackChanged = true;
}

void QZVideoEffectImpl::generateSourceTime(double local, std::map<std::string, std::vector<double>>& times) {
    if (mTrack == nullptr || mTrack->parentComp() == nullptr) {
        return;
    }
    const double fps = mTrack->parentComp()->frameRate();
    std::lock_guard<std::mutex> lock(mRenderMutex);
    // Written as a negated comparison so that a NaN duration is rejected along with zero and
    // negative ones.
    if (mPackage == nullptr || !(duration() > 0.0) || !visibleAtTime(local) || mCurrentRender == nullptr) {
        return;
    }
    RenderAVLayer* layer = mCurrentRender->tmpl->layer();
    if (layer == nullptr) {
        return;
    }
    // The layer takes the effect's present timing before it is asked for times. Start and in point
    // are both the raw start: with a start of 2 s, a local time of 3.5 s lies 1.5 s into the
    // layer.
    layer->setLayerStartTime(TimeUnit(rawStartTime(), fps));
    layer->setLayerInPoint(TimeUnit(rawStartTime(), fps));
    layer->setLayerDuration(TimeUnit(rawDuration(), fps));
    layer->generateSourceTime(TimeUnit(local, fps), times);
}

void QZVideoEffectImpl::loadFromJson(const rapidjson::Value& value) {
    QZBaseEffectImpl::loadFromJson(value);
    // The pack is loaded before s_adapt is read, since setResource may replace the mode with the
    // template's. The stored value is applied last, and a missing or non-integer one leaves the
    // mode as it is.
    loadPack(value, "v_eff", [this](const QZJWResource& resource) { return setResource(resource, nullptr); });
    if (!value.IsObject()) {
        return;
    }
    auto own = value.FindMember("v_eff");
    if (own == value.MemberEnd() || !own->value.IsObject()) {
        return;
    }
    int adapt = 0;
    if (Orvane::Core::Json::wholeMember(own->value, "s_adapt", adapt)) {
        mSizeAdapt = adapt;
    }
}

void QZVideoEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("v_eff");
    writer.StartObject();
    writer.Key("s_adapt");
    writer.Int(mSizeAdapt.load());
    {
        // Another thread may replace the package, so it is locked while being written; the
        // size-adapt mode is atomic and needs no lock.
        std::lock_guard<std::mutex> lock(mRenderMutex);
        writePack(writer, mPackage.get());
    }
    writer.EndObject();
    writer.EndObject();
}

} // namespace QZEdit

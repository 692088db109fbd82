#include "edit/effects/QZAnimationEffectImpl.h"

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "template/Config.h"
#include "template/TemplateJson.h"

namespace QZEdit {

using Orvane::Core::AVSource;
using Orvane::Core::GLTexture;
using Orvane::Core::RenderAVLayer;
using Orvane::Core::RenderComp;
using Orvane::Core::RenderManager;
using Orvane::Core::TimeUnit;
using Orvane::Core::Vec3;

// Everything one loaded template put into the render manager, so that it
// can be taken out again.
struct QZAnimationEffectImpl::RenderData {
    RenderManager* owner = nullptr;
    std::vector<std::string> compNames;
    // The template's assets (the placeholder's texture source among them)
    // and the composition source the layer shows.
    std::vector<std::string> sourceKeys;
    AVSource* textureSource = nullptr;
    QZAnimationEffectComp* effectComp = nullptr;
    RenderAVLayer* layer = nullptr;
    std::string layerSourceKey;
    // The template's size, which the layer stretches to the track's.
    float width = 0.0f;
    float height = 0.0f;
};

void QZAnimationEffectImpl::RenderDeleter::operator()(RenderData* render) const {
    if (render == nullptr) {
        return;
    }
    if (render->layer != nullptr) {
        // A composition deletes the layers still in its list.
        if (RenderComp* parent = render->layer->parentComp()) {
            parent->removeLayer(render->layer);
        }
        delete render->layer;
    }
    if (render->owner != nullptr) {
        for (const std::string& name : render->compNames) {
            render->owner->removeComp(name, true);
        }
        for (const std::string& key : render->sourceKeys) {
            render->owner->removeSource(key, true);
        }
    }
    delete render;
}

QZAnimationEffectComp::QZAnimationEffectComp(QZAnimationEffectImpl* effect, RenderComp* parent,
                                             const std::string& name)
    : RenderComp(parent, name), mEffect(effect) {}

bool QZAnimationEffectComp::setCurrentCompTime(const TimeUnit& time) {
    double t = 0.0;
    if (!mEffect->templateTime(time.seconds(), duration(), t)) {
        return false;
    }
    return RenderComp::setCurrentCompTime(TimeUnit(t, frameRate()));
}

QZAnimationEffectImpl::QZAnimationEffectImpl(QZRenderTrackImpl* track, RenderComp* comp)
    : QZBaseEffectImpl(track, QZJWEffectTypeAnimation), mAnimationComp(comp) {}

QZAnimationEffectImpl::QZAnimationEffectImpl(QZRenderTrackImpl* track, RenderComp* comp,
                                             const QZAnimationEffectImpl& other)
    : QZBaseEffectImpl(track, other), mAnimationComp(comp) {
    auto& source = const_cast<QZAnimationEffectImpl&>(other);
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
}

QZAnimationEffectImpl::QZAnimationEffectImpl(QZRenderTrackImpl* track, RenderComp* comp,
                                             const rapidjson::Value& value)
    : QZBaseEffectImpl(track, QZJWEffectTypeAnimation), mAnimationComp(comp) {
    QZAnimationEffectImpl::loadFromJson(value);
}

QZAnimationEffectImpl::~QZAnimationEffectImpl() {
    mCurrentRender.reset();
    mPendingRender.reset();
    mPackage.reset();
}

QZBaseEffectImpl* QZAnimationEffectImpl::copyFor(QZRenderTrackImpl* track) const {
    return new QZAnimationEffectImpl(track, nullptr, *this);
}

QZPackage* QZAnimationEffectImpl::package() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage.get();
}

QZJWResource* QZAnimationEffectImpl::resource() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage != nullptr ? &mPackage->resource() : nullptr;
}

bool QZAnimationEffectImpl::setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    auto fail = [error](QZJW_ERROR_CODE code) {
        if (error != nullptr) {
            *error = code;
        }
        return false;
    };
    if (!resource.isValid()) {
        return fail(QZJW_ERROR_INVALID_RESOURCE);
    }
    if (resource.resourceType() != QZJWResourceTypeAnimation) {
        return fail(QZJW_ERROR_WRONG_RESOURCE_TYPE);
    }
    std::unique_ptr<QZAnimationPackage> package(
        dynamic_cast<QZAnimationPackage*>(QZPackage::createPackageFromResource(resource, nullptr)));
    // Built without the mutex: the render thread keeps drawing meanwhile.
    RenderPtr render = package != nullptr && package->isValid() ? createRender(package.get()) : nullptr;
    if (render == nullptr) {
        // The animation keeps what it showed rather than a template that
        // cannot draw.
        Orvane::Core::JWLogError("animation template error");
        return fail(QZJW_ERROR_INVALID_RESOURCE);
    }
    RenderPtr dropped;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        mPackage = std::move(package);
        dropped = std::move(mPendingRender);
        mPendingRender = std::move(render);
        mNeedSwap = true;
    }
    dropUnusablePack();
    if (error != nullptr) {
        *error = QZJW_ERROR_NONE;
    }
    return true;
}

QZAnimationEffectImpl::RenderPtr QZAnimationEffectImpl::createRender(QZAnimationPackage* package) {
    RenderManager* owner = mTrack != nullptr ? mTrack->manager() : nullptr;
    Orvane::Core::Config* config = package->configObject();
    if (owner == nullptr || config == nullptr || !config->isValid() || config->folder().empty()) {
        return nullptr;
    }
    rapidjson::Document document;
    const std::string& text = config->configContent();
    if (Orvane::Core::TemplateJson::parse(document, text.data(), text.size()) !=
            Orvane::Core::TemplateJson::kParsed ||
        !document.IsObject()) {
        return nullptr;
    }
    auto comps = document.FindMember("comps");
    if (comps == document.MemberEnd() || !comps->value.IsArray()) {
        Orvane::Core::JWLogError("Animation template %s: no \"comps\" array", config->folder().c_str());
        return nullptr;
    }
    const std::string& mainName = config->mainCompName();
    auto named = [](const rapidjson::Value& element, std::string& name) {
        if (!element.IsObject()) {
            return false;
        }
        auto it = element.FindMember("name");
        if (it == element.MemberEnd() || !it->value.IsString()) {
            return false;
        }
        name.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    };
    bool hasMain = false;
    std::string name;
    for (const rapidjson::Value& element : comps->value.GetArray()) {
        hasMain = hasMain || (named(element, name) && name == mainName);
    }
    if (!hasMain) {
        Orvane::Core::JWLogError("Animation template %s: no composition \"%s\"", config->folder().c_str(),
                                 mainName.c_str());
        return nullptr;
    }

    RenderPtr render(new RenderData);
    render->owner = owner;
    for (const rapidjson::Value& element : comps->value.GetArray()) {
        if (!named(element, name) || owner->comp(name) != nullptr) {
            continue;
        }
        RenderComp* comp = nullptr;
        if (name == mainName) {
            render->effectComp = new QZAnimationEffectComp(this, owner, name);
            comp = render->effectComp;
        } else {
            comp = new RenderComp(owner, name);
        }
        comp->loadFromJson(element, config);
        render->compNames.push_back(name);
    }
    render->sourceKeys = RenderManager::loadTemplateAsset(owner, config);

    // The placeholder keeps its key and size; the track picture is
    // stretched into it.
    auto videoanim = document.FindMember("videoanim");
    if (videoanim != document.MemberEnd() && videoanim->value.IsObject()) {
        auto asset = videoanim->value.FindMember("asset");
        if (asset != videoanim->value.MemberEnd() && asset->value.IsString()) {
            const std::string key = config->prefix() + asset->value.GetString();
            AVSource* placeholder = owner->source(key);
            if (placeholder != nullptr) {
                const std::string made =
                    owner->createTextureSource(GLTexture(), Orvane::Core::ColorFormatRGBA,
                                               placeholder->width(false), placeholder->height(false),
                                               Orvane::Core::Unique::GenerateID());
                AVSource* texture = made.empty() ? nullptr : owner->source(made);
                if (texture != nullptr) {
                    owner->replaceAVSource(placeholder, texture, nullptr);
                    render->textureSource = texture;
                }
            } else {
                Orvane::Core::JWLogWarn("Animation template %s: placeholder \"%s\" names no asset",
                                        config->folder().c_str(), asset->value.GetString());
            }
        } else if (asset != videoanim->value.MemberEnd()) {
            Orvane::Core::JWLogWarn("Animation template %s: placeholder is not a string", config->folder().c_str());
        }
    }

    render->width = static_cast<float>(package->resourceData().width);
    render->height = static_cast<float>(package->resourceData().height);
    render->layer = new RenderAVLayer(mAnimationComp.load());
    fitLayer(*render, mAnimationComp.load());
    render->layerSourceKey = owner->createCompSource(render->effectComp, Orvane::Core::Unique::GenerateID(), "");
    render->layer->setLayerType(0x21001, true);
    render->layer->setSourceID(render->layerSourceKey, true);
    render->sourceKeys.push_back(render->layerSourceKey);

    const bool oit = (config->attrSettings() & 1) != 0;
    for (const std::string& compName : render->compNames) {
        if (RenderComp* comp = owner->comp(compName)) {
            comp->setOITBlend(oit);
            comp->contentLoaded();
        }
    }
    return render;
}

void QZAnimationEffectImpl::fitLayer(RenderData& render, RenderComp* comp) {
    RenderAVLayer* layer = render.layer;
    if (comp != nullptr && layer->parentComp() != comp) {
        layer->setParentComp(comp);
    }
    const float w = mTrack != nullptr ? static_cast<float>(mTrack->trackWidth()) : render.width;
    const float h = mTrack != nullptr ? static_cast<float>(mTrack->trackHeight()) : render.height;
    // The template's centre on the track picture's, stretched to its size.
    const float sx = render.width > 0.0f ? w / render.width : 1.0f;
    const float sy = render.height > 0.0f ? h / render.height : 1.0f;
    layer->transformManager().createDataAtTime(0);
    layer->setAnchorAtTime(Vec3(render.width * 0.5f, render.height * 0.5f, 0.0f), 0);
    layer->setPositionAtTime(Vec3(w * 0.5f, h * 0.5f, 0.0f), 0);
    layer->setScaleAtTime(Vec3(sx, sy, 1.0f), 0);
}

QZAnimationEffectImpl::RenderData* QZAnimationEffectImpl::shownRender() {
    return mPendingRender != nullptr ? mPendingRender.get() : mCurrentRender.get();
}

void QZAnimationEffectImpl::setSourceTexture(GLTexture texture) {
    mSourceTexture = texture;
}

void QZAnimationEffectImpl::prepare() {
    RenderPtr dropped;
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (mNeedSwap) {
        if (mPackage == nullptr) {
            dropped = std::move(mCurrentRender);
        } else if (mPendingRender != nullptr) {
            dropped = std::move(mCurrentRender);
            mCurrentRender = std::move(mPendingRender);
        }
        mPendingRender.reset();
        mNeedSwap = false;
    }
    if (mCurrentRender != nullptr && mCurrentRender->textureSource != nullptr) {
        mCurrentRender->textureSource->setMainTexture(mSourceTexture);
    }
}

void QZAnimationEffectImpl::unprepare() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (mCurrentRender != nullptr && mCurrentRender->layer != nullptr) {
        mCurrentRender->layer->unprepare();
    }
}

RenderAVLayer* QZAnimationEffectImpl::getRenderLayer() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    RenderData* render = shownRender();
    return render != nullptr ? render->layer : nullptr;
}

RenderAVLayer* QZAnimationEffectImpl::currentLayer() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mCurrentRender != nullptr ? mCurrentRender->layer : nullptr;
}

RenderComp* QZAnimationEffectImpl::getCurrentRender() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    RenderData* render = shownRender();
    return render != nullptr ? render->effectComp : nullptr;
}

AVSource* QZAnimationEffectImpl::getPlaceholderSource() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    RenderData* render = shownRender();
    return render != nullptr ? render->textureSource : nullptr;
}

void QZAnimationEffectImpl::markTrackContentChanged(RenderComp* comp) {
    mAnimationComp = comp;
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (mPackage == nullptr) {
        return;
    }
    RenderData* render = shownRender();
    if (render == nullptr) {
        return;
    }
    fitLayer(*render, comp);
    render->layer->setSourceID(render->layerSourceKey, true);
}

void QZAnimationEffectImpl::generateSourceTime(double local, std::map<std::string, std::vector<double>>& times) {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    RenderData* render = shownRender();
    if (render == nullptr || render->layer == nullptr) {
        return;
    }
    const double fps = mTrack != nullptr && mTrack->parentComp() != nullptr ? mTrack->parentComp()->frameRate() : 30.0;
    RenderAVLayer* layer = render->layer;
    layer->setLayerStartTime(TimeUnit(rawStartTime(), fps));
    layer->setLayerInPoint(TimeUnit(rawStartTime(), fps));
    layer->setLayerDuration(TimeUnit(rawDuration(), fps));
    layer->generateSourceTime(TimeUnit(local, fps), times);
}

void QZAnimationEffectImpl::loadFromJson(const rapidjson::Value& value) {
    QZBaseEffectImpl::loadFromJson(value);
    loadPack(value, "anim", [this](const QZJWResource& resource) { return setResource(resource, nullptr); });
}

void QZAnimationEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("anim");
    writer.StartObject();
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        writePack(writer, mPackage.get());
    }
    writer.EndObject();
    writer.EndObject();
}

} // namespace QZEdit

/*
 * Builds a template's compositions and sources inside a render manager, swaps its placeholder
 * pictures for texture sources the edit can fill, and removes it all again on destruction. build()
 * loads the compositions first, then the assets, then replaces placeholders and wraps the main
 * composition in a source. The manager holds those objects; this class keeps their names and keys
 * and looks them up when needed, so the manager must outlive it. createLayer() then makes the one
 * layer that shows the main source, and fitLayer() moves that layer to another parent or size.
 */
#include "edit/effects/QZTemplateRender.h"

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/DeclaredSizeBudget.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "foundation/Vec3.h"
#include "replace/OverlayTemplateLoader.h"
#include "template/Config.h"
#include "template/TemplateJson.h"

namespace QZEdit {

using namespace Orvane::Core;

std::unique_ptr<QZTemplateRender> QZTemplateRender::build(RenderManager* manager, Config* config, const Recipe& recipe) {
    return build(manager, config, recipe, Extras());
}

std::unique_ptr<QZTemplateRender> QZTemplateRender::build(RenderManager* manager, Config* config, const Recipe& recipe,
                                                          const Extras& extras) {
    if (manager == nullptr || config == nullptr || !config->isValid() || config->folder().empty()) {
        JWLogError("%s", recipe.errorText);
        return nullptr;
    }
    // From here on an early return destroys `render`, whose destructor takes the compositions
    // loaded so far out of the manager.
    std::unique_ptr<QZTemplateRender> render(new QZTemplateRender(manager));
    std::string placeholderKey;
    std::string secondKey;
    render->loadComps(config, recipe, placeholderKey, secondKey);
    if (render->mMainComp == nullptr) {
        // Without its main composition the template has nothing to show.
        JWLogError("%s: no composition named %s", recipe.errorText, config->mainCompName().c_str());
        return nullptr;
    }
    // The main composition draws at its declared size whatever the edit
    // shows of it.
    if (!render->withinEditBudget(recipe.errorText, "main composition", render->mMainComp->width(false),
                                  render->mMainComp->height(false))) {
        return nullptr;
    }
    if (extras.beforeAssets) {
        extras.beforeAssets(manager, config);
    }
    // The assets must be loaded before the placeholders are replaced, since replacePlaceholder()
    // finds them in the manager by key.
    render->mSourceKeys = RenderManager::loadTemplateAsset(manager, config);
    if (!placeholderKey.empty()) {
        render->mTextureSource = render->replacePlaceholder(placeholderKey);
    }
    // When both pointers lead to the same id, only the first is replaced. A second replacement
    // would delete the source that mTextureSource points to.
    if (!secondKey.empty() && secondKey != placeholderKey) {
        render->mSecondTextureSource = render->replacePlaceholder(secondKey);
    }
    render->mMainSourceKey = manager->createCompSource(
        render->mMainComp, extras.mainSourceKey.empty() ? Unique::GenerateID() : extras.mainSourceKey, std::string());
    // An empty key means no source was made. The render is still returned, and mainSource() then
    // gives null.
    if (!render->mMainSourceKey.empty()) {
        render->mSourceKeys.push_back(render->mMainSourceKey);
    }
    std::vector<RenderComp*> comps;
    for (const std::string& name : render->mCompNames) {
        if (RenderComp* comp = manager->comp(name)) {
            comps.push_back(comp);
        }
    }
    // Loops are broken once the main composition has its source and before any composition is told
    // that its content is loaded.
    OverlayTemplateLoader::breakCompositionLoops(render->mMainComp, comps);
    // Only the lowest bit counts: settings of 5 turn the blend on, settings of 4 leave it off.
    const bool oit = (config->attrSettings() & 1) != 0;
    for (const std::string& name : render->mCompNames) {
        if (RenderComp* comp = manager->comp(name)) {
            comp->setOITBlend(oit);
            comp->contentLoaded();
        }
    }
    return render;
}

void QZTemplateRender::loadComps(Config* config, const Recipe& recipe, std::string& placeholderKey,
                                 std::string& secondKey) {
    RenderManager* manager = mManager;
    const double fps = config->frameRate();
    // `recipe` is captured by reference, which holds because the maker is used only during this
    // call.
    const OverlayTemplateLoader::MainMaker makeMain = [manager, &recipe, fps](const std::string& name) {
        std::unique_ptr<RenderComp> made = recipe.makeMainComp ? recipe.makeMainComp(manager, name)
                                                               : std::make_unique<RenderComp>(manager, name);
        // As in the template player, the main composition plays at the
        // template's rate unless its own entry names one; set before its
        // entry is read, which counts its layers' times in its frames.
        if (fps > 0.0) {
            // A rate of zero or less is not passed on, and the composition keeps the one it was
            // made with.
            made->setFrameRate(fps);
        }
        return made;
    };
    for (RenderComp* comp : OverlayTemplateLoader::loadCompositions(manager, config, makeMain, mMainComp)) {
        // The name is kept, not the pointer, so a composition removed elsewhere is simply not
        // found later.
        mCompNames.push_back(comp->name());
    }
    if (recipe.placeholder == nullptr && recipe.secondPlaceholder == nullptr) {
        return;
    }
    const std::string& text = config->configContent();
    rapidjson::Document document;
    // Text that cannot be parsed leaves both keys empty. The compositions stay loaded and the
    // template plays without the picture.
    if (TemplateJson::parse(document, text.data(), text.size()) != TemplateJson::kParsed) {
        return;
    }
    // A null pointer or a path that leads nowhere gives an empty key without a log line; only an
    // id of the wrong type is reported.
    const auto keyOf = [&document, config, &recipe](const char* pointer) {
        const rapidjson::Value* id = pointer != nullptr ? rapidjson::Pointer(pointer).Get(document) : nullptr;
        if (id == nullptr) {
            return std::string();
        }
        if (!id->IsString()) {
            JWLogError("%s: the placeholder id at %s is not a string; the template plays without the picture",
                       recipe.errorText, pointer);
            return std::string();
        }
        // The manager is searched by prefixed key: with prefix "a_" the id "image_0" becomes
        // "a_image_0".
        return config->prefix() + std::string(id->GetString(), id->GetStringLength());
    };
    placeholderKey = keyOf(recipe.placeholder);
    secondKey = keyOf(recipe.secondPlaceholder);
}

AVSource* QZTemplateRender::replacePlaceholder(const std::string& key) {
    AVSource* placeholder = mManager->source(key);
    if (placeholder == nullptr) {
        JWLogWarn("Template placeholder %s names no asset; the template plays without the picture", key.c_str());
        return nullptr;
    }
    // The picture is drawn at the placeholder's declared size.
    if (!withinEditBudget("Template placeholder", key.c_str(), placeholder->width(false),
                          placeholder->height(false))) {
        return nullptr;
    }
    // The new source starts with an empty texture and a fresh key, so it can stand beside the
    // placeholder until the replacement below.
    const std::string made = mManager->createTextureSource(GLTexture(), ColorFormatRGBA, placeholder->width(false),
                                                           placeholder->height(false), Unique::GenerateID());
    AVSource* texture = made.empty() ? nullptr : mManager->source(made);
    // On failure the placeholder keeps its place in the layers, and the caller stores null as the
    // texture source.
    if (texture == nullptr) {
        return nullptr;
    }
    // The texture source takes over the placeholder's key, and so its place
    // in every layer and in mSourceKeys; the placeholder is deleted.
    mManager->replaceAVSource(placeholder, texture, nullptr);
    return texture;
}

bool QZTemplateRender::withinEditBudget(const char* who, const char* what, int width, int height) const {
    // The declared size is judged against the manager's own size, that is, the edit's.
    return declaredSizeAllowed(who, what, width, height, mManager->width(false), mManager->height(false));
}

QZTemplateRender::~QZTemplateRender() {
    // The layer goes first, since it shows the main source and must not outlive it. Compositions
    // follow, and the sources they draw from go last.
    mLayer.reset();
    std::vector<RenderComp*> comps;
    for (const std::string& name : mCompNames) {
        if (RenderComp* comp = mManager->comp(name)) {
            comps.push_back(comp);
        }
    }
    mManager->removeComps(comps, true);
    for (const std::string& key : mSourceKeys) {
        mManager->removeSource(key, true);
    }
}

RenderAVLayer* QZTemplateRender::createLayer(RenderComp* parent, int width, int height, int templateWidth,
                                             int templateHeight) {
    // A second call returns the existing layer and ignores its arguments; a new parent or size
    // goes through fitLayer().
    if (mLayer != nullptr) {
        return mLayer.get();
    }
    // A template that names no size of its own is fitted by its main
    // composition's, so that the scale stays finite.
    mTemplateWidth = templateWidth > 0 ? templateWidth : mMainComp->width(false);
    // Each side falls back alone: a template size of 720 by 0 with a main composition of 1080 by
    // 1920 is fitted as 720 by 1920.
    mTemplateHeight = templateHeight > 0 ? templateHeight : mMainComp->height(false);
    mLayer.reset(new RenderAVLayer(parent));
    // applyFit() writes its values at time 0, so the transform data for that time is made before
    // it runs.
    mLayer->transformManager().createDataAtTime(0);
    applyFit(width, height);
    mLayer->setLayerType(kLayerTypeAV | kLayerTypeCompSource | kLayerTypeCollapse, true);
    mLayer->setSourceID(mMainSourceKey, true);
    mLayer->contentLoaded();
    return mLayer.get();
}

void QZTemplateRender::fitLayer(RenderComp* parent, int width, int height) {
    if (mLayer == nullptr) {
        return;
    }
    // The template size stays as createLayer() set it; only the parent and the target size change.
    // The source is set again once the layer has its new parent.
    mLayer->setParentComp(parent);
    applyFit(width, height);
    mLayer->setSourceID(mMainSourceKey, true);
}

void QZTemplateRender::applyFit(int width, int height) {
    const float tw = static_cast<float>(mTemplateWidth);
    const float th = static_cast<float>(mTemplateHeight);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The template's centre is pinned to the target's centre and each axis is scaled alone, so the
    // target is filled and proportions may change. A 1000 by 500 template in a 500 by 500 target
    // gets anchor (500, 250), position (250, 250) and scale (0.5, 1).
    mLayer->setAnchorAtTime(Vec3(tw * 0.5f, th * 0.5f, 0.0f), 0);
    mLayer->setPositionAtTime(Vec3(w * 0.5f, h * 0.5f, 0.0f), 0);
    // A side of zero gets scale 1 instead of a division by zero.
    mLayer->setScaleAtTime(Vec3(tw > 0.0f ? w / tw : 1.0f, th > 0.0f ? h / th : 1.0f, 1.0f), 0);
}

void QZTemplateRender::adopt(const std::vector<std::string>& sourceKeys, const std::vector<std::string>& compNames) {
    // Adopted keys and names are removed by the destructor like the template's own, so whoever
    // passes them in gives up removing them.
    mSourceKeys.insert(mSourceKeys.end(), sourceKeys.begin(), sourceKeys.end());
    mCompNames.insert(mCompNames.end(), compNames.begin(), compNames.end());
}

AVSource* QZTemplateRender::mainSource() const {
    // Looked up on each call, so the pointer follows whatever source the manager holds under this
    // key now.
    return mMainSourceKey.empty() ? nullptr : mManager->source(mMainSourceKey);
}

} // namespace QZEdit

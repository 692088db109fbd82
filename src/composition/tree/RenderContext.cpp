#include "composition/tree/RenderContext.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <rapidjson/document.h>

#include "composition/sources/AVSource.h"
#include "composition/tree/ReplaceApplier.h"
#include "foundation/Log.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "template/Config.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

RenderContext::RenderContext(Config* config, void* glContext, bool forceFlip, unsigned int customOutputTexture,
                             int customOutputFrameBuffer)
    : RenderManager(config, glContext, forceFlip, customOutputTexture, customOutputFrameBuffer) {
    createOverlayManagers();
    createSourceManager();
    loadTemplate();
    startSourceManager();
}

RenderContext::RenderContext(Config* config, bool forceFlip, unsigned int customOutputTexture,
                             int customOutputFrameBuffer)
    : RenderManager(config, forceFlip, customOutputTexture, customOutputFrameBuffer) {
    createOverlayManagers();
    loadTemplate();
}

RenderContext::~RenderContext() {
    deleteOverlayManagers();
}

void RenderContext::createOverlayManagers() {
    OverlayManager::Maker maker = OverlayManager::installedMaker();
    if (maker == nullptr) {
        return;
    }
    for (int kind = 0; kind < kOverlayKindCount; ++kind) {
        mOverlayManagers[kind].reset(maker(static_cast<OverlayKind>(kind), this));
    }
}

void RenderContext::deleteOverlayManagers() {
    // Their layers, compositions and sources go while the registries exist.
    for (auto& manager : mOverlayManagers) {
        manager.reset();
    }
}

OverlayManager* RenderContext::overlayManager(OverlayKind kind) const {
    const int index = static_cast<int>(kind);
    return index >= 0 && index < kOverlayKindCount ? mOverlayManagers[index].get() : nullptr;
}

void RenderContext::handleConfigReplaceJson(TextImageCallback callback) {
    Config* cfg = config();
    if (cfg == nullptr || (cfg->templateType() & kTemplateTypeDynamic) == 0) {
        RenderManager::handleConfigReplaceJson(std::move(callback));
        return;
    }
    ReplaceApplier* applier = ReplaceApplier::installed();
    if (applier == nullptr) {
        JWLogWarn("RenderContext: no replace applier is linked");
        return;
    }
    applier->replace(this, cfg->replaceJson(), std::move(callback));
}

void RenderContext::loadTemplate() {
    Config* cfg = config();
    if (cfg != nullptr && cfg->isValid() && !cfg->folder().empty()) {
        const bool dynamic = (cfg->templateType() & kTemplateTypeDynamic) != 0;
        if (dynamic) {
            loadDynamicTemplate();
        } else {
            loadCompositions(this, cfg);
        }
        loadTemplateAsset(this, cfg);
        const bool oit = (cfg->attrSettings() & 1) != 0;
        std::vector<RenderComp*> comps;
        {
            std::lock_guard<std::mutex> lock(mCompsMutex);
            for (auto& entry : mComps) {
                comps.push_back(entry.second.get());
            }
        }
        for (RenderComp* loaded : comps) {
            loaded->setOITBlend(oit);
            loaded->contentLoaded();
        }
        setOITBlend(oit);
        // Before the construction copies and searches the compositions,
        // which would recurse without end through a loop.
        breakCompositionLoops();
        if (dynamic && isValid()) {
            constructDynamicCompWithFiles(cfg->replaceableFiles());
        }
        mTemplateLoaded = isValid();
    }
    contentLoaded();
}

namespace {

// The composition a layer draws through its composition source, or null.
RenderComp* innerComp(RenderLayer* layer) {
    if ((layer->layerType() & kLayerTypeAV) == 0) {
        return nullptr;
    }
    AVSource* source = static_cast<RenderAVLayer*>(layer)->layerSource();
    return source != nullptr ? source->sourceComp() : nullptr;
}

// A composition being walked: its layers and the next one to look at.
struct WalkStep {
    RenderComp* comp;
    std::vector<RenderLayer*> layers;
    size_t next;
};

} // namespace

void RenderContext::breakCompositionLoops() {
    // Drawing, preloading and dirtiness checks all follow these links; a
    // loop would recurse without end, and a long chain as deep as it is.
    std::vector<RenderComp*> comps{this};
    {
        std::lock_guard<std::mutex> lock(mCompsMutex);
        for (auto& entry : mComps) {
            comps.push_back(entry.second.get());
        }
    }
    // Depth first, in a loop, from the main composition first: a link back
    // to a composition being walked closes a loop. The order in which the
    // walks end, reversed, puts every composition after all that draw it.
    std::unordered_set<RenderComp*> walked;
    std::unordered_set<RenderComp*> onPath;
    std::vector<WalkStep> path;
    std::vector<RenderComp*> finished;
    auto enter = [&](RenderComp* comp) {
        walked.insert(comp);
        onPath.insert(comp);
        path.push_back(WalkStep{comp, comp->layers(), 0});
    };
    for (RenderComp* start : comps) {
        if (walked.count(start) != 0) {
            continue;
        }
        enter(start);
        while (!path.empty()) {
            WalkStep& step = path.back();
            if (step.next == step.layers.size()) {
                finished.push_back(step.comp);
                onPath.erase(step.comp);
                path.pop_back();
                continue;
            }
            RenderLayer* layer = step.layers[step.next++];
            RenderComp* inner = innerComp(layer);
            if (inner == nullptr) {
                continue;
            }
            if (onPath.count(inner) != 0) {
                JWLogError("Composition %s would draw itself through layer %s; the layer is left empty",
                           inner->name().c_str(), layer->layerID().c_str());
                static_cast<RenderAVLayer*>(layer)->removeSource();
            } else if (walked.count(inner) == 0) {
                enter(inner); // `step` is not used again
            }
        }
    }
    // The deepest each composition is drawn (1: drawn by none); a layer that
    // would draw one past the limit is left empty.
    std::unordered_map<RenderComp*, int> depths;
    size_t cut = 0;
    std::string firstCut;
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        int& depth = depths[*it];
        depth = std::max(depth, 1);
        for (RenderLayer* layer : (*it)->layers()) {
            RenderComp* inner = innerComp(layer);
            if (inner == nullptr) {
                continue;
            }
            if (depth >= RenderComp::kMaxNesting) {
                if (cut++ == 0) {
                    firstCut = layer->layerID() + " of composition " + (*it)->name();
                }
                static_cast<RenderAVLayer*>(layer)->removeSource();
                continue;
            }
            int& innerDepth = depths[inner];
            innerDepth = std::max(innerDepth, depth + 1);
        }
    }
    if (cut != 0) {
        JWLogError("Compositions nest deeper than %d levels through %zu layers (the first %s); those layers are "
                   "left empty",
                   RenderComp::kMaxNesting, cut, firstCut.c_str());
    }
}

void RenderContext::loadCompositions(RenderManager* manager, Config* config) {
    rapidjson::Document document;
    const std::string& text = config->configContent();
    if (TemplateJson::parse(document, text.data(), text.size()) != TemplateJson::kParsed ||
        !document.IsObject()) {
        return;
    }
    auto comps = document.FindMember("comps");
    if (comps == document.MemberEnd() || !comps->value.IsArray()) {
        return;
    }
    for (const rapidjson::Value& element : comps->value.GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        auto nameMember = element.FindMember("name");
        if (nameMember == element.MemberEnd() || !nameMember->value.IsString()) {
            continue;
        }
        const std::string compName(nameMember->value.GetString(), nameMember->value.GetStringLength());
        if (compName == config->mainCompName()) {
            manager->loadFromJson(element, config);
        } else {
            // Null for a second composition of the same name (or on an
            // invalid manager), which is not kept.
            RenderComp* created = makeRegistered<RenderComp>(manager, compName);
            if (created == nullptr) {
                continue;
            }
            created->loadFromJson(element, config);
        }
    }
}

void RenderContext::draw(GLTexture target) {
    if (isValid()) {
        for (auto& manager : mOverlayManagers) {
            if (manager != nullptr) {
                manager->beforeDraw();
            }
        }
    }
    RenderManager::draw(target);
}

void RenderContext::beginReadContent() {
    if (!isValid()) {
        return;
    }
    FullScreenRenderPass* pass = flipVerticalPass();
    GLRenderDestination* destination = nullptr;
    if (pass != nullptr && pass->useCustomOutputDestination()) {
        destination = pass->getDestination();
    } else {
        destination = getDestination();
    }
    if (destination == nullptr) {
        // Nothing was drawn yet: there is no frame to bind.
        JWLogWarn("RenderContext: no drawn frame to read");
        mReadPushes.push_back(false);
        return;
    }
    frameBufferManager()->pushDestination(destination);
    mReadPushes.push_back(true);
}

void RenderContext::endReadContent() {
    if (!isValid() || mReadPushes.empty()) {
        return;
    }
    const bool pushed = mReadPushes.back();
    mReadPushes.pop_back();
    if (pushed) {
        frameBufferManager()->popDestination(false);
    }
}

} // namespace Core
} // namespace Orvane

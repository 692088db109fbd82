#include "composition/tree/RenderContext.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <rapidjson/document.h>

#include "composition/dynamic/DynamicEntranceComp.h"
#include "composition/dynamic/DynamicExitComp.h"
#include "composition/animation/TimeRemapper.h"
#include "composition/dynamic/DynamicSegmentComp.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/LayerGraph.h"
#include "composition/tree/ReplaceApplier.h"
#include "foundation/Log.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "template/CompositionNesting.h"
#include "template/Config.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// One line for each layer whose time remap asks for source times past the
// end of an animated source (a composition, a video): what it shows there
// is the source's end, not what the remap describes.
void warnRemapsPastSources(const std::vector<RenderComp*>& comps) {
    for (RenderComp* comp : comps) {
        for (RenderLayer* layer : comp->layers()) {
            const TimeRemapper* remapper = layer->getTimeRemapper();
            if (remapper == nullptr || remapper->getTable().empty() || (layer->layerType() & kLayerTypeAV) == 0) {
                continue;
            }
            const AVSource* source = static_cast<RenderAVLayer*>(layer)->layerSource();
            if (source == nullptr || (source->sourceComp() == nullptr && !source->hasAnimatedSource())) {
                continue;
            }
            const double length = source->sourceDuration().seconds();
            const std::vector<double>& table = remapper->getTable();
            const double furthest = *std::max_element(table.begin(), table.end());
            if (length > 0.0 && furthest > length + 1e-6) {
                JWLogWarn("RenderLayer: layer %s of composition %s: \"remap\" reaches %g s, past the end of its "
                          "source (%g s long)",
                          layer->layerID().c_str(), comp->writtenName().c_str(), furthest, length);
            }
        }
    }
}

} // namespace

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
        comps.push_back(this);
        warnRemapsPastSources(comps);
        if (dynamic && isValid()) {
            constructDynamicCompWithFiles(cfg->replaceableFiles());
        }
        mTemplateLoaded = isValid();
    }
    contentLoaded();
}

namespace {

static_assert(RenderComp::kMaxNesting == CompositionNesting::kMaxDepth,
              "the planner and the player cut nesting at one limit");

// The composition a layer draws through its composition source, or null.
RenderComp* innerComp(RenderLayer* layer) {
    if ((layer->layerType() & kLayerTypeAV) == 0) {
        return nullptr;
    }
    AVSource* source = static_cast<RenderAVLayer*>(layer)->layerSource();
    return source != nullptr ? source->sourceComp() : nullptr;
}

// A layer that shows the main composition by name draws nothing: the main
// composition is no precomposition a layer may show. Shown by the main
// composition or one it draws, it would draw the main composition inside
// itself, told as every other loop is.
// Whether an AV layer's composition source, one of `keys`, has no
// composition.
bool showsMain(RenderLayer* layer, const std::unordered_set<std::string>& keys) {
    if ((layer->layerType() & kLayerTypeAV) == 0) {
        return false;
    }
    auto* shown = static_cast<RenderAVLayer*>(layer);
    const AVSource* source = shown->layerSource();
    return keys.count(shown->sourceID()) != 0 &&
           (source == nullptr || (source->sourceType() == kAVSourceTypeComposition && source->sourceComp() == nullptr));
}

void tellMainShownInItself(RenderComp* main, const Config* config) {
    if (config == nullptr) {
        return;
    }
    std::unordered_set<std::string> keys;
    for (const AssetConfig* asset : config->getAssets()) {
        if (asset != nullptr && asset->mAssetType == 3 && asset->mName == config->mainCompName()) {
            keys.insert(asset->mKey);
        }
    }
    if (keys.empty()) {
        return;
    }
    // The loops are cut: every composition is reached once, without recursion.
    std::vector<RenderComp*> reached{main};
    std::unordered_set<RenderComp*> seen{main};
    for (size_t i = 0; i < reached.size(); ++i) {
        for (RenderLayer* layer : reached[i]->layers()) {
            RenderComp* inner = innerComp(layer);
            if (inner != nullptr) {
                if (seen.insert(inner).second) {
                    reached.push_back(inner);
                }
            } else if (showsMain(layer, keys)) {
                JWLogError("Composition %s would draw itself through layer %s; the layer is left empty",
                           main->writtenName().c_str(), layer->layerID().c_str());
            }
        }
    }
}

} // namespace

void RenderContext::breakCompositionLoops() {
    // A dynamic template's blocks are drawn by the main composition once the
    // construction places them: one level below it.
    constexpr int kBlockDepth = 2;
    std::vector<std::pair<RenderComp*, int>> starts{{this, 1}};
    for (DynamicSegmentComp* segment : mSegmentTemplates) {
        starts.emplace_back(segment, kBlockDepth);
    }
    RenderComp* const blocks[] = {mEntranceComp, mExitComp, mForegroundComp, mBackgroundComp};
    for (RenderComp* block : blocks) {
        if (block != nullptr) {
            starts.emplace_back(block, kBlockDepth);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mCompsMutex);
        for (auto& entry : mComps) {
            starts.emplace_back(entry.second.get(), 1);
        }
    }
    breakCompositionLoops(starts);
    tellMainShownInItself(this, config());
}

void RenderContext::breakCompositionLoops(const std::vector<std::pair<RenderComp*, int>>& starts) {
    // Drawing, preloading and dirtiness checks all follow these links; a
    // loop would recurse without end, and a long chain as deep as it is.
    std::vector<RenderComp*> comps;
    std::vector<int> leastDepth;
    std::unordered_map<RenderComp*, size_t> index;
    auto nodeOf = [&](RenderComp* comp) {
        auto found = index.emplace(comp, comps.size());
        if (found.second) {
            comps.push_back(comp);
            leastDepth.push_back(1);
        }
        return found.first->second;
    };
    for (const auto& start : starts) {
        if (start.first != nullptr) {
            const size_t node = nodeOf(start.first);
            leastDepth[node] = std::max(leastDepth[node], start.second);
        }
    }
    // Every composition the given ones draw, however deep, joins the graph.
    std::vector<std::vector<size_t>> links;
    std::vector<std::vector<RenderLayer*>> layers;
    for (size_t node = 0; node < comps.size(); ++node) {
        layers.push_back(comps[node]->layers());
        std::vector<size_t> nodeLinks;
        nodeLinks.reserve(layers.back().size());
        for (RenderLayer* layer : layers.back()) {
            RenderComp* inner = innerComp(layer);
            nodeLinks.push_back(inner != nullptr ? nodeOf(inner) : CompositionNesting::kNoNode);
        }
        links.push_back(std::move(nodeLinks));
    }
    size_t cut = 0;
    std::string firstCut;
    for (const CompositionNesting::Cut& each :
         CompositionNesting::cuts(links, leastDepth, RenderComp::kMaxNesting)) {
        RenderLayer* layer = layers[each.node][each.link];
        if (each.closesLoop) {
            JWLogError("Composition %s would draw itself through layer %s; the layer is left empty",
                       comps[links[each.node][each.link]]->writtenName().c_str(), layer->layerID().c_str());
        } else if (cut++ == 0) {
            firstCut = layer->layerID() + " of composition " + comps[each.node]->writtenName();
        }
        static_cast<RenderAVLayer*>(layer)->removeSource();
    }
    if (cut != 0) {
        JWLogError("Compositions nest deeper than %d levels through %zu layers (the first %s); those layers are "
                   "left empty",
                   RenderComp::kMaxNesting, cut, firstCut.c_str());
    }
    // Inside each composition: track mattes and effects' layer inputs.
    LayerGraph::cutLoops(comps);
    // Collapsed precompositions, each flattened once for each layer showing it.
    LayerGraph::boundFlattening(comps);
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

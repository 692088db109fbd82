#include "composition/tree/LayerGraph.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "foundation/Log.h"
#include "template/CompositionNesting.h"

namespace Orvane {
namespace Core {

namespace {

// One reference: to the layer of index `target`, by `effect` (null: the
// layer's track matte).
struct LayerReference {
    size_t target;
    RenderEffect* effect;
};

// Lines said per load; more loops are counted in one line.
constexpr size_t kLoopLines = 16;
// Layers named in a line; a longer loop says how many it holds.
constexpr size_t kNamedLayers = 8;

std::vector<std::vector<LayerReference>> referencesOf(const std::vector<RenderLayer*>& layers) {
    std::unordered_map<const RenderLayer*, size_t> index;
    index.reserve(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        index.emplace(layers[i], i);
    }
    std::vector<std::vector<LayerReference>> references(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        RenderLayer* layer = layers[i];
        if ((layer->layerType() & kLayerTypeAV) != 0) {
            auto found = index.find(static_cast<RenderAVLayer*>(layer)->matteLayer());
            if (found != index.end()) {
                references[i].push_back(LayerReference{found->second, nullptr});
            }
        }
        const std::string id = layer->layerID();
        for (size_t e = 0; e < layer->numEffects(); ++e) {
            RenderEffect* effect = layer->getEffectByIndex(e);
            if (effect == nullptr || effect->isIndependent()) {
                continue;
            }
            for (RenderLayer* input : effect->inputLayers()) {
                auto found = index.find(input);
                // The effect's own layer (by id) is its input, never prepared.
                if (found != index.end() && input->layerID() != id) {
                    references[i].push_back(LayerReference{found->second, effect});
                }
            }
        }
    }
    return references;
}

std::string loopNames(const std::vector<RenderLayer*>& layers, const std::vector<size_t>& loop) {
    std::string names;
    for (size_t i = 0; i < loop.size() && i < kNamedLayers; ++i) {
        names += (i == 0 ? "" : ", ") + layers[loop[i]]->layerID();
    }
    if (loop.size() > kNamedLayers) {
        names += ", ... (" + std::to_string(loop.size()) + " layers)";
    }
    return names;
}

// The layers of a way from `from` to `to` through the references left, the
// two included; the walk that cut a loop came down such a way.
std::vector<size_t> wayBetween(const std::vector<std::vector<size_t>>& links, size_t from, size_t to) {
    std::vector<size_t> cameFrom(links.size(), CompositionNesting::kNoNode);
    std::vector<size_t> queue{from};
    cameFrom[from] = from;
    for (size_t i = 0; i < queue.size() && cameFrom[to] == CompositionNesting::kNoNode; ++i) {
        for (size_t next : links[queue[i]]) {
            if (next < links.size() && cameFrom[next] == CompositionNesting::kNoNode) {
                cameFrom[next] = queue[i];
                queue.push_back(next);
            }
        }
    }
    std::vector<size_t> way;
    for (size_t at = to; at != CompositionNesting::kNoNode && way.size() <= links.size(); at = cameFrom[at]) {
        way.insert(way.begin(), at);
        if (at == from) {
            break;
        }
    }
    return way;
}

// Cuts a reference of layer `node`, which then draws without it; returns
// what it draws without, for the line that says so.
std::string cutReference(const std::vector<RenderLayer*>& layers, size_t node, const LayerReference& reference) {
    const std::string target = layers[reference.target]->layerID();
    if (reference.effect == nullptr) {
        static_cast<RenderAVLayer*>(layers[node])->cutMatte();
    } else {
        reference.effect->cutInput(target);
    }
    return reference.effect == nullptr ? "its track matte " + target
                                       : "the input " + target + " of its effect " + reference.effect->matchName();
}

// Drawing a layer draws each layer its effects take one level down, and its
// matte one level down; a run of layers each matted by the next is made in
// a loop from its far end, so the run costs one level however long it is.
// Over the loop-free graph, in an order that puts each layer after all that
// reference it, each layer learns the deepest level it is drawn at (the
// layer drawn by its composition at 1), and a reference that would draw a
// layer past the limit is cut: the layer below starts a chain of its own.
// Linear in layers and references; no recursion.
void cutDeepChains(RenderComp* comp, const std::vector<RenderLayer*>& layers,
                   const std::vector<std::vector<LayerReference>>& references,
                   const std::vector<std::vector<size_t>>& links, size_t& deepComps) {
    const size_t count = layers.size();
    std::vector<size_t> incoming(count, 0);
    for (const std::vector<size_t>& each : links) {
        for (size_t target : each) {
            if (target < count) {
                ++incoming[target];
            }
        }
    }
    std::vector<size_t> order;
    order.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (incoming[i] == 0) {
            order.push_back(i);
        }
    }
    // The deepest level each layer is drawn at: by its composition or as an
    // effect's input, and as a matte (0: never).
    std::vector<int> drawn(count, 1);
    std::vector<int> matted(count, 0);
    size_t cuts = 0;
    std::string first;
    for (size_t at = 0; at < order.size(); ++at) {
        const size_t node = order[at];
        for (size_t link = 0; link < links[node].size(); ++link) {
            const size_t target = links[node][link];
            if (target >= count) {
                continue;
            }
            if (--incoming[target] == 0) {
                order.push_back(target);
            }
            const LayerReference& reference = references[node][link];
            if (reference.effect != nullptr && reference.effect->inputCut(layers[target])) {
                continue; // The effect names the layer twice; cut once.
            }
            const int depth = reference.effect != nullptr ? std::max(drawn[node], matted[node]) + 1
                                                          : std::max(drawn[node] + 1, matted[node]);
            if (depth <= CompositionNesting::kMaxDepth) {
                int& level = reference.effect != nullptr ? drawn[target] : matted[target];
                level = std::max(level, depth);
                continue;
            }
            const std::string what = cutReference(layers, node, reference);
            if (cuts++ == 0) {
                first = "layer " + layers[node]->layerID() + " draws without " + what;
            }
        }
    }
    if (cuts != 0 && deepComps++ < kLoopLines) {
        JWLogError("Layers of composition %s would draw through more than %d levels of layers (track mattes and "
                   "effects' layer inputs); %zu references are cut (the first: %s)",
                   comp->writtenName().c_str(), CompositionNesting::kMaxDepth, cuts, first.c_str());
    }
}

void cutCompLoops(RenderComp* comp, size_t& loops, size_t& deepComps) {
    const std::vector<RenderLayer*> layers = comp->layers();
    const std::vector<std::vector<LayerReference>> references = referencesOf(layers);
    // The walk that cuts loops of compositions, without its depth limit.
    std::vector<std::vector<size_t>> links(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        for (const LayerReference& reference : references[i]) {
            links[i].push_back(reference.target);
        }
    }
    const std::vector<CompositionNesting::Cut> cuts =
        CompositionNesting::cuts(links, {}, std::numeric_limits<int>::max());
    for (const CompositionNesting::Cut& cut : cuts) {
        links[cut.node][cut.link] = CompositionNesting::kNoNode;
    }
    for (const CompositionNesting::Cut& cut : cuts) {
        const LayerReference& reference = references[cut.node][cut.link];
        RenderLayer* layer = layers[cut.node];
        const std::string what = cutReference(layers, cut.node, reference);
        if (loops++ >= kLoopLines) {
            continue;
        }
        JWLogError("Layer %s of composition %s would draw with its own picture through layers %s (track mattes and "
                   "effects' layer inputs); it draws without %s",
                   layer->layerID().c_str(), comp->writtenName().c_str(),
                   loopNames(layers, wayBetween(links, reference.target, cut.node)).c_str(), what.c_str());
    }
    cutDeepChains(comp, layers, references, links, deepComps);
}

// The precomposition a layer flattens into its composition's drawing (a
// collapsed composition layer without mask, effects, styles, not an
// adjustment layer; see RenderComp::layersReserve), null for any other
// layer. Overlays are bounded before their sources are attached: the source
// is found by its key, as the nesting cut finds it.
RenderComp* flattenedComp(RenderLayer* layer) {
    const long collapsedAV = kLayerTypeAV | kLayerTypeCollapse;
    if ((layer->layerType() & collapsedAV) != collapsedAV || layer->isAdjustmentLayer() ||
        layer->numValidEffects() != 0) {
        return nullptr;
    }
    auto* av = static_cast<RenderAVLayer*>(layer);
    if (av->hasMask() || av->numberLayerStyle() != 0) {
        return nullptr;
    }
    AVSource* source = av->layerSource();
    RenderComp* comp = source != nullptr ? source->sourceComp() : nullptr;
    return comp != layer->parentComp() ? comp : nullptr;
}

// From now on `layer` shows its precomposition `comp` as a plain
// precomposition layer: through its picture, drawn once for each time.
void drawThroughPicture(RenderAVLayer* layer, RenderComp* comp) {
    const std::string owner = layer->parentComp() != nullptr ? layer->parentComp()->name() : std::string();
    for (RenderLayer* nested : comp->layers()) {
        if (nested->collapseCompName() == owner && nested->collapseCompLayerID() == layer->layerID()) {
            nested->setCollapseID("", "");
        }
    }
    layer->setLayerType(layer->layerType() & ~kLayerTypeCollapse, false);
    if ((layer->layerType() & kLayerTypeCompSource) != 0) {
        // Attached already: sized again from the composition, which took the
        // size of the one the layer lies in when it was collapsed.
        layer->setAVSource(layer->currentSource());
    }
}

// Draws counted up to here: far past any bound, and no sum of two overflows.
constexpr uint64_t kUncountedDraws = uint64_t(1) << 62;

uint64_t addDraws(uint64_t a, uint64_t b) {
    return std::min(a + b, kUncountedDraws);
}

uint64_t timesDraws(uint64_t count, uint64_t draws) {
    return draws != 0 && count > kUncountedDraws / draws ? kUncountedDraws : count * draws;
}

// The layers of a composition that flatten one precomposition.
struct Flattened {
    RenderComp* comp;
    uint64_t draws; // of one copy
    std::vector<RenderAVLayer*> layers;
};

// The layer draws of `comp`'s drawing, the counts of the precompositions it
// flattens known. Past the bound, the precompositions it flattens more than
// once (the largest first) are drawn through their pictures until it fits:
// each of their layers then counts one draw, and the picture is drawn once
// for each time. A precomposition flattened once costs what its picture
// would, and stays.
uint64_t boundCompDraws(RenderComp* comp, const std::unordered_map<const RenderComp*, uint64_t>& draws,
                        size_t& boundComps) {
    uint64_t plain = 0;
    std::vector<Flattened> groups;
    std::unordered_map<const RenderComp*, size_t> groupOf;
    for (RenderLayer* layer : comp->layers()) {
        RenderComp* inner = flattenedComp(layer);
        auto found = inner != nullptr ? draws.find(inner) : draws.end();
        if (found == draws.end()) {
            plain = addDraws(plain, 1);
            continue;
        }
        auto group = groupOf.emplace(inner, groups.size());
        if (group.second) {
            groups.push_back(Flattened{inner, found->second, {}});
        }
        groups[group.first->second].layers.push_back(static_cast<RenderAVLayer*>(layer));
    }
    // Those shown more than once first, the costliest first.
    std::stable_sort(groups.begin(), groups.end(), [](const Flattened& a, const Flattened& b) {
        const bool aMany = a.layers.size() > 1;
        const bool bMany = b.layers.size() > 1;
        return aMany != bMany ? aMany : timesDraws(a.layers.size(), a.draws) > timesDraws(b.layers.size(), b.draws);
    });
    // rest[i]: the draws of the groups from i on, flattened.
    std::vector<uint64_t> rest(groups.size() + 1, 0);
    for (size_t i = groups.size(); i-- > 0;) {
        rest[i] = addDraws(rest[i + 1], timesDraws(groups[i].layers.size(), groups[i].draws));
    }
    size_t through = 0;
    uint64_t pictures = 0;
    size_t layers = 0;
    while (through < groups.size() && groups[through].layers.size() > 1 &&
           addDraws(addDraws(plain, pictures), rest[through]) > RenderComp::kMaxFlattenedDraws) {
        for (RenderAVLayer* layer : groups[through].layers) {
            drawThroughPicture(layer, groups[through].comp);
        }
        pictures = addDraws(pictures, groups[through].layers.size());
        layers += groups[through].layers.size();
        ++through;
    }
    if (through != 0 && boundComps++ < kLoopLines) {
        JWLogError("Composition %s would make more than %llu layer draws a frame through collapsed layers; %zu "
                   "collapsed layers show %zu of its precompositions through pictures instead (the first: "
                   "composition %s)",
                   comp->writtenName().c_str(), static_cast<unsigned long long>(RenderComp::kMaxFlattenedDraws),
                   layers, through, groups[0].comp->writtenName().c_str());
    }
    return addDraws(addDraws(plain, pictures), rest[through]);
}

} // namespace

void LayerGraph::boundFlattening(const std::vector<RenderComp*>& comps) {
    // Each composition counted after every one it flattens, in a loop; a
    // composition met again while its own count is open (a loop that
    // escaped the cut) counts one draw.
    std::unordered_map<const RenderComp*, uint64_t> draws;
    std::unordered_map<const RenderComp*, bool> open;
    size_t boundComps = 0;
    for (RenderComp* root : comps) {
        if (root == nullptr || draws.count(root) != 0) {
            continue;
        }
        std::vector<RenderComp*> pending{root};
        while (!pending.empty()) {
            RenderComp* comp = pending.back();
            if (draws.count(comp) != 0) {
                pending.pop_back();
                continue;
            }
            bool waiting = false;
            if (!open[comp]) {
                open[comp] = true;
                for (RenderLayer* layer : comp->layers()) {
                    RenderComp* inner = flattenedComp(layer);
                    if (inner != nullptr && draws.count(inner) == 0 && !open[inner]) {
                        pending.push_back(inner);
                        waiting = true;
                    }
                }
            }
            if (!waiting) {
                draws[comp] = boundCompDraws(comp, draws, boundComps);
                open[comp] = false;
                pending.pop_back();
            }
        }
    }
    if (boundComps > kLoopLines) {
        JWLogError("%zu more compositions had collapsed layers show their precompositions through their pictures",
                   boundComps - kLoopLines);
    }
}

void LayerGraph::cutLoops(const std::vector<RenderComp*>& comps) {
    size_t loops = 0;
    size_t deepComps = 0;
    for (RenderComp* comp : comps) {
        if (comp != nullptr) {
            cutCompLoops(comp, loops, deepComps);
        }
    }
    if (loops > kLoopLines) {
        JWLogError("%zu more loops of layers drawing with their own pictures were cut", loops - kLoopLines);
    }
    if (deepComps > kLoopLines) {
        JWLogError("%zu more compositions had layers drawing through more than %d levels of layers cut",
                   deepComps - kLoopLines, CompositionNesting::kMaxDepth);
    }
}

} // namespace Core
} // namespace Orvane

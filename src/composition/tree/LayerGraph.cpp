#include "composition/tree/LayerGraph.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderAVLayer.h"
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

} // namespace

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

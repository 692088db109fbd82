#pragma once

#include <vector>

namespace Orvane {
namespace Core {

class RenderComp;

// The references by which a layer draws with the picture of another layer of
// its composition: its track matte (the layer right after it) and the layer
// inputs of its effects (a map, a transition's next picture, a face, a
// frame, a table). Preparing a layer prepares or draws what it references,
// so a loop among them would recurse without end. Loading cuts each loop at
// the reference that closes it, with one line naming the layers: the layer
// then draws without that matte or that input. A chain of references is then
// held to the nesting limit of compositions (CompositionNesting::kMaxDepth
// levels, the drawn layer included; a run of mattes each matted by the next
// is made in a loop and counts one level): the reference past it is cut
// alike, with one line per composition. The limit holds within each
// composition, as nesting holds for compositions. Precompositions and parents
// are cut alike elsewhere (RenderContext::breakCompositionLoops,
// RenderLayer::linkedLayer).
class LayerGraph {
public:
    LayerGraph() = delete;

    // Walks each composition's layers depth first from each layer in list
    // order, then once more in reference order for the depth, in loops (no
    // recursion): linear in layers and references.
    static void cutLoops(const std::vector<RenderComp*>& comps);

    // A collapsed precomposition's layers are drawn once for each layer that
    // flattens it, at every level: a tower of compositions each flattening
    // the one below twice draws its bottom 2^levels times. Counts, over the
    // loop-free graph of `comps` (and what they show), the layer draws each
    // composition's drawing makes; where that passes
    // RenderComp::kMaxFlattenedDraws, the layers collapsing a precomposition
    // it flattens more than once (the costliest first) show it through its
    // picture instead, as plain precomposition layers (the picture drawn once
    // for each time shown), until it fits; one line names each such
    // composition. Linear in layers.
    static void boundFlattening(const std::vector<RenderComp*>& comps);
};

} // namespace Core
} // namespace Orvane

#pragma once

#include <cstddef>
#include <vector>

namespace Orvane {
namespace Core {

// Which links between compositions to leave empty so that none draws itself
// and none is drawn deeper than the nesting limit. The template player (on
// the loaded compositions) and the planner that tells a dynamic template's
// length beforehand (on the configuration text) apply this one rule to the
// same graph, so that both count the same slots.
//
// The graph: node n's links are, in layer order, the nodes its layers draw
// (kNoNode: a layer that draws no composition).
class CompositionNesting {
public:
    static constexpr size_t kNoNode = static_cast<size_t>(-1);
    // Compositions drawn one inside another, the outermost included: the
    // drawing thread's stack holds 64 levels (RenderComp::kMaxNesting).
    static constexpr int kMaxDepth = 64;

    struct Cut {
        size_t node;
        size_t link;     // index into the node's links
        bool closesLoop; // else: one level past the limit
    };

    // Walks depth first from each node in index order that no earlier walk
    // reached; a link back to a node on the walk's path closes a loop and is
    // cut. Every node is then as deep as the deepest path that draws it
    // (and at least its `leastDepth`, 1 where none is given); each link of a
    // node at `maxDepth` or deeper is cut. Loop cuts come first, each list
    // in walk order. Linear in nodes and links; no recursion.
    static std::vector<Cut> cuts(const std::vector<std::vector<size_t>>& links, const std::vector<int>& leastDepth,
                                 int maxDepth);
};

} // namespace Core
} // namespace Orvane

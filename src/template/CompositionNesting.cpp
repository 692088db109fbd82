#include "template/CompositionNesting.h"

#include <algorithm>
#include <utility>

namespace Orvane {
namespace Core {

std::vector<CompositionNesting::Cut> CompositionNesting::cuts(const std::vector<std::vector<size_t>>& links,
                                                              const std::vector<int>& leastDepth, int maxDepth) {
    const size_t count = links.size();
    // Cut links are set to kNoNode here, so that the depth pass skips them.
    std::vector<std::vector<size_t>> live(links);
    std::vector<Cut> result;
    enum : char { kUnseen, kOnPath, kDone };
    std::vector<char> state(count, kUnseen);
    // The walk's path: a node and its next link to follow.
    std::vector<std::pair<size_t, size_t>> path;
    // The order in which the walks leave the nodes, reversed, puts every node
    // after all that draw it.
    std::vector<size_t> finished;
    finished.reserve(count);
    for (size_t start = 0; start < count; ++start) {
        if (state[start] != kUnseen) {
            continue;
        }
        state[start] = kOnPath;
        path.emplace_back(start, 0);
        while (!path.empty()) {
            const size_t node = path.back().first;
            const size_t link = path.back().second;
            if (link == live[node].size()) {
                state[node] = kDone;
                finished.push_back(node);
                path.pop_back();
                continue;
            }
            ++path.back().second;
            const size_t inner = live[node][link];
            if (inner >= count) {
                continue;
            }
            if (state[inner] == kOnPath) {
                result.push_back(Cut{node, link, true});
                live[node][link] = kNoNode;
            } else if (state[inner] == kUnseen) {
                state[inner] = kOnPath;
                path.emplace_back(inner, 0);
            }
        }
    }
    std::vector<int> depth(count, 0);
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        const size_t node = *it;
        const int least = node < leastDepth.size() ? leastDepth[node] : 1;
        depth[node] = std::max({depth[node], least, 1});
        for (size_t link = 0; link < live[node].size(); ++link) {
            const size_t inner = live[node][link];
            if (inner >= count) {
                continue;
            }
            if (depth[node] >= maxDepth) {
                result.push_back(Cut{node, link, false});
                continue;
            }
            depth[inner] = std::max(depth[inner], depth[node] + 1);
        }
    }
    return result;
}

} // namespace Core
} // namespace Orvane

#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>

namespace Orvane {
namespace Core {

// One request for the source times a frame needs (generateSourceTime), from
// the outermost layer or composition asked down through precompositions,
// track mattes and the layers effects take, on this thread. Each layer and
// each composition is walked once for each time it is asked at, however
// many paths lead to it: a precomposition shown by every level of a tower,
// or a layer every level of a chain of effects names twice, would otherwise
// be walked once per path, and the paths double with each level.
//
// An object joins the request running on this thread, or starts one that
// ends with it.
class SourceTimeRequest {
public:
    SourceTimeRequest();
    ~SourceTimeRequest();
    SourceTimeRequest(const SourceTimeRequest&) = delete;
    SourceTimeRequest& operator=(const SourceTimeRequest&) = delete;

    // True the first time `node` (a layer or a composition) is asked at
    // `seconds` in this request; times within kSecondsTolerance of each
    // other mostly count as one.
    bool firstVisit(const void* node, double seconds);
    // Counts one more distinct time `node` is walked at; the count so far.
    int countTime(const void* node);
    // Compositions entered and not yet left.
    int depth() const;
    void enter();
    void leave();

private:
    struct State {
        std::set<std::pair<const void*, int64_t>> visited;
        std::unordered_map<const void*, int> times;
        int depth = 0;
    };

    State mOwn;
    State* mState;
};

} // namespace Core
} // namespace Orvane

#pragma once

#include "composition/tree/RenderContext.h"

namespace Orvane {
namespace Bench {

// Moves a player drawing its template over and over to the next frame: one
// step forward, or back to frame 0 after the last.
inline void stepOrRewind(Core::RenderContext& player) {
    if (player.isComeToEnd()) {
        player.setCurrentCompTime(Core::TimeUnit(0LL, player.frameRate()));
    } else {
        player.stepForward();
    }
}

} // namespace Bench
} // namespace Orvane

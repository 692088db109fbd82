// Filter and sticker templates laid over a played template (--filter,
// --sticker).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "template/Config.h"

namespace Orvane {
namespace Core {
class RenderContext;
} // namespace Core
} // namespace Orvane

namespace OrvanePlayer {

struct Options;

// The overlay templates' Configs; they must outlive the render context.
struct Overlays {
    std::vector<std::unique_ptr<Orvane::Core::Config>> filters;
    std::vector<std::unique_ptr<Orvane::Core::Config>> stickers;
};

// Loads every --filter and --sticker folder; the reason why one cannot be
// used, or "" when all can.
std::string loadOverlays(const Options& options, Overlays& overlays);
// Filters at offset 0, stickers from frame 0 and shown, in the order given.
void addOverlays(Orvane::Core::RenderContext& context, const Overlays& overlays);

} // namespace OrvanePlayer

/*
 * Turns the folders chosen as filters and stickers into checked Configs, then hands those Configs
 * to the managers of a render context. Loading comes first and moves each accepted Config into an
 * Overlays owned by the caller; adding passes on raw pointers into it, so ownership stays with the
 * caller throughout.
 */
#include "Overlays.h"

#include "PlayerOptions.h"
#include "composition/tree/RenderContext.h"
#include "replace/FilterManager.h"
#include "replace/StickerManager.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

namespace {

std::string loadKind(const std::vector<std::string>& folders, int typeBit, const char* kind,
                     std::vector<std::unique_ptr<Config>>& out) {
    for (const std::string& folder : folders) {
        auto config = std::make_unique<Config>(folder);
        // The type is tested as a bit, so further bits do not matter. The first folder refused
        // ends the load, and Configs accepted before it stay in `out`.
        if (!config->isValid() || (config->templateType() & typeBit) == 0) {
            return std::string("not a ") + kind + " template folder: " + folder;
        }
        out.push_back(std::move(config));
    }
    return std::string();
}

} // namespace

std::string loadOverlays(const Options& options, Overlays& overlays) {
    std::string reason = loadKind(options.filters, kTemplateTypeFilter, "filter", overlays.filters);
    if (reason.empty()) {
        reason = loadKind(options.stickers, kTemplateTypeSticker, "sticker", overlays.stickers);
    }
    return reason;
}

void addOverlays(RenderContext& context, const Overlays& overlays) {
    FilterManager* filters = FilterManager::of(&context);
    StickerManager* stickers = StickerManager::of(&context);
    if (filters != nullptr) {
        for (const auto& config : overlays.filters) {
            filters->addFilter(config.get(), 0.0f, 0.0f);
        }
    }
    if (stickers != nullptr) {
        for (const auto& config : overlays.stickers) {
            stickers->setEnable(stickers->add(config.get(), 0, false), true);
        }
    }
}

} // namespace OrvanePlayer

#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Orvane {
namespace Core {

class Config;
class RenderComp;
class RenderContext;

// Builds the compositions of an overlay template (sticker, filter) inside a
// render context.
class OverlayTemplateLoader {
public:
    using MainMaker = std::function<RenderComp*(const std::string& name)>;

    // Every named object of the Config's "comps" becomes a composition of
    // the context that has read its object: the main one made by `makeMain`,
    // the others plain. A name the context holds already is skipped. A parse
    // error or no "comps" array gives none; `main` is null without a main
    // composition.
    static std::vector<RenderComp*> loadCompositions(RenderContext* context, Config* config,
                                                     const MainMaker& makeMain, RenderComp*& main);
};

} // namespace Core
} // namespace Orvane

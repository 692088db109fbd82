#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Orvane {
namespace Core {

class Config;
class RenderComp;
class RenderManager;

// Builds the compositions of an overlay template (sticker, filter, camera
// template, an edit's template effects) inside a render manager.
class OverlayTemplateLoader {
public:
    using MainMaker = std::function<std::unique_ptr<RenderComp>(const std::string& name)>;
    using MainMade = std::function<void(RenderComp* main)>;

    // Frames of a composition ("duration") an overlay keeps: the loop
    // timing of stickers and camera templates adds and multiplies them in
    // 64 bits. A longer one is held to it with a log line.
    static constexpr unsigned long kMaxCompFrames = 2147483647UL;

    // Every named object of the Config's "comps" becomes a composition of
    // the context that has read its object: the main one made by `makeMain`,
    // the others plain. A name the context holds already is skipped. A parse
    // error or no "comps" array gives none; `main` is null without a main
    // composition. `mainMade`, when given, runs on the main composition once
    // the context holds it, before it reads its object. A duration past
    // kMaxCompFrames is held to it.
    static std::vector<RenderComp*> loadCompositions(RenderManager* context, Config* config,
                                                     const MainMaker& makeMain, RenderComp*& main,
                                                     const MainMade& mainMade = nullptr);

    // Leaves empty the layers that would make the compositions made draw
    // themselves or nest past RenderComp::kMaxNesting, as the template
    // player does with its own: the main composition counted as drawn by
    // one above it. Called once the template's sources exist (they link the
    // compositions), before anything walks them.
    static void breakCompositionLoops(RenderComp* main, const std::vector<RenderComp*>& comps);
};

} // namespace Core
} // namespace Orvane

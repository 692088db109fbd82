/*
 * Turns the "comps" array of a template's JSON into compositions registered with a render manager,
 * then cuts the loops between them. Loading goes element by element: make, register, read the
 * JSON, hold the duration, collect. The result feeds breakCompositionLoops(), which is a separate
 * step because the links between compositions do not exist until the template's sources do.
 */
#include "replace/OverlayTemplateLoader.h"

#include <memory>
#include <utility>

#include <rapidjson/document.h>

#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderContext.h"
#include "composition/tree/RenderManager.h"
#include "foundation/Log.h"
#include "template/Config.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

std::vector<RenderComp*> OverlayTemplateLoader::loadCompositions(RenderManager* context, Config* config,
                                                                 const MainMaker& makeMain, RenderComp*& main,
                                                                 const MainMade& mainMade) {
    main = nullptr;
    std::vector<RenderComp*> comps;
    rapidjson::Document document;
    const std::string& text = config->configContent();
    if (TemplateJson::parse(document, text.data(), text.size()) != TemplateJson::kParsed ||
        !document.IsObject()) {
        return comps;
    }
    auto compsMember = document.FindMember("comps");
    if (compsMember == document.MemberEnd() || !compsMember->value.IsArray()) {
        return comps;
    }
    for (const rapidjson::Value& element : compsMember->value.GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        auto nameMember = element.FindMember("name");
        if (nameMember == element.MemberEnd() || !nameMember->value.IsString()) {
            continue;
        }
        const std::string name(nameMember->value.GetString(), nameMember->value.GetStringLength());
        // The first element with the main name that registers becomes the main composition. A
        // later one with that name is built as a plain composition and dropped, because the name
        // is then taken.
        const bool isMain = name == config->mainCompName() && main == nullptr;
        // Null when the name is taken in the context: it is not kept.
        RenderComp* made = isMain ? RenderManager::keepIfRegistered(makeMain(name))
                                  : RenderManager::makeRegistered<RenderComp>(context, name);
        if (made == nullptr) {
            continue;
        }
        if (isMain) {
            main = made;
            if (mainMade) {
                mainMade(made);
            }
        }
        made->loadFromJson(element, config);
        // Has to come before the duration check, which looks at what was read: a "duration" of
        // 3000000000 is stored first and then cut to 2147483647.
        if (made->durationFrame() > kMaxCompFrames) {
            JWLogWarn("Overlay template composition %s: \"duration\" %lu held to %lu frames", made->writtenName().c_str(),
                      made->durationFrame(), kMaxCompFrames);
            made->setCompDuration(kMaxCompFrames);
        }
        comps.push_back(made);
    }
    return comps;
}

void OverlayTemplateLoader::breakCompositionLoops(RenderComp* main, const std::vector<RenderComp*>& comps) {
    // The overlay's own layer in the composition showing it draws the main one.
    constexpr int kMainDepth = 2;
    std::vector<std::pair<RenderComp*, int>> starts;
    if (main != nullptr) {
        starts.emplace_back(main, kMainDepth);
    }
    // The main composition is normally in this list too, so it starts once at depth 2 and once at
    // depth 1. With one other composition the starts are (main, 2), (main, 1), (other, 1).
    for (RenderComp* comp : comps) {
        starts.emplace_back(comp, 1);
    }
    RenderContext::breakCompositionLoops(starts);
}

} // namespace Core
} // namespace Orvane

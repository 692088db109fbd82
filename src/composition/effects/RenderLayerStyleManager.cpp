/*
 * Maps layer style names to functions that create and copy styles, and builds a layer's list of
 * styles from its JSON. Registration fills both tables under one name, and look-ups treat a null
 * function like a missing one. Loading goes through the same creation look-up, lets each created
 * style read its own element, then orders the styles by drawing index.
 */
#include "composition/effects/RenderLayerStyleManager.h"

#include <map>
#include <memory>
#include <utility>

#include <rapidjson/document.h>

#include "composition/effects/RenderLayerStyle.h"
#include "foundation/Log.h"

namespace Orvane {
namespace Core {

std::map<std::string, RenderLayerStyleManager::CreateFunction>& RenderLayerStyleManager::constructors() {
    // Never destroyed, like the effect registry.
    static auto* map = new std::map<std::string, CreateFunction>();
    return *map;
}

std::map<std::string, RenderLayerStyleManager::CloneFunction>& RenderLayerStyleManager::copyConstructors() {
    static auto* map = new std::map<std::string, CloneFunction>();
    return *map;
}

void RenderLayerStyleManager::registerLayerStyle(std::string name, CreateFunction create,
                                                 CloneFunction clone) {
    constructors()[name] = create;
    copyConstructors()[std::move(name)] = clone;
}

RenderLayerStyle* RenderLayerStyleManager::createLayerStyle(const std::string& name, RenderAVLayer* layer) {
    const auto& map = constructors();
    auto it = map.find(name);
    if (it == map.end() || it->second == nullptr) {
        return nullptr;
    }
    return it->second(layer);
}

RenderLayerStyle* RenderLayerStyleManager::cloneLayerStyle(RenderLayerStyle* style, RenderAVLayer* layer) {
    if (style == nullptr) {
        return nullptr;
    }
    const auto& map = copyConstructors();
    auto it = map.find(style->matchName());
    if (it == map.end() || it->second == nullptr) {
        return nullptr;
    }
    return it->second(style, layer);
}

std::vector<RenderLayerStyle*> RenderLayerStyleManager::loadLayerStyles(const rapidjson::Value& layerObject,
                                                                        RenderAVLayer* layer,
                                                                        Config* config) {
    std::vector<RenderLayerStyle*> result;
    if (!layerObject.IsObject()) {
        return result;
    }
    auto array = layerObject.FindMember("layerStyles");
    if (array == layerObject.MemberEnd() || !array->value.IsArray()) {
        return result;
    }
    // Kept by index: the map orders them and keeps the first of each kind.
    std::map<unsigned, std::unique_ptr<RenderLayerStyle>> kept;
    for (const rapidjson::Value& element : array->value.GetArray()) {
        // Stays empty for an element that is no object or lacks a string name; such an element
        // still goes through the look-up like the others.
        std::string name;
        if (element.IsObject()) {
            auto member = element.FindMember("name");
            if (member != element.MemberEnd() && member->value.IsString()) {
                // Passing the length keeps a name with an embedded NUL whole.
                name.assign(member->value.GetString(), member->value.GetStringLength());
            }
        }
        std::unique_ptr<RenderLayerStyle> style(createLayerStyle(name, layer));
        if (style == nullptr) {
            JWLogWarn("Can not find layer style named %s", name.c_str());
            continue;
        }
        style->loadFromJson(element, config);
        // A second style of a kind is dropped.
        const unsigned index = style->getIndex();
        // emplace leaves an existing entry alone. The rejected style is still owned by a
        // unique_ptr and is destroyed with it.
        kept.emplace(index, std::move(style));
    }
    result.reserve(kept.size());
    // Indices read as 9, 2, 8 come out as 2, 8, 9. The reserve above keeps push_back from
    // allocating, so no released pointer is lost to a failed allocation.
    for (auto& entry : kept) {
        result.push_back(entry.second.release());
    }
    return result;
}

} // namespace Core
} // namespace Orvane

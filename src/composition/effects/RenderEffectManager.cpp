/*
 * Keeps two name-keyed tables of function pointers, one to make effects and one to copy them, and
 * dispatches through them. Registration fills both under the same name; creation looks up the name
 * it is given, while cloning asks the effect for its matchName(). A missing entry and a null
 * function pointer both give a null result.
 */
#include "composition/effects/RenderEffectManager.h"

#include <utility>

#include "composition/effects/RenderEffect.h"

namespace Orvane {
namespace Core {

std::map<std::string, RenderEffectManager::CreateFunction>& RenderEffectManager::constructors() {
    // Never destroyed: registrations and look-ups may run during static
    // initialisation and destruction of other translation units.
    static auto* map = new std::map<std::string, CreateFunction>();
    return *map;
}

std::map<std::string, RenderEffectManager::CloneFunction>& RenderEffectManager::copyConstructors() {
    static auto* map = new std::map<std::string, CloneFunction>();
    return *map;
}

void RenderEffectManager::registerEffect(std::string name, CreateFunction create, CloneFunction clone) {
    constructors()[name] = create;
    // The name is moved only in this second store, since the first one still needs it whole.
    copyConstructors()[std::move(name)] = clone;
}

RenderEffect* RenderEffectManager::createEffect(const std::string& name, RenderLayer* layer) {
    const auto& map = constructors();
    auto it = map.find(name);
    if (it == map.end() || it->second == nullptr) {
        return nullptr;
    }
    return it->second(layer);
}

RenderEffect* RenderEffectManager::cloneEffect(RenderEffect* effect, RenderLayer* layer) {
    if (effect == nullptr) {
        return nullptr;
    }
    const auto& map = copyConstructors();
    auto it = map.find(effect->matchName());
    if (it == map.end() || it->second == nullptr) {
        return nullptr;
    }
    return it->second(effect, layer);
}

} // namespace Core
} // namespace Orvane

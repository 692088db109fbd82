#pragma once

#include <map>
#include <string>

namespace Orvane {
namespace Core {

class RenderEffect;
class RenderLayer;

// The process-wide registry of effects by match name. It is filled during
// static initialisation (the effect table of the effects library) and only
// read afterwards, so it takes no lock. It owns nothing but its two maps.
class RenderEffectManager {
public:
    using CreateFunction = RenderEffect* (*)(RenderLayer* layer);
    using CloneFunction = RenderEffect* (*)(RenderEffect* effect, RenderLayer* layer);

    RenderEffectManager() = delete;

    // Made on first use, alive until the process ends.
    static std::map<std::string, CreateFunction>& constructors();
    static std::map<std::string, CloneFunction>& copyConstructors();

    // Stores both functions under the name; a later registration wins.
    static void registerEffect(std::string name, CreateFunction create, CloneFunction clone);
    // A new effect for the layer, or null for a name not registered (exact,
    // case-sensitive). Nothing is logged.
    static RenderEffect* createEffect(const std::string& name, RenderLayer* layer);
    // A copy for `layer` made by the clone function of the effect's
    // matchName(), or null (also for a null effect).
    static RenderEffect* cloneEffect(RenderEffect* effect, RenderLayer* layer);
};

} // namespace Core
} // namespace Orvane

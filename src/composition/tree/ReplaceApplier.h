#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/fwd.h>

namespace Orvane {
namespace Core {

class Config;
class RenderComp;
class RenderContext;
class RenderManager;
class ReplaceSourceManagerBase;

// How the render manager and context reach the replace-description applier,
// which lives in a library above this one: that library installs its
// implementation when it is linked, the way effects register themselves.
class ReplaceApplier {
public:
    using TextImageCallback = std::function<std::pair<std::string, bool>(const rapidjson::Value&)>;

    virtual ~ReplaceApplier() = default;

    // Applies a description to a render context (dynamic templates).
    virtual void replace(RenderContext* context, const std::string& json, TextImageCallback callback) = 0;
    // Applies a description to a composition whose sources are `sourceKeys`;
    // `config` may be null (then only precise entries apply).
    virtual void replace(RenderComp* comp, std::vector<std::string> sourceKeys, const std::string& json,
                         Config* config, TextImageCallback callback) = 0;

    // The first-generation replace manager of `manager`, owned by it; null
    // when the applier offers none.
    virtual ReplaceSourceManagerBase* createReplaceSourceManager(RenderManager* manager) {
        (void)manager;
        return nullptr;
    }

    // The installed applier (not owned), or null when none is linked.
    static ReplaceApplier* installed();
    static void install(ReplaceApplier* applier);
};

} // namespace Core
} // namespace Orvane

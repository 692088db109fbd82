#pragma once

// Helpers of the composition-tree tests: a template folder written by the
// test, its Config and render manager, and the loading of its compositions
// the way the template player does it.

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <sys/stat.h>

#include <rapidjson/document.h>

#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderContext.h"
#include "composition/tree/RenderManager.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

namespace Orvane {
namespace Test {

class TemplateFolder {
public:
    // Writes config.json (and files under "datas/") and loads the Config and a
    // manager; with loadComps the "comps" are built as the player builds them.
    explicit TemplateFolder(const std::string& configJson, const std::map<std::string, std::string>& dataFiles = {},
                            bool loadComps = true) {
        write("config.json", configJson);
        for (const auto& file : dataFiles) {
            write("datas/" + file.first, file.second);
        }
        config = std::make_unique<Core::Config>(dir.path());
        manager = std::make_unique<Core::RenderManager>(config.get(), false, 0u, -1);
        if (loadComps) {
            Core::RenderContext::loadCompositions(manager.get(), config.get());
        }
    }

    ~TemplateFolder() {
        manager.reset();
        config.reset();
    }

    // A template name as the Config prefixed it.
    std::string name(const std::string& plain) const { return config->prefix() + plain; }
    Core::RenderComp* comp(const std::string& plain) const { return manager->comp(name(plain)); }

    ScopedTempDir dir{"orvane-comp"};
    std::unique_ptr<Core::Config> config;
    std::unique_ptr<Core::RenderManager> manager;

private:
    void write(const std::string& relative, const std::string& text) {
        const std::string path = dir.file(relative);
        const size_t slash = relative.find('/');
        if (slash != std::string::npos) {
            ::mkdir(dir.file(relative.substr(0, slash)).c_str(), 0755);
        }
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
};

} // namespace Test
} // namespace Orvane

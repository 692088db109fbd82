// Template folders made for a test: a folder with a config.json of a given
// module type and whatever else the test puts into that file.
#pragma once

#include <sys/stat.h>

#include <string>

#include "support/media/ScopedTempDir.h"

namespace Orvane {
namespace Test {

// The config.json text of a 64 × 64 template of two frames at 2 fps whose
// root also holds `extra` (members, without braces, or empty).
inline std::string templateConfig(int moduleType, const std::string& extra = std::string()) {
    return "{\"mod_type\":" + std::to_string(moduleType) +
           ",\"main\":\"main\",\"fps\":2,\"uuid\":\"tpl-" + std::to_string(moduleType) +
           "\",\"description\":\"made by a test\","
           "\"comps\":[{\"name\":\"main\",\"size\":[64,64],\"duration\":2,\"layers\":[]}]" +
           (extra.empty() ? std::string() : "," + extra) + "}";
}

// dir/name holding config.json with `text`; the folder's path.
inline std::string writeTemplateFolder(const ScopedTempDir& dir, const std::string& name, const std::string& text) {
    const std::string folder = dir.file(name);
    ::mkdir(folder.c_str(), 0755);
    writeFileText(folder + "/config.json", text);
    return folder;
}

} // namespace Test
} // namespace Orvane

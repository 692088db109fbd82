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
    return "{\"type\":1,\"mod_type\":" + std::to_string(moduleType) +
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

namespace Orvane {
namespace Test {

// The config.json text of a track animation template: its main composition
// `width` × `height`, `frames` long at `fps`, and "transform" with `index`
// and the entries of `value` (a JSON array); `extra` as above.
inline std::string trackAnimationConfig(int width, int height, int fps, int frames, int index,
                                        const std::string& value, const std::string& extra = std::string()) {
    const std::string size = "[" + std::to_string(width) + "," + std::to_string(height) + "]";
    return "{\"type\":1,\"mod_type\":5,\"main\":\"main\",\"fps\":" + std::to_string(fps) + ",\"size\":" + size +
           ",\"comps\":[{\"name\":\"main\",\"size\":" + size + ",\"duration\":" + std::to_string(frames) +
           ",\"layers\":[]}],\"transform\":{\"index\":" + std::to_string(index) + ",\"value\":" + value + "}" +
           (extra.empty() ? std::string() : "," + extra) + "}";
}

} // namespace Test
} // namespace Orvane

// Video effect templates made for a test: a square template at 30 fps whose
// main composition shows the placeholder asset "ph" (a green solid that the
// effect replaces by the track picture) with its top-left corner at
// (shift, 0), and solids above it.
#pragma once

#include <string>
#include <vector>

#include "../resources/TemplateFolder.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {
namespace Test {

// "#AARRGGBB" of w x h with its top-left corner at (x, y).
struct TemplateSolid {
    std::string colour;
    int x, y, w, h;
};

inline std::string videoEffectConfig(int size, int shift, const std::vector<TemplateSolid>& solids = {},
                                     const std::string& videoeff = R"({"asset":"ph"})", int frames = 30) {
    const std::string s = "[" + std::to_string(size) + "," + std::to_string(size) + "]";
    const std::string range = "[0,0," + std::to_string(frames) + "]";
    // Listed bottom first.
    std::string layers = R"({"type":1,"uuid":"ph","source":"ph","range":)" + range + R"(,"transform":{"p":[)" +
                         std::to_string(shift) + ",0]}}";
    std::string assets = R"({"key":"ph","type":4,"name":"#FF00FF00","size":)" + s + "}";
    for (size_t i = 0; i < solids.size(); ++i) {
        const TemplateSolid& solid = solids[i];
        const std::string key = "s" + std::to_string(i);
        layers += R"(,{"type":1,"uuid":")" + key + R"(","source":")" + key + R"(","range":)" + range +
                  R"(,"transform":{"p":[)" + std::to_string(solid.x) + "," + std::to_string(solid.y) + "]}}";
        assets += R"(,{"key":")" + key + R"(","type":4,"name":")" + solid.colour + R"(","size":[)" +
                  std::to_string(solid.w) + "," + std::to_string(solid.h) + "]}";
    }
    return R"({"type":1,"mod_type":3,"main":"main","fps":30,"size":)" + s + R"(,"comps":[{"name":"main","size":)" + s +
           R"(,"duration":)" + std::to_string(frames) + R"(,"layers":[)" + layers + R"(]}],"assets":[)" + assets +
           R"(],"videoeff":)" + videoeff + "}";
}

inline QZJWResource videoEffectResource(const Orvane::Test::ScopedTempDir& dir, const std::string& name,
                                        const std::string& config) {
    return QZJWResource(QZJWResourceTypeVideoEffect, Orvane::Test::writeTemplateFolder(dir, name, config));
}

} // namespace Test
} // namespace QZEdit

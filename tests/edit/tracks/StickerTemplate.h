#pragma once

// Sticker template folders for the sticker track tests: 32 x 32 at 20 fps,
// 10 frames, showing a 16 x 16 solid at (8, 8) in frames 0-4 and nothing
// after, so that a track at the canvas centre shows the solid over (32, 32)
// and leaves (20, 20) empty.

#include <string>

#include "../resources/TemplateFolder.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {
namespace Test {

// `layers` and `assets` are the main composition's layers and the assets
// (JSON array members); `main` names the main composition.
inline std::string stickerConfig(const std::string& layers, const std::string& assets,
                                 const std::string& main = "main") {
    return R"({"type":1,"mod_type":66,"main":")" + main +
           R"(","fps":20,"size":[32,32],"comps":[{"name":"main","size":[32,32],"duration":10,"layers":[)" + layers +
           R"(]}],"assets":[)" + assets + "]}";
}

// The solid layer of colour `hex` ("#RRGGBB").
inline std::string solidSticker(const std::string& hex) {
    return stickerConfig(R"({"type":1,"uuid":"square","source":"solid","range":[0,5],)"
                         R"("transform":{"a":[0,0,0],"p":[8,8,0]}})",
                         R"({"key":"solid","type":4,"name":")" + hex + R"(","size":[16,16]})");
}

inline QZJWResource stickerResource(const Orvane::Test::ScopedTempDir& dir, const std::string& name,
                                    const std::string& config) {
    return QZJWResource(QZJWResourceTypeSticker, Orvane::Test::writeTemplateFolder(dir, name, config));
}

} // namespace Test
} // namespace QZEdit

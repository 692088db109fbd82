// Animation templates made for a test: a 64 × 64 template of `frames` frames
// at 30 fps whose one layer shows the placeholder asset "ph" (a green solid
// of 64 × 64, which the animation replaces by the track picture) scaled by
// `scale` about the template's centre. Under it a transparent 1 × 1 image
// "mk", the one asset that asks for source times.
#pragma once

#include <string>

#include "../resources/TemplateFolder.h"
#include "edit/resources/QZJWResource.h"
#include "support/media/TestImage.h"

namespace QZEdit {
namespace Test {

inline std::string animationConfig(float scale, int frames = 30,
                                   const std::string& videoanim = R"({"asset":"ph"})",
                                   const std::string& assetName = "#00FF00", int assetType = 4) {
    const std::string n = std::to_string(frames);
    const std::string s = std::to_string(scale);
    return R"({"type":1,"mod_type":4,"main":"main","fps":30,"size":[64,64],)"
           R"("comps":[{"name":"main","size":[64,64],"duration":)" + n +
           R"(,"layers":[{"type":1,"uuid":"mk","source":"mk","range":[0,)" + n +
           R"(],"transform":{"a":[0,0,0],"p":[0,0,0]}},{"type":1,"uuid":"ph","source":"ph","range":[0,)" + n +
           R"(],"transform":{"a":[32,32,0],"p":[32,32,0],"s":[)" + s + "," + s +
           R"(,1]}}]}],"assets":[{"key":"ph","type":)" + std::to_string(assetType) + R"(,"name":")" + assetName +
           R"(","size":[64,64]},{"key":"mk","type":1,"name":"mark.png","size":[1,1]}],"videoanim":)" + videoanim + "}";
}

inline QZJWResource animationResource(const Orvane::Test::ScopedTempDir& dir, const std::string& name,
                                      const std::string& config) {
    const std::string folder = Orvane::Test::writeTemplateFolder(dir, name, config);
    ::mkdir((folder + "/assets").c_str(), 0755);
    Orvane::Test::writeTestImage(folder + "/assets/mark.png", Orvane::Test::TestImageFormat::PNG32, 1, 1,
                                 [](int, int) { return Orvane::Test::Rgba8(0, 0, 0, 0); });
    return QZJWResource(QZJWResourceTypeAnimation, folder);
}

} // namespace Test
} // namespace QZEdit

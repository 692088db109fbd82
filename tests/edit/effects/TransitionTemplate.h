// Transition templates made for a test: a template of `frames` frames at
// 30 fps whose lower layer shows the asset "a" and whose upper layer shows
// the asset "b" at opacity k / frames at its frame k (from datas/fade.json).
// Both assets are opaque solids, "a" white and "b" green, so that a layer that
// keeps its asset shows. `transition` is the "transition" member's value
// (empty: none). Two transparent 1 × 1 images ask for source times, "early"
// in the first half of the template and "late" in the second.
#pragma once

#include <sys/stat.h>

#include <string>

#include "../resources/TemplateFolder.h"
#include "edit/resources/QZJWResource.h"
#include "support/media/TestImage.h"

namespace QZEdit {
namespace Test {

inline std::string transitionConfig(int width, int height, int frames = 60,
                                    const std::string& transition = R"({"first":"a","second":"b"})") {
    const std::string n = std::to_string(frames);
    const std::string half = std::to_string(frames / 2);
    const std::string size = "[" + std::to_string(width) + "," + std::to_string(height) + "]";
    const auto solid = [&size](const char* key, const char* colour) {
        return std::string(R"({"key":")") + key + R"(","type":4,"name":")" + colour + R"(","size":)" + size + "}";
    };
    const auto mark = [](const char* key) {
        return std::string(R"({"key":")") + key + R"(","type":1,"name":"mark.png","size":[1,1]})";
    };
    return R"({"type":1,"mod_type":1,"main":"main","fps":30,"size":)" + size +
           R"(,"comps":[{"name":"main","size":)" + size + R"(,"duration":)" + n +
           R"(,"layers":[{"type":1,"uuid":"a","source":"a","range":[0,)" + n +
           R"(]},{"type":1,"uuid":"b","source":"b","range":[0,)" + n +
           R"(],"transform":"fade.json"},{"type":1,"uuid":"early","source":"early","range":[0,)" + half +
           R"(]},{"type":1,"uuid":"late","source":"late","range":[)" + half + "," + half + R"(]}]}],)" +
           R"("assets":[)" + solid("a", "#FFFFFFFF") + "," + solid("b", "#FF00FF00") + "," + mark("early") + "," +
           mark("late") + "]" + (transition.empty() ? std::string() : R"(,"transition":)" + transition) + "}";
}

// The folder `name` in `dir` holding `config` with its data and image
// files, as a transition resource.
inline QZJWResource transitionResource(const Orvane::Test::ScopedTempDir& dir, const std::string& name,
                                       const std::string& config, int frames = 60) {
    const std::string folder = Orvane::Test::writeTemplateFolder(dir, name, config);
    ::mkdir((folder + "/datas").c_str(), 0755);
    std::string fade = "[";
    for (int k = 0; k < frames; ++k) {
        fade += (k > 0 ? "," : "") + std::string(R"({"t":)") + std::to_string(static_cast<double>(k) / frames) + "}";
    }
    Orvane::Test::writeFileText(folder + "/datas/fade.json", fade + "]");
    ::mkdir((folder + "/assets").c_str(), 0755);
    Orvane::Test::writeTestImage(folder + "/assets/mark.png", Orvane::Test::TestImageFormat::PNG32, 1, 1,
                                 [](int, int) { return Orvane::Test::Rgba8(0, 0, 0, 0); });
    return QZJWResource(QZJWResourceTypeTransition, folder);
}

} // namespace Test
} // namespace QZEdit

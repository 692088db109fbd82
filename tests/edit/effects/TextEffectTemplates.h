#pragma once

// Template folders for the text effect tests: text bubbles (a 100 x 50 blue
// solid under a text asset) and text animation templates (per-character
// animators at 20 fps).

#include <sys/stat.h>

#include <string>

#include "../resources/TemplateFolder.h"
#include "edit/resources/QZJWResource.h"
#include "support/media/ScopedTempDir.h"

namespace QZEdit {
namespace Test {

// A bubble's config.json: a `width` x `height` main composition "main" with
// a blue solid and, over it, the text asset "txt" (its baseline origin at
// (10, 35), so that 20 px text sits inside 100 x 50); `bubble` is the "bubble"
// object's members, `comps` replaces the composition list when not empty.
inline std::string bubbleConfig(const std::string& bubble = R"("text_source":"txt")", int width = 100,
                                int height = 50, const std::string& comps = std::string()) {
    const std::string size = "[" + std::to_string(width) + "," + std::to_string(height) + "]";
    const std::string list =
        !comps.empty()
            ? comps
            : R"([{"name":"main","size":)" + size +
                  R"(,"duration":20,"layers":[)"
                  R"({"type":1,"uuid":"bg","source":"bg","range":[0,20],"transform":{"a":[0,0,0],"p":[0,0,0]}},)"
                  R"({"type":1,"uuid":"txt","source":"txt","range":[0,20],"transform":{"a":[0,0,0],"p":[10,35,0]}}]}])";
    return R"({"type":1,"mod_type":6,"main":"main","fps":20,"size":)" + size + R"(,"comps":)" + list +
           R"(,"assets":[{"key":"bg","type":4,"name":"#0000FF","size":)" + size +
           R"(},{"key":"txt","type":6,"text_anim":"t.json","size":)" + size + R"(}],"bubble":{)" + bubble + "}}";
}

// The bubble's text asset file: white "HI" of `size`.
inline std::string bubbleText(int size = 20) {
    return R"({"description":"bubble text","fps":20,"duration":20,"text_property":{"default":"HI","size":)" +
           std::to_string(size) + R"(,"fill":"#FFFFFFFF"},"animator":[]})";
}

// A bubble folder `name` under `dir` with `config` and its text file.
inline QZJWResource bubbleResource(const Orvane::Test::ScopedTempDir& dir, const std::string& name,
                                   const std::string& config = bubbleConfig()) {
    const std::string folder = Orvane::Test::writeTemplateFolder(dir, name, config);
    ::mkdir((folder + "/datas").c_str(), 0755);
    Orvane::Test::writeFileText(folder + "/datas/t.json", bubbleText());
    return QZJWResource(QZJWResourceTypeTextBubble, folder);
}

// A text animation template `frames` long at 20 fps whose animators are
// `animators` (a JSON array).
inline std::string textAnimationConfig(int frames, const std::string& animators) {
    return R"({"type":1,"mod_type":8,"fps":20,"duration":)" + std::to_string(frames) +
           R"(,"description":"text animation","text_anim":{"text_property":{"size":40},"animator":)" + animators +
           "}}";
}

// An animator whose opacity track holds one entry per frame 0 ... frames,
// the entry being the frame number, so that the opacity read names the
// template frame played.
inline std::string frameCounterAnimator(int frames) {
    std::string values;
    for (int f = 0; f <= frames; ++f) {
        values += (f > 0 ? "," : "") + std::to_string(f);
    }
    return R"([{"selector":[{"type":1}],"opacity":{"value":[)" + values + "]}}]";
}

inline QZJWResource textAnimationResource(const Orvane::Test::ScopedTempDir& dir, const std::string& name,
                                          const std::string& config) {
    return QZJWResource(QZJWResourceTypeTextAnimation, Orvane::Test::writeTemplateFolder(dir, name, config));
}

} // namespace Test
} // namespace QZEdit

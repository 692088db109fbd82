// Harnesses of what a template folder holds and what is given with it:
// config.json with its data files (compositions, text animations, effect
// data, masks), scrambled and AES packs, replace descriptions of ordinary
// and dynamic templates, filter, sticker and camera templates laid over a
// template, and project documents. Each loads as the player does.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "../tools/orvane-player/CameraOverlay.h"
#include "../tools/orvane-player/Overlays.h"
#include "../tools/orvane-player/PlayerCommon.h"
#include "../tools/orvane-player/PlayerOptions.h"
#include "../tools/orvane-player/ProjectCommands.h"
#include "../tools/orvane-player/ReplaceDescription.h"
#include "FuzzSupport.h"
#include "composition/effects/RenderEffect.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/effects/RenderLayerStyle.h"
#include "composition/effects/RenderLayerStyleManager.h"
#include "composition/layers/MaskRender.h"
#include "composition/tree/Mp4Exporter.h"
#include "composition/tree/RenderContext.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "template/Config.h"
#include "template/Decoder.h"
#include "template/FileAES.h"
#include "template/FileCodec.h"
#include "template/RenderSettings.h"

using namespace Orvane::Core;

namespace OrvaneFuzz {

namespace {

// Frames are drawn only up to this many output pixels: a larger template is
// legitimate, but would spend the run in the rasteriser.
constexpr long long kMaxDrawnPixels = 256 * 256;
// A template's output above this size is drawn scaled down (as "render
// --scale PERCENT" draws it): what an input reaches lies in its reading and
// its layers' and effects' set-up, not in the number of pixels.
constexpr long long kScaledPixels = 64 * 64;

// The template checks of "orvane-player info/render".
bool playable(Config& config) {
    if (!config.isValid()) {
        return false;
    }
    if ((config.templateType() & kTemplateTypeDynamic) != 0 && config.replaceableFiles().empty()) {
        return false;
    }
    return config.mainCompWidth() > 0 && config.mainCompHeight() > 0 && config.frameRate() > 0.0;
}

// The replace description as "orvane-player render --replace" takes it:
// empty when the file cannot be read or is not a JSON array.
std::string replaceDescription(const std::string& path) {
    std::string text;
    if (!OrvanePlayer::readDocument(path, text).empty() || !OrvanePlayer::replaceDescriptionProblem(text).empty()) {
        return std::string();
    }
    return text;
}

// Loads the template as "orvane-player render" does, with its replace
// description and overlays, and draws a frame.
void playTemplate(Config& config, const std::string& replaceFile,
                  const OrvanePlayer::Options* overlayOptions) {
    if (!replaceFile.empty()) {
        const std::string description = replaceDescription(replaceFile);
        if (!description.empty()) {
            config.setReplaceableConfig(expandMedia(description), false);
        }
    }
    if (!playable(config)) {
        return;
    }
    const long long frames = static_cast<long long>(config.duration());
    long long pixels = static_cast<long long>(config.outputWidth()) * config.outputHeight();
    if (frames <= 0 || pixels <= 0) {
        return;
    }
    if (pixels > kScaledPixels) {
        const double percent = std::floor(100.0 * std::sqrt(static_cast<double>(kScaledPixels) / pixels));
        config.getSettings()->setResolutionRatio(static_cast<int>(std::max(1.0, percent)));
        pixels = static_cast<long long>(config.outputWidth()) * config.outputHeight();
    }
    if (pixels <= 0 || pixels > kMaxDrawnPixels) {
        return;
    }
    OrvanePlayer::Overlays overlays;
    OrvanePlayer::CameraOverlay camera;
    if (overlayOptions != nullptr && (!OrvanePlayer::loadOverlays(*overlayOptions, overlays).empty() ||
                                      !camera.load(overlayOptions->cameraTemplate).empty())) {
        return;
    }
    void* gl = glContext();
    if (gl == nullptr) {
        return;
    }
    OrvanePlayer::TextImageFolder textImages;
    RenderContext context(&config, gl, false, 0u, -1);
    if (!context.isValid() || !context.isTemplateLoaded()) {
        return;
    }
    if (!config.replaceJson().empty()) {
        context.handleConfigReplaceJson(
            [&textImages](const rapidjson::Value& asset) { return textImages.nextImage(asset); });
    }
    OrvanePlayer::addOverlays(context, overlays);
    camera.add(context);
    // One frame, from the middle: past the first frame's set-up, and where
    // most layers are shown.
    RenderContextFrameSource source(context);
    const long long built = static_cast<long long>(context.durationFrame());
    if (built > 0) {
        source.seekFrame(built / 2);
        source.drawFrame();
    }
}

// The files (later ones replacing earlier ones of the same name) written
// as a template folder, loaded and drawn.
int playFiles(const std::vector<InputFile>& files, const std::string& replaceFile) {
    ScratchFolder folder;
    if (!folder.valid()) {
        return 0;
    }
    folder.writeAll(files);
    Config config(folder.path());
    playTemplate(config, replaceFile.empty() ? std::string() : folder.path() + replaceFile, nullptr);
    return 0;
}

// The input's files after the fixed ones, loaded as a template folder.
int loadTemplateFolder(const uint8_t* data, size_t size, const std::string& firstName,
                       std::vector<InputFile> fixed, const std::string& replaceFile) {
    for (InputFile& file : splitFiles(data, size, firstName)) {
        fixed.push_back(std::move(file));
    }
    return playFiles(fixed, replaceFile);
}

// A small ordinary template: two pictures side by side, the left one a
// replaceable slot, and a title slot drawn as an image; 4 frames of 32 x 16.
const char kSlotsTemplate[] = R"({
  "type": 1, "version": "2.3.0", "fps": 25, "main": "main",
  "comps": [{"name": "main", "size": [32, 16], "duration": 4, "bg": "#FF203040",
    "layers": [
      {"type": 1, "uuid": "title", "ui_key": "title_layer", "source": "title", "range": [0, 4],
       "transform": {"a": [0, 0], "p": [16, 0]}},
      {"type": 1, "uuid": "picture", "source": "picture", "range": [0, 4], "transform": {"a": [0, 0], "p": [0, 0]}}]}],
  "assets": [
    {"key": "picture", "type": 1, "name": "photo.png", "size": [16, 16], "ui": {}},
    {"key": "title", "type": 1, "name": "photo.png", "size": [16, 16], "ui_key": "title_ui",
     "ui": {"type": 2, "editSize": [16, 16], "default": "Title", "size": 8, "fill": "#FFFFFF"}}]
})";

// A small dynamic template: an opening with one photo, single-photo and
// two-photo segments, 32 x 16.
const char kDynamicTemplate[] = R"({
  "type": 2, "version": "2.3.0", "fps": 25, "size": [32, 16], "bg": "#FF101820", "expand": 1,
  "sources": [
    {"name": "full_photo", "size": [32, 16], "duration": 5, "fps": 25,
     "layers": [{"type": 1, "uuid": "img", "ui_key": "_dynamic_img_", "source": "placeholder", "range": [0, 0, 5]}]},
    {"name": "half_photo", "size": [16, 16], "duration": 6, "fps": 25,
     "layers": [{"type": 1, "uuid": "img", "ui_key": "_dynamic_img_", "source": "placeholder", "range": [0, 0, 6]}]}],
  "entrance": {"name": "opening", "size": [32, 16], "duration": 5, "fps": 25,
    "layers": [{"type": 1, "uuid": "photo", "source": "full_src", "range": [0, 0, 5],
                "transform": {"a": [0, 0], "p": [0, 0]}}]},
  "segments": [
    {"name": "single", "size": [32, 16], "duration": 5, "fps": 25,
     "layers": [{"type": 1, "uuid": "photo", "source": "full_src", "range": [0, 0, 5],
                 "transform": {"a": [0, 0], "p": [0, 0]}}]},
    {"name": "pair", "size": [32, 16], "duration": 6, "fps": 25,
     "layers": [{"type": 1, "uuid": "left", "source": "half_src", "range": [0, 0, 6],
                 "transform": {"a": [0, 0], "p": [0, 0]}},
                {"type": 1, "uuid": "right", "source": "half_src2", "range": [0, 0, 6],
                 "transform": {"a": [0, 0], "p": [16, 0]}}]}],
  "background": {"name": "backdrop", "size": [32, 16], "duration": 10, "fps": 25,
    "layers": [{"type": 1, "uuid": "fill", "source": "fill", "range": [0, 0, 10],
                "transform": {"a": [0, 0], "p": [0, 0]}}]},
  "offsets": {"pair": {"time": 0, "style": 0}},
  "assets": [
    {"key": "placeholder", "type": 4, "name": "#FF808080", "size": [32, 16]},
    {"key": "fill", "type": 4, "name": "#FF2A3A5A", "size": [32, 16]},
    {"key": "full_src", "type": 3, "name": "full_photo"},
    {"key": "half_src", "type": 3, "name": "half_photo"},
    {"key": "half_src2", "type": 3, "name": "half_photo"}]
})";

// A one-layer picture template of 16 x 16 and 2 frames; %s stands for the
// layer's members the harness adds (effects, layer styles, a mask).
const char kLayerTemplate[] = R"({
  "type": 1, "version": "2.3.0", "fps": 25, "main": "main",
  "comps": [{"name": "main", "size": [16, 16], "duration": 2, "bg": "#FF203040",
    "layers": [{"type": 1, "uuid": "picture", "source": "picture", "range": [0, 2],
                "transform": {"a": [0, 0], "p": [0, 0]}, %s}]}],
  "assets": [{"key": "picture", "type": 1, "name": "photo.png", "size": [16, 16]}]
})";

std::string layerTemplate(const std::string& members) {
    std::string text = kLayerTemplate;
    text.replace(text.find("%s"), 2, members);
    return text;
}

// The one-layer template carrying an effect entry of the match name, whose
// data is "datas/effect.json", in both its effects and its layer styles (a
// name a list does not know is skipped).
std::string effectTemplate(const std::string& name) {
    const std::string entry = R"({"name": ")" + name + R"(", "data": "effect.json"})";
    return layerTemplate(R"("effects": [)" + entry + R"(], "layerStyles": [)" + entry + "]");
}

// An effect data input: the first line is the match name (of at most 64
// plain characters, written into the template as a JSON string as it is),
// the rest the data file. False for anything else.
bool splitEffectInput(const uint8_t* data, size_t size, std::string& name, std::string& file) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos || lineEnd == 0 || lineEnd > 64) {
        return false;
    }
    name = text.substr(0, lineEnd);
    for (char c : name) {
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
            return false;
        }
    }
    file = text.substr(lineEnd + 1);
    return true;
}

// The picture the templates above show.
std::vector<InputFile> photoFiles() {
    std::string photo;
    OrvanePlayer::readDocument(mediaFolder() + "photo.png", photo);
    return {{"assets/photo.png", photo}};
}

} // namespace

// config.json, then any "%%% datas/NAME" or "%%% assets/NAME" files: a
// template folder, loaded and drawn.
int fuzzTemplate(const uint8_t* data, size_t size) {
    return loadTemplateFolder(data, size, "config.json", photoFiles(), "");
}

namespace {

// A template folder as "orvane-player info" reads it, without drawing: its
// config.json read with "replace.json" as the replace description, checked
// and its length planned.
int readAsInfo(const std::vector<InputFile>& files) {
    ScratchFolder folder;
    if (!folder.valid()) {
        return 0;
    }
    folder.writeAll(files);
    Config config(folder.path());
    const std::string description = replaceDescription(folder.path() + "replace.json");
    if (!description.empty()) {
        config.setReplaceableConfig(expandMedia(description), false);
    }
    if (playable(config)) {
        config.duration();
        config.getConfigUtils();
        config.getReplaceableAssets();
    }
    return 0;
}

// The fixed files and then the input's (as "replace.json" first).
std::vector<InputFile> withReplaceDescription(std::vector<InputFile> fixed, const uint8_t* data,
                                              size_t size) {
    for (InputFile& file : splitFiles(data, size, "replace.json")) {
        fixed.push_back(std::move(file));
    }
    return fixed;
}

} // namespace

// A template folder as "orvane-player info" reads it, without drawing: its
// config.json (then "%%% NAME" files, "replace.json" taken as the replace
// description) read, checked and its length planned. Many times faster
// than fuzzTemplate, so it reaches deeper into the description's reading.
int fuzzTemplateInfo(const uint8_t* data, size_t size) {
    return readAsInfo(splitFiles(data, size, "config.json"));
}

// A scrambled pack as config.json (the engine tells it by its header) and
// read through every door that reads one.
int fuzzPack(const uint8_t* data, size_t size) {
    ScratchFolder folder;
    const std::string path = folder.write("config.json", data, size);
    if (path.empty()) {
        return 0;
    }
    Decoder::validatePack(path);
    Decoder decoder;
    decoder.decodePack(path);
    FileCodec codec(FileCodec::getFileCodecVersion(path));
    codec.decodePack(path);
    Config config(folder.path());
    playTemplate(config, std::string(), nullptr);
    return 0;
}

// An AES pack, and a file of the keyed format.
int fuzzPackAes(const uint8_t* data, size_t size) {
    ScratchFolder folder;
    const std::string path = folder.write("pack", data, size);
    if (path.empty()) {
        return 0;
    }
    FileAES pack;
    pack.decodePack(path);
    FileAES::decodePack(path, folder.path() + "plain", "0123456789abcdef0123456789abcdef");
    return 0;
}

// A replace description (as "render --replace FILE" takes it) of a small
// ordinary template.
int fuzzReplace(const uint8_t* data, size_t size) {
    std::vector<InputFile> fixed = photoFiles();
    fixed.emplace_back("config.json", kSlotsTemplate);
    return loadTemplateFolder(data, size, "replace.json", fixed, "replace.json");
}

// A replace description of a small dynamic template: its "main_file"s are
// the files the timeline is built around.
int fuzzReplaceDynamic(const uint8_t* data, size_t size) {
    std::vector<InputFile> fixed = photoFiles();
    fixed.emplace_back("config.json", kDynamicTemplate);
    return loadTemplateFolder(data, size, "replace.json", fixed, "replace.json");
}

// A replace description of the small ordinary template as "orvane-player
// info TEMPLATE --replace FILE" reads it, without drawing.
int fuzzReplaceInfo(const uint8_t* data, size_t size) {
    std::vector<InputFile> fixed = photoFiles();
    fixed.emplace_back("config.json", kSlotsTemplate);
    return readAsInfo(withReplaceDescription(fixed, data, size));
}

// A replace description of the small dynamic template as "info --replace"
// reads it: the timeline is planned around its "main_file"s, not drawn.
int fuzzReplaceDynamicInfo(const uint8_t* data, size_t size) {
    std::vector<InputFile> fixed = photoFiles();
    fixed.emplace_back("config.json", kDynamicTemplate);
    return readAsInfo(withReplaceDescription(fixed, data, size));
}

// An effect's or layer style's data file: the first line is the match name
// (as a template's "effects" and "layerStyles" name them), the rest the file
// "datas/effect.json" it reads; the one-layer template carries it in both
// lists and is loaded and drawn.
int fuzzEffectData(const uint8_t* data, size_t size) {
    std::string name;
    std::string file;
    if (!splitEffectInput(data, size, name, file)) {
        return 0;
    }
    std::vector<InputFile> fixed = photoFiles();
    fixed.emplace_back("config.json", effectTemplate(name));
    fixed.emplace_back("datas/effect.json", file);
    return playFiles(fixed, std::string());
}

// The same input read as the layer reads its effects and layer styles,
// without drawing: the effect the match name makes (and a layer style of
// that name) loads its entry, whose data file is read and parsed by the
// effect's own code.
int fuzzEffectDataInfo(const uint8_t* data, size_t size) {
    std::string name;
    std::string file;
    ScratchFolder folder;
    if (!splitEffectInput(data, size, name, file) || !folder.valid()) {
        return 0;
    }
    folder.write("config.json", effectTemplate(name));
    folder.write("datas/effect.json", file);
    Config config(folder.path());
    rapidjson::Document layer;
    layer.SetObject();
    auto& allocator = layer.GetAllocator();
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("name",
                    rapidjson::Value(name.c_str(), static_cast<rapidjson::SizeType>(name.size()), allocator),
                    allocator);
    entry.AddMember("data", "effect.json", allocator);
    if (RenderEffect* effect = RenderEffectManager::createEffect(name, nullptr)) {
        effect->loadFromJson(entry, &config);
        delete effect;
    }
    rapidjson::Value styles(rapidjson::kArrayType);
    styles.PushBack(entry, allocator);
    layer.AddMember("layerStyles", styles, allocator);
    for (RenderLayerStyle* style : RenderLayerStyleManager::loadLayerStyles(layer, nullptr, &config)) {
        delete style;
    }
    return 0;
}

// A layer's mask file ("mask": "mask.json" reads "datas/mask.json"), under
// the one-layer template, loaded and drawn.
int fuzzMask(const uint8_t* data, size_t size) {
    std::vector<InputFile> fixed = photoFiles();
    fixed.emplace_back("config.json", layerTemplate(R"("mask": "mask.json")"));
    fixed.emplace_back("datas/mask.json", std::string(reinterpret_cast<const char*>(data), size));
    return playFiles(fixed, std::string());
}

// A layer's mask file read as the layer's mask reads it, without drawing:
// the shapes of each frame, looked up for a few frames.
int fuzzMaskInfo(const uint8_t* data, size_t size) {
    ScratchFolder folder;
    if (!folder.valid()) {
        return 0;
    }
    folder.write("config.json", layerTemplate(R"("mask": "mask.json")"));
    folder.write("datas/mask.json", data, size);
    Config config(folder.path());
    MaskRender mask(nullptr);
    mask.loadFromJson(rapidjson::Value(rapidjson::StringRef("mask.json")), &config);
    for (long long frame : {-1LL, 0LL, 1LL, 2LL, 1LL << 40}) {
        mask.shapeAtFrame(frame);
    }
    return 0;
}

namespace {

// Puts the overlay folder in the player's options as the user would name
// it, told apart by its type; false when it is none of the three.
bool overlayOptions(const std::string& folder, OrvanePlayer::Options& options) {
    Config probe(folder);
    const int type = probe.isValid() ? probe.templateType() : 0;
    if ((type & kTemplateTypeFilter) != 0) {
        options.filters.push_back(folder);
    } else if ((type & kTemplateTypeSticker) != 0) {
        options.stickers.push_back(folder);
    } else if ((type & kTemplateTypeCamera) != 0) {
        options.cameraTemplate = folder;
    } else {
        return false;
    }
    return true;
}

} // namespace

// A filter, sticker or camera template folder (config.json first), laid
// over the small ordinary template as "render --filter/--sticker/
// --camera-template DIR" lays it.
int fuzzOverlay(const uint8_t* data, size_t size) {
    ScratchFolder base;
    ScratchFolder overlay;
    if (!base.valid() || !overlay.valid()) {
        return 0;
    }
    base.writeAll(photoFiles());
    base.write("config.json", kSlotsTemplate);
    overlay.writeAll(splitFiles(data, size, "config.json"));
    OrvanePlayer::Options options;
    if (!overlayOptions(overlay.path(), options)) {
        return 0;
    }
    Config config(base.path());
    playTemplate(config, std::string(), &options);
    return 0;
}

// The same folder loaded as the player loads "--filter/--sticker/
// --camera-template DIR" before it draws, and read as "info" reads a
// template.
int fuzzOverlayInfo(const uint8_t* data, size_t size) {
    ScratchFolder overlay;
    if (!overlay.valid()) {
        return 0;
    }
    overlay.writeAll(splitFiles(data, size, "config.json"));
    OrvanePlayer::Options options;
    if (!overlayOptions(overlay.path(), options)) {
        return 0;
    }
    OrvanePlayer::Overlays overlays;
    OrvanePlayer::CameraOverlay camera;
    if (!OrvanePlayer::loadOverlays(options, overlays).empty() ||
        !camera.load(options.cameraTemplate).empty()) {
        return 0;
    }
    for (const auto* loaded : {&overlays.filters, &overlays.stickers}) {
        for (const std::unique_ptr<Config>& config : *loaded) {
            config->duration();
            config->getConfigUtils();
            config->getReplaceableAssets();
        }
    }
    return 0;
}

namespace {

// A project document as "orvane-player info" reads it: the files it names
// are looked for, then the edit is built from it and described; with
// `draw`, its first frame is drawn too.
int loadProject(const uint8_t* data, size_t size, bool draw) {
    const std::string text = expandMedia(std::string(reinterpret_cast<const char*>(data), size));
    OrvanePlayer::missingFiles(text);
    if (glContext() == nullptr) {
        return 0;
    }
    QZEdit::QZJWOptions options(0, 0, 0);
    options.setEnableAudio(true);
    QZEdit::QZEditManagerInternal edit(options, text, false, 0u, -1);
    if (edit.width() <= 0 || edit.height() <= 0 || edit.fps() <= 0) {
        return 0;
    }
    edit.duration();
    edit.frames();
    edit.contentMaxTime(false);
    if (QZEdit::QZAudioManagerImpl* audio = edit.audioManager()) {
        audio->updateTrackData();
    }
    if (draw && static_cast<long long>(edit.width()) * edit.height() <= kMaxDrawnPixels &&
        edit.frames() > 0) {
        edit.setCurrentFrame(0);
        edit.draw();
        // A tenth of a second of the mix, as an export pulls it.
        if (QZEdit::QZAudioManagerImpl* audio = edit.audioManager()) {
            audio->start(1470);
            for (int block = 0; block < 3; ++block) {
                for (float* channel : audio->getNextBlock(1470)) {
                    std::free(channel);
                }
            }
            audio->stop();
        }
    }
    return 0;
}

} // namespace

// A project document, built and its first frame drawn.
int fuzzProject(const uint8_t* data, size_t size) {
    return loadProject(data, size, true);
}

// A project document as "orvane-player info" reads it, without drawing:
// many times faster than fuzzProject, so it reaches deeper into the
// document's reading.
int fuzzProjectInfo(const uint8_t* data, size_t size) {
    return loadProject(data, size, false);
}

} // namespace OrvaneFuzz

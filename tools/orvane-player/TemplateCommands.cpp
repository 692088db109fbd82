// The template commands: "info" describes a template folder as JSON and
// "render" plays it into PNG images or an MP4 file.

#include "Commands.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CameraOverlay.h"
#include "FrameOutput.h"
#include "GpuWarmUp.h"
#include "InterruptGuard.h"
#include "MediaCheck.h"
#include "Overlays.h"
#include "InputKind.h"
#include "PlayerCommon.h"
#include "PlayerFonts.h"
#include "PlayerOptions.h"
#include "ProjectCommands.h"
#include "ReplaceDescription.h"
#include "composition/tree/Mp4Exporter.h"
#include "composition/tree/RenderContext.h"
#include "composition/tree/TemplateAudioFeeder.h"
#include "foundation/Common.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"
#include "platform/Mp4Writer.h"
#include "template/AssetFiles.h"
#include "template/Config.h"
#include "template/RenderSettings.h"
#include "template/TemplateDataFiles.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

namespace {

const char* kUsage =
    "usage: orvane-player info DIR|PROJECT.json\n"
    "       orvane-player render DIR|PROJECT.json --frame N -o out.png\n"
    "       orvane-player render DIR|PROJECT.json [--frames A-B] -o out%04d.png\n"
    "       orvane-player render DIR|PROJECT.json [--frames A-B] -o out.mp4\n"
    "                           DIR is a template folder, PROJECT.json a project document\n"
    "options (--media, --replace, --adapt-video, --scale, --filter, --sticker and\n"
    "--camera-template are for templates only):\n"
    "  --media FILE...          files for the template's replaceable assets\n"
    "  --replace FILE.json      a replace description for the template's placeholders\n"
    "                           (a dynamic template's files and what changes in their segments)\n"
    "  --adapt-video            spread videos over a dynamic template's single-file segments\n"
    "  --scale PERCENT          resolution ratio (default 100)\n"
    "  --preset NAME            x264 preset for MP4 output (default medium)\n"
    "  --crf N                  x264 constant quality for MP4 output (default 18)\n"
    "  --fonts DIR              also use the font files in DIR (repeatable)\n"
    "  --filter DIR             lay a filter template over the template (repeatable)\n"
    "  --sticker DIR            lay a sticker template over it from frame 0 (repeatable)\n"
    "  --camera-template DIR    show a camera template over a synthetic camera under it\n";

// Said alike by info and render of a dynamic template whose segments show
// none of the files (their slots lie past the nesting limit or in a loop).
const char* const kNothingBuilt = "the dynamic template builds no frames around the given files";

// The loaded template: a Config with the caller's media and scale. Empty
// reason when it can be played; `frames` its length (a dynamic template's as
// built around the files).
std::string checkTemplate(Config& config, unsigned long long& frames) {
    if (!config.isValid()) {
        const std::string& why = config.invalidReason();
        std::string reason =
            "not a valid template folder: " + config.folder() + (why.empty() ? "" : ": " + why);
        // A project document saved under the template's file name.
        const std::string named = config.folder() + "config.json";
        if (isProjectDocumentFile(named)) {
            return "not a valid template folder: " + config.folder() +
                   ": its config.json is a project document, not a template's; give the file itself: " +
                   named;
        }
        const std::string document = unreadableFile(config.folder() + "/config.json").empty()
                                         ? std::string()
                                         : projectDocumentIn(config.folder());
        if (!document.empty()) {
            reason += "; it holds the project document " + document + ": give that file instead";
        }
        return reason;
    }
    if ((config.templateType() & kTemplateTypeDynamic) != 0 && config.replaceableFiles().empty()) {
        // Its timeline is built around the user's files.
        return "a dynamic template needs media (--media or --replace)";
    }
    if (config.mainCompWidth() <= 0 || config.mainCompHeight() <= 0 || !(config.frameRate() > 0.0)) {
        return "the template has no usable main composition (size or frame rate is 0)";
    }
    if ((config.templateType() & kTemplateTypeDynamic) == 0 && !config.emptyReason().empty()) {
        return "not a usable template (" + config.emptyReason() + "): " + config.folder();
    }
    frames = config.duration();
    if ((config.templateType() & kTemplateTypeDynamic) != 0 && frames == 0) {
        return kNothingBuilt;
    }
    return std::string();
}

// The first --media file that cannot be shown, as the command's one line;
// empty when all can. The template would draw its placeholder in the file's
// place and the command would look like a success.
std::string mediaOptionProblem(const Options& options) {
    // The probes' own complaints would only repeat the one line said here.
    silenceLog();
    std::string reason;
    for (const std::string& file : options.media) {
        const std::string problem = file.empty() ? std::string() : mediaProblem(file);
        if (!problem.empty()) {
            reason = "cannot use --media " + file + ": " + problem;
            break;
        }
    }
    applyLogLevel(options.logLevel);
    return reason;
}

// The files a render of the template draws from that cannot be used. The
// template's own media assets (single files and image sequences, "assets"
// of type 1) count unless the caller's files stand in for them: a
// replaceable one is filled by --media in order, or by a --replace
// description, or, in a dynamic template, by the timeline built around the
// files. The files a --replace description names count too, and the files
// under "datas/" that the template and its overlays name. Drawn without
// them, the frames would miss what they show and look like a success.
struct TemplateFiles {
    // Own asset files that are not readable regular files, and refused
    // names as the template wrote them.
    std::vector<std::string> missing;
    // Own asset files that are read but are no picture or video.
    std::vector<std::string> undecodable;
    // Media assets without a "name" (their file), by key as written.
    std::vector<std::string> unnamed;
    // Files of the replace description that cannot be used, each with why.
    std::vector<std::pair<std::string, std::string>> described;
    // Clip windows of the replace description that show nothing of their
    // file, each as said.
    std::vector<std::pair<std::string, std::string>> windows;
    // Data files of the template and its overlays that cannot be used.
    std::vector<DataFileProblem> data;
    // The template's music when it has no sound that can be read (a WAV
    // header without a sample): mixed without it, the movie would lack it.
    std::string soundlessMusic;

    // Every one of them, for info's "missing".
    std::vector<std::string> all() const {
        std::vector<std::string> names;
        for (const std::string& key : unnamed) {
            names.push_back("asset " + key + " (no \"name\")");
        }
        names.insert(names.end(), missing.begin(), missing.end());
        names.insert(names.end(), undecodable.begin(), undecodable.end());
        for (const auto& file : described) {
            names.push_back(file.first);
        }
        for (const auto& window : windows) {
            names.push_back(window.first);
        }
        for (const DataFileProblem& file : data) {
            names.push_back(file.file);
        }
        if (!soundlessMusic.empty()) {
            names.push_back(soundlessMusic);
        }
        return names;
    }
    // The one line a render refuses with; empty when there is none.
    std::string reason(const Options& options) const {
        if (!described.empty()) {
            std::string names;
            for (const auto& file : described) {
                names += (names.empty() ? "" : ", ") + file.first + " (" + file.second + ")";
            }
            return "the replace description " + options.replaceFile +
                   " names files that cannot be used: " + names;
        }
        if (!windows.empty()) {
            std::string said;
            for (const auto& window : windows) {
                said += (said.empty() ? "" : "; ") + window.second;
            }
            return "the replace description " + options.replaceFile + " clips files to nothing: " + said;
        }
        if (!unnamed.empty()) {
            return "the template's asset" + std::string(unnamed.size() == 1 ? " " : "s ") +
                   namesText(unnamed) + (unnamed.size() == 1 ? " has" : " have") +
                   " no \"name\", the file under assets/ it shows";
        }
        if (!missing.empty()) {
            return "the template names asset files that cannot be read: " + namesText(missing);
        }
        if (!undecodable.empty()) {
            return "the template names asset files that cannot be decoded: " + namesText(undecodable);
        }
        if (!soundlessMusic.empty()) {
            return "the template's music has no sound: " + soundlessMusic;
        }
        return dataFilesReason(data);
    }
};

// Why a clip window shows nothing of its video (it ends before it starts,
// or starts at or past the file's end: the slot would hold one frame and
// the movie no sound), told in the description's terms; empty when it
// shows something, or its file is a picture.
std::string clipWindowProblem(const ClipWindow& window) {
    // A picture shows the same whatever its window.
    const double length = videoSeconds(window.file);
    if (length < 0.0) {
        return std::string();
    }
    const std::string owner = "entry " + std::to_string(window.entry) + " (" + window.file + "): ";
    if (window.end > 0.001 && window.end <= window.start) {
        return owner + "\"clip_end\" " + numberText(window.end) + " is not after \"clip_start\" " +
               numberText(window.start);
    }
    if (length > 0.0 && window.start >= length) {
        return owner + "\"clip_start\" " + numberText(window.start) + " is at or past the file's end, " +
               numberText(length) + " s (clip times are in seconds)";
    }
    return std::string();
}

// `overlays` are the filter, sticker and camera templates laid over it.
TemplateFiles templateFiles(const Config& config, const Options& options,
                            const std::vector<const Config*>& overlays = {}) {
    const bool filled = !options.replaceFile.empty() || (config.templateType() & kTemplateTypeDynamic) != 0;
    TemplateFiles files;
    // A refused name's engine line, and the probes' complaints, would only
    // repeat the one said here. A probed video is left open for the
    // engine's own open when probed files are kept.
    silenceLog();
    std::unordered_set<std::string> seen;
    for (const AssetConfig* asset : config.getAssets()) {
        if (asset == nullptr || asset->mAssetType != 1 || asset->mFileReplaced ||
            (asset->mReplaceable && filled)) {
            continue;
        }
        if (asset->mName.empty() && asset->mPreset.empty()) {
            const std::string& key = asset->mKey;
            files.unnamed.push_back(key.compare(0, config.prefix().size(), config.prefix()) == 0
                                        ? key.substr(config.prefix().size())
                                        : key);
            continue;
        }
        for (const AssetFile& file : mediaAssetFiles(config, *asset)) {
            const std::string& named = file.path.empty() ? file.name : file.path;
            if (!seen.insert(named).second) {
                continue;
            }
            if (file.path.empty() || !unreadableFile(file.path).empty()) {
                files.missing.push_back(named);
            } else if (!mediaProblem(file.path).empty()) {
                files.undecodable.push_back(named);
            }
        }
    }
    if (!options.replaceFile.empty()) {
        const DescriptionFiles named = replaceDescriptionFiles(
            config.replaceJson(), (config.templateType() & kTemplateTypeDynamic) != 0);
        for (const std::string& path : named.media) {
            const std::string problem = mediaProblem(path);
            if (!problem.empty()) {
                files.described.emplace_back(path, problem);
            }
        }
        for (const ClipWindow& window : replaceDescriptionClipWindows(config.replaceJson())) {
            const std::string problem = clipWindowProblem(window);
            if (!problem.empty()) {
                files.windows.emplace_back(window.file, problem);
            }
        }
        for (const std::string& path : named.fonts) {
            const std::string problem = fontProblem(path);
            if (!problem.empty()) {
                files.described.emplace_back(path, problem);
            }
        }
    }
    if (!config.musicFile().empty() && !soundProblem(config.musicFile()).empty()) {
        files.soundlessMusic = config.musicFile();
    }
    std::vector<const Config*> configs = {&config};
    configs.insert(configs.end(), overlays.begin(), overlays.end());
    for (const Config* each : configs) {
        for (DataFileProblem& problem : dataFileProblems(*each)) {
            files.data.push_back(std::move(problem));
        }
    }
    applyLogLevel(options.logLevel);
    return files;
}

// Loads the --filter, --sticker and --camera-template folders; the reason
// why one cannot be used, or "".
std::string loadAllOverlays(const Options& options, Overlays& overlays, CameraOverlay& camera) {
    const std::string reason = loadOverlays(options, overlays);
    return reason.empty() ? camera.load(options.cameraTemplate) : reason;
}

// The filter, sticker and camera templates laid over the played one.
std::vector<const Config*> overlayConfigs(const Overlays& overlays, const CameraOverlay& camera) {
    std::vector<const Config*> configs;
    for (const auto* list : {&overlays.filters, &overlays.stickers}) {
        for (const auto& overlay : *list) {
            configs.push_back(overlay.get());
        }
    }
    if (camera.config() != nullptr) {
        configs.push_back(camera.config());
    }
    return configs;
}

// Gives the template the caller's files. A dynamic template builds its
// timeline around them (a replace description's "main_file"s); an ordinary
// one shows each --media file filling its slot, as a description entry with
// adapt type 1 does. Empty reason when they were taken.
std::string giveMedia(Config& config, const Options& options) {
    if (options.adaptVideo && (config.templateType() & kTemplateTypeDynamic) == 0) {
        warning("--adapt-video spreads videos over a dynamic template's segments; " + config.folder() +
                " is not a dynamic template, so it changes nothing");
    }
    if (!options.media.empty()) {
        // An ordinary template takes one file a replaceable asset, in order;
        // the rest would be dropped without a word.
        const size_t slots = config.getReplaceableAssets().size();
        if ((config.templateType() & kTemplateTypeDynamic) == 0 && options.media.size() > slots) {
            const std::vector<std::string> left(options.media.begin() + static_cast<std::ptrdiff_t>(slots),
                                                options.media.end());
            warning("the template has " + std::to_string(slots) + " replaceable asset" + (slots == 1 ? "" : "s") +
                    "; --media " + (left.size() == 1 ? "file " : "files ") + namesText(left) + " left unused");
        }
        config.setReplaceableFilePaths(options.media, options.adaptVideo);
        if ((config.templateType() & kTemplateTypeDynamic) == 0) {
            config.setReplaceableConfig(fittedMediaDescription(options.media), options.adaptVideo);
        }
    }
    if (!options.replaceFile.empty()) {
        // Read as a document: a regular file within the size limit.
        std::string description;
        const std::string unreadable = readDocument(options.replaceFile, description);
        if (!unreadable.empty()) {
            return "cannot read the replace description " + options.replaceFile + ": " + unreadable;
        }
        const std::string problem = replaceDescriptionProblem(description);
        if (!problem.empty()) {
            return "the replace description " + problem + ": " + options.replaceFile;
        }
        // A dynamic template takes its files from the entries' "main_file";
        // their "replaces" apply once the timeline is built around them.
        config.setReplaceableConfig(description, options.adaptVideo);
    }
    return std::string();
}

// The files a render of the template reads, which no output may replace:
// the caller's media, the replace description and the files it names, the
// assets and music of the template and of its overlays.
std::vector<std::string> templateInputs(Config& config, const Overlays& overlays, const Options& options) {
    std::vector<std::string> inputs = options.media;
    inputs.push_back(options.replaceFile);
    for (const JwReplaceableAssetInfo& file : config.replaceableFiles()) {
        inputs.push_back(file.path);
    }
    // A refused asset name is told by the engine as it loads.
    silenceLog();
    std::vector<const Config*> configs = {&config};
    for (const auto* list : {&overlays.filters, &overlays.stickers}) {
        for (const auto& overlay : *list) {
            configs.push_back(overlay.get());
        }
    }
    for (const Config* each : configs) {
        for (const TemplateDataFile& file : templateDataFiles(*each)) {
            inputs.push_back(file.path);
        }
        for (const AssetConfig* asset : each->getAssets()) {
            if (asset != nullptr) {
                inputs.push_back(each->assetFile(asset->mName));
            }
        }
        inputs.push_back(each->musicFile());
    }
    applyLogLevel(options.logLevel);
    return inputs;
}

int runInfo(const Options& options) {
    std::string reason = mediaOptionProblem(options);
    if (!reason.empty()) {
        return failure(reason);
    }
    Config config(options.folder);
    reason = giveMedia(config, options);
    if (!reason.empty()) {
        return failure(reason);
    }
    unsigned long long frames = 0;
    reason = checkTemplate(config, frames);
    if (!reason.empty()) {
        return failure(reason);
    }
    if (InterruptGuard::interrupted()) {
        return cancelled();
    }
    const double fps = config.frameRate();
    std::string version;
    for (char c : config.version()) {
        if (c == '"' || c == '\\') {
            version += '\\';
        }
        if (static_cast<unsigned char>(c) >= 0x20) {
            version += c;
        }
    }
    // The overlays' files are checked as render checks them.
    Overlays overlays;
    CameraOverlay camera;
    reason = loadAllOverlays(options, overlays, camera);
    if (!reason.empty()) {
        return failure(reason);
    }
    const std::vector<std::string> missing = templateFiles(config, options, overlayConfigs(overlays, camera)).all();
    // What a render of the whole template would refuse.
    const bool valid = frames > 0 && missing.empty();
    std::fprintf(gData,
                 "{\"valid\": %s, \"width\": %d, \"height\": %d, \"fps\": %s, \"duration\": %s, "
                 "\"frames\": %llu, \"type\": %d, \"version\": \"%s\", \"missing\": %s}\n",
                 valid ? "true" : "false", config.mainCompWidth(), config.mainCompHeight(),
                 numberText(fps).c_str(), numberText(static_cast<double>(frames) / fps).c_str(), frames,
                 config.templateType(), version.c_str(), jsonStrings(missing).c_str());
    flushData();
    return 0;
}

int runRender(const Options& options) {
    std::string reason = mediaOptionProblem(options);
    if (!reason.empty()) {
        return failure(reason);
    }
    Config config(options.folder);
    reason = giveMedia(config, options);
    if (!reason.empty()) {
        return failure(reason);
    }
    config.getSettings()->setResolutionRatio(static_cast<int>(options.scale));
    // Footage is decoded ahead on the preload workers while frames are drawn.
    config.getSettings()->enableSourceCache(true);
    // The music file joins the template's sound before it loads.
    TemplateAudioFeeder::addMusicTrack(config);
    unsigned long long length = 0;
    reason = checkTemplate(config, length);
    if (!reason.empty()) {
        return failure(reason);
    }
    const long long frames = static_cast<long long>(length);
    if (frames == 0) {
        return failure("the template's main composition has no frames");
    }
    long long first = 0;
    long long last = frames - 1;
    if (options.frame >= 0) {
        first = last = options.frame;
    } else if (options.hasFrames) {
        first = options.firstFrame;
        last = options.lastFrame;
    }
    if (last >= frames) {
        return failure("frames " + std::to_string(first) + "-" + std::to_string(last) +
                       " lie outside the template's frames 0-" + std::to_string(frames - 1));
    }
    const int width = config.outputWidth();
    const int height = config.outputHeight();
    if (width <= 0 || height <= 0) {
        return failure("the scaled size is empty");
    }
    Overlays overlays;
    CameraOverlay camera;
    reason = loadAllOverlays(options, overlays, camera);
    if (!reason.empty()) {
        return failure(reason);
    }

    reason = templateFiles(config, options, overlayConfigs(overlays, camera)).reason(options);
    if (!reason.empty()) {
        return failure(reason);
    }

    void* glContext = GLContextGet(width, height, nullptr);
    if (glContext == nullptr) {
        return failure("no OpenGL ES context could be made");
    }
    GLContextMakeCurrent(glContext);
    int result = 0;
    {
        TextImageFolder textImages;
        RenderContext context(&config, glContext, false, 0u, -1);
        if (!context.isValid() || !context.isTemplateLoaded()) {
            result = failure("the template could not be loaded");
        } else if (context.durationFrame() == 0) {
            result = failure(kNothingBuilt);
        } else if (last >= static_cast<long long>(context.durationFrame())) {
            // A dynamic template's length is what was built around the files.
            result = failure("frames " + std::to_string(first) + "-" + std::to_string(last) +
                             " lie outside the built frames 0-" +
                             std::to_string(static_cast<long long>(context.durationFrame()) - 1));
        } else {
            if (!config.replaceJson().empty()) {
                context.handleConfigReplaceJson(
                    [&textImages](const rapidjson::Value& asset) { return textImages.nextImage(asset); });
            }
            addOverlays(context, overlays);
            camera.add(context);
            RenderContextFrameSource source(context);
            TemplateAudioFeeder audio;
            if (endsWith(options.output, ".mp4")) {
                audio.prepare(context, config);
            }
            Options job = options;
            job.inputs = templateInputs(config, overlays, options);
            result = writeFrames(source, job, first, last, width, height, &audio);
        }
    }
    GLContextDoneUse(glContext);
    return result;
}

} // namespace

const char* templateUsage() {
    return kUsage;
}

int runTemplateCommand(int argc, char** argv) {
    Options options;
    bool done = false;
    int result = parseArguments(argc, argv, options, done);
    if (result == 0 && !done) {
        // The logger sets itself up with the first line that passes.
        gLogLevel = options.logLevel;
        applyLogLevel(options.logLevel);
        NamePattern pattern;
        if (!FileManager::exist(options.folder)) {
            result = failure("no such template folder or project document: " + options.folder);
        } else if (options.command == "render" && parsePattern(options.output, pattern) && !pattern.present) {
            result = refuseOutput(options.output);
        }
        for (size_t i = 0; i < options.fonts.size() && result == 0; ++i) {
            if (!FileManager::isDirectory(options.fonts[i])) {
                result = failure("cannot use --fonts " + options.fonts[i] + ": " +
                                 (FileManager::exist(options.fonts[i]) ? "not a folder" : "no such folder"));
            }
        }
    }
    if (result == 0 && !done) {
        // Every command here but a template's "info" draws.
        const bool project = isProjectDocument(options.folder);
        std::optional<GpuWarmUp> gpu;
        if (project || options.command == "render") {
            gpu.emplace();
        }
        if (options.command == "render") {
            decodeForEncoding();
        }
        registerFonts(options.fonts);
        if (project) {
            result = runProjectCommand(options);
        } else {
            result = options.command == "info" ? runInfo(options) : runRender(options);
        }
    }
    return result;
}

} // namespace OrvanePlayer

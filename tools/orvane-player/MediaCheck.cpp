#include "MediaCheck.h"

#include <fontconfig/fontconfig.h>
#include <cstdlib>
#include <memory>

#include "PlayerCommon.h"
#include "audio/AudioFFmpegReader.h"
#include "media/GifSourceProvider.h"
#include "media/ImageLoader.h"
#include "foundation/TimeUnit.h"
#include "media/VideoSourceProvider.h"
#include "template/TemplateDataFiles.h"
#include "text/TextBuilder.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

namespace {

// Whether the image loader decodes the picture, as the layer that shows it
// does: a header alone passes pictures the loader then refuses (past its
// size limit, or of a kind it cannot convert). A JPEG's check is kept for
// the layer, which then draws it small without decoding it again.
bool pictureDecodes(const std::string& path) {
    return ImageLoader::instance()->checkDecodes(path);
}

// Whether a video's first frame decodes: a header may describe frames the
// stream does not hold. Read before the probe that is left for the engine,
// which a reader that decoded cannot be.
bool firstVideoFrameDecodes(const std::string& path) {
    VideoSourceProvider video(path, nullptr);
    if (!video.getMetadata().mHasVideo) {
        return false;
    }
    video.readFrame(nullptr, TimeUnit());
    unsigned char* pixels = video.getCurrentFrameData();
    std::free(pixels);
    return pixels != nullptr;
}

} // namespace

std::string mediaProblem(const std::string& path) {
    const std::string unreadable = unreadableFile(path, "a picture or video");
    if (!unreadable.empty()) {
        return unreadable;
    }
    ImageLoader* images = ImageLoader::instance();
    const int type = images->getImageType(path);
    bool shown = false;
    if (type == ImageLoader::ImageTypeGIF) {
        GifSourceProvider gif(path, false);
        shown = gif.getMetadata().mWidth > 0 && gif.getMetadata().mHeight > 0;
    } else if (type != ImageLoader::ImageTypeNone) {
        shown = pictureDecodes(path);
    } else if (firstVideoFrameDecodes(path)) {
        VideoSourceProvider video(path, nullptr);
        shown = video.getMetadata().mHasVideo;
    }
    return shown ? std::string() : "not a picture or video, or a broken one";
}

std::string pictureProblem(const std::string& path) {
    const std::string unreadable = unreadableFile(path, "a picture");
    if (!unreadable.empty()) {
        return unreadable;
    }
    return pictureDecodes(path) ? std::string() : "not a picture, or a broken one";
}

std::string soundProblem(const std::string& path) {
    const std::string unreadable = unreadableFile(path, "a sound file");
    if (!unreadable.empty()) {
        return unreadable;
    }
    // Opened as the engine's audio tracks open it, and left for the next
    // reader of the file (the track's own, when it follows soon enough).
    std::unique_ptr<Orvane::Audio::AudioFFmpegReader> reader = Orvane::Audio::AudioFFmpegReader::openShared(path);
    if (!reader->valid()) {
        return "no sound, or a broken sound file";
    }
    Orvane::Audio::AudioFFmpegReader::park(std::move(reader));
    return std::string();
}

std::string fontProblem(const std::string& name) {
    // A bare file name may be a registered font's, as the text finds it.
    std::string path = TextBuilder::findFontFile(name, std::string(), std::string(), std::string());
    if (path.empty()) {
        path = name;
    }
    const std::string unreadable = unreadableFile(path, "a font file");
    if (!unreadable.empty()) {
        return unreadable;
    }
    // Read by FreeType, as the text drawing reads it.
    int faces = 0;
    FcPattern* face = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &faces);
    if (face == nullptr) {
        return "not a font file, or a broken one";
    }
    FcPatternDestroy(face);
    return std::string();
}

std::vector<DataFileProblem> dataFileProblems(const Config& config) {
    // The loaders' lines would only repeat the command's own.
    const SilencedLog silenced;
    std::vector<DataFileProblem> problems;
    for (const TemplateDataFile& file : templateDataFiles(config)) {
        const std::string problem = templateDataFileProblem(file);
        if (!problem.empty()) {
            problems.push_back({file.path.empty() ? file.name : file.path, file.key, problem});
        }
    }
    return problems;
}

std::string dataFilesReason(const std::vector<DataFileProblem>& problems) {
    std::string names;
    for (const DataFileProblem& problem : problems) {
        names += (names.empty() ? "" : "; ") + problem.file + ": " + problem.why + ", named by " + problem.key;
    }
    return names.empty() ? std::string() : "template data files cannot be used: " + names;
}

} // namespace OrvanePlayer

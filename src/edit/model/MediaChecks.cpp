#include "edit/model/MediaChecks.h"

#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "audio/AudioFFmpegReader.h"
#include "foundation/FileManager.h"
#include "foundation/TimeUnit.h"
#include "media/GifSourceProvider.h"
#include "media/HostLog.h"
#include "media/ImageLoader.h"
#include "media/VideoSourceProvider.h"
#include "template/TemplateDataFiles.h"

using namespace Orvane::Core;

namespace QZEdit {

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

std::string unreadableFile(const std::string& path, const std::string& kind) {
    if (!FileManager::exist(path)) {
        return "no such file";
    }
    if (FileManager::isDirectory(path)) {
        return "a folder, not " + kind;
    }
    // Opened as a regular file only: reading a FIFO or a device would wait
    // or never end.
    const int fd = FileManager::openRegular(path);
    if (fd < 0) {
        return "not a readable regular file";
    }
    ::close(fd);
    return std::string();
}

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

} // namespace QZEdit

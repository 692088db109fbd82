#include "MediaCheck.h"

#include <fontconfig/fontconfig.h>
#include <cstdlib>
#include <memory>

#include "PlayerCommon.h"
#include "audio/AudioFFmpegReader.h"
#include "media/GifSourceProvider.h"
#include "media/ImageLoader.h"
#include "media/VideoSourceProvider.h"
#include "text/TextBuilder.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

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
        int width = 0;
        int height = 0;
        shown = images->getImageInfo(path, width, height) && width > 0 && height > 0;
    } else {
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
    int width = 0;
    int height = 0;
    ColorFormat format;
    bool upright = true;
    unsigned char* pixels = ImageLoader::instance()->load(path, width, height, format, upright);
    const bool shown = pixels != nullptr && width > 0 && height > 0;
    std::free(pixels);
    return shown ? std::string() : "not a picture, or a broken one";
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

} // namespace OrvanePlayer

#include "MediaCheck.h"

#include <fontconfig/fontconfig.h>

#include "PlayerCommon.h"
#include "media/ImageLoader.h"
#include "media/VideoSourceProvider.h"
#include "text/TextBuilder.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

double videoSeconds(const std::string& path) {
    if (!unreadableFile(path).empty() ||
        ImageLoader::instance()->getImageType(path) != ImageLoader::ImageTypeNone) {
        return -1.0;
    }
    VideoSourceProvider video(path, nullptr);
    VideoSourceMetadata metadata = video.getMetadata();
    return metadata.hasMedia() ? metadata.getDurationInSeconds() : 0.0;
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

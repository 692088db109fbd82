#include "PlayerCommon.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "foundation/FileManager.h"
#include "postprocess/OutputFile.h"

namespace OrvanePlayer {

FILE* gData = stdout;

// Writes top-row-first RGBA rows as an 8-bit RGBA PNG. Written with libpng
// itself: the engine's image writer stores an opaque picture without its
// alpha channel, and the output promises four channels.
bool writeRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgba, width * 4, nullptr);
    png_image_free(&image);
    return ok != 0;
}

int usageError(const std::string& reason) {
    std::fprintf(stderr, "orvane-player: %s (see --help)\n", reason.c_str());
    return kExitUsage;
}

int failure(const std::string& reason) {
    std::fprintf(stderr, "orvane-player: %s\n", reason.c_str());
    return kExitFailed;
}

int refuseOutput(const std::string& path) {
    std::string error;
    if (OutputFile::replaceable(path, error)) {
        return 0;
    }
    std::fprintf(stderr, "orvane-player: cannot write %s: %s\n", path.c_str(), error.c_str());
    return kExitUsage;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    std::string tail = text.substr(text.size() - suffix.size());
    for (char& c : tail) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == suffix;
}

bool parseInt(const std::string& text, long long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

std::string numberText(double value) {
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

bool readText(const std::string& path, std::string& text) {
    char* data = nullptr;
    size_t length = 0;
    if (!Orvane::Core::FileManager::readFile(path, &data, &length)) {
        return false;
    }
    text.assign(data != nullptr ? data : "", length);
    std::free(data);
    return true;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace OrvanePlayer

#include "audio/AudioFiles.h"

#include <unistd.h>

#include "foundation/FileManager.h"

namespace Orvane {
namespace Audio {

bool FileExist(const std::string& path) {
    const int fd = Core::FileManager::openRegular(path);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

int64_t HashCode(const std::string& text) {
    uint64_t hash = 0;
    for (const char c : text) {
        // Signed on every platform: char is unsigned on arm.
        hash = hash * 101 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(c)));
    }
    return static_cast<int64_t>(hash);
}

} // namespace Audio
} // namespace Orvane

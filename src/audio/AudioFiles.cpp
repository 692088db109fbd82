#include "audio/AudioFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvane {
namespace Audio {

int openRegularAudioFile(const std::string& path) {
    if (path.empty()) {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

bool FileExist(const std::string& path) {
    const int fd = openRegularAudioFile(path);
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

#include "foundation/FileManager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace Orvane {
namespace Core {

namespace {
constexpr char kSeparator = '/';
} // namespace

bool GetFileStat(const char* path, struct stat& info) {
    if (path == nullptr) {
        return false;
    }
    return ::stat(path, &info) == 0;
}

bool FileManager::exist(const std::string& path) {
    struct stat info;
    return GetFileStat(path.c_str(), info);
}

bool FileManager::isFile(const std::string& path) {
    struct stat info;
    return GetFileStat(path.c_str(), info) && S_ISREG(info.st_mode);
}

bool FileManager::isDirectory(const std::string& path) {
    struct stat info;
    return GetFileStat(path.c_str(), info) && S_ISDIR(info.st_mode);
}

int FileManager::openRegular(const std::string& path) {
    if (path.empty()) {
        return -1;
    }
    // Opened without blocking and checked on the descriptor, so a path that
    // is (or turns into) a FIFO or device can never hang the caller.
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

bool FileManager::readFile(const std::string& path, char** data, size_t* length) {
    if (data == nullptr || length == nullptr) {
        return false;
    }
    const int fd = openRegular(path);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) >= std::numeric_limits<size_t>::max()) {
        ::close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    char* buffer = static_cast<char*>(std::calloc(size + 1, 1));
    if (buffer == nullptr) {
        ::close(fd);
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // end of file or error: keep what was read
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    *data = buffer;
    *length = done;
    return true;
}

std::string FileManager::getFileName(const std::string& path, bool keepExtension) {
    if (path.size() <= 1) {
        return std::string();
    }
    std::string rest = path;
    std::string component;
    bool found = false;
    size_t pos = rest.rfind(kSeparator);
    while (pos != std::string::npos) {
        if (pos != rest.size() - 1) {
            component = rest.substr(pos + 1);
            found = true;
            break;
        }
        rest.erase(pos); // drop the trailing separator
        pos = rest.rfind(kSeparator);
    }
    if (!found) {
        component = rest;
    }
    if (keepExtension) {
        return component;
    }
    const size_t dot = component.rfind('.');
    if (dot != std::string::npos) {
        component.erase(dot);
    }
    return component;
}

std::string FileManager::suffix(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return path;
    }
    return path.substr(dot + 1);
}

std::string FileManager::getDirectory(const std::string& path) {
    struct stat info;
    if (!GetFileStat(path.c_str(), info)) {
        return std::string();
    }
    if (S_ISDIR(info.st_mode)) {
        return path;
    }
    if (S_ISREG(info.st_mode)) {
        const size_t pos = path.rfind(kSeparator);
        return pos == std::string::npos ? path : path.substr(0, pos);
    }
    return std::string();
}

bool FileManager::listDir(const std::string& path, unsigned depth, std::vector<std::string>& out) {
    const std::string directory = getDirectory(path);
    if (directory.empty()) {
        return true;
    }
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool result = true;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue; // ".", ".." and hidden entries
        }
        std::string child = directory + kSeparator + entry->d_name;
        out.push_back(child);
        struct stat info;
        // Links are not followed, so a linked folder cannot make the walk loop.
        if (depth >= 2 && ::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            result = listDir(child, depth - 1, out);
        }
    }
    ::closedir(dir);
    return result;
}

char FileManager::getOsSeparator() {
    return kSeparator;
}

char FileManager::getOsSeprator() {
    return kSeparator;
}

} // namespace Core
} // namespace Orvane

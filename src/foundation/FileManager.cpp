/*
 * Answers questions about paths, reads regular files up to a size limit, splits path text and
 * lists folders, on POSIX calls. Reading runs in layers: readFile opens through openRegular, hands
 * the descriptor to readRest and closes it, and the malloc variant copies the resulting string.
 * Nothing is kept between calls.
 */
#include "foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    // stat follows links, so a link counts as whatever it points to and a dangling one as missing.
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

// Returns a descriptor that the caller must close, or -1 for a path that is empty, cannot be
// opened or is not a regular file.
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
    // Non-blocking mode was needed only for the open, so it is removed before the caller reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

// Reads from the current offset to the end and leaves fd open. On failure out is empty; exceeding
// maxBytes sets errno to EFBIG.
bool FileManager::readRest(int fd, std::string& out, size_t maxBytes) {
    out.clear();
    struct stat info;
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(std::max<off_t>(info.st_size, 0));
    // The min stops the unsigned subtraction from wrapping: size 100 at offset 30 leaves 70, at
    // offset 130 leaves 0. A failed seek (-1) counts the whole size.
    const uint64_t remaining = position > 0 ? size - std::min<uint64_t>(size, position) : size;
    auto refuse = [&out]() {
        out.clear();
        out.shrink_to_fit();
        errno = EFBIG;
        return false;
    };
    if (remaining > maxBytes) {
        return refuse();
    }
    // The reported size only sets the reservation. The loop reads until end of file, so a file
    // that reports 0 bytes but has content is still read.
    out.reserve(static_cast<size_t>(remaining));
    char chunk[65536];
    for (;;) {
        // One byte beyond the bound is enough to tell a file that grew.
        const size_t left = maxBytes - out.size();
        // out never exceeds maxBytes here, so left cannot wrap. With a limit of 10 and 10 bytes
        // held, room is 1: end of file means success, another byte means refusal.
        const size_t room = left < sizeof(chunk) ? left + 1 : sizeof(chunk);
        const ssize_t got = ::read(fd, chunk, room);
        // A signal arriving before any data is no failure, so the read is repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            out.clear();
            return false;
        }
        if (got == 0) {
            return true;
        }
        out.append(chunk, static_cast<size_t>(got));
        if (out.size() > maxBytes) {
            return refuse();
        }
    }
}

bool FileManager::readFile(const std::string& path, std::string& out, size_t maxBytes) {
    out.clear();
    const int fd = openRegular(path);
    if (fd < 0) {
        return false;
    }
    const bool ok = readRest(fd, out, maxBytes);
    ::close(fd);
    return ok;
}

// On success the caller owns *data and must release it with free. The added terminator is not
// counted: a 5-byte file gives a 6-byte buffer and length 5. On failure neither output is written.
bool FileManager::readFile(const std::string& path, char** data, size_t* length, size_t maxBytes) {
    if (data == nullptr || length == nullptr) {
        return false;
    }
    std::string text;
    if (!readFile(path, text, maxBytes)) {
        return false;
    }
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (buffer == nullptr) {
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *data = buffer;
    *length = text.size();
    return true;
}

// Trailing separators are dropped first, so "/a/b.txt/" gives "b.txt". Without the extension only
// the last dot and what follows go: "x.tar.gz" gives "x.tar", ".profile" an empty string.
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

// Text after the last dot, without the dot; a path with no dot comes back whole.
std::string FileManager::suffix(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return path;
    }
    return path.substr(dot + 1);
}

// Asks the file system, so a path that does not exist gives an empty string, as does one that is
// neither folder nor regular file. A folder is returned unchanged.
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

// Appends to out without clearing it, each folder before its contents, in the order readdir
// yields. Depth 0 or 1 lists one level; 2 also lists the subfolders. A path to a file lists the
// folder holding it.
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
            // This level's DIR stays open during the recursion, so depth also bounds the number of
            // open handles.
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

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileManager.h"

// Small byte-level file helpers shared by the pack readers and writers.
// Everything is binary: no line-end translation.

namespace Orvane {
namespace Core {
namespace PackIO {

// Closes a FILE* when it goes out of scope. Files are read only when they
// are regular files (FileManager::openRegular): a FIFO or device under a
// template's name never blocks or streams without end. Reads are unbuffered,
// so readRest continues exactly where read stopped.
class File {
public:
    File(const std::string& path, const char* mode) : mFile(open(path, mode)) {}
    ~File() {
        if (mFile) {
            std::fclose(mFile);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    explicit operator bool() const { return mFile != nullptr; }
    std::FILE* get() const { return mFile; }

    // Size of a regular file; false for folders and other kinds.
    bool regularSize(uint64_t& size) const {
        struct stat info;
        if (!mFile || fstat(fileno(mFile), &info) != 0 || !S_ISREG(info.st_mode)) {
            return false;
        }
        size = static_cast<uint64_t>(info.st_size);
        return true;
    }

    // True when exactly count bytes were read.
    bool read(void* out, size_t count) {
        return count == 0 || std::fread(out, 1, count, mFile) == count;
    }

    bool write(const void* data, size_t count) {
        return count == 0 || std::fwrite(data, 1, count, mFile) == count;
    }

    // Reads everything from the current position to the end; false when
    // more than maxBytes remain (see FileManager::readRest).
    bool readRest(std::string& out, size_t maxBytes) {
        out.clear();
        return mFile && FileManager::readRest(fileno(mFile), out, maxBytes);
    }

    // Flushes and closes; false when a buffered write failed.
    bool close() {
        std::FILE* file = mFile;
        mFile = nullptr;
        return file && std::fclose(file) == 0;
    }

private:
    static std::FILE* open(const std::string& path, const char* mode) {
        if (mode[0] != 'r') {
            return std::fopen(path.c_str(), mode);
        }
        const int fd = FileManager::openRegular(path);
        std::FILE* file = fd >= 0 ? fdopen(fd, mode) : nullptr;
        if (file == nullptr) {
            if (fd >= 0) {
                ::close(fd);
            }
            return nullptr;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);
        return file;
    }

    std::FILE* mFile;
};

inline uint32_t readLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void writeLE32(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

// Writes length bytes to path (created or truncated).
inline bool writeWholeFile(const std::string& path, const char* data, size_t length) {
    File file(path, "wb");
    if (!file) {
        return false;
    }
    bool ok = file.write(data, length);
    return file.close() && ok;
}

} // namespace PackIO
} // namespace Core
} // namespace Orvane

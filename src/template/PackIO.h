#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/stat.h>

// Small byte-level file helpers shared by the pack readers and writers.
// Everything is binary: no line-end translation.

namespace Orvane {
namespace Core {
namespace PackIO {

// Closes a FILE* when it goes out of scope.
class File {
public:
    File(const std::string& path, const char* mode) : mFile(std::fopen(path.c_str(), mode)) {}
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

    // Reads everything from the current position to the end.
    bool readRest(std::string& out) {
        out.clear();
        char chunk[65536];
        for (;;) {
            size_t got = std::fread(chunk, 1, sizeof(chunk), mFile);
            out.append(chunk, got);
            if (got < sizeof(chunk)) {
                return std::ferror(mFile) == 0;
            }
        }
    }

    // Flushes and closes; false when a buffered write failed.
    bool close() {
        std::FILE* file = mFile;
        mFile = nullptr;
        return file && std::fclose(file) == 0;
    }

private:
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

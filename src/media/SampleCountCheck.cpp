#include "media/SampleCountCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileManager.h"

namespace Orvane {
namespace Core {

namespace {

// The boxes FFmpeg's reader reads as plain lists of further boxes. It
// takes a sample size box inside any of them (not only under a sample table)
// as the latest track's, so each is searched.
bool leadsToSampleSizes(const char* type) {
    for (const char* name : {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "udta", "mvex", "moof",
                             "traf", "tref", "clip", "matt", "sinf", "schi", "tapt"}) {
        if (std::memcmp(type, name, 4) == 0) {
            return true;
        }
    }
    return false;
}

uint32_t sampleBoxWord(const unsigned char* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

class SampleBoxWalk {
public:
    SampleBoxWalk(int fd, uint64_t fileSize) : mFd(fd), mFileSize(fileSize) {}

    // False when a sample size box in [begin, end) declares too many
    // samples.
    bool fits(uint64_t begin, uint64_t end, int depth) {
        uint64_t at = begin;
        while (at + 8 <= end && mBoxes < kMaxSampleCheckBoxes) {
            ++mBoxes;
            unsigned char header[16];
            if (!read(at, header, 8)) {
                return true;
            }
            uint64_t size = sampleBoxWord(header);
            uint64_t headerSize = 8;
            if (size == 1) {
                if (!read(at + 8, header + 8, 8)) {
                    return true;
                }
                size = (uint64_t{sampleBoxWord(header + 8)} << 32) | sampleBoxWord(header + 12);
                headerSize = 16;
            } else if (size == 0) {
                size = end - at;
            }
            if (size < headerSize) {
                // A damaged box ends the level, as it ends the reader's.
                return true;
            }
            // A box running past its parent is cut to it, as the reader
            // cuts it (and reads what it holds).
            size = std::min(size, end - at);
            const char* type = reinterpret_cast<const char*>(header + 4);
            if (leadsToSampleSizes(type) && depth < 10 && !fits(at + headerSize, at + size, depth + 1)) {
                return false;
            }
            if (std::memcmp(type, "stsz", 4) == 0 && size >= headerSize + 12) {
                // Version and flags, the one sample size (0: a table
                // follows), the sample count.
                unsigned char fields[12];
                if (read(at + headerSize, fields, sizeof(fields)) &&
                    sampleBoxWord(fields + 8) > kMaxDeclaredSamplesPerByte * mFileSize) {
                    return false;
                }
            }
            at += size;
        }
        return true;
    }

private:
    bool read(uint64_t at, unsigned char* out, size_t length) {
        return ::pread(mFd, out, length, static_cast<off_t>(at)) == static_cast<ssize_t>(length);
    }

    int mFd;
    uint64_t mFileSize;
    int mBoxes = 0;
};

} // namespace

bool declaredSamplesFitFile(const std::string& path) {
    const int fd = FileManager::openRegular(path);
    if (fd < 0) {
        return true;
    }
    struct stat info;
    bool fits = true;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        const uint64_t size = static_cast<uint64_t>(info.st_size);
        fits = SampleBoxWalk(fd, size).fits(0, size, 0);
    }
    ::close(fd);
    return fits;
}

} // namespace Core
} // namespace Orvane

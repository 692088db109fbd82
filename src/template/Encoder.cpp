/*
 * Packs one file of a folder into a scrambled pack: header, one entry record, body. createPack
 * draws a random flag and base, derives a step and a period from the base, and shifts each byte of
 * record and body by the step. The header goes out unshifted, so a reader can find the period,
 * flag and base it needs to reverse the shifts. createEntry supplies the name and length before
 * the record is laid out.
 */
#include "template/Encoder.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "template/AESCipher.h"
#include "template/PackIO.h"

namespace Orvane {
namespace Core {

namespace {

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// Leaves offset at 0, because createPack computes the body offset itself. After a failed open the
// record already holds the name, so it is usable only when the result is true.
bool Encoder::createEntry(const std::string& folder, const std::string& name, PackFileEntry* entry) {
    if (!entry) {
        return false;
    }
    std::memset(entry, 0, sizeof(PackFileEntry));
    // Zero-terminated when shorter than the field, cut at its size otherwise.
    std::memcpy(entry->name, name.data(), name.size() < kPackNameSize ? name.size() : kPackNameSize);

    PackIO::File file(folder + "/" + name, "rb");
    uint64_t size = 0;
    // The length field is a signed 32-bit count.
    if (!file || !file.regularSize(size) || size > static_cast<uint64_t>(INT32_MAX)) {
        return false;
    }
    entry->length = static_cast<int32_t>(size);
    entry->offset = 0;
    return true;
}

bool Encoder::createPack(const std::string& folder, const std::string& name, const std::string& outPath) {
    uint8_t random[2];
    if (!Crypto::random_bytes(random, sizeof(random))) {
        return false;
    }
    const unsigned char flag = random[0] & 1;
    unsigned char base = random[1];
    // Keeps the base within 1 to 127. A base of 0 would give step 0 and leave the bytes unshifted.
    if (base == 0 || base > 127) {
        base = 1;
    }

    std::memset(mHeader, 0, sizeof(mHeader));
    std::memcpy(mHeader, kPackMagic, kPackMagicSize);
    mStep = static_cast<unsigned char>(base * kScrambleMultiplier);
    // The step counts as signed here: base 5 gives 35 and period 9, while base 100 gives 700 mod
    // 256 = 188, read as -68, whose remainder -3 becomes 1. The period is therefore 1 to 12 and
    // can divide the indexes below.
    int period = static_cast<signed char>(mStep) % kScramblePeriodModulus;
    if (period <= 0) {
        period = 1;
    }
    mHeader[kPackPeriodOffset] = static_cast<unsigned char>(period);
    mHeader[kPackFlagOffset] = flag;
    mHeader[kPackBaseOffset] = base;

    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    PackFileEntry entry;
    int32_t count = 0;
    bool entryOk = true;
    while (struct dirent* item = readdir(dir)) {
        // The match is exact, and a directory entry has no slash, so a name with a subfolder in it
        // finds nothing.
        if (name != item->d_name || !isRegularFile(folder + "/" + item->d_name)) {
            continue;
        }
        ++count;
        if (!createEntry(folder, name, &entry)) {
            entryOk = false;
            break;
        }
    }
    closedir(dir);
    if (!entryOk || count == 0) {
        return false;
    }

    PackIO::writeLE32(mHeader + kPackCountOffset, static_cast<uint32_t>(count));
    // Built byte by byte so that the numbers are little-endian on every host. With one entry the
    // body offset is 16 + 60 = 76.
    unsigned char record[kPackEntrySize] = {};
    std::memcpy(record, entry.name, kPackNameSize);
    PackIO::writeLE32(record + kPackEntryLengthOffset, static_cast<uint32_t>(entry.length));
    PackIO::writeLE32(record + kPackEntryBodyOffsetOffset,
                      static_cast<uint32_t>(kPackHeaderSize + kPackEntrySize * count));

    const bool alternate = flag != 0;
    for (size_t i = 0; i < kPackEntrySize; ++i) {
        // With the flag set and period 9, record bytes 0, 9, 18 and so on go down by the step and
        // the others go up. The body loop below does the reverse, and without the flag both only
        // subtract.
        if (alternate && i % period != 0) {
            record[i] = static_cast<unsigned char>(record[i] + mStep);
        } else {
            record[i] = static_cast<unsigned char>(record[i] - mStep);
        }
    }

    // The body is read whole and its source closed before outPath is opened for writing. A file
    // that has shrunk since createEntry fails the read.
    std::vector<unsigned char> body(static_cast<size_t>(entry.length));
    {
        PackIO::File source(folder + "/" + name, "rb");
        if (!source || !source.read(body.data(), body.size())) {
            return false;
        }
    }
    for (size_t j = 0; j < body.size(); ++j) {
        if (alternate && j % period == 0) {
            body[j] = static_cast<unsigned char>(body[j] + mStep);
        } else {
            body[j] = static_cast<unsigned char>(body[j] - mStep);
        }
    }

    PackIO::File out(outPath, "wb");
    if (!out) {
        return false;
    }
    bool ok = out.write(mHeader, kPackHeaderSize) && out.write(record, kPackEntrySize) &&
              out.write(body.data(), body.size());
    // close comes first so that it runs even after a failed write, and its flush can still report
    // an error.
    return out.close() && ok;
}

} // namespace Core
} // namespace Orvane

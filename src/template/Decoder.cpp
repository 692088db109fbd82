/*
 * Reads a scrambled pack by checking its header, then undoing a byte-wise shift on the entry
 * record and on the body that follows. The shift, its direction and its period come from the
 * header, so the three parts must be read in that order. decodePack leaves the result in memory,
 * and unpack writes out what the decoder itself holds.
 */
#include "template/Decoder.h"

#include <cstring>

#include "template/PackIO.h"

namespace Orvane {
namespace Core {

namespace {

bool headerIsValid(const unsigned char* header) {
    // The count is read as signed, so a value with the top bit set is negative and refused.
    return std::memcmp(header, kPackMagic, kPackMagicSize) == 0 &&
           static_cast<int32_t>(PackIO::readLE32(header + kPackCountOffset)) > 0;
}

} // namespace

bool Decoder::validatePack(const std::string& path) {
    PackIO::File file(path, "rb");
    unsigned char header[kPackHeaderSize];
    return file && file.read(header, sizeof(header)) && headerIsValid(header);
}

bool Decoder::decodePack(const std::string& path, std::string& content, unsigned long& length) {
    // Cleared up front so that each early return leaves nothing from an earlier pack.
    content.clear();
    length = 0;

    PackIO::File file(path, "rb");
    if (!file || !file.read(mHeader, kPackHeaderSize) || !headerIsValid(mHeader)) {
        return false;
    }
    // The writer stores a period of 1 or more; anything else would divide by
    // zero or flip the position tests, so it marks a broken pack.
    const int period = static_cast<signed char>(mHeader[kPackPeriodOffset]);
    if (period <= 0) {
        return false;
    }
    const bool alternate = (mHeader[kPackFlagOffset] & 1) != 0;
    mStep = static_cast<unsigned char>(mHeader[kPackBaseOffset] * kScrambleMultiplier);

    if (!file.read(mEntry, kPackEntrySize)) {
        return false;
    }
    for (size_t i = 0; i < kPackEntrySize; ++i) {
        // With the flag set, multiples of the period are added to and the rest subtracted from;
        // the body does the reverse. For a period of 3, entry bytes 0, 3 and 6 go up, while body
        // bytes 0, 3 and 6 go down.
        if (alternate && i % period != 0) {
            mEntry[i] = static_cast<unsigned char>(mEntry[i] - mStep);
        } else {
            mEntry[i] = static_cast<unsigned char>(mEntry[i] + mStep);
        }
    }
    // Readable only now that the record is unscrambled.
    const uint32_t recorded = PackIO::readLE32(mEntry + kPackEntryLengthOffset);

    if (!file.readRest(content, FileManager::kMaxDocumentBytes) || content.size() < recorded) {
        content.clear();
        return false;
    }
    // Bytes after the recorded length are not part of the file.
    content.resize(recorded);
    unsigned char* body = reinterpret_cast<unsigned char*>(&content[0]);
    for (size_t j = 0; j < recorded; ++j) {
        if (alternate && j % period == 0) {
            body[j] = static_cast<unsigned char>(body[j] - mStep);
        } else {
            body[j] = static_cast<unsigned char>(body[j] + mStep);
        }
    }
    length = recorded;
    return true;
}

bool Decoder::decodePack(const std::string& path) {
    return decodePack(path, mContent, mLength);
}

bool Decoder::unpack(std::string path) {
    // An empty pack decodes successfully with length 0, yet is refused here.
    if (mLength == 0 || mLength > mContent.size()) {
        return false;
    }
    return PackIO::writeWholeFile(path, mContent.data(), mLength);
}

} // namespace Core
} // namespace Orvane

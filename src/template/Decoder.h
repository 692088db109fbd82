#pragma once

#include <cstdint>
#include <string>

#include "template/PackFormat.h"

namespace Orvane {
namespace Core {

// Reader of the scrambled pack form. A pack carries one file; only the first
// entry record is read.
class Decoder {
public:
    Decoder() = default;

    // True when the file opens, holds at least the 16 header bytes, starts
    // with the magic and records an entry count above 0.
    static bool validatePack(const std::string& path);

    // Reads a pack into the caller's string and length. False (content empty,
    // length 0) when the file cannot be opened or the pack is malformed:
    // bad magic, entry count not above 0, period byte not above 0, a cut
    // record, or a recorded length beyond the body.
    bool decodePack(const std::string& path, std::string& content, unsigned long& length);

    // The same, into the decoder's own content and length.
    bool decodePack(const std::string& path);

    // Writes the decoder's own content like FileCodec::unpack.
    bool unpack(std::string path);

    const std::string& content() const { return mContent; }
    unsigned long length() const { return mLength; }

private:
    unsigned char mHeader[kPackHeaderSize] = {};
    unsigned char mEntry[kPackEntrySize] = {};
    unsigned char mStep = 0;
    std::string mContent;
    unsigned long mLength = 0;
};

} // namespace Core
} // namespace Orvane

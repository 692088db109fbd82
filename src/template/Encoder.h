#pragma once

#include <cstdint>
#include <string>

#include "template/PackFormat.h"

namespace Orvane {
namespace Core {

// Writer of the scrambled pack form (for tools; the engine only reads).
class Encoder {
public:
    // One entry record as stored in a pack before scrambling (60 bytes).
    struct PackFileEntry {
        char name[kPackNameSize];  // zero-terminated when shorter than 50
        char reserved[2];
        int32_t length;            // size of the packed file
        int32_t offset;            // body offset, 16 + 60 x entry count
    };
    static_assert(sizeof(PackFileEntry) == kPackEntrySize, "entry record is 60 bytes");

    Encoder() = default;

    // Packs the regular file folder + "/" + name into outPath.
    bool createPack(const std::string& folder, const std::string& name, const std::string& outPath);

    // Fills an entry record for one file; false when it cannot be opened.
    bool createEntry(const std::string& folder, const std::string& name, PackFileEntry* entry);

private:
    unsigned char mHeader[kPackHeaderSize] = {};
    unsigned char mStep = 0;
};

} // namespace Core
} // namespace Orvane

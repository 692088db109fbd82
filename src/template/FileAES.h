#pragma once

#include <cstdint>
#include <string>

namespace Orvane {
namespace Core {

// Reader and writer of the AES pack form, and of the keyed format in which
// only the head of a file is encrypted with a caller's key text.
class FileAES {
public:
    FileAES() = default;

    // Writes folder + "/" + name as an AES pack to outPath.
    bool createPack(const std::string& folder, const std::string& name, const std::string& outPath);

    // Reads an AES pack into the caller's string and length. False when the
    // file cannot be opened, the magic is wrong, or the body is malformed
    // (empty, not whole blocks, bad padding byte).
    bool decodePack(const std::string& path, std::string& content, unsigned long& length);

    // The same into mContent and mLength.
    bool decodePack(const std::string& path);

    // Keyed format: writes source to destination, encrypting 160-byte chunks
    // with successive 16-byte pieces of key. The flag has no effect.
    static bool createPack(const std::string& source, const std::string& destination, std::string key, bool flag);

    // Reads the keyed format back into a plain file. False on an unreadable
    // source or a malformed block.
    static bool decodePack(const std::string& source, const std::string& destination, std::string key);

    std::string mContent;
    uint64_t mLength = 0;
};

} // namespace Core
} // namespace Orvane

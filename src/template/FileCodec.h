#pragma once

#include <cstdint>
#include <string>

namespace Orvane {
namespace Core {

// Form of a template file.
enum FileCodecVersion : int {
    kFileCodecPlain = 0,     // the file's bytes as they are
    kFileCodecScrambled = 1, // scrambled pack (Decoder / Encoder)
    kFileCodecAES = 2,       // AES pack (FileAES); never detected, only named
};

// The single door through which the engine reads a template file whole.
// Usual use:
//   FileCodec codec(FileCodec::getFileCodecVersion(path));
//   codec.decodePack(path);
//   parse codec.mLength bytes of codec.mContent
class FileCodec {
public:
    explicit FileCodec(FileCodecVersion version);

    // kFileCodecScrambled when the file carries a valid scrambled-pack
    // header, otherwise kFileCodecPlain. Never answers kFileCodecAES.
    static FileCodecVersion getFileCodecVersion(const std::string& path);

    // Clears the content, then decodes the file by this codec's form. A plain
    // file that cannot be opened answers false with empty content.
    bool decodePack(const std::string& path);

    // Writes the first mLength bytes of mContent to path (created or
    // truncated). False when nothing was decoded or the file cannot be opened.
    bool unpack(std::string path);

    // Packs folder/name into outPath in this codec's form (1 or 2 only).
    bool createPack(const std::string& folder, const std::string& name, const std::string& outPath);

    FileCodecVersion getCodecVersion() const { return mCodecVersion; }

    // Decoded bytes; mContent.size() == mLength after a successful decode.
    std::string mContent;
    uint64_t mLength = 0;

private:
    FileCodecVersion mCodecVersion;
};

} // namespace Core
} // namespace Orvane

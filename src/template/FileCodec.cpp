/*
 * Reads and writes template files in one of several forms, picked by the version given at
 * construction. decodePack fills mContent and mLength, which unpack then writes out, so a decode
 * must succeed before unpack can. Packing works straight from file to file and leaves both
 * untouched.
 */
#include "template/FileCodec.h"

#include "template/Decoder.h"
#include "template/Encoder.h"
#include "template/FileAES.h"
#include "template/PackIO.h"

namespace Orvane {
namespace Core {

FileCodec::FileCodec(FileCodecVersion version) : mCodecVersion(version) {}

FileCodecVersion FileCodec::getFileCodecVersion(const std::string& path) {
    return Decoder::validatePack(path) ? kFileCodecScrambled : kFileCodecPlain;
}

bool FileCodec::decodePack(const std::string& path) {
    // Reset first, so that after a failed decode mLength is 0 and unpack refuses.
    mContent.clear();
    mLength = 0;
    unsigned long length = 0;
    switch (mCodecVersion) {
    case kFileCodecPlain: {
        // A file that cannot be opened is a failure, not an empty success:
        // callers that skip their own existence check still learn of it.
        PackIO::File file(path, "rb");
        uint64_t size = 0;
        // size is not used further; regularSize serves as a check here. An empty file succeeds
        // with length 0.
        if (!file || !file.regularSize(size) || !file.readRest(mContent, FileManager::kMaxDocumentBytes)) {
            mContent.clear();
            return false;
        }
        mLength = mContent.size();
        return true;
    }
    case kFileCodecScrambled: {
        Decoder decoder;
        bool ok = decoder.decodePack(path, mContent, length);
        mLength = ok ? length : 0;
        return ok;
    }
    case kFileCodecAES: {
        FileAES aes;
        bool ok = aes.decodePack(path, mContent, length);
        mLength = ok ? length : 0;
        return ok;
    }
    }
    // Reached only by a version value outside the enum.
    return false;
}

bool FileCodec::unpack(std::string path) {
    // Both members are public, so a length beyond the content is refused before it could read past
    // the end.
    if (mLength == 0 || mLength > mContent.size()) {
        return false;
    }
    return PackIO::writeWholeFile(path, mContent.data(), static_cast<size_t>(mLength));
}

bool FileCodec::createPack(const std::string& folder, const std::string& name, const std::string& outPath) {
    switch (mCodecVersion) {
    case kFileCodecScrambled: {
        Encoder encoder;
        return encoder.createPack(folder, name, outPath);
    }
    case kFileCodecAES: {
        FileAES aes;
        return aes.createPack(folder, name, outPath);
    }
    default:
        return false;
    }
}

} // namespace Core
} // namespace Orvane

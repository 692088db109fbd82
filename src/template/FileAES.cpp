#include "template/FileAES.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "template/AESCipher.h"
#include "template/PackFormat.h"
#include "template/PackIO.h"

namespace Orvane {
namespace Core {

namespace {

// Form number stored in the AES pack header.
constexpr uint32_t kAESPackForm = 2;

// Chunk size used to copy the unencrypted rest of a keyed file.
constexpr size_t kCopyChunk = 1024;

// The pack key: the first 16 bytes of SHA-256(key material, flag & 1, base).
void deriveKey(const unsigned char* header, uint8_t* key) {
    uint8_t input[kAESPackMaterialSize + 2];
    std::memcpy(input, header + kAESPackMaterialOffset, kAESPackMaterialSize);
    input[kAESPackMaterialSize] = header[kAESPackFlagOffset] & 1;
    input[kAESPackMaterialSize + 1] = header[kAESPackBaseOffset];
    uint8_t digest[32];
    Crypto::SHA256_digest(input, sizeof(input), digest);
    std::memcpy(key, digest, kAESKeySize);
}

// Key piece i of a keyed file: 16 bytes of the key text from 16 x i,
// zero where the text ends.
void keyPiece(const std::string& key, size_t index, uint8_t* piece) {
    std::memset(piece, 0, kAESKeySize);
    const size_t start = index * kAESKeySize;
    if (start < key.size()) {
        const size_t count = key.size() - start < kAESKeySize ? key.size() - start : kAESKeySize;
        std::memcpy(piece, key.data() + start, count);
    }
}

// Number of encrypted blocks a keyed file may start with.
size_t keyedBlockLimit(const std::string& key) {
    return key.size() / kAESKeySize + 1;
}

// Runs the unread rest of a file (a plain source, or a pack's body after its
// header) through an encryption or decryption routine keyed with the header's
// pack key. Null when the rest cannot be read, is larger than a document
// may be, or the routine refuses it.
uint8_t* transformBody(PackIO::File& file, const unsigned char* header,
                       uint8_t* (*routine)(const uint8_t*, size_t, const uint8_t*, size_t*), size_t& length) {
    uint8_t key[kAESKeySize];
    deriveKey(header, key);
    std::string body;
    // A document of the largest size read, and its padding block.
    if (!file.readRest(body, FileManager::kMaxDocumentBytes + kAESKeySize)) {
        return nullptr;
    }
    return routine(reinterpret_cast<const uint8_t*>(body.data()), body.size(), key, &length);
}

bool copyRest(PackIO::File& in, PackIO::File& out) {
    char chunk[kCopyChunk];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof(chunk), in.get());
        if (!out.write(chunk, got)) {
            return false;
        }
        if (got < sizeof(chunk)) {
            return std::ferror(in.get()) == 0;
        }
    }
}

// Parses a keyed length field: decimal digits then a zero byte, all inside
// the field. False without digits or without a terminator.
bool parseLengthField(const unsigned char* field, size_t& value) {
    value = 0;
    size_t digits = 0;
    for (size_t i = 0; i < kKeyedLengthFieldSize; ++i) {
        const unsigned char c = field[i];
        if (c == 0) {
            return digits > 0;
        }
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        ++digits;
    }
    return false;
}

} // namespace

bool FileAES::createPack(const std::string& folder, const std::string& name, const std::string& outPath) {
    PackIO::File source(folder + "/" + name, "rb");
    uint64_t size = 0;
    if (!source || !source.regularSize(size)) {
        return false;
    }

    unsigned char header[kAESPackHeaderSize] = {};
    std::memcpy(header, kPackMagic, kPackMagicSize);
    uint8_t random[2 + kAESPackMaterialSize];
    if (!Crypto::random_bytes(random, sizeof(random))) {
        return false;
    }
    header[kAESPackFlagOffset] = random[0] & 1;
    header[kAESPackBaseOffset] = random[1] == 0 ? 1 : random[1];
    std::memcpy(header + kAESPackMaterialOffset, random + 2, kAESPackMaterialSize);
    PackIO::writeLE32(header + kAESPackFormOffset, kAESPackForm);

    size_t cipherLength = 0;
    uint8_t* cipher = transformBody(source, header, Crypto::AES_ECB_PKCS5Padding_Encrypt, cipherLength);
    if (!cipher) {
        return false;
    }
    PackIO::File out(outPath, "wb");
    bool ok = out && out.write(header, sizeof(header)) && out.write(cipher, cipherLength);
    std::free(cipher);
    return out.close() && ok;
}

bool FileAES::decodePack(const std::string& path, std::string& content, unsigned long& length) {
    content.clear();
    length = 0;

    PackIO::File file(path, "rb");
    uint64_t size = 0;
    if (!file || !file.regularSize(size)) {
        return false;
    }
    unsigned char header[kAESPackHeaderSize];
    if (!file.read(header, sizeof(header)) || std::memcmp(header, kPackMagic, kPackMagicSize) != 0) {
        return false;
    }
    // Empty bodies, partial blocks and bad padding are refused by the
    // decryption routine.
    size_t plainLength = 0;
    uint8_t* plain = transformBody(file, header, Crypto::AES_ECB_PKCS5Padding_Decrypt_Ex, plainLength);
    if (!plain) {
        return false;
    }
    content.assign(reinterpret_cast<const char*>(plain), plainLength);
    std::free(plain);
    length = plainLength;
    return true;
}

bool FileAES::decodePack(const std::string& path) {
    unsigned long length = 0;
    bool ok = decodePack(path, mContent, length);
    mLength = length;
    return ok;
}

bool FileAES::createPack(const std::string& source, const std::string& destination, std::string key, bool) {
    PackIO::File in(source, "rb");
    uint64_t size = 0;
    if (!in || !in.regularSize(size)) {
        return false;
    }
    PackIO::File out(destination, "wb");
    if (!out) {
        return false;
    }
    const size_t limit = keyedBlockLimit(key);
    uint8_t chunk[kOnceBufferLength];
    for (size_t i = 0; i < limit && size >= (i + 1) * kOnceBufferLength; ++i) {
        uint8_t piece[kAESKeySize];
        keyPiece(key, i, piece);
        if (!in.read(chunk, sizeof(chunk))) {
            return false;
        }
        size_t cipherLength = 0;
        uint8_t* cipher = Crypto::AES_ECB_PKCS5Padding_Encrypt(chunk, sizeof(chunk), piece, &cipherLength);
        if (!cipher) {
            return false;
        }
        char field[kKeyedLengthFieldSize + 1] = {};
        std::snprintf(field, sizeof(field), "%zu", cipherLength);
        bool ok = out.write(field, kKeyedLengthFieldSize) && out.write(cipher, cipherLength);
        std::free(cipher);
        if (!ok) {
            return false;
        }
    }
    bool ok = copyRest(in, out);
    return out.close() && ok;
}

bool FileAES::decodePack(const std::string& source, const std::string& destination, std::string key) {
    PackIO::File in(source, "rb");
    uint64_t size = 0;
    if (!in || !in.regularSize(size)) {
        return false;
    }
    PackIO::File out(destination, "wb");
    if (!out) {
        return false;
    }
    // The writer encrypts block i while i is below the limit and at least
    // 160 source bytes remain; each block then takes 181 bytes here, so a
    // block follows exactly when 160 or more bytes remain at that point.
    const size_t limit = keyedBlockLimit(key);
    uint64_t remaining = size;
    std::vector<uint8_t> cipher;
    for (size_t i = 0; i < limit && remaining >= kOnceBufferLength; ++i) {
        unsigned char field[kKeyedLengthFieldSize];
        size_t cipherLength = 0;
        if (!in.read(field, sizeof(field)) || !parseLengthField(field, cipherLength)) {
            return false;
        }
        remaining -= kKeyedLengthFieldSize;
        if (cipherLength == 0 || cipherLength > remaining) {
            return false;
        }
        cipher.resize(cipherLength);
        if (!in.read(cipher.data(), cipherLength)) {
            return false;
        }
        remaining -= cipherLength;
        uint8_t piece[kAESKeySize];
        keyPiece(key, i, piece);
        size_t plainLength = 0;
        uint8_t* plain = Crypto::AES_ECB_PKCS5Padding_Decrypt_Ex(cipher.data(), cipherLength, piece, &plainLength);
        if (!plain) {
            return false;
        }
        bool ok = out.write(plain, plainLength);
        std::free(plain);
        if (!ok) {
            return false;
        }
    }
    bool ok = copyRest(in, out);
    return out.close() && ok;
}

} // namespace Core
} // namespace Orvane

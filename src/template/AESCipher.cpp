/*
 * Puts AES-128, SHA-256 and random bytes behind plain functions over libcrypto. The AES calls
 * share runCipher, which runs with padding off, so the PKCS#5 helpers add and strip padding
 * themselves. CBC and CTR calls take their vector from the caller's context and move it forward
 * after success, so later calls carry on from earlier ones; the ECB calls leave the context
 * unchanged. The padded helpers take a bare key and return buffers the caller must release with
 * free.
 */
#include "template/AESCipher.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace Orvane {
namespace Core {
namespace Crypto {

namespace {

// Largest piece handed to one EVP call (its lengths are int); whole blocks.
constexpr size_t kMaxPiece = (static_cast<size_t>(INT_MAX) / AES_BLOCKLEN) * AES_BLOCKLEN;

// Runs an unpadded AES-128 mode over length bytes (in may equal out).
// iv may be null for ECB. Returns false when libcrypto refuses.
bool runCipher(const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv, bool encrypt,
               const uint8_t* in, uint8_t* out, size_t length) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) {
        return false;
    }
    // With padding off the output is exactly as long as the input, which lets callers work in
    // place. ECB and CBC input must then be whole blocks.
    bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    size_t done = 0;
    while (ok && done < length) {
        // Pieces are cut at 2147483632 bytes, the largest multiple of 16 that fits an int, so only
        // the last piece can end inside a block. The EVP context carries the chaining state from
        // one piece to the next.
        size_t piece = length - done < kMaxPiece ? length - done : kMaxPiece;
        int written = 0;
        ok = EVP_CipherUpdate(ctx, out + done, &written, in + done, static_cast<int>(piece)) == 1 &&
             static_cast<size_t>(written) == piece;
        done += piece;
    }
    if (ok) {
        int written = 0;
        // Nothing is left to write at this point; for ECB and CBC this step fails if a partial
        // block remains.
        ok = EVP_CipherFinal_ex(ctx, out + done, &written) == 1 && written == 0;
    }
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// Adds count to a 128-bit big-endian counter.
void addToCounter(uint8_t* counter, uint64_t count) {
    // Adds byte by byte from the last, least significant one, folding each carry into the count
    // still to be added. With final bytes 00 FF and count 2, the last sum is 0x101, so 01 is
    // stored and 1 carried, giving 01 01. A carry out of the first byte is dropped, so the counter
    // wraps.
    for (int i = static_cast<int>(AES_BLOCKLEN) - 1; i >= 0 && count != 0; --i) {
        uint64_t sum = counter[i] + (count & 0xFF);
        counter[i] = static_cast<uint8_t>(sum);
        count = (count >> 8) + (sum >> 8);
    }
}

} // namespace

void AES_init_ctx(AES_ctx* ctx, const uint8_t* key) {
    std::memcpy(ctx->Key, key, AES_KEYLEN);
    std::memset(ctx->Iv, 0, AES_BLOCKLEN);
}

void AES_init_ctx_iv(AES_ctx* ctx, const uint8_t* key, const uint8_t* iv) {
    std::memcpy(ctx->Key, key, AES_KEYLEN);
    std::memcpy(ctx->Iv, iv, AES_BLOCKLEN);
}

void AES_ctx_set_iv(AES_ctx* ctx, const uint8_t* iv) {
    std::memcpy(ctx->Iv, iv, AES_BLOCKLEN);
}

void AES_ECB_encrypt(const AES_ctx* ctx, uint8_t* block) {
    runCipher(EVP_aes_128_ecb(), ctx->Key, nullptr, true, block, block, AES_BLOCKLEN);
}

void AES_ECB_decrypt(const AES_ctx* ctx, uint8_t* block) {
    runCipher(EVP_aes_128_ecb(), ctx->Key, nullptr, false, block, block, AES_BLOCKLEN);
}

void AES_CBC_encrypt_buffer(AES_ctx* ctx, uint8_t* buffer, size_t length) {
    // Rounds down to whole blocks: 37 bytes become 32 and the last 5 stay as they are.
    length -= length % AES_BLOCKLEN;
    if (length == 0) {
        return;
    }
    if (runCipher(EVP_aes_128_cbc(), ctx->Key, ctx->Iv, true, buffer, buffer, length)) {
        // The next block chains on the last ciphertext block, so splitting a message at block
        // boundaries gives the same bytes as one call.
        std::memcpy(ctx->Iv, buffer + length - AES_BLOCKLEN, AES_BLOCKLEN);
    }
}

void AES_CBC_decrypt_buffer(AES_ctx* ctx, uint8_t* buffer, size_t length) {
    length -= length % AES_BLOCKLEN;
    if (length == 0) {
        return;
    }
    uint8_t lastCipher[AES_BLOCKLEN];
    // Decryption in place overwrites the ciphertext, so the block that the next call chains on is
    // saved first.
    std::memcpy(lastCipher, buffer + length - AES_BLOCKLEN, AES_BLOCKLEN);
    if (runCipher(EVP_aes_128_cbc(), ctx->Key, ctx->Iv, false, buffer, buffer, length)) {
        std::memcpy(ctx->Iv, lastCipher, AES_BLOCKLEN);
    }
}

void AES_CTR_xcrypt_buffer(AES_ctx* ctx, uint8_t* buffer, size_t length) {
    if (length == 0) {
        return;
    }
    // libcrypto's CTR mode counts the whole 16-byte vector big-endian.
    // Every key-stream block started uses up one counter value.
    if (runCipher(EVP_aes_128_ctr(), ctx->Key, ctx->Iv, true, buffer, buffer, length)) {
        // Rounds up, so 20 bytes use 2 counter values. The next call starts on a fresh block, so a
        // stream split over several calls must be cut at multiples of 16 to match a single call.
        addToCounter(ctx->Iv, (length + AES_BLOCKLEN - 1) / AES_BLOCKLEN);
    }
}

uint8_t* AES_ECB_PKCS5Padding_Encrypt(const uint8_t* data, size_t length, const uint8_t* key, size_t* outLength) {
    // There is always at least one padding byte: 5 bytes grow to 16 with 11 of padding, and 16
    // grow to 32 with a full block of it.
    const size_t padded = (length / AES_BLOCKLEN + 1) * AES_BLOCKLEN;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(padded));
    if (!out) {
        return nullptr;
    }
    if (length > 0) {
        std::memcpy(out, data, length);
    }
    const uint8_t pad = static_cast<uint8_t>(padded - length);
    std::memset(out + length, pad, pad);
    if (!runCipher(EVP_aes_128_ecb(), key, nullptr, true, out, out, padded)) {
        std::free(out);
        return nullptr;
    }
    if (outLength) {
        *outLength = padded;
    }
    return out;
}

uint8_t* AES_ECB_PKCS5Padding_Decrypt_Ex(const uint8_t* data, size_t length, const uint8_t* key, size_t* outLength) {
    if (length == 0 || length % AES_BLOCKLEN != 0) {
        return nullptr;
    }
    uint8_t* out = static_cast<uint8_t*>(std::malloc(length));
    if (!out) {
        return nullptr;
    }
    if (!runCipher(EVP_aes_128_ecb(), key, nullptr, false, data, out, length)) {
        std::free(out);
        return nullptr;
    }
    // A padding count outside 1..16 means a wrong key or a damaged body;
    // using it would reach outside the buffer.
    const size_t pad = out[length - 1];
    if (pad == 0 || pad > AES_BLOCKLEN || pad > length) {
        std::free(out);
        return nullptr;
    }
    // At least one byte is cleared here, so the text is followed by a zero even for callers that
    // get no length. For 32 bytes ending in the value 5, the text is 27 bytes long.
    std::memset(out + length - pad, 0, pad);
    if (outLength) {
        *outLength = length - pad;
    }
    return out;
}

uint8_t* AES_ECB_PKCS5Padding_Decrypt(const uint8_t* data, size_t length, const uint8_t* key) {
    return AES_ECB_PKCS5Padding_Decrypt_Ex(data, length, key, nullptr);
}

void SHA256_digest(const uint8_t* data, size_t length, uint8_t* digest) {
    unsigned int size = 0;
    EVP_Digest(data, length, digest, &size, EVP_sha256(), nullptr);
}

bool random_bytes(uint8_t* out, size_t length) {
    // RAND_bytes takes an int, so a longer request is refused before the cast could cut it short.
    return length <= static_cast<size_t>(INT_MAX) && RAND_bytes(out, static_cast<int>(length)) == 1;
}

} // namespace Crypto
} // namespace Core
} // namespace Orvane

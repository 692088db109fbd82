#pragma once

#include <cstddef>
#include <cstdint>

// AES-128 (FIPS-197) with ECB, CBC and CTR modes and PKCS#5-padded ECB
// helpers. The cipher itself runs in OpenSSL's libcrypto; these routines are
// the engine's interface over it. They live in their own namespace so they
// never meet libcrypto's own AES_* symbols.

namespace Orvane {
namespace Core {
namespace Crypto {

constexpr size_t AES_BLOCKLEN = 16;
constexpr size_t AES_KEYLEN = 16;

// The cipher key (libcrypto expands it into round keys on each call) and the
// initialisation vector used by the CBC and CTR modes.
struct AES_ctx {
    uint8_t Key[AES_KEYLEN];
    uint8_t Iv[AES_BLOCKLEN];
};

void AES_init_ctx(AES_ctx* ctx, const uint8_t* key);
void AES_init_ctx_iv(AES_ctx* ctx, const uint8_t* key, const uint8_t* iv);
void AES_ctx_set_iv(AES_ctx* ctx, const uint8_t* iv);

// One 16-byte block in place.
void AES_ECB_encrypt(const AES_ctx* ctx, uint8_t* block);
void AES_ECB_decrypt(const AES_ctx* ctx, uint8_t* block);

// CBC in place over length bytes (a multiple of 16; a trailing partial block
// is left untouched). The context's vector becomes the last ciphertext block.
void AES_CBC_encrypt_buffer(AES_ctx* ctx, uint8_t* buffer, size_t length);
void AES_CBC_decrypt_buffer(AES_ctx* ctx, uint8_t* buffer, size_t length);

// CTR in place over any length. The vector is a 128-bit big-endian counter,
// incremented after each 16 bytes of key stream used.
void AES_CTR_xcrypt_buffer(AES_ctx* ctx, uint8_t* buffer, size_t length);

// Returns a malloc'd buffer of (length / 16 + 1) x 16 bytes: the data with
// p bytes of value p (1..16) appended, ECB-encrypted with the 16-byte key.
// outLength, when given, receives the size. Null on allocation failure.
uint8_t* AES_ECB_PKCS5Padding_Encrypt(const uint8_t* data, size_t length, const uint8_t* key, size_t* outLength);

// Returns a malloc'd buffer of length bytes: the ECB-decrypted blocks with
// the p padding bytes set to zero; outLength, when given, receives length - p.
// Null when length is 0 or not a multiple of 16, or when the padding count
// is 0, above 16 or above length.
uint8_t* AES_ECB_PKCS5Padding_Decrypt_Ex(const uint8_t* data, size_t length, const uint8_t* key, size_t* outLength);

// The same without the out length: the zeroed padding ends the text.
uint8_t* AES_ECB_PKCS5Padding_Decrypt(const uint8_t* data, size_t length, const uint8_t* key);

// SHA-256 of length bytes into digest (32 bytes).
void SHA256_digest(const uint8_t* data, size_t length, uint8_t* digest);

// Fills length bytes from the cryptographic random generator; false when
// the generator fails.
bool random_bytes(uint8_t* out, size_t length);

} // namespace Crypto
} // namespace Core
} // namespace Orvane

// AES pack form, keyed format, AES-128 modes and base64. Packs are written
// here with libcrypto directly, following the documented layout.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "template/AESCipher.h"
#include "template/Base64.h"
#include "template/FileAES.h"
#include "TemplateTestUtil.h"
#include "template/FileCodec.h"

using namespace Orvane::Core;
using namespace Orvane::Core::Crypto;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Takes two digits per byte, so "0a1" gives the single byte 0x0a and the odd digit at the end is
// dropped. A pair that does not start with a hex digit makes std::stoi throw, which fails the test
// that called it.
Bytes hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The standard fixes the mt19937 sequence, so a seed gives the same bytes on each run and
// platform, and a failing case can be repeated from its seed. Each draw keeps its low 8 bits.
Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) {
        b = static_cast<unsigned char>(gen());
    }
    return out;
}

// Plain libcrypto ECB over whole blocks, no padding.
Bytes ecb(const Bytes& key, const Bytes& in, bool encrypt) {
    // One spare block, because EVP_CipherUpdate may in general write up to a block more than it is
    // given. The resize at the end trims the buffer to what was produced.
    Bytes out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0);
    // With padding left on, encryption would append a block of its own and decryption would check
    // and strip one. Turning it off lets callers choose the last plain byte themselves, valid or
    // not. In return, the input must be a multiple of 16 bytes.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    int total = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    total = n;
    EVP_CipherFinal_ex(ctx, out.data() + total, &n);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(total + n));
    return out;
}

// Adds 1 to 16 bytes, each holding the number added: 15 bytes get a single 1, while 16 bytes get a
// whole extra block of 16s. Since there is always some padding, the last byte can always be read
// as a count. The parameter is a copy, so the caller's data stays as it was.
Bytes pkcs5(Bytes data) {
    const size_t pad = 16 - data.size() % 16;
    data.insert(data.end(), pad, static_cast<unsigned char>(pad));
    return data;
}

// The AES pack writer's side: header with flag, key material, base and
// form 2; key = first 16 bytes of SHA-256(material, flag & 1, base).
Bytes buildAESPack(const Bytes& body, unsigned char flag, unsigned char base, const Bytes& material,
                   const Bytes* rawBlocks = nullptr) {
    // With 16 bytes of material the header is 28 bytes: magic at 0 to 5, flag at 6, material at 7
    // to 22, base at 23, form at 24 to 27. The offsets 6, 23, 24 and 28 in the tests below rely on
    // this.
    Bytes header = {'Q', 'Z', 'A', 'T', 'A', 0, flag};
    header.insert(header.end(), material.begin(), material.end());
    header.push_back(base);
    header.insert(header.end(), {2, 0, 0, 0});

    // The hash input must keep this order: material, then the flag bit, then base. Swapping any
    // two gives another digest and so another key.
    Bytes input(material);
    // The header stores the whole flag byte but only its lowest bit enters the key, so flag 3 is
    // hashed as 1.
    input.push_back(flag & 1);
    input.push_back(base);
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr);
    // SHA-256 gives 32 bytes and AES-128 needs 16, so the second half of the digest is unused.
    const Bytes key(digest, digest + 16);

    // When rawBlocks is given, body is ignored and nothing is padded. That is how a test gets a
    // pack with a correct key and length but a chosen, broken last byte.
    const Bytes cipher = ecb(key, rawBlocks ? *rawBlocks : pkcs5(body), true);
    header.insert(header.end(), cipher.begin(), cipher.end());
    return header;
}

// Adds nothing to its base. gtest takes the suite name from the fixture class, so the separate
// type keeps these tests in a suite of their own.
class FileAESTest : public TemplateTest::FolderTest {};

} // namespace

TEST(AESCipherTest, Fips197AndSp80038aVectors) {
    // FIPS-197 appendix C.1.
    const Bytes key = hex("000102030405060708090a0b0c0d0e0f");
    Bytes block = hex("00112233445566778899aabbccddeeff");
    // The ECB calls work in place on the 16-byte block, and one context with one key schedule
    // serves both directions.
    AES_ctx ctx;
    AES_init_ctx(&ctx, key.data());
    AES_ECB_encrypt(&ctx, block.data());
    EXPECT_EQ(block, hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
    AES_ECB_decrypt(&ctx, block.data());
    EXPECT_EQ(block, hex("00112233445566778899aabbccddeeff"));

    // SP 800-38A F.2.1 / F.2.2 (CBC) and F.5.1 / F.5.2 (CTR).
    const Bytes key2 = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const Bytes cbc = hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                          "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    const Bytes ctr = hex("874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
                          "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee");
    const Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
    const Bytes counter = hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

    Bytes data = plain;
    AES_init_ctx_iv(&ctx, key2.data(), iv.data());
    AES_CBC_encrypt_buffer(&ctx, data.data(), data.size());
    EXPECT_EQ(data, cbc);
    // After encryption the context holds the last cipher block as its vector, so another call
    // would continue the chain. Decryption has to start from the original vector, which is why it
    // is set again next.
    EXPECT_EQ(Bytes(ctx.Iv, ctx.Iv + 16), Bytes(cbc.end() - 16, cbc.end()));
    AES_ctx_set_iv(&ctx, iv.data());
    // Two calls chain through the stored vector.
    AES_CBC_decrypt_buffer(&ctx, data.data(), 32);
    // The first call must leave cipher block 2 in the context as the vector for block 3. As the
    // buffer is decrypted in place, that block has to be saved before it is overwritten, or the
    // third plain block comes out wrong.
    AES_CBC_decrypt_buffer(&ctx, data.data() + 32, 32);
    EXPECT_EQ(data, plain);

    data = plain;
    AES_init_ctx_iv(&ctx, key2.data(), counter.data());
    AES_CTR_xcrypt_buffer(&ctx, data.data(), data.size());
    EXPECT_EQ(data, ctr);
    // Four blocks use four counter values, so the stored counter has moved on by 4: the low bytes
    // fe ff become ff 03, with a carry into the second-last byte.
    EXPECT_EQ(Bytes(ctx.Iv, ctx.Iv + 16), hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdff03"));

    // The counter carries across all 16 bytes, and a partial block uses one value.
    const Bytes top = hex("ffffffffffffffffffffffffffffffff");
    // 20 bytes are one full block and 4 bytes of a second. The first uses the all-ff counter, the
    // second the wrapped value 0, and the counter is left at 1.
    Bytes tail = Bytes(plain.begin(), plain.begin() + 20);
    AES_init_ctx_iv(&ctx, key2.data(), top.data());
    AES_CTR_xcrypt_buffer(&ctx, tail.data(), tail.size());
    EXPECT_EQ(Bytes(ctx.Iv, ctx.Iv + 16), hex("00000000000000000000000000000001"));
    // CTR XORs the data with a key stream, so the same call undoes itself, but only from the same
    // starting counter. Without this reset the second pass would start at 1 and not restore the
    // text.
    AES_init_ctx_iv(&ctx, key2.data(), top.data());
    AES_CTR_xcrypt_buffer(&ctx, tail.data(), tail.size());
    EXPECT_EQ(tail, Bytes(plain.begin(), plain.begin() + 20));
}

// Checks the allocating wrappers against libcrypto rather than only against each other, so an
// error made the same way in both directions would still show.
TEST(AESCipherTest, Pkcs5WrappersPadAndRefuseBrokenPadding) {
    const Bytes key = hex("000102030405060708090a0b0c0d0e0f");
    // The sizes sit around the block edges. For 0 the vector's data() may be null, and the wrapper
    // must still return one block made only of padding.
    for (size_t size : {0, 1, 15, 16, 17, 160}) {
        SCOPED_TRACE(size);
        const Bytes data = randomBytes(size, static_cast<unsigned>(size));
        size_t cipherLength = 0;
        uint8_t* cipher = AES_ECB_PKCS5Padding_Encrypt(data.data(), data.size(), key.data(), &cipherLength);
        ASSERT_NE(cipher, nullptr);
        // There is always at least one byte of padding: sizes 0, 1 and 15 give 16, sizes 16 and 17
        // give 32, and 160 gives 176.
        EXPECT_EQ(cipherLength, (size / 16 + 1) * 16);
        EXPECT_EQ(Bytes(cipher, cipher + cipherLength), ecb(key, pkcs5(data), true));
        size_t plainLength = 0;
        uint8_t* plain = AES_ECB_PKCS5Padding_Decrypt_Ex(cipher, cipherLength, key.data(), &plainLength);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plainLength, size);
        EXPECT_EQ(Bytes(plain, plain + size), data);
        for (size_t i = size; i < cipherLength; ++i) {
            EXPECT_EQ(plain[i], 0); // padding zeroed: the text ends there
        }
        // Both wrappers hand over a buffer that the caller owns and releases with std::free, not
        // delete.
        std::free(plain);
        std::free(cipher);
    }
    // Last plain byte 0 or 17: refused. Lengths that are not whole blocks too.
    for (unsigned char last : {0, 17, 255}) {
        // Filled with 1 so that only the last byte decides: left at 1 it would be valid padding of
        // length one. The values 0, 17 and 255 fall outside the allowed 1 to 16.
        Bytes block(16, 1);
        block[15] = last;
        const Bytes cipher = ecb(key, block, true);
        EXPECT_EQ(AES_ECB_PKCS5Padding_Decrypt_Ex(cipher.data(), cipher.size(), key.data(), nullptr), nullptr);
        EXPECT_EQ(AES_ECB_PKCS5Padding_Decrypt(cipher.data(), cipher.size(), key.data()), nullptr);
    }
    const Bytes some(40, 3);
    // Zero length is refused because even an empty text encrypts to one block. 40 is refused as
    // two blocks and a half. The null length pointer shows that the output length is optional.
    EXPECT_EQ(AES_ECB_PKCS5Padding_Decrypt_Ex(some.data(), 0, key.data(), nullptr), nullptr);
    EXPECT_EQ(AES_ECB_PKCS5Padding_Decrypt_Ex(some.data(), 40, key.data(), nullptr), nullptr);
}

TEST(Base64Test, Rfc4648VectorsAndRefusals) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.first);
        // The longest encoding here is 8 characters. The room beyond that matters because the
        // encoder also writes a terminator, which EXPECT_STREQ needs and the returned length does
        // not count.
        char encoded[16];
        const unsigned int inLength = static_cast<unsigned int>(std::strlen(v.first));
        EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(v.first), inLength, encoded),
                  std::strlen(v.second));
        EXPECT_STREQ(encoded, v.second);
        unsigned char decoded[16];
        const unsigned int encodedLength = static_cast<unsigned int>(std::strlen(v.second));
        // The decoder returns the number of bytes and also terminates its output, so its buffer
        // needs one byte more than the decoded data.
        EXPECT_EQ(base64_decode(v.second, encodedLength, decoded), inLength);
        EXPECT_STREQ(reinterpret_cast<const char*>(decoded), v.first);
    }
    // Every byte value survives, including '+' and '/' in the encoding.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<unsigned char>(i);
    }
    // 256 bytes make 85 full groups of three and one byte left over, so 86 groups of four
    // characters: 344, plus the terminator.
    std::vector<char> text(4 * 86 + 1);
    const unsigned int textLength = base64_encode(all.data(), 256, text.data());
    EXPECT_EQ(textLength, 344u);
    // Sized for three bytes per group, 258, plus the terminator. The padding means only 256 of
    // them are data.
    Bytes back(textLength / 4 * 3 + 1);
    EXPECT_EQ(base64_decode(text.data(), textLength, back.data()), 256u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 256), all);

    unsigned char out[16];
    // Lengths that are not a multiple of 4 and characters outside the alphabet give 0. An empty
    // input gives 0 as well, so the return value alone does not tell a refusal from an empty
    // result.
    EXPECT_EQ(base64_decode("Zm9", 3, out), 0u);
    EXPECT_EQ(base64_decode("Zm9vY", 5, out), 0u);
    EXPECT_EQ(base64_decode("Zm*v", 4, out), 0u);
    EXPECT_EQ(base64_decode("Zm\x80v", 4, out), 0u);
    EXPECT_EQ(base64_decode("Zg==Zm9v", 8, out), 1u); // stops at the first '='
    EXPECT_STREQ(reinterpret_cast<const char*>(out), "f");
    EXPECT_EQ(base64_decode("Zg==*!!!", 8, out), 1u); // nothing after '=' is looked at
}

TEST_F(FileAESTest, DecodesIndependentPacksByteExactly) {
    // Advanced for each body and each material, so no two of the 54 combinations share either one.
    unsigned seed = 50;
    for (size_t size : {0, 1, 15, 16, 61, 4096}) {
        // Flag 3 has a bit set beyond the lowest. The reader must mask it before hashing as the
        // writer above does, or it derives a different key. Bases 128 and 255 cover bytes with the
        // top bit set.
        for (unsigned char flag : {0, 1, 3}) {
            for (unsigned char base : {1, 128, 255}) {
                SCOPED_TRACE(testing::Message() << size << " " << int(flag) << " " << int(base));
                const Bytes body = randomBytes(size, seed++);
                const Bytes material = randomBytes(16, seed++);
                const std::string file = write("p.aes", buildAESPack(body, flag, base, material));
                FileCodec codec(kFileCodecAES);
                ASSERT_TRUE(codec.decodePack(file));
                EXPECT_EQ(codec.mLength, size);
                EXPECT_EQ(Bytes(codec.mContent.begin(), codec.mContent.end()), body);
            }
        }
    }
}

TEST_F(FileAESTest, WriterPacksDecodeBackAndDiffer) {
    write("empty.json", {});
    FileAES aes;
    ASSERT_TRUE(aes.createPack(dir(), "empty.json", path("empty.aes")));
    // A 28-byte header and one block of padding: an empty source still yields a block, and
    // decoding it succeeds with length 0.
    EXPECT_EQ(read(path("empty.aes")).size(), 28u + 16u);
    ASSERT_TRUE(aes.decodePack(path("empty.aes")));
    EXPECT_EQ(aes.mLength, 0u);

    write("sixteen.json", Bytes(16, 'a'));
    ASSERT_TRUE(aes.createPack(dir(), "sixteen.json", path("sixteen.aes")));
    // 16 bytes of text fill a block exactly, so the padding takes a second one.
    EXPECT_EQ(read(path("sixteen.aes")).size(), 28u + 32u);

    const Bytes body = randomBytes(1000, 3);
    write("data.json", body);
    FileCodec writer(kFileCodecAES);
    ASSERT_TRUE(writer.createPack(dir(), "data.json", path("a.aes")));
    ASSERT_TRUE(writer.createPack(dir(), "data.json", path("b.aes")));
    const Bytes a = read(path("a.aes"));
    const Bytes b = read(path("b.aes"));
    // Bytes 6 to 27 hold flag, material, base and form. Two packs of the same source must differ
    // here, because repeated material, flag and base would give the same key and so the same
    // cipher text.
    EXPECT_NE(Bytes(a.begin() + 6, a.begin() + 28), Bytes(b.begin() + 6, b.begin() + 28));
    EXPECT_NE(Bytes(a.begin() + 28, a.end()), Bytes(b.begin() + 28, b.end()));
    // The bytes of "QZATA" and its terminating zero. The next check is form 2 as a little-endian
    // 32-bit number.
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 6), hex("515a41544100"));
    EXPECT_EQ(Bytes(a.begin() + 24, a.begin() + 28), hex("02000000"));
    EXPECT_NE(a[23], 0);
    for (const char* name : {"a.aes", "b.aes"}) {
        FileCodec codec(kFileCodecAES);
        ASSERT_TRUE(codec.decodePack(path(name)));
        EXPECT_EQ(Bytes(codec.mContent.begin(), codec.mContent.end()), body);
    }
    // A missing source must be noticed before the output is created, or an empty or partial pack
    // would be left behind.
    EXPECT_FALSE(writer.createPack(dir(), "missing.json", path("c.aes")));
    EXPECT_FALSE(fs::exists(path("c.aes")));
}

TEST_F(FileAESTest, MalformedPacksFail) {
    const Bytes material = randomBytes(16, 1);
    const Bytes good = buildAESPack(randomBytes(40, 2), 1, 9, material);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // 40 bytes pad to 48, so the good pack is 76 bytes long. Cutting it to 28 leaves a whole
    // header but no block, which is not a valid empty pack; dropping one byte leaves 47 cipher
    // bytes, not a whole number of blocks.
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 28)});
    cases.push_back({"header cut", Bytes(good.begin(), good.begin() + 20)});
    cases.push_back({"partial block", Bytes(good.begin(), good.end() - 1)});
    Bytes badMagic = good;
    badMagic[0] = 'X';
    cases.push_back({"magic", badMagic});
    for (unsigned char last : {0, 17, 200}) {
        // Unchanged, the closing run of 5s would be valid padding, so the replaced last byte is
        // the only thing wrong with these packs.
        Bytes raw(32, 5);
        raw[31] = last;
        cases.push_back({"padding byte", buildAESPack({}, 0, 1, material, &raw)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new codec per case, so content from one case cannot hide or cause a failure in the
        // next.
        FileCodec codec(kFileCodecAES);
        EXPECT_FALSE(codec.decodePack(write("bad.aes", c.bytes)));
        EXPECT_EQ(codec.mLength, 0u);
        EXPECT_TRUE(codec.mContent.empty());
    }
    FileAES aes;
    EXPECT_FALSE(aes.decodePack(path("missing.aes")));
}

TEST_F(FileAESTest, KeyedFormatEncryptsOnlyTheHead) {
    // 300 bytes with a 20-byte key: one block (5 + 176) and the last 140 bytes.
    const Bytes source = randomBytes(300, 11);
    const std::string key = "0123456789abcdefWXYZ";
    write("src.bin", source);
    ASSERT_TRUE(FileAES::createPack(path("src.bin"), path("keyed.bin"), key, true));
    const Bytes keyed = read(path("keyed.bin"));
    // 300 bytes hold one whole 160-byte chunk. It pads to 176, gains a 5-byte length field, and
    // the other 140 bytes follow as they are: 5 + 176 + 140 = 321.
    ASSERT_EQ(keyed.size(), 321u);
    // The string is built up to the first zero byte, so this also checks that the decimal length
    // is terminated inside its field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(keyed.data())), "176");
    EXPECT_EQ(Bytes(keyed.begin() + 181, keyed.end()), Bytes(source.begin() + 160, source.end()));
    // The key text is used directly, without hashing: piece n is its 16 characters from 16 * n and
    // encrypts chunk n.
    const Bytes piece0(key.begin(), key.begin() + 16);
    EXPECT_EQ(Bytes(keyed.begin() + 5, keyed.begin() + 181),
              ecb(piece0, pkcs5(Bytes(source.begin(), source.begin() + 160)), true));
    ASSERT_TRUE(FileAES::decodePack(path("keyed.bin"), path("back.bin"), key));
    EXPECT_EQ(read(path("back.bin")), source);

    // A file shorter than one chunk is copied unchanged.
    const Bytes small = randomBytes(100, 12);
    write("small.bin", small);
    ASSERT_TRUE(FileAES::createPack(path("small.bin"), path("small.keyed"), key, false));
    EXPECT_EQ(read(path("small.keyed")), small);
    ASSERT_TRUE(FileAES::decodePack(path("small.keyed"), path("small.back"), key));
    EXPECT_EQ(read(path("small.back")), small);
}

TEST_F(FileAESTest, KeyedFormatRoundTripsAcrossKeyAndFileSizes) {
    const struct {
        size_t size;
        size_t keyLength;
        size_t blocks;
    } cases[] = {
        {160, 0, 1}, {319, 20, 1}, {320, 20, 2}, {480, 20, 2}, {1000, 40, 3}, {1000, 3, 1}, {159, 64, 0},
    };
    // The smaller of two counts decides the number of blocks: whole 160-byte chunks in the file,
    // and 16-byte pieces in the key. 480 bytes hold three chunks, but a 20-character key has two
    // pieces, so two are encrypted. An empty key still gives one block, and 159 bytes give none.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, key " << c.keyLength);
        const Bytes source = randomBytes(c.size, static_cast<unsigned>(c.size + c.keyLength));
        const std::string key(c.keyLength, 'k');
        write("s.bin", source);
        ASSERT_TRUE(FileAES::createPack(path("s.bin"), path("k.bin"), key, false));
        // Each block grows the file by 21 bytes, 5 for the length field and 16 for padding. For
        // 1000 bytes and a 40-character key that is 1000 + 3 * 21 = 1063.
        EXPECT_EQ(read(path("k.bin")).size(), c.size + 21 * c.blocks);
        ASSERT_TRUE(FileAES::decodePack(path("k.bin"), path("b.bin"), key));
        EXPECT_EQ(read(path("b.bin")), source);
    }
    // Key pieces beyond the text are zero: block 1 of a 20-byte key uses
    // "WXYZ" and twelve zero bytes.
    const Bytes source = randomBytes(320, 77);
    const std::string key = "0123456789abcdefWXYZ";
    write("s.bin", source);
    ASSERT_TRUE(FileAES::createPack(path("s.bin"), path("k.bin"), key, false));
    const Bytes keyed = read(path("k.bin"));
    Bytes piece1 = {'W', 'X', 'Y', 'Z'};
    piece1.resize(16, 0);
    // Offset 186 skips the first block with its field, 181 bytes, and the second block's own field
    // of 5. The source is exactly two chunks, so no plain tail follows.
    EXPECT_EQ(Bytes(keyed.begin() + 186, keyed.end()),
              ecb(piece1, pkcs5(Bytes(source.begin() + 160, source.end())), true));
}

TEST_F(FileAESTest, MalformedKeyedFilesFail) {
    const Bytes source = randomBytes(300, 21);
    const std::string key = "0123456789abcdef";
    write("s.bin", source);
    ASSERT_TRUE(FileAES::createPack(path("s.bin"), path("k.bin"), key, false));
    const Bytes good = read(path("k.bin"));

    // Overwrites only the length field at the front and leaves the cipher bytes valid. The array
    // bound in the parameter is not enforced, since it decays to a pointer, so each literal must
    // supply five readable bytes.
    auto withField = [&](const char field[5]) {
        Bytes bytes = good;
        std::memcpy(bytes.data(), field, 5);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each entry breaks one rule of the block: a terminated decimal field, a length that fits in
    // the file and is a multiple of 16, all of the cipher bytes present, and a valid last byte.
    // 9999 is well formed but larger than the 321-byte file.
    const Case cases[] = {
        {"five digits, no terminator", withField("17600")},
        {"no digits", withField("\0\0\0\0\0")},
        {"not a number", withField("1x6\0\0")},
        {"length beyond the file", withField("9999\0")},
        {"not whole blocks", withField("175\0\0")},
        {"cut inside the block", Bytes(good.begin(), good.begin() + 170)},
        {"padding byte 0", [&] {
             // A block that decrypts to a last byte of 0.
             Bytes raw(176, 7);
             // Encrypted without padding, 176 raw bytes stay 176, so the field "176" is still
             // right and only the padding is wrong. The key is exactly 16 characters and can serve
             // as the AES key as it is.
             raw[175] = 0;
             Bytes bytes = {'1', '7', '6', 0, 0};
             const Bytes cipher = ecb(Bytes(key.begin(), key.end()), raw, true);
             bytes.insert(bytes.end(), cipher.begin(), cipher.end());
             bytes.insert(bytes.end(), good.begin() + 181, good.end());
             return bytes;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(FileAES::decodePack(write("bad.bin", c.bytes), path("out.bin"), key));
    }
    EXPECT_FALSE(FileAES::decodePack(path("missing.bin"), path("out.bin"), key));
    EXPECT_FALSE(FileAES::createPack(path("missing.bin"), path("out2.bin"), key, false));
    // The source is checked before the destination is created, so a failed call leaves no file.
    EXPECT_FALSE(fs::exists(path("out2.bin")));
}

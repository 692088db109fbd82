#pragma once

#include <cstddef>
#include <cstdint>

// Constants of the two packed forms of template files. The layouts are
// described in docs/formats.md.

namespace Orvane {
namespace Core {

// Both pack forms begin with these six bytes ("QZATA" and a zero byte).
constexpr unsigned char kPackMagic[6] = {'Q', 'Z', 'A', 'T', 'A', 0};
constexpr size_t kPackMagicSize = 6;

// Scrambled pack: 16-byte header, one 60-byte entry record, then the body.
constexpr size_t kPackHeaderSize = 16;
constexpr size_t kPackEntrySize = 60;
constexpr size_t kPackNameSize = 50;
constexpr size_t kPackBodyOffset = kPackHeaderSize + kPackEntrySize;

// Header offsets of the scrambled pack.
constexpr size_t kPackPeriodOffset = 6;
constexpr size_t kPackCountOffset = 8;
constexpr size_t kPackFlagOffset = 12;
constexpr size_t kPackBaseOffset = 13;

// Entry record offsets.
constexpr size_t kPackEntryLengthOffset = 52;
constexpr size_t kPackEntryBodyOffsetOffset = 56;

// The step value is base x kScrambleMultiplier (mod 256); the writer's
// period is the step as a signed byte modulo kScramblePeriodModulus.
constexpr int kScrambleMultiplier = 7;
constexpr int kScramblePeriodModulus = 13;

// AES pack: magic, flag, 16 bytes of key material, base, form, then body.
constexpr size_t kAESPackFlagOffset = 6;
constexpr size_t kAESPackMaterialOffset = 7;
constexpr size_t kAESPackMaterialSize = 16;
constexpr size_t kAESPackBaseOffset = 23;
constexpr size_t kAESPackFormOffset = 24;
constexpr size_t kAESPackHeaderSize = 28;

// Keyed format: 160 source bytes per encrypted block, behind a 5-byte
// decimal length field.
constexpr size_t kOnceBufferLength = 160;
constexpr size_t kKeyedLengthFieldSize = 5;

constexpr size_t kAESBlockSize = 16;
constexpr size_t kAESKeySize = 16;

} // namespace Core
} // namespace Orvane

// orvane_fuzz_seed: writes the seed files whose form only the engine's own
// writers make (fuzz/make-corpus calls it):
//   orvane_fuzz_seed pack FOLDER NAME OUT      scrambled pack of FOLDER/NAME
//   orvane_fuzz_seed aes FOLDER NAME OUT       AES pack of FOLDER/NAME
//   orvane_fuzz_seed keyed SOURCE OUT          keyed-format copy of SOURCE
//   orvane_fuzz_seed jatm CHANNELS LEVELS OUT  a waveform thumbnail's bytes

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/AudioThumbnail.h"
#include "audio/AudioThumbnailCache.h"
#include "audio/MemoryOutputStream.h"
#include "template/FileAES.h"
#include "template/FileCodec.h"

namespace {

// The key orvane_fuzz's pack_aes harness reads the keyed format with.
const char kKeyedKey[] = "0123456789abcdef0123456789abcdef";

bool writeJatm(int channels, int levels, const std::string& out) {
    using namespace Orvane::Audio;
    AudioThumbnailCache cache(1);
    AudioThumbnail thumbnail(64, cache);
    thumbnail.reset(channels, 8000.0, static_cast<int64_t>(levels) * 64);
    std::vector<std::vector<MinMaxValue>> values(static_cast<size_t>(channels),
                                                 std::vector<MinMaxValue>(static_cast<size_t>(levels)));
    std::vector<const MinMaxValue*> rows;
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < levels; ++i) {
            const float level = 0.9f * std::sin(0.3f * static_cast<float>(i + c));
            values[c][i].setFloat(Range<float>(-std::fabs(level), std::fabs(level)));
        }
        rows.push_back(values[c].data());
    }
    thumbnail.setLevels(rows.data(), 0, channels, levels);
    MemoryOutputStream bytes;
    thumbnail.saveTo(bytes);
    FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.getData(), 1, bytes.getDataSize(), file) == bytes.getDataSize();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    bool done = false;
    if (mode == "pack" && argc == 5) {
        done =
            Orvane::Core::FileCodec(Orvane::Core::kFileCodecScrambled).createPack(argv[2], argv[3], argv[4]);
    } else if (mode == "aes" && argc == 5) {
        done = Orvane::Core::FileAES().createPack(argv[2], argv[3], argv[4]);
    } else if (mode == "keyed" && argc == 4) {
        done = Orvane::Core::FileAES::createPack(argv[2], argv[3], kKeyedKey, false);
    } else if (mode == "jatm" && argc == 5) {
        done = writeJatm(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    } else {
        std::fprintf(stderr, "usage: orvane_fuzz_seed pack|aes FOLDER NAME OUT | keyed SOURCE OUT | "
                             "jatm CHANNELS LEVELS OUT\n");
        return 2;
    }
    if (!done) {
        std::fprintf(stderr, "orvane_fuzz_seed: %s failed\n", mode.c_str());
        return 1;
    }
    return 0;
}

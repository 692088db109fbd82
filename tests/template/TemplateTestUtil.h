#pragma once

// Helpers of the template configuration tests: temporary folders, files,
// an independent writer of scrambled packs, log capture and media files.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"
#include "support/media/TestVideo.h"

namespace TemplateTest {

// A fresh folder under the system temporary folder, removed with its content.
using TempDir = Orvane::Test::ScopedTempDir;

inline void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Orvane::Test::writeFileText(path, content);
}

inline std::string readFile(const std::string& path) {
    return Orvane::Test::readFileBytes(path);
}

// A test with a temporary folder of its own and byte-vector file helpers.
class FolderTest : public ::testing::Test {
protected:
    using Bytes = std::vector<unsigned char>;

    const std::string& dir() const { return mDir.path(); }
    std::string path(const std::string& name) const { return mDir.file(name); }
    std::string write(const std::string& name, const Bytes& bytes) const {
        Orvane::Test::writeFileBytes(path(name), bytes.data(), bytes.size());
        return path(name);
    }
    Bytes read(const std::string& file) const {
        const std::string content = Orvane::Test::readFileBytes(file);
        return Bytes(content.begin(), content.end());
    }

private:
    TempDir mDir;
};

// Writes a scrambled pack of body as documented for the file codec, written
// here from the format description rather than with the engine's encoder.
inline std::string scrambledPack(const std::string& body, int flag, int period, int base,
                                 const std::string& name = "config.json") {
    const unsigned char step = static_cast<unsigned char>((base * 7) & 0xff);
    std::string header(16, '\0');
    const char magic[6] = {'Q', 'Z', 'A', 'T', 'A', 0};
    header.replace(0, 6, magic, 6);
    header[6] = static_cast<char>(period);
    header[8] = 1;
    header[12] = static_cast<char>(flag);
    header[13] = static_cast<char>(base);
    std::string entry(60, '\0');
    entry.replace(0, std::min<size_t>(name.size(), 50), name.substr(0, 50));
    const uint32_t length = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        entry[52 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    entry[56] = 76;
    for (int i = 0; i < 60; ++i) {
        unsigned char b = static_cast<unsigned char>(entry[i]);
        const bool readerSubtracts = (flag & 1) && (i % period) != 0;
        entry[i] = static_cast<char>(readerSubtracts ? b + step : b - step);
    }
    std::string scrambled = body;
    for (size_t j = 0; j < scrambled.size(); ++j) {
        unsigned char b = static_cast<unsigned char>(scrambled[j]);
        const bool readerSubtracts = (flag & 1) && (j % static_cast<size_t>(period)) == 0;
        scrambled[j] = static_cast<char>(readerSubtracts ? b + step : b - step);
    }
    return header + entry + scrambled;
}

using LogCapture = Orvane::Test::LogCapture;

// A video of the given length at 10 frames per second (32 x 32, MPEG-4 video).
inline bool makeVideo(const std::string& path, double seconds) {
    return Orvane::Test::writeTestVideo(path, 32, 32, 10.0, static_cast<int>(seconds * 10.0 + 0.5), "mpeg4");
}

// A 32 x 32 GIF of ten frames of 0.1 s.
inline bool makeGif(const std::string& path) {
    Orvane::Test::TestGifParams params;
    params.width = 32;
    params.height = 32;
    params.globalColors = {{0, 0, 0}, {255, 255, 255}};
    for (int i = 0; i < 10; ++i) {
        Orvane::Test::TestGifFrame frame;
        frame.fill = i % 2;
        frame.delayCs = 10;
        params.frames.push_back(frame);
    }
    return Orvane::Test::writeTestGif(path, params);
}

} // namespace TemplateTest

// Rendering a template to MP4: the pipelined loop gives the pictures of the
// serial one, and footage that ends early or is damaged still gives a frame
// for every template frame. The files are decoded again by FFmpeg.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "composition/tree/Mp4Exporter.h"
#include "composition/tree/RenderContext.h"
#include "media/VideoSourceProvider.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"
#include "template/Config.h"
#include "template/RenderSettings.h"

using namespace Orvane::Core;

namespace Orvane {
namespace Test {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kFrames = 12;

// A 96 x 64 template of 12 frames at 25 fps: the clip over black, a
// half-transparent red solid at opacity 0.6 over its left half.
std::string templateJson() {
    return R"({"type":1,"fps":25,"main":"main","comps":[
        {"name":"main","size":[96,64],"duration":12,"bg":"#FF000000","layers":[
            {"type":1,"uuid":"clip","source":"clip","range":[0,12],"transform":{"a":[0,0],"p":[0,0]}},
            {"type":1,"uuid":"red","source":"red","range":[0,12],"transform":{"a":[0,0],"p":[0,0],"t":0.6}}]}],
      "assets":[{"key":"clip","type":1,"name":"clip.mp4","size":[96,64]},
                {"key":"red","type":4,"name":"#80FF0000","size":[48,64]}]})";
}

struct FreeBytes {
    void operator()(unsigned char* p) const { std::free(p); }
};

// Every frame of an MP4 as packed BGRA, decoded by FFmpeg.
std::vector<std::vector<uint8_t>> decodeFrames(const std::string& path) {
    std::vector<std::vector<uint8_t>> frames;
    VideoSourceProvider reader(path, nullptr);
    while (reader.isValid() && reader.readNextFrame(nullptr)) {
        std::unique_ptr<unsigned char, FreeBytes> bytes(reader.getCurrentFrameData());
        if (!bytes) {
            break;
        }
        const VideoSourceMetadata& m = reader.getMetadata();
        frames.emplace_back(bytes.get(), bytes.get() + static_cast<size_t>(m.mWidth) * m.mHeight * 4);
    }
    return frames;
}

class Mp4ExporterTest : public GLTestFixture {
protected:
    Mp4ExporterTest() : GLTestFixture(kWidth, kHeight) {}

    // Renders every frame of the template in the folder into `out`.
    bool render(const std::string& folder, const std::string& out, bool pipelined, bool sourceCache,
                Mp4Exporter::Stats* stats = nullptr) {
        Config config(folder);
        config.getSettings()->enableSourceCache(sourceCache);
        RenderContext context(&config, this->context(), false, 0u, -1);
        if (!context.isTemplateLoaded()) {
            return false;
        }
        Mp4Exporter exporter(context);
        exporter.setPipelined(pipelined);
        Platform::Mp4VideoSettings video;
        video.width = kWidth;
        video.height = kHeight;
        video.preset = "ultrafast";
        const bool ok = exporter.run(out, video, 0, kFrames - 1);
        if (stats != nullptr) {
            *stats = exporter.stats();
        }
        return ok;
    }

    std::string folderWithClip(const std::string& name, int clipFrames) {
        const std::string folder = dir.file(name);
        ::mkdir(folder.c_str(), 0755);
        ::mkdir((folder + "/assets").c_str(), 0755);
        EXPECT_TRUE(writeFileText(folder + "/config.json", templateJson()));
        TestVideoParams clip;
        clip.width = kWidth;
        clip.height = kHeight;
        clip.fps = 25.0;
        clip.frames = clipFrames;
        clip.gopSize = 5;
        EXPECT_TRUE(writeTestVideo(folder + "/assets/clip.mp4", clip));
        return folder;
    }

    ScopedTempDir dir{"orvane-export"};
};

TEST_F(Mp4ExporterTest, PipelinedLoopGivesTheSerialPictures) {
    const std::string folder = folderWithClip("same", kFrames);
    for (bool sourceCache : {false, true}) {
        SCOPED_TRACE(sourceCache ? "with the source cache" : "without the source cache");
        const std::string serial = dir.file("serial.mp4");
        const std::string pipelined = dir.file("pipelined.mp4");
        ASSERT_TRUE(render(folder, serial, false, sourceCache));
        Mp4Exporter::Stats stats;
        ASSERT_TRUE(render(folder, pipelined, true, sourceCache, &stats));
        EXPECT_EQ(stats.frames, kFrames);
        EXPECT_LE(stats.peakQueued, 3) << "the queue is bounded";
        const auto a = decodeFrames(serial);
        const auto b = decodeFrames(pipelined);
        ASSERT_EQ(a.size(), static_cast<size_t>(kFrames));
        ASSERT_EQ(b.size(), a.size());
        for (size_t f = 0; f < a.size(); ++f) {
            ASSERT_EQ(a[f].size(), b[f].size());
            int worst = 0;
            for (size_t i = 0; i < a[f].size(); ++i) {
                worst = std::max(worst, std::abs(static_cast<int>(a[f][i]) - static_cast<int>(b[f][i])));
            }
            EXPECT_LE(worst, 1) << "frame " << f;
        }
        // Frames follow the clip: the right half shows its index pattern
        // only partly, so the frames differ from one another.
        EXPECT_NE(a.front(), a.back());
    }
}

TEST_F(Mp4ExporterTest, ShortOrDamagedFootageStillGivesEveryFrame) {
    // A clip of 5 frames under a layer of 12.
    const std::string shortFolder = folderWithClip("short", 5);
    // A clip whose last part is cut off, and one whose tail is garbage.
    const std::string cutFolder = folderWithClip("cut", kFrames);
    const std::string cutClip = cutFolder + "/assets/clip.mp4";
    const std::string whole = readFileBytes(cutClip);
    ASSERT_FALSE(whole.empty());
    ASSERT_TRUE(writeFileText(cutClip, whole.substr(0, whole.size() * 2 / 3)));
    const std::string noisyFolder = folderWithClip("noisy", kFrames);
    const std::string noisyClip = noisyFolder + "/assets/clip.mp4";
    std::string noisy = readFileBytes(noisyClip);
    for (size_t i = noisy.size() * 2 / 3; i < noisy.size(); i += 7) {
        noisy[i] = static_cast<char>(noisy[i] ^ 0x5A);
    }
    ASSERT_TRUE(writeFileText(noisyClip, noisy));

    for (const std::string& folder : {shortFolder, cutFolder, noisyFolder}) {
        for (bool sourceCache : {false, true}) {
            SCOPED_TRACE(folder + (sourceCache ? " with the source cache" : ""));
            const std::string out = dir.file("out.mp4");
            LogCapture quiet;
            render(folder, out, true, sourceCache);
            quiet.stop();
            EXPECT_EQ(decodeFrames(out).size(), static_cast<size_t>(kFrames));
        }
    }
}

} // namespace
} // namespace Test
} // namespace Orvane

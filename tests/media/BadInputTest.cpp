/*
 * Feeds broken files to the video, GIF and image readers and checks that hopeless ones are refused
 * with the right log message, while partly damaged ones only have to be survived. Two helpers
 * write the files and list each with a label, a path and a flag. A test joins the lists for its
 * format, adds its own special cases, and runs every entry through the reader under a log capture.
 * The flag decides whether refusal is checked; for the other files, getting through the calls is
 * the main test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "MediaTestUtil.h"
#include "media/GifSourceProvider.h"
#include "media/ImageLoader.h"
#include "media/VideoSequenceProvider.h"
#include "media/VideoSourceProvider.h"
#include "support/media/TestGif.h"
#include "support/media/TestImage.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// A bad file and whether a reader must refuse it outright.
struct BadFile {
    // The tests read this text as well as print it: VideoFiles parses the number after "cut at ",
    // GifFiles compares with "cut at 8" and "2 GiB", ImageFiles with "missing". Rewording a label
    // changes what is checked.
    std::string label;
    std::string path;
    // False does not mean the file must open: the reader may accept or refuse it.
    bool mustBeInvalid;
};

// Zero bytes, a folder, a FIFO and a text file, each under the extension.
std::vector<BadFile> unreadable(const std::string& extension) {
    std::vector<BadFile> files;
    const std::string empty = mediaPath("empty" + extension);
    writeFileText(empty, "");
    files.push_back({"zero bytes", empty, true});
    const std::string folder = mediaPath("folder" + extension);
    ::mkdir(folder.c_str(), 0700);
    files.push_back({"folder", folder, true});
    // A plain open of a FIFO for reading blocks until a writer comes, and none comes here, so a
    // reader that tried it would hang the test.
    const std::string fifo = mediaPath("fifo" + extension);
    ::mkfifo(fifo.c_str(), 0600);
    files.push_back({"fifo", fifo, true});
    const std::string text = mediaPath("text" + extension);
    writeFileText(text, "This is a text file, not a medium.\nSecond line.\n");
    files.push_back({"text", text, true});
    files.push_back({"missing", mediaPath("missing" + extension), true});
    return files;
}

// Copies of a good file cut at several points and with damaged bytes.
std::vector<BadFile> damaged(const std::string& good, const std::string& stem, const std::string& extension,
                             bool cutsAreInvalid) {
    std::vector<BadFile> files;
    const std::string bytes = readFileBytes(good);
    EXPECT_FALSE(bytes.empty());
    // A file of 400 bytes is cut at 8, 40, 133, 200 and 391. Under 9 bytes the last subtraction
    // wraps to a huge size_t; the check below drops that, like any cut that would not shorten the
    // file.
    for (size_t cut : {size_t{8}, size_t{40}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 9}) {
        if (cut >= bytes.size()) {
            continue;
        }
        const std::string path = mediaPath(stem + "-cut" + std::to_string(cut) + extension);
        writeFileBytes(path, bytes.data(), cut);
        // Longer cuts may leave enough to decode, so only those of at most 40 bytes can carry the
        // flag.
        files.push_back({"cut at " + std::to_string(cut), path, cutsAreInvalid && cut <= 40});
    }
    std::string corrupt = bytes;
    // The first quarter stays intact, so the reader gets past the start and meets the damage
    // later. In 400 bytes, bytes 100, 107, 114 and so on change; XOR with a nonzero value alters
    // each byte it touches.
    for (size_t i = corrupt.size() / 4; i < corrupt.size(); i += 7) {
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    }
    const std::string path = mediaPath(stem + "-corrupt" + extension);
    writeFileBytes(path, corrupt.data(), corrupt.size());
    files.push_back({"corrupted", path, false});
    return files;
}

} // namespace

TEST(BadInput, VideoFiles) {
    std::vector<BadFile> files = unreadable(".mp4");
    // MP4 keeps its index at the end by default: a cut up to the middle
    // loses it.
    const size_t mp4Size = readFileBytes(indexVideo()).size();
    for (const BadFile& f : damaged(indexVideo(), "video", ".mp4", true)) {
        // The flag from damaged() is replaced here, because it stops at 40 bytes while an MP4 is
        // lost up to half its size. "cut at " is 7 characters, so substr(7) of "cut at 40" gives
        // "40". The prefix test must come first: "corrupted" would leave "ed", on which stoul
        // throws.
        const bool cutEarly = f.label.rfind("cut at", 0) == 0 && std::stoul(f.label.substr(7)) <= mp4Size / 2;
        files.push_back({f.label, f.path, cutEarly});
    }
    TestVideoParams mkv;
    mkv.frames = 15;
    for (const BadFile& f : damaged(cachedVideo("bad-source.mkv", mkv), "video", ".mkv", true)) {
        files.push_back(f);
    }
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.label + ": " + f.path);
        // The capture starts before the provider exists, so messages from its constructor are in
        // the text too.
        LogCapture log;
        VideoSourceProvider provider(f.path, nullptr);
        const bool valid = provider.isValid();
        // The times go forward, jump back from 1.5 to 0.1 and then far ahead to 99 seconds, so
        // seeks in both directions run on a source that may have nothing to read.
        for (double t : {0.0, 0.4, 1.5, 0.1, 99.0}) {
            provider.readFrame(nullptr, TimeUnit(t, 30.0));
            FrameData data(provider.getCurrentFrameData());
        }
        for (int i = 0; i < 5; ++i) {
            provider.readNextFrame(nullptr);
        }
        FrameData data(provider.getCurrentFrameData());
        const std::string text = log.stop();
        if (f.mustBeInvalid) {
            EXPECT_FALSE(valid);
            EXPECT_EQ(provider.outputColorFormat(), ColorFormatNone);
            EXPECT_EQ(data, nullptr);
            EXPECT_NE(text.find("[ERROR] [QZJWSdk] no video track: " + f.path), std::string::npos) << text;
        }
    }
    // A sequence over such clips reads nothing and never fails.
    VideoSequenceData data;
    data.mWidth = 64;
    data.mHeight = 48;
    data.mFps = 30.0;
    // Only clips known to be unreadable go in, so the whole sequence has no frame to offer. There
    // is no expectation in the loop below; running to its end is the check.
    for (const BadFile& f : files) {
        if (f.mustBeInvalid) {
            data.mVideos.push_back({f.path, 0.5});
        }
    }
    LogCapture log;
    VideoSequenceProvider sequence(data, nullptr, nullptr);
    for (double t = 0.0; t < data.duration(); t += 0.25) {
        sequence.readFrame(nullptr, TimeUnit(t, 30.0));
        FrameData frame(sequence.getCurrentFrameData());
    }
}

TEST(BadInput, GifFiles) {
    TestGifParams params;
    params.width = 16;
    params.height = 16;
    params.globalColors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    params.loopCount = 1;
    // Each frame is one pixel smaller and starts one pixel further in, so all end at the canvas
    // edge: frame 3 is 13 by 13 at (3, 3), and 3 + 13 = 16. The four frames use palette entries 0
    // to 3 and disposal values 0 to 3, once each.
    for (int i = 0; i < 4; ++i) {
        TestGifFrame f;
        f.left = i;
        f.top = i;
        f.width = 16 - i;
        f.height = 16 - i;
        f.fill = i;
        f.disposal = i % 4;
        params.frames.push_back(f);
    }
    const std::string good = mediaPath("good.gif");
    ASSERT_TRUE(writeTestGif(good, params));
    std::vector<BadFile> files = unreadable(".gif");
    for (const BadFile& f : damaged(good, "gif", ".gif", true)) {
        files.push_back(f);
    }
    // A good GIF's header and frames (no trailer) in a sparse 2 GiB file:
    // refused from its size, never read; a device is never opened.
    const std::string bytes = readFileBytes(good);
    const std::string huge = mediaPath("huge.gif");
    writeFileBytes(huge, bytes.data(), bytes.size() - 1);
    // Here truncate lengthens the file, and the added part reads as zeros. The shift is done in
    // off_t because 2 << 30 is 2147483648, one more than a 32-bit int holds.
    ASSERT_EQ(::truncate(huge.c_str(), off_t{2} << 30), 0);
    files.push_back({"2 GiB", huge, true});
    // symlink fails when the name is already taken, so a link left by an earlier run has to be
    // removed first.
    const std::string zero = mediaPath("zero.gif");
    ::unlink(zero.c_str());
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    files.push_back({"device", zero, true});
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.label + ": " + f.path);
        for (bool decode : {true, false}) {
            LogCapture log;
            GifSourceProvider provider(f.path, decode);
            const bool valid = provider.isValid();
            for (double t : {0.0, 0.15, 0.35, 0.05, 9.0}) {
                provider.readFrame(nullptr, TimeUnit(t, 30.0));
                FrameData data(provider.getCurrentFrameData());
            }
            provider.readNextFrame(nullptr);
            const std::string text = log.stop();
            // Reading the header only, a cut after the header still tells the size.
            const bool headerIntact = (f.label.rfind("cut at", 0) == 0 && f.label != "cut at 8") || f.label == "2 GiB";
            // Without decoding, "cut at 40" and "2 GiB" are let off, since their header is whole.
            // "cut at 8" is not: a GIF's signature and screen descriptor take 13 bytes. With
            // decoding, every flagged file must fail.
            if (f.mustBeInvalid && (decode || !headerIntact)) {
                EXPECT_FALSE(valid);
                EXPECT_TRUE(text.find("Gif load failed") != std::string::npos ||
                            text.find("Gif slurp failed") != std::string::npos)
                    << text;
            }
            // This holds for unflagged files too: whatever the damage, a provider that calls
            // itself invalid must offer no frame.
            if (!valid) {
                EXPECT_EQ(provider.getCurrentFrameData(), nullptr);
            }
            // The size limit is expected in the log only when decoding.
            if (f.path == huge && decode) {
                EXPECT_NE(text.find("Gif load failed: larger than the limit of 256 MiB: " + huge), std::string::npos)
                    << text;
            }
        }
    }
}

TEST(BadInput, ImageFiles) {
    auto gradient = [](int x, int y) { return Rgba8(x * 8, y * 8, 128, 255); };
    const std::string png = mediaPath("good.png");
    const std::string jpeg = mediaPath("good.jpg");
    ASSERT_TRUE(writeTestImage(png, TestImageFormat::PNG32, 32, 32, gradient));
    ASSERT_TRUE(writeTestImage(jpeg, TestImageFormat::JPEG, 32, 32, gradient));
    std::vector<BadFile> files = unreadable(".png");
    // The PNG cut at 40 still holds the signature and the header chunk (8 + 25 = 33 bytes), yet
    // getImageInfo must fail on it below, so a readable size alone is not enough.
    for (const BadFile& f : damaged(png, "png", ".png", true)) {
        files.push_back(f);
    }
    // With false here no JPEG cut is flagged, not even the one at 8 bytes; these files only have
    // to be survived.
    for (const BadFile& f : damaged(jpeg, "jpeg", ".jpg", false)) {
        files.push_back(f);
    }
    ImageLoader* loader = ImageLoader::instance();
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.label + ": " + f.path);
        LogCapture log;
        loader->getImageType(f.path);
        int w = -1, h = -1;
        const bool info = loader->getImageInfo(f.path, w, h);
        ColorFormat format = ColorFormatNone;
        bool upright = false;
        FrameData pixels(loader->load(f.path, w, h, format, upright));
        FrameData scaled(loader->load(f.path, format, 8, 8, upright));
        const std::string bytes = readFileBytes(f.path);
        std::vector<unsigned char> copy(bytes.begin(), bytes.end());
        // An empty vector may give a null data pointer, so the load from memory is left out for
        // zero bytes. The getImageInfo call after it still runs with a size of 0.
        FrameData fromMemory(copy.empty() ? nullptr
                                          : loader->load(copy.data(), static_cast<unsigned>(copy.size()), w, h,
                                                         format, upright));
        loader->getImageInfo(bytes.data(), bytes.size(), w, h);
        const std::string text = log.stop();
        if (f.mustBeInvalid) {
            EXPECT_FALSE(info);
            EXPECT_EQ(pixels, nullptr);
            EXPECT_EQ(scaled, nullptr);
            // A missing file must give no info and no pixels like the rest, but its log text is
            // left open.
            if (f.label != "missing") {
                EXPECT_NE(text.find("image(" + f.path + ") load failed!"), std::string::npos) << text;
            }
        }
    }
    // unreadable(".png") made both entries above. Asking for the type must come back with none for
    // them, without waiting on the FIFO.
    EXPECT_EQ(loader->getImageType(mediaPath("folder.png")), ImageLoader::ImageTypeNone);
    EXPECT_EQ(loader->getImageType(mediaPath("fifo.png")), ImageLoader::ImageTypeNone);
}

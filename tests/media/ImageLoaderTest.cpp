#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestUtil.h"
#include "media/ImageLoader.h"
#include "support/media/TestImage.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Left half red, right half blue.
Rgba8 halves(int x, int, int width) {
    return x < width / 2 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255);
}

std::string image(const std::string& name, TestImageFormat format, int width, int height,
                  const TestPixelFunction& pixel) {
    const std::string path = mediaPath(name);
    EXPECT_TRUE(writeTestImage(path, format, width, height, pixel)) << name;
    return path;
}

std::string halvesJpeg(const std::string& name, int orientation) {
    const std::string path = image(name, TestImageFormat::JPEG, 40, 20, [](int x, int y) { return halves(x, y, 40); });
    if (orientation > 0) {
        EXPECT_TRUE(addExifOrientation(path, orientation));
    }
    return path;
}

// The decoded pixel at (x, y) from the top, in B, G, R, A.
Rgba8 decodedAt(const unsigned char* pixels, int width, int height, int x, int y) {
    const unsigned char* p = pixels + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
    return Rgba8(p[2], p[1], p[0], p[3]);
}

ImageLoader& loader() {
    return *ImageLoader::instance();
}

} // namespace

TEST(ImageLoader, TypeFromContentThenName) {
    auto solid = [](int, int) { return Rgba8(10, 200, 30, 255); };
    const std::string jpeg = image("t.jpg", TestImageFormat::JPEG, 8, 8, solid);
    const std::string text = mediaPath("notes.jpg");
    ASSERT_TRUE(writeFileText(text, "not an image at all"));
    const std::string folder = mediaPath("folder.png");
    ::mkdir(folder.c_str(), 0700);
    const std::string jpegNamedPng = mediaPath("photo.png");
    ASSERT_TRUE(writeFileText(jpegNamedPng, readFileBytes(jpeg)));
    const std::string tiffNamedPng = mediaPath("tiff-inside.png");
    const std::string tiff = image("t.tif", TestImageFormat::TIFF, 8, 8, solid);
    ASSERT_TRUE(writeFileText(tiffNamedPng, readFileBytes(tiff)));

    const struct {
        std::string path;
        int type;
    } cases[] = {
        {jpeg, ImageLoader::ImageTypeJPEG},
        {jpegNamedPng, ImageLoader::ImageTypeJPEG},
        {image("t.bmp", TestImageFormat::BMP24, 8, 8, solid), ImageLoader::ImageTypeBMP},
        {image("t.gif", TestImageFormat::GIF8, 8, 8, solid), ImageLoader::ImageTypeGIF},
        {image("t.png", TestImageFormat::PNG32, 8, 8, solid), ImageLoader::ImageTypePNG},
        {image("t.jp2", TestImageFormat::JP2, 64, 64, solid), ImageLoader::ImageTypeJP2},
        {image("t.j2k", TestImageFormat::J2K, 64, 64, solid), ImageLoader::ImageTypeOther},
        {tiff, ImageLoader::ImageTypeNone},
        {tiffNamedPng, ImageLoader::ImageTypePNG},
        {text, ImageLoader::ImageTypeJPEG},
        {mediaPath("missing.bmp"), ImageLoader::ImageTypeBMP},
        {mediaPath("missing.webp"), ImageLoader::ImageTypeNone},
        {folder, ImageLoader::ImageTypeNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loader().getImageType(c.path), c.type) << c.path;
    }
    // A TIFF does not load, whatever its name says.
    int w = 0, h = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    LogCapture log;
    EXPECT_EQ(loader().load(tiff, w, h, format, upright), nullptr);
    EXPECT_FALSE(loader().getImageInfo(tiff, w, h));
    EXPECT_EQ(loader().load(tiffNamedPng, w, h, format, upright), nullptr);
    const std::string text2 = log.stop();
    EXPECT_EQ(text2.find("image(" + tiff + ")"), std::string::npos) << "unrecognised: nothing logged";
    EXPECT_NE(text2.find("image(" + tiffNamedPng + ") load failed!"), std::string::npos) << text2;
}

TEST(ImageLoader, HeaderSizeHonoursExifOrientation) {
    for (int orientation : {0, 1, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(orientation);
        const std::string path = halvesJpeg("exif" + std::to_string(orientation) + ".jpg", orientation);
        const bool swapped = orientation >= 5;
        int w = 0, h = 0;
        ASSERT_TRUE(loader().getImageInfo(path, w, h));
        EXPECT_EQ(w, swapped ? 20 : 40);
        EXPECT_EQ(h, swapped ? 40 : 20);
        const std::string bytes = readFileBytes(path);
        ASSERT_TRUE(loader().getImageInfo(bytes.data(), bytes.size(), w, h));
        EXPECT_EQ(w, swapped ? 20 : 40);
    }
    // PNG: no orientation read.
    int w = 0, h = 0;
    ASSERT_TRUE(loader().getImageInfo(image("size.png", TestImageFormat::PNG32, 7, 3,
                                            [](int, int) { return Rgba8(1, 2, 3, 4); }),
                                      w, h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
}

TEST(ImageLoader, DecodesBottomUpBgra) {
    // Top row red, green; bottom row blue, half-transparent white.
    auto pixel = [](int x, int y) {
        if (y == 0) {
            return x == 0 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 255, 0, 255);
        }
        return x == 0 ? Rgba8(0, 0, 255, 255) : Rgba8(255, 255, 255, 128);
    };
    const std::string png = image("quad.png", TestImageFormat::PNG32, 2, 2, pixel);
    const std::string bmp = image("quad.bmp", TestImageFormat::BMP24, 2, 2, pixel);
    for (const std::string& path : {png, bmp}) {
        SCOPED_TRACE(path);
        int w = 0, h = 0;
        ColorFormat format = ColorFormatNone;
        bool upright = false;
        FrameData pixels(loader().load(path, w, h, format, upright));
        ASSERT_TRUE(pixels);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(format, ColorFormatRGBA);
        EXPECT_TRUE(upright);
        // Memory starts with the bottom row: blue as B, G, R, A.
        EXPECT_EQ(pixels.get()[0], 255);
        EXPECT_EQ(pixels.get()[1], 0);
        EXPECT_EQ(pixels.get()[2], 0);
        EXPECT_EQ(pixels.get()[3], 255);
        EXPECT_EQ(decodedAt(pixels.get(), 2, 2, 0, 0), Rgba8(255, 0, 0, 255));
        EXPECT_EQ(decodedAt(pixels.get(), 2, 2, 1, 0), Rgba8(0, 255, 0, 255));
        const bool alpha = path == png;
        EXPECT_EQ(decodedAt(pixels.get(), 2, 2, 1, 1), Rgba8(255, 255, 255, alpha ? 128 : 255));
    }
    // A palette GIF decodes to 32 bits.
    int w = 0, h = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    FrameData gif(loader().load(image("quad.gif", TestImageFormat::GIF8, 2, 2, pixel), w, h, format, upright));
    ASSERT_TRUE(gif);
    EXPECT_TRUE(decodedAt(gif.get(), 2, 2, 0, 0).near(Rgba8(255, 0, 0, 255), 8));
    // From memory: the same bytes.
    const std::string bytes = readFileBytes(png);
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    FrameData fromMemory(loader().load(copy.data(), static_cast<unsigned>(copy.size()), w, h, format, upright));
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(decodedAt(fromMemory.get(), 2, 2, 1, 0), Rgba8(0, 255, 0, 255));
}

TEST(ImageLoader, ExifRotationOnDecode) {
    // Orientation 6: turn a quarter clockwise to show, so the left (red) half
    // becomes the top.
    const std::string path = halvesJpeg("rot6.jpg", 6);
    int w = 0, h = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    FrameData pixels(loader().load(path, w, h, format, upright));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 40);
    EXPECT_TRUE(decodedAt(pixels.get(), w, h, 10, 5).near(Rgba8(255, 0, 0, 255), 24));
    EXPECT_TRUE(decodedAt(pixels.get(), w, h, 10, 35).near(Rgba8(0, 0, 255, 255), 24));
    const std::string bytes = readFileBytes(path);
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    FrameData fromMemory(loader().load(copy.data(), static_cast<unsigned>(copy.size()), w, h, format, upright));
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 40);
}

TEST(ImageLoader, ScaledCentreCrop) {
    // 400 x 200: red, then green from x 100 to 300, then blue.
    const std::string path = image("wide.png", TestImageFormat::PNG32, 400, 200, [](int x, int) {
        return x < 100 ? Rgba8(255, 0, 0, 255) : x < 300 ? Rgba8(0, 255, 0, 255) : Rgba8(0, 0, 255, 255);
    });
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    FrameData square(loader().load(path, format, 100, 100, upright));
    ASSERT_TRUE(square);
    EXPECT_EQ(format, ColorFormatRGBA);
    EXPECT_TRUE(upright);
    for (int x : {0, 50, 99}) {
        EXPECT_TRUE(decodedAt(square.get(), 100, 100, x, 50).near(Rgba8(0, 255, 0, 255), 4)) << x;
    }
    // A 24-bit source is converted after scaling; equal sizes are not scaled.
    const std::string bmp = image("wide.bmp", TestImageFormat::BMP24, 40, 20, [](int x, int y) { return halves(x, y, 40); });
    FrameData same(loader().load(bmp, format, 40, 20, upright));
    ASSERT_TRUE(same);
    EXPECT_EQ(decodedAt(same.get(), 40, 20, 0, 0), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(decodedAt(same.get(), 40, 20, 39, 19), Rgba8(0, 0, 255, 255));
    FrameData tall(loader().load(bmp, format, 10, 20, upright));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall.get()[3], 255);
}

TEST(ImageLoader, SavePngRoundTrip) {
    // One column: red on top, blue below (R, G, B, A, top row first).
    unsigned char pixels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    const std::string path = mediaPath("saved.png");
    ASSERT_TRUE(loader().saveToPng(pixels, 1, 2, 4, path));
    EXPECT_EQ(loader().getImageType(path), ImageLoader::ImageTypePNG);
    int w = 0, h = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    FrameData loaded(loader().load(path, w, h, format, upright));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(decodedAt(loaded.get(), 1, 2, 0, 0), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(decodedAt(loaded.get(), 1, 2, 0, 1), Rgba8(0, 0, 255, 255));
    EXPECT_FALSE(loader().saveToPng(nullptr, 1, 1, 4, path));
    EXPECT_FALSE(loader().saveToPng(pixels, 1, 2, 4, mediaPath("no-such-folder/x.png")));
}

TEST(ImageLoader, ConcurrentDecodes) {
    const std::string path = image("shared.png", TestImageFormat::PNG32, 64, 64, [](int x, int y) {
        return Rgba8(x * 4, y * 4, 0, 255);
    });
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                int w = 0, h = 0;
                ColorFormat format = ColorFormatNone;
                bool upright = false;
                FrameData pixels(ImageLoader::instance()->load(path, w, h, format, upright));
                ok[t] += pixels && w == 64 && decodedAt(pixels.get(), 64, 64, 10, 20) == Rgba8(40, 80, 0, 255);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ok, std::vector<int>(4, 10));
}

// A few bytes may declare any size, which the decoder would allocate (and
// clear) before reading a pixel: 19 TB for this BMP header, 4 GiB for the
// GIF's, 10 GiB for the JPEG's, and more for the JPEG 2000 codestream's. Each is refused with one line before
// decoding, from the file and from memory; the same files at their own size
// decode.
TEST(ImageLoader, RefusesDeclaredSizesPastThePixelLimit) {
    auto solid = [](int, int) { return Rgba8(10, 200, 30, 255); };
    const std::string jpeg = readFileBytes(image("declared.jpg", TestImageFormat::JPEG, 16, 8, solid));
    const std::string gif = readFileBytes(image("declared.gif", TestImageFormat::GIF8, 16, 8, solid));
    ASSERT_GT(gif.size(), 10u);
    // BMP: 131072 x 50331648 pixels of 24 bits, and a few pixel bytes.
    std::string bmp(
        "BM\x4e\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\0\0\x02\0\0\0\0\x03\x01\0\x18\0\0\0\0\0\x18\0\0\0"
        "\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0",
        54);
    bmp += std::string(32, '\x0b');

    struct Case {
        std::string name;
        std::string bytes;
        std::string size;
    };
    std::vector<Case> cases = {{"huge.bmp", bmp, "131072 x 50331648"}};
    // The GIF's logical screen, 65535 x 65535.
    std::string bigGif = gif;
    bigGif.replace(6, 4, "\xff\xff\xff\xff", 4);
    cases.push_back({"huge.gif", bigGif, "65535 x 65535"});
    // The JPEG's frame header: 60000 lines of 60000 samples.
    std::string bigJpeg = jpeg;
    const size_t frame = bigJpeg.find("\xff\xc0", 0, 2);
    ASSERT_NE(frame, std::string::npos);
    bigJpeg.replace(frame + 5, 4, "\xea\x60\xea\x60", 4);
    cases.push_back({"huge.jpg", bigJpeg, "60000 x 60000"});
    // The JPEG 2000 codestream's image area, from its size marker.
    const std::string j2k = readFileBytes(image("declared.j2k", TestImageFormat::J2K, 64, 64, solid));
    ASSERT_GT(j2k.size(), 24u);
    std::string bigJ2k = j2k;
    bigJ2k.replace(8, 8, std::string(8, '\xff'));
    cases.push_back({"huge.j2k", bigJ2k, "4294967295 x 4294967295"});
    cases.push_back({"fits.gif", gif, ""});
    cases.push_back({"fits.j2k", j2k, ""});
    cases.push_back({"fits.jpg", jpeg, ""});
    cases.push_back({"fits.bmp", readFileBytes(image("declared.bmp", TestImageFormat::BMP24, 16, 8, solid)), ""});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mediaPath(c.name);
        ASSERT_TRUE(writeFileBytes(path, c.bytes.data(), c.bytes.size()));
        std::vector<unsigned char> copy(c.bytes.begin(), c.bytes.end());
        LogCapture log;
        int width = 0;
        int height = 0;
        ColorFormat format = ColorFormatNone;
        bool upright = false;
        FrameData fromFile(loader().load(path, width, height, format, upright));
        FrameData scaled(loader().load(path, format, 8, 8, upright));
        FrameData fromMemory(
            loader().load(copy.data(), static_cast<unsigned>(copy.size()), width, height, format, upright));
        const std::string text = log.stop();
        if (c.size.empty()) {
            EXPECT_NE(fromFile, nullptr);
            EXPECT_NE(scaled, nullptr);
            EXPECT_NE(fromMemory, nullptr);
            EXPECT_EQ(height, c.name == "fits.j2k" ? 64 : 8);
            continue;
        }
        EXPECT_EQ(fromFile, nullptr);
        EXPECT_EQ(scaled, nullptr);
        EXPECT_EQ(fromMemory, nullptr);
        const std::string past = " is " + c.size + " pixels, past the limit of 134217728 pixels";
        EXPECT_NE(text.find("image(" + path + ")" + past), std::string::npos) << text;
        EXPECT_NE(text.find("image data" + past), std::string::npos) << text;
    }

    // Inside the limit, but an uncompressed BMP of 3 x 10878978 pixels in 54
    // bytes: the rows it declares are refused before the decoder reads them.
    std::string shortBmp = bmp.substr(0, 54);
    shortBmp.replace(18, 8, std::string("\x03\0\0\0\x02\0\xa6\0", 8));
    const std::string path = mediaPath("short.bmp");
    ASSERT_TRUE(writeFileBytes(path, shortBmp.data(), shortBmp.size()));
    std::vector<unsigned char> copy(shortBmp.begin(), shortBmp.end());
    LogCapture log;
    int width = 0;
    int height = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    EXPECT_EQ(FrameData(loader().load(path, width, height, format, upright)), nullptr);
    EXPECT_EQ(FrameData(loader().load(copy.data(), static_cast<unsigned>(copy.size()), width, height, format, upright)),
              nullptr);
    const std::string text = log.stop();
    const std::string rows = " declares 3 x 10878978 pixels in 130547736 bytes of rows, more than its 54 bytes hold";
    EXPECT_NE(text.find("image(" + path + ")" + rows), std::string::npos) << text;
    EXPECT_NE(text.find("image data" + rows), std::string::npos) << text;
}

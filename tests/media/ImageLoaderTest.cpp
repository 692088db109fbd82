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

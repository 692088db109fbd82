#include <gtest/gtest.h>

#include <FreeImage.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestUtil.h"
#include "media/ImageLoader.h"
#include "support/media/TestImage.h"
#include "support/media/TestPng.h"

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

// A picture's bytes decoded from a file (whole and scaled to 8 x 8) and
// from memory, with what was logged meanwhile.
struct DecodedEveryWay {
    std::string path;
    FrameData fromFile;
    FrameData scaled;
    FrameData fromMemory;
    int width = 0; // of the file's decode
    int height = 0;
    int memoryWidth = 0;
    int memoryHeight = 0;
    std::string log;
};

DecodedEveryWay decodeEveryWay(const std::string& name, const std::string& bytes) {
    DecodedEveryWay decoded;
    decoded.path = mediaPath(name);
    EXPECT_TRUE(writeFileBytes(decoded.path, bytes.data(), bytes.size()));
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    LogCapture log;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    decoded.fromFile.reset(loader().load(decoded.path, decoded.width, decoded.height, format, upright));
    decoded.scaled.reset(loader().load(decoded.path, format, 8, 8, upright));
    decoded.fromMemory.reset(loader().load(copy.data(), static_cast<unsigned>(copy.size()),
                                           decoded.memoryWidth, decoded.memoryHeight, format, upright));
    decoded.log = log.stop();
    return decoded;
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
// GIF's, 10 GiB for the JPEG's, and more for the JPEG 2000 codestream's and
// the JP2 file's. Each is refused with one line before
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
    // A JP2 file: its image header box (height, then width) and the size
    // marker of the codestream in its codestream box, which the decoder
    // allocates from.
    const std::string jp2 = readFileBytes(image("declared.jp2", TestImageFormat::JP2, 64, 64, solid));
    const size_t ihdr = jp2.find("ihdr");
    const size_t codestream = jp2.find("jp2c");
    ASSERT_NE(ihdr, std::string::npos);
    ASSERT_NE(codestream, std::string::npos);
    std::string bigJp2 = jp2;
    bigJp2.replace(ihdr + 4, 8, std::string("\0\x01\0\0\0\x02\0\0", 8));
    bigJp2.replace(codestream + 4 + 8, 8, std::string("\0\x02\0\0\0\x01\0\0", 8));
    cases.push_back({"huge.jp2", bigJp2, "131072 x 65536"});
    std::string bigJp2Codestream = jp2;
    bigJp2Codestream.replace(codestream + 4 + 8, 8, std::string(8, '\xff'));
    cases.push_back({"huge-codestream.jp2", bigJp2Codestream, "4294967295 x 4294967295"});
    cases.push_back({"fits.gif", gif, ""});
    cases.push_back({"fits.j2k", j2k, ""});
    cases.push_back({"fits.jp2", jp2, ""});
    cases.push_back({"fits.jpg", jpeg, ""});
    cases.push_back({"fits.bmp", readFileBytes(image("declared.bmp", TestImageFormat::BMP24, 16, 8, solid)), ""});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedEveryWay decoded = decodeEveryWay(c.name, c.bytes);
        const std::string& path = decoded.path;
        const std::string& text = decoded.log;
        if (c.size.empty()) {
            EXPECT_NE(decoded.fromFile, nullptr);
            EXPECT_NE(decoded.scaled, nullptr);
            EXPECT_NE(decoded.fromMemory, nullptr);
            EXPECT_EQ(decoded.memoryHeight, c.name == "fits.j2k" || c.name == "fits.jp2" ? 64 : 8);
            continue;
        }
        EXPECT_EQ(decoded.fromFile, nullptr);
        EXPECT_EQ(decoded.scaled, nullptr);
        EXPECT_EQ(decoded.fromMemory, nullptr);
        const std::string past = " is " + c.size + " pixels, past the limit of 134217728 pixels";
        EXPECT_NE(text.find("image(" + path + ")" + past), std::string::npos) << text;
        EXPECT_NE(text.find("image data" + past), std::string::npos) << text;
    }

    // The JP2 file's sizes behind 62 empty "free" boxes: past the 64 boxes
    // looked at (with the signature and file type boxes), the header is never
    // read, so the file is refused rather than passed unchecked.
    std::string hidden = bigJp2;
    std::string freeBoxes;
    for (int i = 0; i < 62; ++i) {
        freeBoxes += std::string("\0\0\0\x08" "free", 8);
    }
    hidden.insert(hidden.find("jp2h") - 4, freeBoxes);
    const DecodedEveryWay behind = decodeEveryWay("behind-free.jp2", hidden);
    EXPECT_EQ(behind.fromFile, nullptr);
    EXPECT_EQ(behind.fromMemory, nullptr);
    const std::string boxes = " has more than 64 boxes before its image header or codestream";
    EXPECT_NE(behind.log.find("image(" + behind.path + ")" + boxes), std::string::npos) << behind.log;
    EXPECT_NE(behind.log.find("image data" + boxes), std::string::npos) << behind.log;

    // Inside the limit, but an uncompressed BMP of 3 x 10878978 pixels in 54
    // bytes: the rows it declares are refused before the decoder reads them.
    std::string shortBmp = bmp.substr(0, 54);
    shortBmp.replace(18, 8, std::string("\x03\0\0\0\x02\0\xa6\0", 8));
    const DecodedEveryWay decoded = decodeEveryWay("short.bmp", shortBmp);
    EXPECT_EQ(decoded.fromFile, nullptr);
    EXPECT_EQ(decoded.fromMemory, nullptr);
    const std::string& path = decoded.path;
    const std::string& text = decoded.log;
    const std::string rows = " declares 3 x 10878978 pixels in 130547736 bytes of rows, more than its 54 bytes hold";
    EXPECT_NE(text.find("image(" + path + ")" + rows), std::string::npos) << text;
    EXPECT_NE(text.find("image data" + rows), std::string::npos) << text;
}

namespace {

// A BMP with a palette (B, G, R, 0 entries) and the given pixel bytes.
std::string paletteBmp(int width, int height, int bits, uint32_t compression, const std::string& palette,
                       const std::string& pixels) {
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
    std::string bmp = "BM" + le32(offset + static_cast<uint32_t>(pixels.size())) + le32(0) + le32(offset);
    bmp += le32(40) + le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height));
    bmp += std::string{1, 0, static_cast<char>(bits), 0};
    bmp += le32(compression) + le32(static_cast<uint32_t>(pixels.size())) + le32(2835) + le32(2835);
    bmp += le32(static_cast<uint32_t>(palette.size() / 4)) + le32(0);
    return bmp + palette + pixels;
}

} // namespace

// The decoder allocates and clears the picture a BMP declares, converts it
// to 32 bits, and reads a compression it does not know at 16 to 32 bits as
// uncompressed rows, whatever the file holds: a BMP's compression must suit
// its depth, and an RLE picture of more than 1024 x 1024 pixels may declare
// at most 256 pixels a byte of its RLE data (its escapes let a few bytes
// stand for any number of rows). Each refusal is one line, from a file and
// from memory; RLE files as encoders write them load with their pixels.
TEST(ImageLoader, CompressedBmpsMustDescribeWhatTheyDeclare) {
    // Red, green, blue.
    const std::string palette("\0\0\xff\0\0\xff\0\0\xff\0\0\0", 12);
    const std::string eol("\0\0", 2);
    const std::string eob("\0\x01", 2);
    // 5 x 3, bottom row first: a run of five of colour 0; three pixels as
    // they are (padded to a 16-bit boundary) and a run of two; two runs. The
    // last row ends with the end of the bitmap: the decoder refuses an end of
    // line past the last row.
    const std::string rle8 = std::string("\x05\0", 2) + eol + std::string("\0\x03\x01\x02\x01\0\x02\x02", 8) +
                             eol + std::string("\x02\x02\x03\x01", 4) + eob;
    // The same RLE4 picture's top row: two pixels of colours 2 and 1.
    const std::string rle4 = std::string("\x05\0", 2) + eol + eol + std::string("\x02\x21", 2) + eob;
    // 1025 x 1024 as an encoder writes it, every row in runs of at most 255
    // pixels (12 bytes a row, 85 pixels a byte); the top row starts with 255
    // pixels of colour 1.
    std::string rows;
    for (int y = 0; y < 1024; ++y) {
        rows += std::string(y == 1023 ? "\xff\x01" : "\xff\0", 2) +
                std::string("\xff\0\xff\0\xff\0\x05\0", 8) + (y == 1023 ? eob : eol);
    }
    // 65536 x 2048 in nine moves up 255 rows each.
    std::string moves;
    for (int i = 0; i < 9; ++i) {
        moves += std::string("\0\x02\0\xff", 4);
    }
    moves += eob;

    struct Case {
        std::string name;
        std::string bytes;
        std::string refusal; // empty: loads
    };
    const Case cases[] = {
        // The RLE4 compression at 24 bits a pixel, 515 x 131074 (a fuzzer's
        // input: 9 s and 940 MB under AddressSanitizer).
        {"rle4-at-24-bits.bmp", paletteBmp(515, 131074, 24, 2, "", std::string(48, '\xff')),
         " declares BMP compression 2 at 24 bits a pixel, which the decoder cannot read"},
        {"rle8-at-4-bits.bmp", paletteBmp(4000, 4000, 4, 1, palette, rle8),
         " declares BMP compression 1 at 4 bits a pixel, which the decoder cannot read"},
        {"bit-fields-at-8-bits.bmp", paletteBmp(5, 3, 8, 3, palette, rle8),
         " declares BMP compression 3 at 8 bits a pixel, which the decoder cannot read"},
        {"embedded-jpeg.bmp", paletteBmp(4000, 4000, 24, 4, "", std::string(64, '\0')),
         " declares BMP compression 4 at 24 bits a pixel, which the decoder cannot read"},
        // 16384 x 8192 pixels (2^27) in a stream that ends at once: 27 s and
        // 1.4 GB under AddressSanitizer.
        {"rle8-ends-at-once.bmp", paletteBmp(16384, 8192, 8, 1, palette, eob),
         " declares 16384 x 8192 pixels in 2 bytes of RLE data, more than 256 pixels a byte"},
        {"rle4-ends-early.bmp", paletteBmp(4096, 4096, 4, 2, palette, eol + eol + eob),
         " declares 4096 x 4096 pixels in 6 bytes of RLE data, more than 256 pixels a byte"},
        {"rle8-moves-up.bmp", paletteBmp(65536, 2048, 8, 1, palette, moves),
         " declares 65536 x 2048 pixels in 38 bytes of RLE data, more than 256 pixels a byte"},
        {"rle8.bmp", paletteBmp(5, 3, 8, 1, palette, rle8), ""},
        {"rle4.bmp", paletteBmp(5, 3, 4, 2, palette, rle4), ""},
        {"rle8-rows.bmp", paletteBmp(1025, 1024, 8, 1, palette, rows), ""},
    };
    const Rgba8 red(255, 0, 0, 255);
    const Rgba8 green(0, 255, 0, 255);
    const Rgba8 blue(0, 0, 255, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedEveryWay decoded = decodeEveryWay(c.name, c.bytes);
        if (!c.refusal.empty()) {
            EXPECT_EQ(decoded.fromFile, nullptr);
            EXPECT_EQ(decoded.scaled, nullptr);
            EXPECT_EQ(decoded.fromMemory, nullptr);
            EXPECT_NE(decoded.log.find("image(" + decoded.path + ")" + c.refusal), std::string::npos)
                << decoded.log;
            EXPECT_NE(decoded.log.find("image data" + c.refusal), std::string::npos) << decoded.log;
            continue;
        }
        ASSERT_NE(decoded.fromFile, nullptr) << decoded.log;
        ASSERT_NE(decoded.scaled, nullptr) << decoded.log;
        ASSERT_NE(decoded.fromMemory, nullptr) << decoded.log;
        const int width = decoded.width;
        const int height = decoded.height;
        ASSERT_EQ(decoded.memoryWidth, width);
        ASSERT_EQ(decoded.memoryHeight, height);
        const size_t bytes = static_cast<size_t>(width) * height * 4;
        EXPECT_EQ(std::memcmp(decoded.fromFile.get(), decoded.fromMemory.get(), bytes), 0);
        const unsigned char* pixels = decoded.fromFile.get();
        if (c.name == "rle8-rows.bmp") {
            ASSERT_EQ(width, 1025);
            ASSERT_EQ(height, 1024);
            EXPECT_EQ(decodedAt(pixels, width, height, 0, 0), green);
            EXPECT_EQ(decodedAt(pixels, width, height, 254, 0), green);
            EXPECT_EQ(decodedAt(pixels, width, height, 255, 0), red);
            EXPECT_EQ(decodedAt(pixels, width, height, 0, 1), red);
            EXPECT_EQ(decodedAt(pixels, width, height, 1024, 1023), red);
            continue;
        }
        ASSERT_EQ(width, 5);
        ASSERT_EQ(height, 3);
        const std::vector<std::vector<Rgba8>> expected =
            c.name == "rle8.bmp" ? std::vector<std::vector<Rgba8>>{{blue, blue, green, green, green},
                                                                   {green, blue, green, blue, blue},
                                                                   {red, red, red, red, red}}
                                 : std::vector<std::vector<Rgba8>>{{blue, green, red, red, red},
                                                                   {red, red, red, red, red},
                                                                   {red, red, red, red, red}};
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(decodedAt(pixels, 5, 3, x, y), expected[y][x]) << x << ", " << y;
            }
        }
    }
}

namespace {

// A PNG picture written byte by byte, so that every colour type, bit depth
// and the interlaced layout can be made.
struct PngKind {
    const char* name;
    int colourType; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth;
    bool interlaced;
};

// The samples of pixel (x, y) of the test picture, at the kind's depth:
// grey/index, then alpha, or R, G, B(, A).
std::vector<uint32_t> pngSamples(const PngKind& kind, int x, int y) {
    const uint32_t top = (1u << kind.bitDepth) - 1;
    const uint32_t step = (static_cast<uint32_t>(x) * 7 + static_cast<uint32_t>(y) * 3) % (top + 1);
    switch (kind.colourType) {
    case 0:
        return {step};
    case 3:
        return {static_cast<uint32_t>(x + y) % 4};
    case 4:
        return {step, top - step / 2};
    case 2:
        return {step, top - step, (step * 5) % (top + 1)};
    default:
        return {step, top - step, (step * 5) % (top + 1), top - step / 3};
    }
}

// Palette of the palette kind: four colours, the tRNS chunk giving the first
// three an alpha of their own.
const Rgba8 kPngPalette[4] = {Rgba8(255, 0, 0, 0), Rgba8(0, 255, 0, 128), Rgba8(0, 0, 255, 200),
                              Rgba8(40, 80, 120, 255)};

// The 8-bit RGBA a viewer shows for the pixel.
Rgba8 pngExpected(const PngKind& kind, int x, int y) {
    const std::vector<uint32_t> s = pngSamples(kind, x, y);
    const uint32_t top = (1u << kind.bitDepth) - 1;
    auto to8 = [top](uint32_t v) { return static_cast<uint8_t>((v * 255 + top / 2) / top); };
    switch (kind.colourType) {
    case 0:
        return Rgba8(to8(s[0]), to8(s[0]), to8(s[0]), 255);
    case 3:
        return kPngPalette[s[0]];
    case 4:
        return Rgba8(to8(s[0]), to8(s[0]), to8(s[0]), to8(s[1]));
    case 2:
        return Rgba8(to8(s[0]), to8(s[1]), to8(s[2]), 255);
    default:
        return Rgba8(to8(s[0]), to8(s[1]), to8(s[2]), to8(s[3]));
    }
}

// Filter-0 scanlines of the pixels (x0 + dx * i, y0 + dy * j) inside the
// picture: the whole picture, or one pass of the interlaced layout.
std::string pngScanlines(const PngKind& kind, int width, int height, int x0, int y0, int dx, int dy) {
    std::string raw;
    for (int y = y0; y < height; y += dy) {
        if (x0 >= width) {
            break;
        }
        raw.push_back('\0');
        uint32_t bits = 0;
        int count = 0;
        for (int x = x0; x < width; x += dx) {
            for (uint32_t sample : pngSamples(kind, x, y)) {
                if (kind.bitDepth == 16) {
                    raw.push_back(static_cast<char>(sample >> 8));
                    raw.push_back(static_cast<char>(sample & 0xff));
                    continue;
                }
                bits = (bits << kind.bitDepth) | sample;
                count += kind.bitDepth;
                if (count == 8) {
                    raw.push_back(static_cast<char>(bits));
                    bits = 0;
                    count = 0;
                }
            }
        }
        if (count > 0) {
            raw.push_back(static_cast<char>(bits << (8 - count)));
        }
    }
    return raw;
}

std::string pngFile(const PngKind& kind, int width, int height) {
    std::string out = pngSignature() + pngHeaderChunk(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                      kind.bitDepth, kind.colourType, kind.interlaced);
    if (kind.colourType == 3) {
        std::string palette;
        std::string alpha;
        for (const Rgba8& c : kPngPalette) {
            palette += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
            alpha.push_back(static_cast<char>(c.a));
        }
        out += pngChunk("PLTE", palette);
        out += pngChunk("tRNS", alpha.substr(0, 3));
    }
    std::string raw;
    if (kind.interlaced) {
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : passes) {
            raw += pngScanlines(kind, width, height, p[0], p[1], p[2], p[3]);
        }
    } else {
        raw = pngScanlines(kind, width, height, 0, 0, 1, 1);
    }
    out += pngChunk("IDAT", storedZlib(raw));
    out += pngChunk("IEND", "");
    return out;
}

} // namespace

// Every kind of PNG decodes to the pixels a viewer shows: each grey depth
// (1 to 16 bits), grey with alpha, a palette with transparency, 8- and
// 16-bit RGB(A) and the interlaced layout. 16-bit samples round to 8 bits
// (within 1).
TEST(ImageLoader, DecodesEveryKindOfPng) {
    const PngKind kinds[] = {
        {"grey1", 0, 1, false},      {"grey2", 0, 2, false},      {"grey4", 0, 4, false},
        {"grey8", 0, 8, false},      {"grey16", 0, 16, false},    {"greyalpha8", 4, 8, false},
        {"greyalpha16", 4, 16, false}, {"palette8", 3, 8, false}, {"palette2", 3, 2, false},
        {"rgb8", 2, 8, false},       {"rgb16", 2, 16, false},     {"rgba16", 6, 16, false},
        {"rgba8-interlaced", 6, 8, true}, {"grey16-interlaced", 0, 16, true},
        {"palette4-interlaced", 3, 4, true},
    };
    const int width = 11;
    const int height = 6;
    for (const PngKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const DecodedEveryWay decoded = decodeEveryWay(std::string(kind.name) + ".png", pngFile(kind, width, height));
        ASSERT_NE(decoded.fromFile, nullptr) << decoded.log;
        ASSERT_NE(decoded.fromMemory, nullptr) << decoded.log;
        EXPECT_NE(decoded.scaled, nullptr) << decoded.log;
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        int worst = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba8 expected = pngExpected(kind, x, y);
                worst = std::max(worst, decodedAt(decoded.fromFile.get(), width, height, x, y).maxDifference(expected));
                worst = std::max(worst,
                                 decodedAt(decoded.fromMemory.get(), width, height, x, y).maxDifference(expected));
            }
        }
        EXPECT_LE(worst, kind.bitDepth == 16 ? 1 : 0);
        int imageWidth = 0;
        int imageHeight = 0;
        EXPECT_TRUE(loader().getImageInfo(decoded.path, imageWidth, imageHeight));
        EXPECT_EQ(imageWidth, width);
    }
}

namespace {

// A 44 x 22 JPEG of fine detail, with an EXIF orientation when above 0.
std::string detailJpeg(const std::string& name, int orientation) {
    const std::string path = image(name, TestImageFormat::JPEG, 44, 22, [](int x, int y) {
        return Rgba8(static_cast<uint8_t>(x * 5), static_cast<uint8_t>(((x + y) % 3) * 90),
                     static_cast<uint8_t>(y * 11), 255);
    });
    if (orientation > 0) {
        EXPECT_TRUE(addExifOrientation(path, orientation));
    }
    return path;
}

} // namespace

// JPEGs are decoded by libjpeg straight into the loader's layout: at every
// orientation and at the DCT-scaled levels 0 to 3 the pixels are exactly the
// library's own (scaled) decode, turned as it turns them; past level 3 the
// sides are the level's.
TEST(ImageLoader, JpegLevelsAreTheLibrarysScaledDecode) {
    for (int orientation = 0; orientation <= 8; ++orientation) {
        const std::string path = detailJpeg("levels" + std::to_string(orientation) + ".jpg", orientation);
        for (int level = 0; level <= 5; ++level) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + " level " + std::to_string(level));
            int w = 0;
            int h = 0;
            ColorFormat format = ColorFormatNone;
            bool upright = false;
            FrameData ours(loader().load(path, level, w, h, format, upright));
            ASSERT_TRUE(ours);
            const bool turned = orientation >= 5;
            EXPECT_EQ(w, ImageLoader::levelSide(turned ? 22 : 44, level));
            EXPECT_EQ(h, ImageLoader::levelSide(turned ? 44 : 22, level));
            if (level > 3) {
                continue;
            }
            const int requested = level == 0 ? 0 : 44 >> level;
            FIBITMAP* dib = FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_EXIFROTATE | (requested << 16));
            ASSERT_NE(dib, nullptr);
            FIBITMAP* theirs = FreeImage_ConvertTo32Bits(dib);
            FreeImage_Unload(dib);
            ASSERT_EQ(static_cast<int>(FreeImage_GetWidth(theirs)), w);
            ASSERT_EQ(static_cast<int>(FreeImage_GetHeight(theirs)), h);
            int differing = 0;
            for (int y = 0; y < h; ++y) {
                if (std::memcmp(FreeImage_GetScanLine(theirs, y), ours.get() + static_cast<size_t>(y) * w * 4,
                                static_cast<size_t>(w) * 4) != 0) {
                    ++differing;
                }
            }
            FreeImage_Unload(theirs);
            EXPECT_EQ(differing, 0);
        }
    }
}

// The levels a drawn size asks for: the smallest not smaller than it.
TEST(ImageLoader, LevelForADrawnSize) {
    EXPECT_EQ(ImageLoader::levelFor(4000, 3000, 400, 270), 3); // 500 x 375
    EXPECT_EQ(ImageLoader::levelFor(4000, 3000, 501, 10), 2);  // 1000 x 750
    EXPECT_EQ(ImageLoader::levelFor(4000, 3000, 4000, 3000), 0);
    EXPECT_EQ(ImageLoader::levelFor(4000, 3000, 9000, 9000), 0);
    EXPECT_EQ(ImageLoader::levelFor(4000, 3000, 0, 0), ImageLoader::kMaxLevel);
    EXPECT_EQ(ImageLoader::levelSide(4001, 3), 501);
}

// A checked JPEG is kept at level 3 and handed to the next load of the
// unchanged file at level 3 or above without a decode; a load at a larger
// level, or of the file changed since, decodes it. A broken one fails the
// check.
TEST(ImageLoader, CheckedJpegIsNotDecodedAgain) {
    const std::string path = detailJpeg("checked.jpg", 0);
    int w = 0;
    int h = 0;
    ColorFormat format = ColorFormatNone;
    bool upright = false;
    FrameData reference(loader().load(path, 4, w, h, format, upright));
    ASSERT_TRUE(reference);
    const std::vector<unsigned char> expected(reference.get(),
                                              reference.get() + static_cast<size_t>(w) * h * 4);

    ASSERT_TRUE(loader().checkDecodes(path));
    unsigned long long before = ImageLoader::pixelDecodeCount();
    FrameData fromCheck(loader().load(path, 4, w, h, format, upright));
    ASSERT_TRUE(fromCheck);
    EXPECT_EQ(ImageLoader::pixelDecodeCount(), before);
    EXPECT_EQ(std::memcmp(fromCheck.get(), expected.data(), expected.size()), 0);
    // Served once.
    FrameData again(loader().load(path, 4, w, h, format, upright));
    EXPECT_EQ(ImageLoader::pixelDecodeCount(), before + 1);

    ASSERT_TRUE(loader().checkDecodes(path));
    before = ImageLoader::pixelDecodeCount();
    FrameData larger(loader().load(path, 1, w, h, format, upright));
    EXPECT_EQ(w, 22);
    EXPECT_EQ(ImageLoader::pixelDecodeCount(), before + 1);

    ASSERT_TRUE(loader().checkDecodes(path));
    // Rewritten with other content and size: its own pixels.
    image("checked.jpg", TestImageFormat::JPEG, 64, 64, [](int, int) { return Rgba8(0, 0, 255, 255); });
    FrameData changed(loader().load(path, 3, w, h, format, upright));
    ASSERT_TRUE(changed);
    EXPECT_EQ(w, 8);
    EXPECT_TRUE(decodedAt(changed.get(), w, h, 4, 4).near(Rgba8(0, 0, 255, 255), 8));

    // Cut inside its header: neither checked nor decoded.
    std::string bytes = readFileBytes(detailJpeg("broken.jpg", 0));
    bytes.resize(40);
    const std::string broken = mediaPath("broken.jpg");
    ASSERT_TRUE(writeFileBytes(broken, bytes.data(), bytes.size()));
    LogCapture log;
    EXPECT_FALSE(loader().checkDecodes(broken));
    EXPECT_FALSE(FrameData(loader().load(broken, w, h, format, upright)));
    log.stop();
}

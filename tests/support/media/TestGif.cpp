/*
 * Writes a GIF through giflib in the order the format demands: screen descriptor, optional loop
 * block, then for each frame an optional control block, an image descriptor and its pixel lines.
 * The `ok` flag carries a failure past the remaining steps, so that the colour maps and the file
 * handle are still released. A false screen size is patched in only after the file is closed, so
 * giflib itself works with the real one.
 */
#include "TestGif.h"

#include <gif_lib.h>

#include <cstdio>
#include <vector>

namespace Orvane {
namespace Test {

namespace {

ColorMapObject* makeColorMap(const std::vector<TestGifColor>& colors) {
    if (colors.empty()) {
        return nullptr;
    }
    // giflib takes only tables whose size is a power of two. Five colours get a table of 8 whose
    // last three entries stay black; colours past the 256th are left out.
    int size = 2;
    while (size < static_cast<int>(colors.size()) && size < 256) {
        size *= 2;
    }
    std::vector<GifColorType> table(static_cast<size_t>(size));
    for (size_t i = 0; i < colors.size() && i < table.size(); ++i) {
        table[i].Red = colors[i].r;
        table[i].Green = colors[i].g;
        table[i].Blue = colors[i].b;
    }
    return GifMakeMapObject(size, table.data());
}

bool patchScreenSize(const std::string& path, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) {
        return false;
    }
    // The fields are 16 bits, low byte first: 300 becomes 0x2C, 0x01.
    const unsigned char bytes[4] = {static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>(width >> 8),
                                    static_cast<unsigned char>(height & 0xFF),
                                    static_cast<unsigned char>(height >> 8)};
    // The screen width and height come straight after the six-byte signature and version.
    const bool ok = std::fseek(file, 6, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
    return std::fclose(file) == 0 && ok;
}

} // namespace

bool writeTestGif(const std::string& path, const TestGifParams& params) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) {
        return false;
    }
    // Chooses GIF89a, the version that has extension blocks. It must come before the screen
    // descriptor, because that call writes the version.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = makeColorMap(params.globalColors);
    bool ok = EGifPutScreenDesc(gif, params.width, params.height, 8, params.backgroundIndex, global) == GIF_OK;
    // giflib keeps its own copy of the map, so this one can go at once, and a null map from an
    // empty colour list is accepted.
    GifFreeMapObject(global);
    if (ok && params.loopCount >= 0) {
        // A sub-block id of 1, then the count with its low byte first: 300 gives 1, 44, 1. A count
        // of 0 still writes the block, and readers take it as endless.
        const unsigned char loop[3] = {1, static_cast<unsigned char>(params.loopCount & 0xFF),
                                       static_cast<unsigned char>((params.loopCount >> 8) & 0xFF)};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    for (const TestGifFrame& frame : params.frames) {
        if (!ok) {
            break;
        }
        if (frame.withControlBlock) {
            GraphicsControlBlock gcb;
            gcb.DisposalMode = frame.disposal;
            gcb.UserInputFlag = false;
            gcb.DelayTime = frame.delayCs;
            gcb.TransparentColor = frame.transparent;
            GifByteType bytes[4];
            const size_t length = EGifGCBToExtension(&gcb, bytes);
            // The control block applies to the image that follows, so it has to be written before
            // the image descriptor.
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), bytes) == GIF_OK;
        }
        const int width = frame.width > 0 ? frame.width : params.width;
        const int height = frame.height > 0 ? frame.height : params.height;
        ColorMapObject* local = makeColorMap(frame.localColors);
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, width, height, false, local) == GIF_OK;
        GifFreeMapObject(local);
        std::vector<GifPixelType> line(static_cast<size_t>(width));
        for (int y = 0; ok && y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rows are counted in the frame's own width, not the screen's. Pixels beyond the
                // end of a short index list take `fill`.
                const size_t at = static_cast<size_t>(y) * width + x;
                line[static_cast<size_t>(x)] =
                    at < frame.indices.size() ? frame.indices[at] : static_cast<GifPixelType>(frame.fill);
            }
            ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
        }
    }
    // Closing also writes the trailer and frees the handle, so it runs after a failure too and its
    // own result counts.
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        ok = false;
    }
    if (ok && (params.declaredWidth > 0 || params.declaredHeight > 0)) {
        // Either dimension can be overridden alone; the other is written again with its real
        // value.
        ok = patchScreenSize(path, params.declaredWidth > 0 ? params.declaredWidth : params.width,
                             params.declaredHeight > 0 ? params.declaredHeight : params.height);
    }
    return ok;
}

} // namespace Test
} // namespace Orvane

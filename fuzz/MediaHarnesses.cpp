// Harnesses of the files a template, a project or a host points at:
// pictures, GIFs, videos and sounds through the engine's readers, fonts
// through the text builder, and the waveform thumbnails ("jatm") a host
// caches.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "audio/AudioFFmpegReader.h"
#include "audio/AudioThumbnail.h"
#include "audio/AudioThumbnailCache.h"
#include "audio/MemoryInputStream.h"
#include "audio/MemoryOutputStream.h"
#include "media/GifSourceProvider.h"
#include "media/ImageLoader.h"
#include "media/VideoFrameReader.h"
#include "media/VideoSourceProvider.h"
#include "text/TextBuilder.h"

using namespace Orvane::Core;

namespace OrvaneFuzz {

namespace {

// Frames read of a GIF or a video, and samples of a sound: enough to pass
// the first frame's own and the readers' carried state.
constexpr int kFramesRead = 6;
constexpr int kSamplesRead = 4096;

} // namespace

// A still picture of any kind the loader takes (PNG, JPEG, WebP, BMP, GIF,
// JPEG 2000 ...), from a file and from memory, whole and scaled.
int fuzzImage(const uint8_t* data, size_t size) {
    ScratchFolder folder;
    const std::string path = folder.write("picture", data, size);
    if (path.empty()) {
        return 0;
    }
    ImageLoader* images = ImageLoader::instance();
    images->getImageType(path);
    int width = 0;
    int height = 0;
    images->getImageInfo(path, width, height);
    images->getImageInfo(reinterpret_cast<const char*>(data), size, width, height);
    ColorFormat format;
    bool upright = false;
    std::free(images->load(path, width, height, format, upright));
    std::vector<unsigned char> bytes(data, data + size);
    std::free(
        images->load(bytes.data(), static_cast<unsigned int>(bytes.size()), width, height, format, upright));
    std::free(images->load(path, format, 16, 8, upright));
    return 0;
}

// A GIF, as the player probes one and as a template plays one.
int fuzzGif(const uint8_t* data, size_t size) {
    ScratchFolder folder;
    const std::string path = folder.write("clip.gif", data, size);
    if (path.empty()) {
        return 0;
    }
    GifSourceProvider probe(path, false);
    probe.getMetadata();
    GifSourceProvider gif(path, true);
    // A template holds a GIF's canvas to the budget of its output; the
    // template harnesses draw at 64 x 64 at most.
    if (!gif.canvasFitsOutput(64, 64)) {
        return 0;
    }
    for (int64_t frame = 0; frame < kFramesRead; ++frame) {
        gif.readNextFrame(frame);
        std::free(gif.getCurrentFrameData());
    }
    gif.seekToMicroseconds(1000000);
    return 0;
}

// A video file, as the player probes one and as a template's footage is
// decoded.
int fuzzVideo(const uint8_t* data, size_t size) {
    ScratchFolder folder;
    const std::string path = folder.write("clip.mp4", data, size);
    if (path.empty()) {
        return 0;
    }
    {
        VideoSourceProvider probe(path, nullptr);
        probe.getMetadata();
    }
    VideoFrameReader reader;
    if (!reader.open(path) || !reader.start(0)) {
        return 0;
    }
    for (int i = 0; i < kFramesRead; ++i) {
        VideoSample sample = reader.copyNextSample();
        if (sample.frame == nullptr) {
            break;
        }
        releaseVideoSample(sample);
    }
    return 0;
}

// A sound file through the audio reader, from the start and from its middle.
int fuzzAudio(const uint8_t* data, size_t size) {
    ScratchFolder folder;
    const std::string path = folder.write("sound", data, size);
    if (path.empty()) {
        return 0;
    }
    Orvane::Audio::AudioFFmpegReader reader(path.c_str());
    if (!reader.valid() || reader.numChannels == 0) {
        return 0;
    }
    const int channels = static_cast<int>(std::min(reader.numChannels, 8u));
    std::vector<std::vector<float>> samples(static_cast<size_t>(channels), std::vector<float>(kSamplesRead));
    std::vector<float*> pointers;
    for (auto& channel : samples) {
        pointers.push_back(channel.data());
    }
    reader.read(pointers.data(), channels, 0, kSamplesRead);
    reader.read(pointers.data(), channels, reader.lengthInSamples / 2, kSamplesRead);
    return 0;
}

// A font file, drawing a short text with it: as an image, and as the glyph
// atlas of a GPU text layer.
int fuzzFont(const uint8_t* data, size_t size) {
    ScratchFolder folder;
    const std::string path = folder.write("font.ttf", data, size);
    if (path.empty()) {
        return 0;
    }
    Vec2 offset;
    delete TextBuilder::drawImage(R"({"default":"Ab 12 fi","size":12,"stroke":1,"strokeWidth":1})", path,
                                  &offset, false);
    TextBuilder atlasText("Ab 12 fi", TextBuilder::KeepFace);
    atlasText.setFontSize(12.0f);
    atlasText.setStrokeWidth(1.0f);
    if (atlasText.setFontFromFile(path, "", "")) {
        std::vector<TextBuilder::LayoutData> records;
        delete atlasText.cacheTextureAndLayout(records);
    }
    return 0;
}

// A cached waveform thumbnail ("jatm" bytes) loaded back and asked for its
// levels, then saved again.
int fuzzJatm(const uint8_t* data, size_t size) {
    Orvane::Audio::AudioThumbnailCache cache(2);
    Orvane::Audio::AudioThumbnail thumbnail(256, cache);
    Orvane::Audio::MemoryInputStream input(data, size, false);
    if (!thumbnail.loadFrom(input)) {
        return 0;
    }
    const double length = thumbnail.getTotalLength();
    float low = 0.0f;
    float high = 0.0f;
    for (int channel = 0; channel < thumbnail.getNumChannels() && channel < 8; ++channel) {
        thumbnail.getApproximateMinMax(0.0, length, channel, low, high);
        thumbnail.getApproximateMinMax(length / 3.0, length / 2.0, channel, low, high);
    }
    thumbnail.getApproximatePeak();
    Orvane::Audio::MemoryOutputStream output;
    thumbnail.saveTo(output);
    return 0;
}

} // namespace OrvaneFuzz

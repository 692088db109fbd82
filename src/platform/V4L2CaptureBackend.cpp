/*
 * Opens the first video4linux2 camera and turns its packets into upright BGRA frames for a
 * receiver. The constructor loads and registers the device library, open sets up the input and its
 * decoder, and start posts readLoop, which reads, decodes, converts and delivers until mRunning
 * falls. Registration has to come before open, because open finds the input format by name. mMutex
 * guards the FFmpeg contexts and the wanted size; the running and mirror flags are atomic and
 * change without it.
 */
#include "platform/V4L2CaptureBackend.h"

#include <cstdio>
#include <memory>
#include <string>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

namespace Orvane {
namespace Platform {

namespace {

// libavdevice, loaded when the first camera backend is made. Linked, it
// would bring some fifty device, sound-server and capture libraries into
// every process that never opens a camera, and loading them is a good part
// of a short render's start-up.
struct AvDevice {
    void (*registerAll)() = nullptr;
    int (*listInputSources)(const AVInputFormat*, const char*, AVDictionary*, AVDeviceInfoList**) = nullptr;
    void (*freeListDevices)(AVDeviceInfoList**) = nullptr;
};

// The library's functions, or null when it cannot be loaded; the library
// stays loaded for the rest of the process (its devices are registered
// with libavformat).
const AvDevice* avDevice() {
    // A static local is initialised once even when several threads arrive together. The result is
    // kept, so a failed load is not tried again.
    static const AvDevice* const loaded = []() -> const AvDevice* {
        // The major version the headers were built with: another one has
        // another ABI.
        void* library =
            ::dlopen("libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static AvDevice functions;
        functions.registerAll = reinterpret_cast<void (*)()>(::dlsym(library, "avdevice_register_all"));
        functions.listInputSources = reinterpret_cast<decltype(functions.listInputSources)>(
            ::dlsym(library, "avdevice_list_input_sources"));
        functions.freeListDevices = reinterpret_cast<decltype(functions.freeListDevices)>(
            ::dlsym(library, "avdevice_free_list_devices"));
        // A library lacking one of these functions counts as not loaded, so callers holding a
        // non-null table can call its entries unchecked.
        if (functions.registerAll == nullptr || functions.listInputSources == nullptr ||
            functions.freeListDevices == nullptr) {
            return nullptr;
        }
        return &functions;
    }();
    return loaded;
}

// The first camera libavdevice lists for video4linux2; empty when none.
std::string firstDevice(const AvDevice& device, const AVInputFormat* input) {
    AVDeviceInfoList* list = nullptr;
    std::string name;
    if (device.listInputSources(input, nullptr, nullptr, &list) >= 0 && list) {
        if (list->nb_devices > 0 && list->devices[0]->device_name) {
            name = list->devices[0]->device_name;
        }
    }
    // Runs after a failed listing too, when the list may still be null. The name was copied out
    // first because the strings go with the list.
    device.freeListDevices(&list);
    return name;
}

} // namespace

V4L2CaptureBackend::V4L2CaptureBackend() {
    if (const AvDevice* device = avDevice()) {
        device->registerAll();
    }
}

V4L2CaptureBackend::~V4L2CaptureBackend() {
    // The flag falls first so that readLoop can leave its loop; the contexts it reads from are
    // freed last.
    mRunning = false;
    shutdownQueue();
    close();
}

bool V4L2CaptureBackend::open(bool /*isBack*/, int width, int height, int frameRate) {
    std::lock_guard<std::mutex> lock(mMutex);
    const AvDevice* library = avDevice();
    const AVInputFormat* input = library != nullptr ? av_find_input_format("video4linux2") : nullptr;
    if (!input) {
        return false;
    }
    const std::string device = firstDevice(*library, input);
    if (device.empty()) {
        return false;
    }
    mWidth = width;
    mHeight = height;
    // The sensor is landscape: ask for the portrait size turned sideways.
    char size[32];
    // A wanted portrait of 720x1280 asks the camera for 1280x720.
    std::snprintf(size, sizeof(size), "%dx%d", height, width);
    const std::string rate = std::to_string(frameRate > 0 ? frameRate : 30);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "video_size", size, 0);
    av_dict_set(&options, "framerate", rate.c_str(), 0);
    AVFormatContext* format = nullptr;
    int status = avformat_open_input(&format, device.c_str(), input, &options);
    // Opening replaces the dictionary with the entries it did not use, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (status < 0) {
        // The device's own default mode, scaled to the wanted size.
        format = nullptr;
        status = avformat_open_input(&format, device.c_str(), input, nullptr);
    }
    if (status < 0) {
        return false;
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // The decoder stays null when there is no usable video stream, so one branch handles that case
    // together with a failed setup. Freeing a null context does nothing.
    AVCodecContext* decoder = stream >= 0 && codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        return false;
    }
    // The contexts become members only once the decoder is open, so hasDevice does not report a
    // half-opened camera.
    mDevice = device;
    mFormat = format;
    mDecoder = decoder;
    mStream = stream;
    return true;
}

bool V4L2CaptureBackend::hasDevice() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFormat != nullptr;
}

void V4L2CaptureBackend::close() {
    std::lock_guard<std::mutex> lock(mMutex);
    // Both calls set the member to null and accept null, so closing twice, or without an open
    // device, is harmless. hasDevice is false afterwards.
    avcodec_free_context(&mDecoder);
    avformat_close_input(&mFormat);
    mStream = -1;
}

void V4L2CaptureBackend::start() {
    // The exchange lets one caller through: a second start while the loop runs finds true and
    // posts nothing. hasDevice has released the mutex by then.
    if (!hasDevice() || mRunning.exchange(true)) {
        return;
    }
    post([this] { readLoop(); });
}

void V4L2CaptureBackend::stop() {
    // Only asks: readLoop sees the flag before its next read, so a frame already in hand may still
    // be delivered. The device stays open for another start.
    mRunning = false;
}

bool V4L2CaptureBackend::isRunning() const {
    return mRunning;
}

bool V4L2CaptureBackend::switchSide(bool /*isBack*/) {
    // Both sides are the first device: the input stays.
    return hasDevice();
}

void V4L2CaptureBackend::setMirrored(bool mirrored) {
    mMirrored = mirrored;
}

void V4L2CaptureBackend::readLoop() {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (mRunning) {
        // A fresh buffer per frame: the receiver may keep the last one.
        auto pixels = std::make_shared<std::vector<uint8_t>>();
        // Held from reading to converting, so close cannot free the contexts in between. hasDevice
        // may therefore wait for a whole frame.
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mFormat || av_read_frame(mFormat, packet) < 0) {
            // Unlocked before reporting: the mutex is not recursive, and a receiver that called
            // hasDevice from the report would block on itself.
            lock.unlock();
            mRunning = false;
            reportError("Camera device lost: " + mDevice);
            break;
        }
        bool converted = false;
        if (packet->stream_index == mStream && avcodec_send_packet(mDecoder, packet) >= 0) {
            // One packet may yield several pictures; each overwrites the last, so the newest is
            // delivered.
            while (avcodec_receive_frame(mDecoder, frame) >= 0) {
                converted = convertToPortrait(frame->data, frame->linesize, frame->format, frame->width,
                                              frame->height, mWidth, mHeight, mMirrored, *pixels);
            }
        }
        av_packet_unref(packet);
        // Copied under the lock so that the delivered size matches the buffer just filled.
        const int width = mWidth;
        const int height = mHeight;
        lock.unlock();
        if (converted) {
            CaptureFrame out;
            out.width = width;
            out.height = height;
            out.stride = width * 4;
            // The address is taken before the move empties the pointer; moving ownership does not
            // move the bytes.
            out.bgra = pixels->data();
            out.buffer = std::move(pixels);
            deliver(&out);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
}

bool V4L2CaptureBackend::convertToPortrait(const uint8_t* const planes[4], const int strides[4], int pixelFormat,
                                           int width, int height, int portraitWidth, int portraitHeight,
                                           bool mirrored, std::vector<uint8_t>& out) {
    if (width <= 0 || height <= 0 || portraitWidth <= 0 || portraitHeight <= 0 || pixelFormat < 0) {
        return false;
    }
    // Sideways target size: a 720x1280 portrait is scaled as 1280x720, whatever mode the camera
    // gave, without cropping or bars.
    const int landscapeWidth = portraitHeight;
    const int landscapeHeight = portraitWidth;
    SwsContext* scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(pixelFormat), landscapeWidth,
                                        landscapeHeight, AV_PIX_FMT_BGRA,
                                        SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                        nullptr);
    if (!scaler) {
        return false;
    }
    std::vector<uint8_t> landscape(static_cast<size_t>(landscapeWidth) * landscapeHeight * 4);
    uint8_t* dst[4] = {landscape.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {landscapeWidth * 4, 0, 0, 0};
    const int rows = sws_scale(scaler, planes, strides, 0, height, dst, dstStride);
    sws_freeContext(scaler);
    if (rows <= 0) {
        return false;
    }
    // Clockwise: the landscape's bottom-left corner becomes the top-left.
    out.resize(static_cast<size_t>(portraitWidth) * portraitHeight * 4);
    for (int y = 0; y < portraitHeight; ++y) {
        for (int x = 0; x < portraitWidth; ++x) {
            // For 720x1280, output (0, 0) reads landscape (0, 719) and output (719, 0) reads (0,
            // 0). Mirroring changes only the column written, so the first of these lands at x =
            // 719.
            const int sx = y;
            const int sy = landscapeHeight - 1 - x;
            const int dx = mirrored ? portraitWidth - 1 - x : x;
            const uint8_t* s = &landscape[(static_cast<size_t>(sy) * landscapeWidth + sx) * 4];
            uint8_t* d = &out[(static_cast<size_t>(y) * portraitWidth + dx) * 4];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = s[3];
        }
    }
    return true;
}

} // namespace Platform
} // namespace Orvane

// The compositor's watermarks: recorded until the export, then laid out as a
// layer tree over the video, each switched on and off by an opacity key-frame
// animation.

#include <cstdlib>
#include <vector>

#include "media/HostLog.h"
#include "media/ImageLoader.h"
#include "postprocess/QZVideoCompositor.h"

using Orvane::Core::HostPrintLogf;

namespace {

// Premultiplied RGBA, rows top first, of an image file; null when it cannot
// be read.
std::shared_ptr<std::vector<uint8_t>> readWatermark(const std::string& path, int& width, int& height) {
    Orvane::Core::ColorFormat format;
    bool upright = true;
    unsigned char* bgra = Orvane::Core::ImageLoader::instance()->load(path, width, height, format, upright);
    // The null test comes first, and freeing a null pointer does nothing, so one branch serves
    // both a failed load and an empty picture.
    if (bgra == nullptr || width <= 0 || height <= 0) {
        std::free(bgra);
        return nullptr;
    }
    auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // The loader's rows run from the bottom up.
        const uint8_t* in = bgra + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* out = pixels->data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const unsigned a = in[3];
            // Swaps blue and red while multiplying by alpha. Adding 127 rounds to the nearest
            // value: a colour of 200 at alpha 128 gives 25727 / 255, which is 100.
            out[0] = static_cast<uint8_t>((in[2] * a + 127) / 255);
            out[1] = static_cast<uint8_t>((in[1] * a + 127) / 255);
            out[2] = static_cast<uint8_t>((in[0] * a + 127) / 255);
            out[3] = static_cast<uint8_t>(a);
        }
    }
    // The loader's buffer comes from the C heap and is released here, once its pixels have been
    // copied.
    std::free(bgra);
    return pixels;
}

// A view's snapshot, one pixel per unit of its size, as premultiplied RGBA.
std::shared_ptr<std::vector<uint8_t>> snapshot(const QZWatermarkView& view, int& width, int& height) {
    const QZSize size = view.size();
    // Fractions of a unit are cut off, so a side below 1 becomes 0 and gives no picture.
    width = static_cast<int>(size.width);
    height = static_cast<int>(size.height);
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    // The view draws onto cleared pixels, so whatever it leaves untouched stays transparent.
    auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * height * 4, 0);
    view.render(pixels->data(), width, height, width * 4);
    // The view delivers premultiplied BGRA already, so only blue and red change places and alpha
    // needs no arithmetic.
    for (size_t i = 0; i < pixels->size(); i += 4) {
        std::swap((*pixels)[i], (*pixels)[i + 2]);
    }
    return pixels;
}

} // namespace

// Type 0 marks a file and type 1 a view. Types and time ranges get one entry per watermark, while
// paths and views sit in separate lists that hold their own kind only.
void QZVideoCompositor::addWatermark(const std::string& path, const MediaTimeRange& range) {
    mWatermarkTypes.push_back(0);
    mFileWatermarks.push_back(path);
    mWatermarkTimeRanges.push_back(range);
}

void QZVideoCompositor::addWatermark(const std::string& path) {
    addWatermark(path, mTimeRange);
}

// The shared pointer keeps the view alive until setupWatermarkLayers takes its snapshot.
void QZVideoCompositor::addViewWatermark(std::shared_ptr<QZWatermarkView> view, const MediaTimeRange& range) {
    mWatermarkTypes.push_back(1);
    mViewWatermarks.push_back(std::move(view));
    mWatermarkTimeRanges.push_back(range);
}

void QZVideoCompositor::addViewWatermark(std::shared_ptr<QZWatermarkView> view) {
    addViewWatermark(std::move(view), mTimeRange);
}

// Builds one layer per recorded watermark, in the order they were added. Without any watermark the
// composition is left as it is.
void QZVideoCompositor::setupWatermarkLayers(VideoComposition& composition) {
    if (mWatermarkTimeRanges.empty()) {
        return;
    }
    mWatermarkLayer = std::make_shared<OverlayLayer>();
    mWatermarkLayer->backgroundAlpha = 0.0f;
    mWatermarkLayer->frame = mRenderSize;
    // Each kind has its own counter, because paths and views are stored apart. Types 0, 1, 0 take
    // file 0, view 0 and file 1.
    size_t file = 0;
    size_t view = 0;
    const double total = mTimeRange.duration.seconds();
    // One output frame: the ramp in before a watermark's range and out after it.
    const double frame = 1.0 / static_cast<double>(static_cast<float>(mFrameRate));
    for (size_t i = 0; i < mWatermarkTypes.size() && i < mWatermarkTimeRanges.size(); ++i) {
        auto layer = std::make_shared<OverlayLayer>();
        // Every watermark layer covers the full output, whatever the size of its picture.
        layer->frame = mWatermarkLayer->frame;
        layer->masksToBounds = true;
        int width = 0;
        int height = 0;
        if (mWatermarkTypes[i] == 0 && file < mFileWatermarks.size()) {
            // The counter moves on even when reading fails, so the next file watermark still gets
            // its own path.
            const std::string& path = mFileWatermarks[file++];
            layer->contents = readWatermark(path, width, height);
            if (layer->contents == nullptr) {
                HostPrintLogf(4, "watermark left out: cannot read %s", path.c_str());
            }
        } else if (mWatermarkTypes[i] == 1 && view < mViewWatermarks.size()) {
            const std::shared_ptr<QZWatermarkView>& source = mViewWatermarks[view++];
            // A null view still gets a layer, only without contents, as an unreadable file does.
            if (source != nullptr) {
                layer->contents = snapshot(*source, width, height);
            }
        }
        layer->contentsWidth = width;
        layer->contentsHeight = height;
        MediaTimeRange range = mWatermarkTimeRanges[i];
        // A watermark that lasts the whole output needs no animation and keeps its layer's
        // opacity. The others are switched by key frames.
        if (!(range.start == MediaTime::zero() && range.duration == mTimeRange.duration)) {
            // Cuts a range that runs past the end of the output, so that the visible part ends
            // with it.
            if (range.end() > mTimeRange.duration) {
                range.duration = mTimeRange.duration - range.start;
            }
            const double s = range.start.seconds();
            const double d = range.duration.seconds();
            KeyframeAnimation animation;
            animation.keyPath = "opacity";
            animation.beginTime = 0;
            // Hidden, shown, shown, hidden: these pair one by one with the key times below.
            animation.values = {0, 1, 1, 0};
            // Key times are fractions of the whole output. For 10 s at 25 frames a second and a
            // range from 2 s to 5 s they are 0.196, 0.2, 0.5 and 0.504, so each ramp lasts 0.04 s.
            animation.keyTimes = {(s - frame) / total, s / total, (s + d) / total, (s + d + frame) / total};
            animation.removedOnCompletion = false;
            animation.duration = total;
            // The layer's own opacity is 0, so it shows only while the animation raises it.
            layer->opacity = 0.0f;
            // The index makes each animation's name distinct.
            layer->addAnimation(animation, "alpha_" + std::to_string(i));
        }
        mWatermarkLayer->addSublayer(layer);
    }
    mVideoLayer = std::make_shared<OverlayLayer>();
    mVideoLayer->frame = mRenderSize;
    mParentLayer = std::make_shared<OverlayLayer>();
    mParentLayer->frame = mRenderSize;
    // The video goes in before the watermarks, which are meant to lie over it.
    mParentLayer->addSublayer(mVideoLayer);
    mParentLayer->addSublayer(mWatermarkLayer);
    composition.videoLayer = mVideoLayer;
    composition.parentLayer = mParentLayer;
}

/*
 * Keeps the settings of one edit in a heap block that each options object owns alone, so copies
 * never share state. Setters write straight into the block and getters read it back. The size is
 * stored unscaled; the preview size is worked out on each request, so changing the preview scale
 * never alters the stored size.
 */
#include "edit/values/QZJWOptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QZEdit {

// Both sizes are replaced by whichever constructor runs; the frame rate of 30 stays when the
// two-argument one is used.
struct QZJWOptions::QZOptionsData {
    int width = 0;
    int height = 0;
    int fps = 30;
    bool audioEnabled = true;
    std::string defaultFont;
    QZJWPreviewScale previewScale = 100;
    bool sourceManagerEnabled = false;
    int sourceManagerCacheSize = 300;
};

namespace {

// Widens before multiplying so the product cannot overflow an int, and floors towards minus
// infinity: 1080 at 33 gives 35640, then 356.4, then 356, while -5 at 50 gives -3.
int previewValue(int value, QZJWPreviewScale scale) {
    // Full scale skips the float step, which would round large sizes.
    if (scale == 100) {
        return value;
    }
    // Integer product, single-precision division, then the tolerance in
    // double precision: 33 % of 100 is 33, not 32.
    const long long product = static_cast<long long>(value) * scale;
    const float ratio = static_cast<float>(product) / 100.0f;
    const double scaled = std::floor(static_cast<double>(ratio) + 0.001);
    // Past an int (2^31 - 1 at 200 %) the size is held to the largest one:
    // no size that large is drawn, and it is refused as too large.
    return static_cast<int>(std::max<double>(std::numeric_limits<int>::min(),
                                             std::min<double>(scaled, std::numeric_limits<int>::max())));
}

} // namespace

QZJWOptions::QZJWOptions(int width, int height) : mData(new QZOptionsData()) {
    mData->width = width;
    mData->height = height;
}

QZJWOptions::QZJWOptions(int width, int height, int fps) : QZJWOptions(width, height) {
    mData->fps = fps;
}

QZJWOptions::QZJWOptions(const QZJWOptions& other) : mData(new QZOptionsData(*other.mData)) {}

QZJWOptions& QZJWOptions::operator=(const QZJWOptions& other) {
    // The copy is finished before the swap, so a failed allocation leaves this object unchanged
    // and self-assignment works; the old block is freed on return.
    std::unique_ptr<QZOptionsData> copy(new QZOptionsData(*other.mData));
    mData.swap(copy);
    return *this;
}

// Defined here because unique_ptr can delete the block only where its type is complete.
QZJWOptions::~QZJWOptions() = default;

int QZJWOptions::width(bool preview) const {
    return preview ? previewValue(mData->width, mData->previewScale) : mData->width;
}

int QZJWOptions::height(bool preview) const {
    return preview ? previewValue(mData->height, mData->previewScale) : mData->height;
}

int QZJWOptions::fps() const { return mData->fps; }
QZJWPreviewScale QZJWOptions::previewScale() const { return mData->previewScale; }
std::string QZJWOptions::defaultFont() const { return mData->defaultFont; }
bool QZJWOptions::audioManagerEnabled() const { return mData->audioEnabled; }
bool QZJWOptions::sourceManagerEnabled() const { return mData->sourceManagerEnabled; }
int QZJWOptions::sourceManagerCacheSize() const { return mData->sourceManagerCacheSize; }

void QZJWOptions::setSize(int width, int height) {
    mData->width = width;
    mData->height = height;
}

void QZJWOptions::setFps(int fps) { mData->fps = fps; }
void QZJWOptions::setPreviewScale(QZJWPreviewScale scale) { mData->previewScale = scale; }
void QZJWOptions::setDefaultFontFile(const std::string& path) { mData->defaultFont = path; }
void QZJWOptions::setEnableAudio(bool enabled) { mData->audioEnabled = enabled; }
void QZJWOptions::setEnableSourceManager(bool enabled) { mData->sourceManagerEnabled = enabled; }
void QZJWOptions::setSourceManagerCacheSize(int megabytes) { mData->sourceManagerCacheSize = megabytes; }

} // namespace QZEdit

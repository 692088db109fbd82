#include "host/QZEditOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/internal/QZEditOptionsGet.h"

std::shared_ptr<QZEditOptions> QZEditOptions::create() {
    return std::shared_ptr<QZEditOptions>(new QZEditOptions());
}

namespace {

// `side` at `scale` percent. A scale past the engine's int gives a size past
// an int for any side above 0: held to the largest int, as create() refuses
// it, never taken at the engine's held scale.
int scaledSide(int side, int engineSide, uint64_t scale) {
    if (scale <= static_cast<uint64_t>(std::numeric_limits<QZEdit::QZJWPreviewScale>::max())) {
        return engineSide;
    }
    const double scaled = std::floor(static_cast<double>(side) * static_cast<double>(scale) / 100.0);
    return static_cast<int>(std::max<double>(std::numeric_limits<int>::min(),
                                             std::min<double>(scaled, std::numeric_limits<int>::max())));
}

} // namespace

int QZEditOptions::outputWidth() const {
    return scaledSide(width(), getOptions(*this).width(true), scale());
}

int QZEditOptions::outputHeight() const {
    return scaledSide(height(), getOptions(*this).height(true), scale());
}

QZEdit::QZJWOptions getOptions(const QZEditOptions& options) {
    QZEdit::QZJWOptions engine(options.width(), options.height());
    engine.setFps(options.fps());
    // A scale past an int is held, never wrapped round to a small one.
    engine.setPreviewScale(static_cast<QZEdit::QZJWPreviewScale>(
        std::min<uint64_t>(options.scale(), std::numeric_limits<QZEdit::QZJWPreviewScale>::max())));
    if (options.fontFile().has_value()) {
        engine.setDefaultFontFile(*options.fontFile());
    }
    engine.setEnableSourceManager(options.enableSourceManager());
    engine.setEnableAudio(options.enableAudioManager());
    // The engine counts the cache in whole MiB.
    engine.setSourceManagerCacheSize(static_cast<int>(options.cacheSize() / 1048576));
    return engine;
}

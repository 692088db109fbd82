#include "host/QZEditOptions.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "host/internal/QZEditOptionsGet.h"

std::shared_ptr<QZEditOptions> QZEditOptions::create() {
    return std::shared_ptr<QZEditOptions>(new QZEditOptions());
}

int QZEditOptions::outputWidth() const {
    return getOptions(*this).width(true);
}

int QZEditOptions::outputHeight() const {
    return getOptions(*this).height(true);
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

#include "host/QZEditOptions.h"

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
    engine.setPreviewScale(static_cast<QZEdit::QZJWPreviewScale>(options.scale()));
    if (options.fontFile().has_value()) {
        engine.setDefaultFontFile(*options.fontFile());
    }
    engine.setEnableSourceManager(options.enableSourceManager());
    engine.setEnableAudio(options.enableAudioManager());
    // The engine counts the cache in whole MiB.
    engine.setSourceManagerCacheSize(static_cast<int>(options.cacheSize() / 1048576));
    return engine;
}

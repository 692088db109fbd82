#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The settings with which a host creates an edit manager. The host sets the
// size; the rest start at their defaults. The engine reads them when the
// manager is made (internal/QZEditOptionsGet.h): later changes reach it only
// through a later read.
class QZEditOptions {
public:
    // Options with the defaults.
    static std::shared_ptr<QZEditOptions> create();

    // Frame preloading and caching by the engine's source manager.
    bool enableSourceManager() const { return mEnableSourceManager; }
    void setEnableSourceManager(bool enabled) { mEnableSourceManager = enabled; }
    // The engine's audio manager. Without it the edit plays silent.
    bool enableAudioManager() const { return mEnableAudioManager; }
    void setEnableAudioManager(bool enabled) { mEnableAudioManager = enabled; }
    // Edit size in pixels.
    int width() const { return mWidth; }
    void setWidth(int width) { mWidth = width; }
    int height() const { return mHeight; }
    void setHeight(int height) { mHeight = height; }
    int fps() const { return mFps; }
    void setFps(int fps) { mFps = fps; }
    // Preview and output size in percent of the edit size.
    uint64_t scale() const { return mScale; }
    void setScale(uint64_t scale) { mScale = scale; }
    // Default font file of text tracks; nullopt sets none.
    const std::optional<std::string>& fontFile() const { return mFontFile; }
    void setFontFile(std::optional<std::string> path) { mFontFile = std::move(path); }
    // Budget of the source manager's frame cache, in bytes.
    int64_t cacheSize() const { return mCacheSize; }
    void setCacheSize(int64_t bytes) { mCacheSize = bytes; }

    // The size the edit draws and exports at: the edit size scaled by
    // `scale` (floored), or the edit size at 100.
    int outputWidth() const;
    int outputHeight() const;

private:
    QZEditOptions() = default;

    bool mEnableSourceManager = false;
    bool mEnableAudioManager = true;
    int mWidth = 0;
    int mHeight = 0;
    int mFps = 20;
    uint64_t mScale = 100;
    std::optional<std::string> mFontFile = std::string();
    int64_t mCacheSize = 314572800;
};

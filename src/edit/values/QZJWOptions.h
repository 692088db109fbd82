// The settings of one edit: size, frame rate, preview scale, default font,
// audio, and the frame preloader with its cache budget.
#pragma once

#include <memory>
#include <string>

namespace QZEdit {

// Preview size in percent of the edit size.
using QZJWPreviewScale = int;

class QZJWOptions {
public:
    QZJWOptions(int width, int height);
    QZJWOptions(int width, int height, int fps);
    QZJWOptions(const QZJWOptions& other);
    QZJWOptions& operator=(const QZJWOptions& other);
    ~QZJWOptions();

    // With preview, the size scaled by the preview scale (floored).
    int width(bool preview = false) const;
    int height(bool preview = false) const;
    int fps() const;
    QZJWPreviewScale previewScale() const;
    std::string defaultFont() const;
    bool audioManagerEnabled() const;
    bool sourceManagerEnabled() const;
    // Megabytes.
    int sourceManagerCacheSize() const;

    // No checks: the edit manager and the document reader bound the values.
    void setSize(int width, int height);
    void setFps(int fps);
    void setPreviewScale(QZJWPreviewScale scale);
    void setDefaultFontFile(const std::string& path);
    void setEnableAudio(bool enabled);
    void setEnableSourceManager(bool enabled);
    void setSourceManagerCacheSize(int megabytes);

private:
    struct QZOptionsData;
    std::unique_ptr<QZOptionsData> mData;
};

} // namespace QZEdit

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Affine.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"
#include "media/VideoSourceMetadata.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace Orvane {
namespace Public {
// Output size in percent of the template size.
using ResolutionRatio = int;
} // namespace Public

namespace Core {

class Shape;

// The switches that decide how one template is rendered, the conversions
// between template pixels and output pixels, and a cache of media metadata
// by file path (each file is probed once per settings object).
//
// As static members, the process-wide font registry: font files registered
// once, indexed by PostScript name and by family and style.
//
// The metadata cache and the font registry may be used from several threads.
class RenderSettings {
public:
    RenderSettings();
    RenderSettings(const RenderSettings& other);
    RenderSettings& operator=(const RenderSettings& other);
    ~RenderSettings();

    bool isNeedInterpolate() const { return mInterpolate; }
    bool isAudioEnabled() const { return mAudioEnabled; }
    void setAudioEnable(bool enabled) { mAudioEnabled = enabled; }
    bool isSourceCacheEnabled() const { return mSourceCacheEnabled; }
    void enableSourceCache(bool enabled) { mSourceCacheEnabled = enabled; }
    long long getSourceCacheSize() const { return mSourceCacheSize; }
    void setSourceCacheSize(long long bytes) { mSourceCacheSize = bytes; }
    bool isLoopAsset() const { return mLoopAsset; }
    void setLoopAsset(bool loop) { mLoopAsset = loop; }
    Public::ResolutionRatio resolutionRatio() const { return mResolutionRatio; }
    void setResolutionRatio(Public::ResolutionRatio ratio) { mResolutionRatio = ratio; }

    // v x ratio / 100; a result within 0.001 of a whole number snaps to it,
    // any other is cut down. v itself at ratio 100.
    int convertByResolutionRatio(int v) const;
    float convertByResolutionRatio(float v) const;
    Vec2 convertByResolutionRatio(const Vec2& v) const;
    Vec2i convertByResolutionRatio(const Vec2i& v) const;
    // The translation scaled, the linear part unchanged.
    Affine convertByResolutionRatio(const Affine& affine) const;
    // The translation scaled; a GL-space matrix (compositionSpace false) is
    // converted through composition coordinates of width x height.
    Mat4 convertByResolutionRatio(const Mat4& matrix, float width, float height, bool compositionSpace) const;
    // Scales the shape in place; returns it.
    Shape* convertByResolutionRatio(Shape* shape) const;

    // Metadata cache. Records are handed out as copies so that a record never
    // changes or disappears under a caller on another thread.
    std::optional<VideoSourceMetadata> findMetadataByName(const std::string& path) const;
    // The cached record; on a miss the file is probed (once per path, even
    // when several threads ask at the same time) and the result kept.
    VideoSourceMetadata findVideoMetaData(const std::string& path);
    VideoSourceMetadata findGifMetaData(const std::string& path);
    void addVideoSourceMetadata(const std::string& path, const VideoSourceMetadata& metadata);
    void removeVideoSourceMetadata(const std::string& path);
    void clearVideoSourceMetadata();

    // Font registry (process-wide).
    static bool loadFontFile(const std::string& path);
    static void loadFontFiles(const std::vector<std::string>& paths);
    static void loadFontFromFolder(const std::string& folder);
    static void loadSystemFont();
    static void clearFonts();
    static void setDefaultFont(const std::string& path);
    static std::string getDefaultFont();
    static int getFontLength();
    static std::string findFontByFileName(const std::string& fileName);
    static std::string findFontByFontName(const std::string& family, const std::string& style,
                                          const std::string& postScriptName);
    // The registered font files in registration order, and a number that
    // changes whenever the registry does (what depends on the list knows
    // when to read it again).
    static std::vector<std::string> fontFiles();
    static uint64_t fontRegistryGeneration();

    // Opens face `index` of a font file with FreeType (FT_New_Face's
    // arguments and error codes), reading the file only when it is a regular
    // file: a FIFO or device under a font's name is refused, never waited on.
    // The caller holds whatever guards `library`. `identity`, when given,
    // receives what tells this file apart from another one at the same path
    // (device, inode, size and modification time to the nanosecond), read
    // from the file opened.
    static int openFontFace(FT_LibraryRec_* library, const std::string& path, long index, FT_FaceRec_** face,
                            std::string* identity = nullptr);

private:
    struct MetadataEntry {
        std::mutex mutex;
        bool ready = false;
        VideoSourceMetadata metadata;
    };
    using MetadataMap = std::map<std::string, std::shared_ptr<MetadataEntry>>;

    VideoSourceMetadata findMetaData(const std::string& path, bool gif);
    MetadataMap copyMetadata() const;

    bool mInterpolate = false;
    bool mAudioEnabled = true;
    bool mSourceCacheEnabled = false;
    long long mSourceCacheSize = 314572800;
    bool mLoopAsset = false;
    Public::ResolutionRatio mResolutionRatio = 100;
    mutable std::mutex mMetadataMutex;
    MetadataMap mMetadata;
};

} // namespace Core
} // namespace Orvane
